/*
 * Works out where everything on the home screen goes, builds its views and keeps them in step with
 * the model. The Layout functions are plain arithmetic on the screen size, and Home applies their
 * frames to the page, dock and folder lists. The window and its lists come first, then the folder
 * sheets, then the icon views, because layoutIcons puts each view into a list that must already
 * exist. After a change to the arrangement, layoutIcons runs again and moves the same views.
 * SBIconViewMap ties an icon to its view, and page is the index that page frames are measured
 * from.
 */
#include "device/springboard/Home.h"

#include <algorithm>

#include "device/springboard/HomeViews.h"

namespace springboard {

// ---- geometry ----------------------------------------------------------------------

int Layout::rows() const { return height >= 568 ? 5 : 4; }

// The argument is the distance from the current page, not a page number: 0 fills the screen, and
// on a 320-point screen 1 lies at x = 320 and -1 at x = -320.
CGRect Layout::pageFrame(int relative) const {
    return CGRectMake(relative * width, kStatusBar, width, height - kStatusBar - kDock);
}

CGRect Layout::gridFrame(int index) const {
    // The margins are as wide as the gaps between columns.
    const double gap = (width - kColumns * kIconWidth) / (kColumns + 1), side = gap;
    // Slots fill row by row, 88 points apart: index 0 is at y = 7, and index kColumns starts the
    // second row at y = 95.
    int col = index % kColumns, row = index / kColumns;
    return CGRectMake(side + col * (kIconWidth + gap), 7 + row * 88.0, kIconWidth, kIconHeight);
}

// The gap is that of a full dock whatever the count, so fewer icons keep their spacing and the
// group is centred. With count equal to kDockSlots, x0 comes out as one gap.
CGRect Layout::dockFrame(int index, int count) const {
    const double gap = (width - kDockSlots * kIconWidth) / (kDockSlots + 1);
    double total = count * kIconWidth + std::max(0, count - 1) * gap;
    double x0 = (width - total) / 2;
    return CGRectMake(x0 + index * (kIconWidth + gap), (kDock - kIconHeight) / 2, kIconWidth, kIconHeight);
}

CGRect Layout::folderSheet(int count) const {
    // Rounds up to whole rows and keeps at least one, so an empty folder still has a sheet. One
    // row gives a height of 56 + 88 + 10 = 154, two rows 242.
    int rows = std::max(1, (count + kFolderColumns - 1) / kFolderColumns);
    double w = std::min(width - 40, 300.0), h = 56 + rows * 88.0 + 10;
    return CGRectMake((width - w) / 2, (height - h) / 2, w, h);
}

CGRect Layout::folderFrame(int index) const {
    // Must stay the same width as in folderSheet, or the columns would no longer be spread evenly
    // over the sheet. The frame is relative to the folder's list, not to the sheet.
    double w = std::min(width - 40, 300.0);
    double gap = (w - kFolderColumns * kIconWidth) / (kFolderColumns + 1);
    int col = index % kFolderColumns, row = index / kFolderColumns;
    return CGRectMake(gap + col * (kIconWidth + gap), 8 + row * 88.0, kIconWidth, kIconHeight);
}

namespace {

// The "x" mark of editing mode, at the icon's top left corner.
void addBadge(SBIconView* v) {
    v->badge = plainView(CGRectMake(-7, -7, 22, 22), UIColor::colorWithWhite(0.15, 0.9));
    v->badge->layer()->setCornerRadius(11);
    v->badge->layer()->setBorderWidth(1.5);
    v->badge->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    // Without this the badge would take touches meant for the icon view beneath it.
    v->badge->setUserInteractionEnabled(false);
    v->badge->addSubview(
        label(CGRectMake(0, 0, 22, 22), "\u00d7", 16, UIColor::whiteColor(), NSTextAlignmentCenter, true));
    v->addSubview(v->badge);
}

}  // namespace

SBIconView* Home::makeIconView(SBIcon* icon) {
    auto* v = new SBIconView(icon);
    // Only the size counts here; layoutIcons gives the view its parent and position.
    v->setFrame(CGRectMake(0, 0, Layout::kIconWidth, Layout::kIconHeight));
    v->imageView = new SBIconImageView(CGRectMake(0, 0, Layout::kImage, Layout::kImage));
    v->imageView->setImage(icon->image);
    v->addSubview(v->imageView);
    // Ten points wider than the icon on both sides, to give longer names room.
    v->label = label(CGRectMake(-10, Layout::kImage + 3, Layout::kIconWidth + 20, 13), icon->displayName(),
                     11, UIColor::whiteColor());
    v->addSubview(v->label);
    // The home screen's own tap: opens the app (or the folder), sent through the runtime.
    v->addGestureRecognizer(new UITapGestureRecognizer(SBIconController::shared(), "iconTapped:"));
    // Views made during editing need their badge now, since setEditing only acts when the mode
    // changes.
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
    // The wallpaper has to stay the first subview: layoutIcons counts on it when it inserts pages
    // from index 1.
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
        // Added before the sheet so that it lies beneath it, and touches on the sheet do not land
        // on the dimmer.
        fv->addSubview(dimmer);
        CGRect sf = layout.folderSheet(int(f->icons.size()));
        UIView* sheet = plainView(sf, UIColor::colorWithRed(0.88, 0.9, 0.93, 0.9));
        sheet->layer()->setCornerRadius(24);
        // layoutIcons finds the sheet among the folder view's subviews by this tag.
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

// Appends to the map without looking for existing entries, so it is for the first build;
// rebuildIconViews replaces views later.
void Home::buildIconViews() {
    for (SBIcon* icon : model()->icons) {
        SBIconView* v = makeIconView(icon);
        SBIconViewMap::homescreenMap()->views.push_back({icon, v});
    }
    layoutIcons();
}

SBIconListView* Home::newPageView(int k) {
    // Placed relative to the current page: with page at 1, a new page 3 starts two widths to the
    // right.
    auto* list = new SBIconListView(layout.pageFrame(k - page));
    // Pages follow a sideways finger; an icon's own recogniser wins a touch that starts on it.
    list->addGestureRecognizer(new UIPanGestureRecognizer(SBIconController::shared(), "_scrollPan:"));
    return list;
}

// The offset is applied to the resting frames, not to the last ones, so dx is the whole distance
// of the pan so far. The current page is unchanged until scrollTo.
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

void Home::layoutIcons() {
    auto* map = SBIconViewMap::homescreenMap();
    auto place = [&](SBIcon* icon, UIView* parent, CGRect f) {
        SBIconView* v = map->viewFor(icon);
        if (!v) return;
        // A view is reparented only when its list changes; otherwise just its frame is set, which
        // keeps the order of subviews.
        if (v->superview() != parent) parent->addSubview(v);
        v->setFrame(f);
    };
    // The loop below indexes pageViews by page number, so missing page views are made first. Index
    // 1 + size puts a new page above the wallpaper and earlier pages but under the dots and dock.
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
                // Only the height depends on the count, so the title keeps its frame while the
                // list is resized with the sheet.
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
            // Anyone still holding the old view can tell from the null icon that it is out of use.
            view->icon = nullptr;
        }
        view = fresh;
    }
    // The fresh views have no parent yet and would not appear without this.
    layoutIcons();
}

void Home::setEditing(bool on) {
    auto* ic = SBIconController::shared();
    if (ic->editing == on) return;
    ic->editing = on;
    for (auto& [icon, view] : SBIconViewMap::homescreenMap()->views) {
        if (!view) continue;
        // The badge pointer tells whether a view is already marked, so none gets two.
        if (on && !view->badge) {
            addBadge(view);
        } else if (!on && view->badge) {
            view->badge->removeFromSuperview();
            view->badge = nullptr;
        }
    }
}

void Home::openFolderView(SBFolderIcon* f) {
    if (!f) return;
    // Keeps one folder open at a time; if one was showing, its dismissal is recorded before the
    // new one opens.
    closeFolderView();
    openFolder = f;
    for (SBFolderView* fv : folderViews)
        if (fv->folder == f) {
            fv->setHidden(false);
            // The folder must cover the dock and dots, and any page inserted since.
            homeWindow->bringSubviewToFront(fv);
            fv->setAlpha(0);
            UIView::animateWithDuration(0.25, [fv] { fv->setAlpha(1); });
        }
}

void Home::closeFolderView() {
    // Recorded only when a folder was open, so a needless call leaves the last dismissal as it
    // was.
    if (openFolder) noteDismissed("folder", false);
    openFolder = nullptr;
    for (SBFolderView* fv : folderViews) fv->setHidden(true);
}

void Home::scrollTo(int p) {
    // Requests past either end stop there: with three pages, 5 becomes 2 and -1 becomes 0.
    p = std::clamp(p, 0, int(pages.size()) - 1);
    page = p;
    UIView::animateWithDuration(0.3, [this] {
        for (size_t k = 0; k < pageViews.size(); ++k) pageViews[k]->setFrame(layout.pageFrame(int(k) - page));
    });
    updatePageDots();
}

void Home::updatePageDots() {
    if (!pageDots) return;
    // Loops over a copy because removing a dot changes the list of subviews.
    for (UIView* v : std::vector<UIView*>(pageDots->subviews())) v->removeFromSuperview();
    int n = int(pages.size());
    if (n < 2) return;
    // Dots are 6 wide with 9 between, hence the step of 15. On a 320-point screen three pages give
    // x0 = 160 - 36 / 2 = 142, with dots at 142, 157 and 172.
    double x0 = layout.width / 2 - (n * 6 + (n - 1) * 9) / 2.0;
    for (int k = 0; k < n; ++k) {
        UIView* dot =
            plainView(CGRectMake(x0 + k * 15, 2, 6, 6), UIColor::colorWithWhite(1, k == page ? 1 : 0.4));
        dot->layer()->setCornerRadius(3);
        pageDots->addSubview(dot);
    }
}

}  // namespace springboard
