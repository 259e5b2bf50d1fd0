// The home screen has finished launching: build the whole panel once, invisible, and start
// the timers that drive it. Nothing of the panel is built later.
#include "core/Host.h"
#include "core/Methods.h"
#include "core/Preferences.h"
#include "core/State.h"
#include "panel/Accessibility.h"
#include "platform/activator/libactivator.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace md {

namespace {

// Used for both backdrops, the full one and the one behind the album table, so the two share a
// style. The cast gives null if the answer is of another class.
_UIBackdropViewSettings* passcodeSettings() {
    return dynamic_cast<_UIBackdropViewSettings*>(
        msg<id>(objc_getClass("_UIBackdropViewSettingsPasscodePaddle"), "settingsForStyle:", 3900L));
}

UIButton* transportButton(CGRect frame, const char* image) {
    UIButton* b = UIButton::buttonWithType(0);
    b->setFrame(frame);
    b->setImage(templateImage(image), UIControlStateNormal);
    return b;
}

UILabel* nowPlayingLabel(CGRect frame) {
    auto* l = new UILabel(frame);
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setFont(UIFont::fontWithName("HelveticaNeue", 15.0));
    l->setTextColor(UIColor::whiteColor());
    return l;
}

void moveUp(UIView* v, double by) {
    // frame() gives a rectangle that is changed and set back whole. In UIKit y grows downwards, so
    // subtracting moves the view up.
    CGRect f = v->frame();
    f.origin.y -= by;
    v->setFrame(f);
}

// Per-device timing: generations 3 and 4 refresh more slowly and shift nothing.
void chooseDeviceTiming(id self) {
    // Set ahead of the switch, so the default case has nothing to do; md::max keeps its own value
    // there. The number is asked for by message because the method is added to the class at run
    // time.
    time_wait = 1.0f;
    switch (msg<int>(self, "deviceNumber")) {
        case 3:
            time_wait = 2.2f;
            md::max = 0.0f;
            break;
        case 4:
            time_wait = 2.1f;
            md::max = 0.0f;
            break;
        default:
            break;
    }
}

// Each timer runs once at once, before any view below exists.
void startTimers(id self) {
    // fire() runs the method at once on top of the repeating schedule. With "apex" on, the Loping1
    // timer is never started here.
    if (!getPrefBool(NSSTR("apex"), NO))
        NSTimer::scheduledTimerWithTimeInterval(0.1, self, "Loping1", nil, YES)->fire();
    // This interval comes from time_wait, so the device timing has to be chosen before the timers
    // start.
    NSTimer::scheduledTimerWithTimeInterval(double(time_wait), self, "infoMusic", nil, YES)->fire();
    NSTimer::scheduledTimerWithTimeInterval(0.1, self, "changePreferences", nil, YES)->fire();
}

// The panel's window with the backdrop: `cover` and its blur `main`.
void buildBackdrop(double W, double H) {
    window = new UIWindow(CGRectMake(0, 0, W, H));
    window->setBackgroundColor(UIColor::clearColor());
    // A square with the screen's height as its side, centred on the window. On a 320 by 568 screen
    // it starts at x = (320 - 568) / 2 = -124 and sticks out 124 on either side.
    cover = new UIImageView(CGRectMake((W - H) / 2, 0, H, H));
    cover->setUserInteractionEnabled(YES);
    window->addSubview(cover);
    // The offset undoes the cover's: 124 inside a cover at -124 puts the blur's left edge at the
    // window's left edge.
    md::main = new _UIBackdropView(CGRectMake((H - W) / 2, 0, H, H), NO, passcodeSettings());
    md::main->setUserInteractionEnabled(YES);
    window->setWindowLevel(UIWindowLevelStatusBar + 10001.0);
    // Shown but transparent to touches: only the panel's own views take them.
    window->setUserInteractionEnabled(NO);
    window->setHidden(NO);
    cover->addSubview(md::main);
    // The blur is a subview of the cover, so this one alpha hides both, and raising it brings both
    // back.
    cover->setAlpha(0.0);
}

void hookMusicIcon() {
    if (!lookUpMusicIcon()) return;
    // The drag is attached only when the icon isn't in a folder and "apex" is off, and `added`
    // records that it was. Touches are enabled on the icon in either case.
    if (!musicIconInFolder() && !getPrefBool(NSSTR("apex"), NO)) {
        attachDragRecognizer();
        added = YES;
    }
    host::setUserInteractionEnabledOf(musicIcon, YES);
}

// The floating copy of the Music icon that a drag carries.
void buildIconCopy() {
    CGRect iconFrame = host::frameOf(musicIcon);
    // Only the size is taken from the icon, with the origin at zero. The image keeps its frame
    // within the icon view, so it sits in the copy where it sits in the original.
    music = new UIView(CGRectMake(0, 0, iconFrame.size.width, iconFrame.size.height));
    music->setHidden(YES);
    UIView* iconImage = host::iconImageView(musicIcon);
    auto* musicImage = new UIImageView(host::frameOf(iconImage));
    musicImage->setImage(host::iconImageViewContentsImage(iconImage));
    music->addSubview(musicImage);
    window->addSubview(music);
}

void buildContainer(double W, double H) {
    // The lower three quarters of the screen less 20 points: with H = 568 it starts at 142, is 406
    // high and ends at 548.
    container = new UIView(CGRectMake(0, H * 0.25, W, H * 3 * 0.25 - 20));
    container->setBackgroundColor(UIColor::clearColor());
    container->setHidden(YES);
    window->addSubview(container);
    // The icon copy was added to the window before the container, so it has to be raised to float
    // above it.
    window->bringSubviewToFront(music);
    music->setHidden(YES);
}

// The artwork with its double tap, and the album overlay out of sight right of it.
void buildArtwork(id self) {
    const double cw = container->frame().size.width;
    // A square two thirds of the container wide with a sixth free on each side: at 320 wide, x is
    // about 53.3 and the side about 213.3.
    art = new UIImageView(CGRectMake(cw / 6, 11, 2 * cw / 3, 2 * cw / 3));
    // Clipping rounds the picture's corners and also hides the album overlay, which starts one
    // full width to the right, just outside these bounds. Without it the overlay would show beside
    // the artwork.
    art->layer()->setMasksToBounds(YES);
    art->layer()->setCornerRadius(50.0);
    art->layer()->setBorderWidth(4.0);
    art->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    art->setBackgroundColor(UIColor::colorWithWhite(0.0, 0.3));
    art->setUserInteractionEnabled(YES);
    auto* artTap = new UITapGestureRecognizer(self, "showTable");
    artTap->setNumberOfTapsRequired(2);
    art->addGestureRecognizer(artTap);
    const CGRect af = art->frame();
    blurTable = new _UIBackdropView(CGRectMake(af.size.width, 0, af.size.width, af.size.height), NO,
                                    passcodeSettings());
    blurTable->setUserInteractionEnabled(YES);
    art->addSubview(blurTable);
    container->addSubview(art);
}

// The block's 45 points hold two labels of 20 with a gap of 5, so the artist starts at 25. Its top
// is 10 below the artwork, whose frame must be set by then.
void buildTitleBlock() {
    const CGRect af = art->frame();
    container1 =
        new UIView(CGRectMake(0, af.origin.y + af.size.height + 10, container->frame().size.width, 45));
    const double c1w = container1->frame().size.width;
    title = nowPlayingLabel(CGRectMake(0, 0, c1w, 20));
    const CGRect tf = title->frame();
    artist = nowPlayingLabel(CGRectMake(0, tf.origin.y + tf.size.height + 5, c1w, 20));
    container1->addSubview(title);
    container1->addSubview(artist);
    container->addSubview(container1);
}

void buildTransport(id self) {
    const double cw = container->frame().size.width;
    const CGRect af = art->frame();
    const double c1 = container1->frame().origin.y + container1->frame().size.height;
    // Play is 50 high and starts 10 below the title block; the side buttons are 30 high and start
    // 20 below. All three are thus centred on one line, 35 below the block.
    play = transportButton(CGRectMake((cw - 50) * 0.5, c1 + 10, 50, 50), "Play.png");
    container->addSubview(play);
    back = transportButton(CGRectMake(af.origin.x, c1 + 20, 30, 30), "indietro.png");
    container->addSubview(back);
    next = transportButton(CGRectMake(af.origin.x + af.size.width - 30, c1 + 20, 30, 30), "avanti.png");
    container->addSubview(next);
    container1->setAlpha(0.0);
    // The buttons lie over the hidden title block until a layout reveals it.
    for (UIView* b : {static_cast<UIView*>(play), static_cast<UIView*>(back), static_cast<UIView*>(next)})
        moveUp(b, 45);
    // Touch down fires as the finger lands, without waiting for it to lift.
    play->addTarget(self, "playStop", UIControlEventTouchDown);
    back->addTarget(self, "playBackSong", UIControlEventTouchDown);
    next->addTarget(self, "playNextSong", UIControlEventTouchDown);
}

// A tap on the backdrop dismisses; the icon copy is dragged back.
void attachBackdropAndIconGestures(id self) {
    auto* mainTap = new UITapGestureRecognizer(self, "dismisWithNoAction");
    mainTap->setNumberOfTouchesRequired(1);
    mainTap->setDelegate(self);
    mainTap->setCancelsTouchesInView(YES);
    md::main->addGestureRecognizer(mainTap);
    auto* musicPan = new UIPanGestureRecognizer(self, "sposta1:");
    musicPan->setDelegate(self);
    musicPan->setCancelsTouchesInView(YES);
    music->addGestureRecognizer(musicPan);
}

void buildAlbumTable() {
    const CGRect bf = blurTable->frame();
    tablev = new UITableView(CGRectMake(0, 0, bf.size.width, bf.size.height));
    tablev->setSeparatorColor(UIColor::whiteColor());
    tablev->setBackgroundColor(UIColor::clearColor());
    // One object serves as both delegate and data source, so rows and taps on them are answered
    // from the same place.
    id album = newMusicsAlbum();
    tablev->setDelegate(album);
    tablev->setDataSource(album);
    tablev->setUserInteractionEnabled(YES);
    blurTable->addSubview(tablev);
}

// Indexed for the search when the preferences, applied last, refill it.
void createSongList() {
    // A query without filters matches the whole library. songList is a separate array made from
    // its items, so a search can change the list while the query stays whole for the player's
    // queue.
    fullList = new MPMediaQuery();
    songList = NSMutableArray::arrayWithArray(fullList->items());
}

// The song table right of the screen, its pan on the container, and its two rules.
void buildSongTable(id self, double W) {
    // Despite its name this only changes the height: the table is 15 shorter when
    // chooseDeviceTiming set md::max to 0. With a container 406 high that is about 275.7 instead
    // of 290.7.
    const double y0 = md::max == 0.0f ? -15.0 : 0.0;
    const double ch = container->frame().size.height;
    // On a 320 wide screen x is 480, half a screen past the right edge, and the width is 160.
    tableView = new UITableView(CGRectMake(W * 3 * 0.5, 0, W * 0.5, y0 + 2 * ch / 3 + 20));
    tableView->setSeparatorColor(UIColor::whiteColor());
    tableView->setBackgroundColor(UIColor::clearColor());
    tableView->setUserInteractionEnabled(YES);
    id songs = newMusicz();
    tableView->setDelegate(songs);
    tableView->setDataSource(songs);
    container->addSubview(tableView);
    auto* containerPan = new UIPanGestureRecognizer(self, "spostaTodo:");
    containerPan->setCancelsTouchesInView(YES);
    containerPan->setDelegate(self);
    container->addGestureRecognizer(containerPan);
    // The rules are subviews of the container, not of the table, so they stay at its edges while
    // the rows scroll.
    const CGRect tvf = tableView->frame();
    top = new UIView(CGRectMake(tvf.origin.x, 0, W * 0.5, 1));
    top->setBackgroundColor(UIColor::whiteColor());
    container->addSubview(top);
    bottom = new UIView(CGRectMake(tvf.origin.x, tvf.origin.y + tvf.size.height, W * 0.5, 1));
    bottom->setBackgroundColor(UIColor::whiteColor());
    container->addSubview(bottom);
}

// The search field in the song table's header, scrolled just out of sight.
void buildSearchField(id self) {
    const CGRect tvf = tableView->frame();
    // The header is 31 high: the field's 25 points with 3 above and 3 below.
    searchCont = new UIView(CGRectMake(0, 0, tvf.size.width, 31));
    searchBar = new UITextField(CGRectMake(0, 3, tvf.size.width, 25));
    searchBar->layer()->setMasksToBounds(YES);
    searchBar->layer()->setCornerRadius(5);
    searchBar->setDelegate(self);
    searchBar->setTextColor(UIColor::whiteColor());
    searchBar->setBackgroundColor(UIColor::colorWithWhite(0.0, 0.4));
    // A text field doesn't show its left view by default, so without this mode the room reserved
    // below would have no effect.
    searchBar->setLeftViewMode(UITextFieldViewModeAlways);
    NSMutableDictionary* placeholder = NSMutableDictionary::dictionary();
    placeholder->setObject(UIColor::whiteColor(), NSForegroundColorAttributeName);
    searchBar->setAttributedPlaceholder(NSAttributedString::initWithString(NSSTR("Search"), placeholder));
    searchBar->addTarget(self, "textDidChange:", UIControlEventEditingChanged);
    searchCont->addSubview(searchBar);
    const double sbh = searchBar->frame().size.height;
    search_icon = new UIImageView(CGRectMake(5, 5, sbh - 10, sbh - 10));
    search_icon->setImage(templateImage("search@2x.png"));
    searchBar->addSubview(search_icon);
    // The magnifier is 25 - 10 = 15 points wide and starts at 5, so the left view is 15 + 5 + 5 =
    // 25 wide and leaves 5 points before the text.
    const CGRect sif = search_icon->frame();
    // Only reserves room, so that the text starts right of the magnifier.
    searchBar->setLeftView(
        new UIView(CGRectMake(0, 0, sif.size.width + sif.origin.x + 5, sif.size.height + sif.origin.y)));
    tableView->setTableHeaderView(searchCont);
    // The offset equals the header's height, 31, so the first row starts at the table's top edge
    // and the field appears when the list is pulled down.
    tableView->setContentOffset(CGPointMake(0, searchCont->frame().size.height));
}

void buildRing(id self) {
    const CGRect pf = play->frame();
    ring = new ProgressRingView(CGRectMake(0, 0, pf.size.width, pf.size.height));
    ring->setShowPercentage(NO);
    ring->setUserInteractionEnabled(YES);
    // The ring covers the whole play button and takes touches, so it has its own tap, sent to the
    // same playStop as the button's target.
    ring->addGestureRecognizer(new UITapGestureRecognizer(self, "playStop"));
    play->addSubview(ring);
}

// The strip at the backdrop's foot that a banner is pulled open by.
void buildGrabbers(id self) {
    const CGRect cf = cover->frame();
    // On a 568 point cover the strip starts at y = 548. The handle is centred in it at x = 264,
    // which with the cover at -124 is 140 in the window, the middle of a 320 wide screen.
    grabbers = new UIView(CGRectMake(0, cf.size.height - 20, cf.size.width, 20));
    grabbers->setBackgroundColor(UIColor::clearColor());
    const CGRect gf = grabbers->frame();
    grabs = new UIImageView(CGRectMake((gf.size.width - 40) * 0.5, (gf.size.height - 15) * 0.5, 40, 15));
    grabs->setImage(templateImage("grab_dragging@2x.png"));
    grabs->setUserInteractionEnabled(YES);
    grabbers->addGestureRecognizer(new UIPanGestureRecognizer(self, "presentBanner:"));
    grabbers->addSubview(grabs);
    // Added after the blur, the strip lies in front of it, so a pull on the strip doesn't land on
    // the view whose tap dismisses the panel.
    cover->addSubview(grabbers);
}

}  // namespace

void applicationDidFinishLaunching(id self, SEL cmd, id application) {
    // The host's own launch work runs first and on every device; on an iPad the hook then stops,
    // so no panel, timer or listener is set up there.
    orig_applicationDidFinishLaunching(self, cmd, application);
    if (UIDevice::currentDevice()->model()->hasPrefix(NSSTR("iPad"))) return;
    LASharedActivator->registerListener(newActivatorListener(), NSSTR(ListenerName));
    Spring = self;
    chooseDeviceTiming(self);
    startTimers(self);

    const double W = rect.size.width, H = rect.size.height;
    // The order matters, because later steps read the frames and views of earlier ones: the
    // container needs the icon copy, the transport buttons need the artwork and title block, the
    // ring needs the play button, and the search field needs the song table.
    buildBackdrop(W, H);
    hookMusicIcon();
    buildIconCopy();
    buildContainer(W, H);
    buildArtwork(self);
    buildTitleBlock();
    buildTransport(self);
    attachBackdropAndIconGestures(self);
    buildAlbumTable();
    createSongList();
    buildSongTable(self, W);
    buildSearchField(self);
    // Needs createSongList to have made the query.
    musicPlayer->setQueueWithQuery(fullList);
    songArtist = NSMutableArray::array();
    buildRing(self);
    buildGrabbers(self);
    labelPanelControls();

    // Comes last, so the preferences are applied to a panel whose views all exist.
    msg<void>(self, "changesPrefs");
}

}  // namespace md
