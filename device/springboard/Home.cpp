#include "device/springboard/Home.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>

#include "device/springboard/Apps.h"
#include "device/springboard/Art.h"
#include "platform/device/DeviceProfile.h"

namespace springboard {

Home& home() {
    static Home* h = new Home();
    return *h;
}

// ---- geometry ----------------------------------------------------------------------

int Layout::rows() const { return height >= 568 ? 5 : 4; }

CGRect Layout::pageFrame(int relative) const {
    return CGRectMake(relative * width, kStatusBar, width, height - kStatusBar - kDock);
}

CGRect Layout::gridFrame(int index) const {
    // The margins are as wide as the gaps between columns.
    const double gap = (width - kColumns * kIconWidth) / (kColumns + 1), side = gap;
    int col = index % kColumns, row = index / kColumns;
    return CGRectMake(side + col * (kIconWidth + gap), 7 + row * 88.0, kIconWidth, kIconHeight);
}

CGRect Layout::dockFrame(int index, int count) const {
    const double gap = (width - kDockSlots * kIconWidth) / (kDockSlots + 1);
    double total = count * kIconWidth + std::max(0, count - 1) * gap;
    double x0 = (width - total) / 2;
    return CGRectMake(x0 + index * (kIconWidth + gap), (kDock - kIconHeight) / 2, kIconWidth, kIconHeight);
}

CGRect Layout::folderSheet(int count) const {
    int rows = std::max(1, (count + kFolderColumns - 1) / kFolderColumns);
    double w = std::min(width - 40, 300.0), h = 56 + rows * 88.0 + 10;
    return CGRectMake((width - w) / 2, (height - h) / 2, w, h);
}

CGRect Layout::folderFrame(int index) const {
    double w = std::min(width - 40, 300.0);
    double gap = (w - kFolderColumns * kIconWidth) / (kFolderColumns + 1);
    int col = index % kFolderColumns, row = index / kFolderColumns;
    return CGRectMake(gap + col * (kIconWidth + gap), 8 + row * 88.0, kIconWidth, kIconHeight);
}

// ---- the model -----------------------------------------------------------------------

namespace {

SBIconModel* model() { return SBIconController::shared()->model; }

UILabel* label(CGRect f, const std::string& text, double size, UIColor* color,
               long align = NSTextAlignmentCenter, bool bold = false) {
    auto* l = new UILabel(f);
    l->setText(NSString::with(text));
    l->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setTextAlignment(align);
    return l;
}

UIView* plainView(CGRect f, UIColor* background) {
    auto* v = new UIView(f);
    v->setBackgroundColor(background);
    return v;
}

UIWindow* window(CGRect f, double level, UIColor* background) {
    auto* w = new UIWindow(f);
    w->setWindowLevel(level);
    w->setBackgroundColor(background);
    w->setHidden(true);
    return w;
}

// An app's colour is the foot of its icon's gradient, read from the picture, so that what
// takes it (its square in a folder's icon, its bar when open) always matches the icon.
std::optional<art::RGB> footColour(const UIImage* icon) {
    const ImagePixels* px = icon ? icon->pixels().get() : nullptr;
    if (!px || px->width < 1 || px->height < 1) return std::nullopt;
    // Premultiplied B, G, R, A; the foot is opaque, so no division is needed.
    const uint8_t* p =
        px->data.data() + size_t(px->height - 1) * size_t(px->stride) + size_t(px->width / 2) * 4;
    return art::RGB{p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
}

std::vector<art::RGB> contentColours(const SBFolderIcon* f) {
    std::vector<art::RGB> out;
    for (SBIcon* i : f->icons)
        if (auto c = i->application ? footColour(i->image) : std::nullopt) out.push_back(*c);
    return out;
}

void refreshFolderImage(SBFolderIcon* f) {
    f->image = UIImage::imageWithPixels(art::folderIcon(contentColours(f), 120), 2);
    if (SBIconView* v = SBIconViewMap::homescreenMap()->viewFor(f)) v->imageView->setImage(f->image);
}

// The "x" mark of editing mode, at the icon's top left corner.
void addBadge(SBIconView* v) {
    v->badge = plainView(CGRectMake(-7, -7, 22, 22), UIColor::colorWithWhite(0.15, 0.9));
    v->badge->layer()->setCornerRadius(11);
    v->badge->layer()->setBorderWidth(1.5);
    v->badge->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    v->badge->setUserInteractionEnabled(false);
    v->badge->addSubview(
        label(CGRectMake(0, 0, 22, 22), "\u00d7", 16, UIColor::whiteColor(), NSTextAlignmentCenter, true));
    v->addSubview(v->badge);
}

std::string clockText(bool withPeriod) {
    int minutes;
    if (NSRunLoop::mainRunLoop()->clock() == NSRunLoop::Clock::Virtual) {
        // A fixed morning on the virtual clock, so that every run shows the same time.
        minutes = 9 * 60 + 41 + int(NSRunLoop::mainRunLoop()->now() / 60);
    } else {
        time_t t = time(nullptr);
        tm local{};
        localtime_r(&t, &local);
        minutes = local.tm_hour * 60 + local.tm_min;
    }
    minutes %= 24 * 60;
    int h = minutes / 60 % 12;
    char buf[32];
    snprintf(buf, sizeof buf, "%d:%02d%s", h == 0 ? 12 : h, minutes % 60,
             withPeriod ? (minutes < 12 * 60 ? " AM" : " PM") : "");
    return buf;
}

}  // namespace

void Home::buildModel() {
    auto* apps = SBApplicationController::shared();
    auto* m = model();
    const std::string& md = device::profile().model;
    auto uninstalled = [&](const std::string& id) {
        if (md != "iPhone" && id == "com.apple.mobilephone") return true;  // no phone on an iPod or iPad
        const DeviceApp* app = findDeviceApp(id);
        if (app && app->optional &&
            std::find(options.installed.begin(), options.installed.end(), id) == options.installed.end())
            return true;
        return std::find(options.uninstalled.begin(), options.uninstalled.end(), id) !=
               options.uninstalled.end();
    };
    std::vector<SBIcon*> dockIcons;
    for (const DeviceApp& a : deviceApps()) {
        if (uninstalled(a.identifier)) continue;
        auto* app = new SBApplication(a.identifier, a.name);
        apps->applications.push_back(app);
        appsInOrder.push_back({a.identifier, a.name});
        auto* icon = new SBIcon();
        icon->application = app;
        icon->image = UIImage::imageWithContentsOfFile(NSString::with(iconPath(a)));
        m->icons.push_back(icon);
        DeviceApp::Place place = a.place;
        // Without a phone, Messages takes its place in the dock, as on an iPod touch.
        if (md != "iPhone" && a.identifier == "com.apple.MobileSMS") place = DeviceApp::Place::Dock;
        switch (place) {
            case DeviceApp::Place::Dock:
                if (a.identifier == "com.apple.MobileSMS")
                    dock.insert(dock.begin(), icon);
                else
                    dock.push_back(icon);
                break;
            case DeviceApp::Place::Page:
                if (int(pages.size()) <= a.page) pages.resize(a.page + 1);
                pages[a.page].push_back(icon);
                break;
            case DeviceApp::Place::Folder: {
                SBFolderIcon* f = folderNamed(a.folder);
                if (!f) {
                    f = new SBFolderIcon();
                    f->folderName = a.folder;
                    folderIcons.push_back(f);
                    m->icons.push_back(f);
                    if (pages.empty()) pages.resize(1);
                    pages[0].push_back(f);
                }
                f->icons.push_back(icon);
                break;
            }
        }
    }
    // A page that lost all its apps is no page; a full one spills onto the next.
    std::erase_if(pages, [](auto& p) { return p.empty(); });
    if (pages.empty()) pages.resize(1);
    const size_t perPage = size_t(layout.perPage());
    for (size_t k = 0; k < pages.size(); ++k) {
        if (pages[k].size() <= perPage) continue;
        if (k + 1 == pages.size()) pages.emplace_back();
        pages[k + 1].insert(pages[k + 1].begin(), pages[k].begin() + long(perPage), pages[k].end());
        pages[k].resize(perPage);
    }
    if (options.restored) restoreIconState();
    for (SBFolderIcon* f : folderIcons) refreshFolderImage(f);
}

// ---- the arrangement on disk -----------------------------------------------------------
// The phone keeps the arrangement in one file, so that a restarted home screen shows the
// icons where the person left them: the dock, then each page, a folder as its name and icons.

namespace {

constexpr const char* kIconStatePath = "/var/mobile/Library/SpringBoard/IconState.plist";

std::string iconKey(const SBIcon* icon) {
    return icon->application ? icon->application->bundleIdentifier : "";
}

NSArray* iconList(const std::vector<SBIcon*>& icons) {
    std::vector<id> out;
    for (SBIcon* icon : icons) {
        if (auto* f = dynamic_cast<SBFolderIcon*>(icon)) {
            auto* d = NSMutableDictionary::dictionary();
            d->setObject(NSString::with(f->folderName), "displayName");
            d->setObject(NSArray::arrayWithObjects({iconList(f->icons)}), "iconLists");
            out.push_back(d);
        } else {
            out.push_back(NSString::with(iconKey(icon)));
        }
    }
    return NSArray::arrayWithObjects(out);
}

}  // namespace

NSDictionary* Home::iconState() const {
    std::vector<id> lists;
    for (const auto& p : pages) lists.push_back(iconList(p));
    auto* state = NSMutableDictionary::dictionary();
    state->setObject(iconList(dock), "buttonBar");
    state->setObject(NSArray::arrayWithObjects(lists), "iconLists");
    return state;
}

void Home::saveIconState() const {
    if (!iconState()->writeToFile(NSSTR(kIconStatePath), true))
        NSLog("SpringBoard: the icon state could not be written");
}

// Each icon the file names goes where it says; an icon it does not name stays where a new
// device puts it, after them.
void Home::restoreIconState() {
    NSDictionary* state = NSDictionary::dictionaryWithContentsOfFile(NSSTR(kIconStatePath));
    auto* dockList = state ? dynamic_cast<NSArray*>(state->objectForKey("buttonBar")) : nullptr;
    auto* pageLists = state ? dynamic_cast<NSArray*>(state->objectForKey("iconLists")) : nullptr;
    if (!dockList || !pageLists) return;
    std::vector<SBIcon*> placed;
    auto take = [&](SBIcon* icon) {
        if (!icon || std::find(placed.begin(), placed.end(), icon) != placed.end()) return false;
        placed.push_back(icon);
        return true;
    };
    std::function<std::vector<SBIcon*>(NSArray*)> read = [&](NSArray* list) {
        std::vector<SBIcon*> out;
        for (id entry : *list) {
            if (auto* name = dynamic_cast<NSString*>(entry)) {
                if (SBIcon* icon = model()->iconFor(name->str()); take(icon)) out.push_back(icon);
                continue;
            }
            auto* d = dynamic_cast<NSDictionary*>(entry);
            auto* title = d ? dynamic_cast<NSString*>(d->objectForKey("displayName")) : nullptr;
            auto* lists = d ? dynamic_cast<NSArray*>(d->objectForKey("iconLists")) : nullptr;
            SBFolderIcon* f = title ? folderNamed(title->str()) : nullptr;
            if (!f || !lists || !take(f)) continue;
            f->icons.clear();
            for (id inner : *lists)
                if (auto* l = dynamic_cast<NSArray*>(inner))
                    for (SBIcon* icon : read(l)) f->icons.push_back(icon);
            out.push_back(f);
        }
        return out;
    };
    const std::vector<std::vector<SBIcon*>> before = pages;
    const std::vector<SBIcon*> beforeDock = dock;
    std::vector<std::pair<SBFolderIcon*, std::vector<SBIcon*>>> beforeFolders;
    for (SBFolderIcon* f : folderIcons) beforeFolders.push_back({f, f->icons});
    dock = read(dockList);
    pages.clear();
    for (id entry : *pageLists)
        if (auto* l = dynamic_cast<NSArray*>(entry)) pages.push_back(read(l));
    std::erase_if(pages, [](auto& p) { return p.empty(); });
    if (pages.empty()) pages.resize(1);
    for (SBIcon* icon : beforeDock)
        if (take(icon)) dock.push_back(icon);
    for (const auto& p : before)
        for (SBIcon* icon : p)
            if (take(icon)) pages.back().push_back(icon);
    for (auto& [f, icons] : beforeFolders)
        for (SBIcon* icon : icons)
            if (take(icon)) f->icons.push_back(icon);
}

SBFolderIcon* Home::folderContaining(const SBIcon* icon) const {
    for (SBFolderIcon* f : folderIcons)
        if (std::find(f->icons.begin(), f->icons.end(), icon) != f->icons.end()) return f;
    return nullptr;
}

SBFolderIcon* Home::folderNamed(const std::string& name) const {
    for (SBFolderIcon* f : folderIcons)
        if (f->folderName == name) return f;
    return nullptr;
}

// ---- the views -----------------------------------------------------------------------

SBIconView* Home::makeIconView(SBIcon* icon) {
    auto* v = new SBIconView(icon);
    v->setFrame(CGRectMake(0, 0, Layout::kIconWidth, Layout::kIconHeight));
    v->imageView = new SBIconImageView(CGRectMake(0, 0, Layout::kImage, Layout::kImage));
    v->imageView->setImage(icon->image);
    v->addSubview(v->imageView);
    v->label = label(CGRectMake(-10, Layout::kImage + 3, Layout::kIconWidth + 20, 13), icon->displayName(),
                     11, UIColor::whiteColor());
    v->addSubview(v->label);
    // The home screen's own tap: opens the app (or the folder), sent through the runtime.
    v->addGestureRecognizer(new UITapGestureRecognizer(SBIconController::shared(), "iconTapped:"));
    if (SBIconController::shared()->editing) addBadge(v);
    return v;
}

// The home screen: wallpaper, pages, page dots, dock.
void Home::buildHomeScreen() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    wallpaperColor = UIColor::colorWithRed(0.2, 0.3, 0.55, 1);
    homeWindow = window(screen, UIWindowLevelNormal, wallpaperColor);
    wallpaper = new UIImageView(screen);
    wallpaper->setContentMode(UIViewContentModeScaleAspectFill);
    wallpaper->setImage(
        UIImage::imageWithContentsOfFile(NSSTR("/var/mobile/Library/SpringBoard/HomeBackground.png")));
    homeWindow->addSubview(wallpaper);
    for (size_t k = 0; k < pages.size(); ++k) {
        SBIconListView* list = newPageView(int(k));
        pageViews.push_back(list);
        homeWindow->addSubview(list);
    }
    pageDots = new UIView(CGRectMake(0, H - Layout::kDock - 18, W, 10));
    pageDots->setUserInteractionEnabled(false);
    homeWindow->addSubview(pageDots);
    dockView = new SBDockIconListView(CGRectMake(0, H - Layout::kDock, W, Layout::kDock));
    dockView->setBackgroundColor(UIColor::colorWithWhite(1, 0.3));
    homeWindow->addSubview(dockView);
}

// A sheet for each folder, hidden until the folder opens.
void Home::buildFolderSheets() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    for (SBFolderIcon* f : folderIcons) {
        auto* fv = new SBFolderView(screen);
        fv->folder = f;
        fv->setHidden(true);
        // The dimmed screen around the sheet closes the folder when touched.
        UIView* dimmer = plainView(screen, UIColor::colorWithWhite(0, 0.35));
        dimmer->addGestureRecognizer(
            new UITapGestureRecognizer(SBIconController::shared(), "_folderDimmerTapped:"));
        fv->addSubview(dimmer);
        CGRect sf = layout.folderSheet(int(f->icons.size()));
        UIView* sheet = plainView(sf, UIColor::colorWithRed(0.88, 0.9, 0.93, 0.9));
        sheet->layer()->setCornerRadius(24);
        sheet->setTag(1);
        sheet->addSubview(
            label(CGRectMake(0, 14, sf.size.width, 28), f->folderName, 22, UIColor::colorWithWhite(0.15, 1)));
        fv->list = new SBFolderIconListView(CGRectMake(0, 50, sf.size.width, sf.size.height - 50));
        sheet->addSubview(fv->list);
        fv->addSubview(sheet);
        folderViews.push_back(fv);
        homeWindow->addSubview(fv);
    }
}

void Home::buildIconViews() {
    for (SBIcon* icon : model()->icons) {
        SBIconView* v = makeIconView(icon);
        SBIconViewMap::homescreenMap()->views.push_back({icon, v});
    }
    layoutIcons();
}

// The status bar, over every app; it lets touches through.
void Home::buildStatusBar() {
    const double W = layout.width;
    statusBar =
        window(CGRectMake(0, 0, W, Layout::kStatusBar), UIWindowLevelStatusBar, UIColor::clearColor());
    statusBar->setUserInteractionEnabled(false);
    statusBar->addSubview(label(CGRectMake(6, 0, 44, 20), "\u25cf\u25cf\u25cf\u25cf\u25cb", 8,
                                UIColor::whiteColor(), NSTextAlignmentLeft));
    statusBar->addSubview(
        label(CGRectMake(46, 0, 80, 20), "Carrier", 12, UIColor::whiteColor(), NSTextAlignmentLeft));
    clock = label(CGRectMake(0, 0, W, 20), clockText(true), 12, UIColor::whiteColor(), NSTextAlignmentCenter,
                  true);
    statusBar->addSubview(clock);
    statusBar->addSubview(
        label(CGRectMake(W - 80, 0, 44, 20), "100%", 12, UIColor::whiteColor(), NSTextAlignmentRight));
    UIView* battery = plainView(CGRectMake(W - 32, 6, 24, 10), UIColor::clearColor());
    battery->layer()->setBorderWidth(1);
    battery->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    battery->layer()->setCornerRadius(2);
    battery->addSubview(plainView(CGRectMake(2, 2, 20, 6), UIColor::whiteColor()));
    statusBar->addSubview(battery);
}

// An app in front: a plain screen with a bar in its colour, its icon and its name.
void Home::buildAppScreen() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    appWindow = window(screen, UIWindowLevelNormal + 1, UIColor::whiteColor());
    appBar = plainView(CGRectMake(0, 0, W, 64), UIColor::grayColor());
    appTitle = label(CGRectMake(0, 20, W, 44), "", 17, UIColor::whiteColor(), NSTextAlignmentCenter, true);
    appBar->addSubview(appTitle);
    appWindow->addSubview(appBar);
    appIcon = new UIImageView(CGRectMake(W / 2 - 45, H / 2 - 120, 90, 90));
    appWindow->addSubview(appIcon);
    appName = label(CGRectMake(0, H / 2 - 20, W, 40), "", 30, UIColor::colorWithWhite(0.1, 1),
                    NSTextAlignmentCenter, true);
    appWindow->addSubview(appName);
    appWindow->addSubview(label(CGRectMake(0, H / 2 + 26, W, 20), "Press Home to return", 13,
                                UIColor::colorWithWhite(0.55, 1)));
}

// The app switcher of a double press.
void Home::buildSwitcher() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    switcherWindow = window(screen, UIWindowLevelNormal + 2, UIColor::colorWithRed(0.1, 0.1, 0.12, 0.96));
    switcherCards = new UIView(screen);
    switcherWindow->addSubview(switcherCards);
}

// The lock screen, under the status bar.
void Home::buildLockScreen() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    lockWindow = window(screen, UIWindowLevelStatusBar - 1, UIColor::blackColor());
    auto* lockBackground = new UIImageView(screen);
    lockBackground->setContentMode(UIViewContentModeScaleAspectFill);
    lockBackground->setImage(wallpaper->image());
    lockBackground->setAlpha(0.7);
    lockWindow->addSubview(lockBackground);
    lockTime = label(CGRectMake(0, 50, W, 90), clockText(false), 80, UIColor::whiteColor());
    lockTime->setFont(UIFont::fontWithName("HelveticaNeue-UltraLight", 80));
    lockWindow->addSubview(lockTime);
    lockDate = label(CGRectMake(0, 140, W, 24), "Tuesday, May 14", 18, UIColor::whiteColor());
    lockWindow->addSubview(lockDate);
    lockWindow->addSubview(
        label(CGRectMake(0, H - 110, W, 30), "slide to unlock", 22, UIColor::colorWithWhite(1, 0.85)));
    lockWindow->addSubview(
        label(CGRectMake(W / 2 + 86, H - 110, 20, 30), "\u203a", 22, UIColor::colorWithWhite(1, 0.85)));
    lockWindow->addGestureRecognizer(
        new UIPanGestureRecognizer(SBLockScreenViewController::shared(), "_slideToUnlock:"));
}

// The notification centre: a dark sheet from the top.
void Home::buildNotificationCentre() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    ncWindow = window(screen, UIWindowLevelStatusBar + 10, UIColor::colorWithRed(0.08, 0.08, 0.1, 0.94));
    ncWindow->addSubview(
        label(CGRectMake(0, 26, W, 24), "Today", 17, UIColor::whiteColor(), NSTextAlignmentCenter, true));
    ncDate = label(CGRectMake(16, 70, W - 32, 36), "Tuesday, May 14th", 28, UIColor::whiteColor(),
                   NSTextAlignmentLeft);
    ncWindow->addSubview(ncDate);
    ncWindow->addSubview(label(CGRectMake(16, 112, W - 32, 40), "No Events", 15,
                               UIColor::colorWithWhite(1, 0.6), NSTextAlignmentLeft));
    UIView* grabber = plainView(CGRectMake(0, H - 44, W, 44), UIColor::clearColor());
    UIView* handle = plainView(CGRectMake(W / 2 - 18, 20, 36, 5), UIColor::colorWithWhite(1, 0.5));
    handle->layer()->setCornerRadius(2.5);
    grabber->addSubview(handle);
    grabber->addGestureRecognizer(
        new UITapGestureRecognizer(SBNotificationCenterViewController::shared(), "_grabberTapped:"));
    ncWindow->addSubview(grabber);
}

// The control centre: a light sheet from the bottom over a dimmed screen.
void Home::buildControlCentre() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    const double sheetH = std::min(340.0, H * 0.62);
    ccWindow = window(screen, UIWindowLevelStatusBar + 20, UIColor::clearColor());
    UIView* ccDimmer = plainView(CGRectMake(0, 0, W, H), UIColor::colorWithWhite(0, 0.25));
    ccDimmer->addGestureRecognizer(
        new UITapGestureRecognizer(SBControlCenterController::shared(), "_dimmerTapped:"));
    ccWindow->addSubview(ccDimmer);
    ccSheet = new SBControlCenterContainerView(CGRectMake(0, H - sheetH, W, sheetH));
    ccSheet->setBackgroundColor(UIColor::colorWithRed(0.95, 0.95, 0.96, 0.95));
    UIView* ccHandle = plainView(CGRectMake(W / 2 - 18, 8, 36, 5), UIColor::colorWithWhite(0.5, 0.6));
    ccHandle->layer()->setCornerRadius(2.5);
    ccSheet->addSubview(ccHandle);
    const char* toggles[] = {"\u2708", "W", "B", "\u263e", "R"};
    double step = (W - 2 * 24 - 44) / 4;
    for (int i = 0; i < 5; ++i) {
        UIView* t = plainView(CGRectMake(24 + i * step, 26, 44, 44), UIColor::colorWithWhite(0.78, 1));
        t->layer()->setCornerRadius(22);
        t->setTag(100 + i);
        t->addSubview(label(CGRectMake(0, 0, 44, 44), toggles[i], 18, UIColor::colorWithWhite(0.2, 1),
                            NSTextAlignmentCenter, true));
        t->addGestureRecognizer(
            new UITapGestureRecognizer(SBControlCenterController::shared(), "_toggleTapped:"));
        ccSheet->addSubview(t);
    }
    UIView* track = plainView(CGRectMake(30, 96, W - 60, 3), UIColor::colorWithWhite(0.6, 1));
    track->layer()->setCornerRadius(1.5);
    ccSheet->addSubview(track);
    UIView* knob = plainView(CGRectMake(30 + (W - 60) * 0.6 - 10, 87, 20, 20), UIColor::whiteColor());
    knob->layer()->setCornerRadius(10);
    knob->layer()->setBorderWidth(0.5);
    knob->layer()->setBorderColor(UIColor::colorWithWhite(0.6, 1)->CGColor());
    ccSheet->addSubview(knob);
    auto* playPause = new UIButton(CGRectMake(W / 2 - 30, 120, 60, 40));
    playPause->setTitle(NSSTR("\u25b6\u2759\u2759"), UIControlStateNormal);
    playPause->addTarget(SBControlCenterController::shared(),
                         "_playPauseTapped:", UIControlEventTouchUpInside);
    ccSheet->addSubview(playPause);
    ccWindow->addSubview(ccSheet);
}

// A system banner: a dark strip at the top.
void Home::buildSystemBanner() {
    const double W = layout.width;
    bannerWindow =
        window(CGRectMake(0, 0, W, 64), UIWindowLevelStatusBar + 30, UIColor::colorWithWhite(0.04, 0.94));
    bannerLabel = label(CGRectMake(12, 20, W - 24, 40), "", 13, UIColor::whiteColor(), NSTextAlignmentLeft);
    bannerLabel->setNumberOfLines(2);
    bannerWindow->addSubview(bannerLabel);
    bannerWindow->addGestureRecognizer(
        new UITapGestureRecognizer(SBBannerController::shared(), "_bannerTapped:"));
}

// The display turned off: black over everything, touches go nowhere.
void Home::buildDisplayOff() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    offWindow = window(screen, 1e6, UIColor::blackColor());
}

// Every window of the home screen, back to front.
void Home::buildViews() {
    buildHomeScreen();
    buildFolderSheets();
    buildIconViews();
    buildStatusBar();
    buildAppScreen();
    buildSwitcher();
    buildLockScreen();
    buildNotificationCentre();
    buildControlCentre();
    buildSystemBanner();
    buildDisplayOff();
    updatePageDots();
}

SBIconListView* Home::newPageView(int k) {
    auto* list = new SBIconListView(layout.pageFrame(k - page));
    // Pages follow a sideways finger; an icon's own recogniser wins a touch that starts on it.
    list->addGestureRecognizer(new UIPanGestureRecognizer(SBIconController::shared(), "_scrollPan:"));
    return list;
}

void Home::followPan(double dx) {
    for (size_t k = 0; k < pageViews.size(); ++k) {
        CGRect f = layout.pageFrame(int(k) - page);
        f.origin.x += dx;
        pageViews[k]->setFrame(f);
    }
}

void Home::showHomeScreen() {
    homeWindow->setHidden(false);
    homeWindow->makeKeyAndVisible();
    statusBar->setHidden(false);
    tickClock();
}

void Home::tickClock() {
    updateClock();
    auto* loop = NSRunLoop::mainRunLoop();
    // The virtual clock only needs the minute; the real one is checked every second.
    double next = loop->clock() == NSRunLoop::Clock::Virtual ? 60 - std::fmod(loop->now(), 60.0) : 1.0;
    loop->performAfter(next, [this] { tickClock(); });
}

void Home::layoutIcons() {
    auto* map = SBIconViewMap::homescreenMap();
    auto place = [&](SBIcon* icon, UIView* parent, CGRect f) {
        SBIconView* v = map->viewFor(icon);
        if (!v) return;
        if (v->superview() != parent) parent->addSubview(v);
        v->setFrame(f);
    };
    while (pageViews.size() < pages.size()) {
        SBIconListView* list = newPageView(int(pageViews.size()));
        homeWindow->insertSubview(list, 1 + pageViews.size());
        pageViews.push_back(list);
    }
    for (size_t k = 0; k < pages.size(); ++k)
        for (size_t i = 0; i < pages[k].size(); ++i)
            place(pages[k][i], pageViews[k], layout.gridFrame(int(i)));
    for (size_t i = 0; i < dock.size(); ++i)
        place(dock[i], dockView, layout.dockFrame(int(i), int(dock.size())));
    for (SBFolderView* fv : folderViews) {
        const auto& icons = fv->folder->icons;
        for (size_t i = 0; i < icons.size(); ++i) place(icons[i], fv->list, layout.folderFrame(int(i)));
        // The sheet grows with its contents.
        for (UIView* sub : fv->subviews())
            if (sub->tag() == 1) {
                CGRect sf = layout.folderSheet(int(icons.size()));
                sub->setFrame(sf);
                fv->list->setFrame(CGRectMake(0, 50, sf.size.width, sf.size.height - 50));
            }
    }
    updatePageDots();
}

void Home::rebuildIconViews() {
    auto* map = SBIconViewMap::homescreenMap();
    for (auto& [icon, view] : map->views) {
        SBIconView* fresh = makeIconView(icon);
        if (view) {
            // Recycled, as the home screen does: the old view shows no icon any more.
            view->removeFromSuperview();
            view->icon = nullptr;
        }
        view = fresh;
    }
    layoutIcons();
}

void Home::setEditing(bool on) {
    auto* ic = SBIconController::shared();
    if (ic->editing == on) return;
    ic->editing = on;
    for (auto& [icon, view] : SBIconViewMap::homescreenMap()->views) {
        if (!view) continue;
        if (on && !view->badge) {
            addBadge(view);
        } else if (!on && view->badge) {
            view->badge->removeFromSuperview();
            view->badge = nullptr;
        }
    }
}

void Home::moveIntoFolder(SBIcon* icon, SBFolderIcon* folder) {
    if (!icon || !folder || icon == folder) return;
    if (SBFolderIcon* from = folderContaining(icon)) {
        if (from == folder) return;
        std::erase(from->icons, icon);
        refreshFolderImage(from);
    } else {
        Origin origin{false, -1, 0};
        if (auto it = std::find(dock.begin(), dock.end(), icon); it != dock.end()) {
            origin = {true, -1, int(it - dock.begin())};
            dock.erase(it);
        } else {
            for (size_t k = 0; k < pages.size(); ++k)
                if (auto p = std::find(pages[k].begin(), pages[k].end(), icon); p != pages[k].end()) {
                    origin = {false, int(k), int(p - pages[k].begin())};
                    pages[k].erase(p);
                }
        }
        std::erase_if(cameFrom, [&](auto& e) { return e.first == icon; });
        cameFrom.push_back({icon, origin});
    }
    folder->icons.push_back(icon);
    refreshFolderImage(folder);
    saveIconState();
    layoutIcons();
}

void Home::moveOutOfFolder(SBIcon* icon) {
    SBFolderIcon* from = folderContaining(icon);
    if (!from) return;
    std::erase(from->icons, icon);
    refreshFolderImage(from);
    Origin origin{false, -1, 0};
    for (auto& [i, o] : cameFrom)
        if (i == icon) origin = o;
    std::erase_if(cameFrom, [&](auto& e) { return e.first == icon; });
    const int perPage = layout.perPage();
    if (origin.dock && int(dock.size()) < Layout::kDockSlots) {
        dock.insert(dock.begin() + std::min<long>(origin.index, long(dock.size())), icon);
    } else {
        int k = origin.page;
        if (k >= 0 && k < int(pages.size()) && int(pages[k].size()) < perPage) {
            int at = std::min<int>(origin.index, int(pages[k].size()));
            pages[k].insert(pages[k].begin() + at, icon);
        } else {
            if (int(pages.back().size()) >= perPage) pages.emplace_back();
            pages.back().push_back(icon);
        }
    }
    saveIconState();
    layoutIcons();
}

void Home::placeOnPage(SBIcon* icon, int page, int index) {
    if (SBFolderIcon* from = folderContaining(icon)) {
        std::erase(from->icons, icon);
        std::erase_if(cameFrom, [&](auto& e) { return e.first == icon; });
        refreshFolderImage(from);
    }
    std::erase(dock, icon);
    for (auto& p : pages) std::erase(p, icon);
    while (int(pages.size()) <= page) pages.emplace_back();
    auto& list = pages[size_t(page)];
    list.insert(list.begin() + std::min<long>(index, long(list.size())), icon);
    saveIconState();
    layoutIcons();
}

void Home::openFolderView(SBFolderIcon* f) {
    if (!f) return;
    closeFolderView();
    openFolder = f;
    for (SBFolderView* fv : folderViews)
        if (fv->folder == f) {
            fv->setHidden(false);
            homeWindow->bringSubviewToFront(fv);
            fv->setAlpha(0);
            UIView::animateWithDuration(0.25, [fv] { fv->setAlpha(1); });
        }
}

void Home::noteDismissed(const std::string& surface, bool animated) {
    Dismissal d{NSRunLoop::mainRunLoop()->now(), animated};
    for (auto& [name, last] : dismissals)
        if (name == surface) {
            last = d;
            return;
        }
    dismissals.emplace_back(surface, d);
}

void Home::closeFolderView() {
    if (openFolder) noteDismissed("folder", false);
    openFolder = nullptr;
    for (SBFolderView* fv : folderViews) fv->setHidden(true);
}

void Home::activate(SBApplication* a) {
    if (!a) return;
    closeFolderView();
    showSwitcher(false);
    front = a;
    std::erase(recent, a);
    recent.insert(recent.begin(), a);
    appName->setText(NSString::with(a->displayName));
    appTitle->setText(NSString::with(a->displayName));
    SBIcon* icon = model()->iconFor(a->bundleIdentifier);
    art::RGB c = footColour(icon ? icon->image : nullptr).value_or(art::RGB{0.5, 0.5, 0.5});
    // A light app colour would hide the white status bar text: darken it.
    double k = std::min(1.0, 0.55 / std::max(0.01, 0.3 * c.r + 0.59 * c.g + 0.11 * c.b));
    appBar->setBackgroundColor(UIColor::colorWithRed(c.r * k, c.g * k, c.b * k, 1));
    appIcon->setImage(icon ? icon->image : nullptr);
    appWindow->setHidden(false);
    appWindow->setAlpha(0);
    UIView::animateWithDuration(0.3, [this] { appWindow->setAlpha(1); });
}

void Home::returnHome() {
    if (!front) return;
    front = nullptr;
    appWindow->setHidden(true);
}

void Home::showNotificationCenter(bool on) {
    const double H = layout.height;
    ncOpen = on;
    if (on) {
        ncWindow->setHidden(false);
        if (ncWindow->frame().origin.y != 0) {
            ncWindow->setFrame(CGRectMake(0, -H, layout.width, H));
            UIView::animateWithDuration(
                0.3, [this] { ncWindow->setFrame(CGRectMake(0, 0, layout.width, layout.height)); });
        }
        return;
    }
    if (ncWindow->isHidden()) return;
    noteDismissed("notificationCenter", true);
    UIView::animateWithDuration(
        0.3, [this, H] { ncWindow->setFrame(CGRectMake(0, -H, layout.width, H)); },
        [this](bool) {
            if (!ncOpen) ncWindow->setHidden(true);
        });
}

void Home::showControlCenter(bool on, bool animated) {
    const double W = layout.width, H = layout.height, sheetH = ccSheet->frame().size.height;
    ccOpen = on;
    CGRect shown = CGRectMake(0, H - sheetH, W, sheetH), below = CGRectMake(0, H, W, sheetH);
    if (on) {
        ccWindow->setHidden(false);
        if (animated) {
            ccSheet->setFrame(below);
            UIView::animateWithDuration(0.3, [this, shown] { ccSheet->setFrame(shown); });
        } else {
            ccSheet->setFrame(shown);
        }
        return;
    }
    if (ccWindow->isHidden()) return;
    noteDismissed("controlCenter", animated);
    if (!animated) {
        ccWindow->setHidden(true);
        ccSheet->setFrame(shown);
        return;
    }
    UIView::animateWithDuration(
        0.3, [this, below] { ccSheet->setFrame(below); },
        [this, shown](bool) {
            if (ccOpen) return;
            ccWindow->setHidden(true);
            ccSheet->setFrame(shown);
        });
}

void Home::showSwitcher(bool on) {
    if (switcher && !on) noteDismissed("switcher", false);
    switcher = on;
    switcherWindow->setHidden(!on);
    if (!on) return;
    for (UIView* v : std::vector<UIView*>(switcherCards->subviews())) v->removeFromSuperview();
    // The home screen first, then the recent apps, as cards side by side.
    const double W = layout.width, H = layout.height;
    const double cw = W * 0.5, ch = H * 0.5, gap = 20;
    for (size_t i = 0; i <= std::min<size_t>(recent.size(), 3); ++i) {
        std::string name = i == 0 ? "Home" : recent[i - 1]->displayName;
        UIView* card = plainView(CGRectMake(W / 2 - cw / 2 + i * (cw + gap), H * 0.2, cw, ch),
                                 i == 0 ? wallpaperColor : UIColor::whiteColor());
        card->layer()->setCornerRadius(6);
        card->setTag(long(i));
        card->addSubview(label(CGRectMake(0, ch / 2 - 12, cw, 24), name, 15,
                               i == 0 ? UIColor::whiteColor() : UIColor::colorWithWhite(0.1, 1),
                               NSTextAlignmentCenter, true));
        card->addGestureRecognizer(
            new UITapGestureRecognizer(SBUIController::shared(), "_switcherCardTapped:"));
        switcherCards->addSubview(card);
    }
}

void Home::presentBanner(const std::string& text) {
    auto* loop = NSRunLoop::mainRunLoop();
    if (bannerToken) loop->cancel(bannerToken);
    bannerText = text;
    bannerLabel->setText(NSString::with(text));
    bannerWindow->setHidden(false);
    bannerWindow->setFrame(CGRectMake(0, -64, layout.width, 64));
    UIView::animateWithDuration(0.3, [this] { bannerWindow->setFrame(CGRectMake(0, 0, layout.width, 64)); });
    // A banner goes away by itself, as on the phone.
    bannerToken = loop->performAfter(5.0, [this] {
        bannerToken = 0;
        hideBanner();
    });
}

void Home::hideBanner() {
    if (!bannerText.empty()) noteDismissed("systemBanner", false);
    if (bannerToken) NSRunLoop::mainRunLoop()->cancel(bannerToken);
    bannerToken = 0;
    bannerText.clear();
    bannerWindow->setHidden(true);
}

void Home::setDisplayOff(bool off) {
    displayOff = off;
    offWindow->setHidden(!off);
}

void Home::setLocked(bool on) {
    locked = on;
    updateClock();
    lockWindow->setHidden(!on);
}

void Home::scrollTo(int p) {
    p = std::clamp(p, 0, int(pages.size()) - 1);
    page = p;
    UIView::animateWithDuration(0.3, [this] {
        for (size_t k = 0; k < pageViews.size(); ++k) pageViews[k]->setFrame(layout.pageFrame(int(k) - page));
    });
    updatePageDots();
}

void Home::updateClock() {
    if (clock) clock->setText(NSString::with(clockText(true)));
    if (lockTime) lockTime->setText(NSString::with(clockText(false)));
}

void Home::updatePageDots() {
    if (!pageDots) return;
    for (UIView* v : std::vector<UIView*>(pageDots->subviews())) v->removeFromSuperview();
    int n = int(pages.size());
    if (n < 2) return;
    double x0 = layout.width / 2 - (n * 6 + (n - 1) * 9) / 2.0;
    for (int k = 0; k < n; ++k) {
        UIView* dot =
            plainView(CGRectMake(x0 + k * 15, 2, 6, 6), UIColor::colorWithWhite(1, k == page ? 1 : 0.4));
        dot->layer()->setCornerRadius(3);
        pageDots->addSubview(dot);
    }
}

std::string Home::currentMode() const {
    if (locked) return "lockscreen";
    if (front) return "application";
    return "springboard";
}

}  // namespace springboard
