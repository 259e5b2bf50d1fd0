/*
 * Decides which icon sits where on the home screen, and keeps the folder pictures, the saved file
 * and the views in step with it. buildModel makes the app and folder icons from the device's app
 * table and the options, then lets a saved arrangement reorder them; buildViews comes after it.
 * Later moves take the icon out of its old list, put it into a new one, save, then lay the icons
 * out. The dock, pages and folders share plain pointers to the same icons, and nothing here
 * deletes one.
 */
#include "device/springboard/Home.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "device/springboard/Apps.h"
#include "device/springboard/Art.h"
#include "device/springboard/HomeViews.h"
#include "platform/device/DeviceProfile.h"

namespace springboard {

Home& home() {
    static Home* h = new Home();
    return *h;
}

// An app's colour is the foot of its icon's gradient, read from the picture, so that what
// takes it (its square in a folder's icon, its bar when open) always matches the icon.
std::optional<art::RGB> footColour(const UIImage* icon) {
    const ImagePixels* px = icon ? icon->pixels().get() : nullptr;
    // A size below 1 must stop here, because height - 1 goes into an unsigned offset. For a
    // picture 120 by 120 the pixel read is row 119, column 60.
    if (!px || px->width < 1 || px->height < 1) return std::nullopt;
    // Premultiplied B, G, R, A; the foot is opaque, so no division is needed.
    const uint8_t* p =
        px->data.data() + size_t(px->height - 1) * size_t(px->stride) + size_t(px->width / 2) * 4;
    // Bytes 51, 102, 255 come out as red 1.0, green 0.4, blue 0.2, since red is stored third.
    return art::RGB{p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
}

namespace {

std::vector<art::RGB> contentColours(const SBFolderIcon* f) {
    std::vector<art::RGB> out;
    for (SBIcon* i : f->icons)
        if (auto c = i->application ? footColour(i->image) : std::nullopt) out.push_back(*c);
    return out;
}

// The picture is built from the contents, so it must be made again after a change to them. While
// buildModel runs there may be no view yet, hence the test on v.
void refreshFolderImage(SBFolderIcon* f) {
    f->image = UIImage::imageWithPixels(art::folderIcon(contentColours(f), 120), 2);
    if (SBIconView* v = SBIconViewMap::homescreenMap()->viewFor(f)) v->imageView->setImage(f->image);
}

}  // namespace

void Home::buildModel() {
    auto* apps = SBApplicationController::shared();
    auto* m = model();
    const std::string& md = device::profile().model;
    // An optional app must be named in options.installed to exist; the last test then removes
    // whatever options.uninstalled names, even an app named in both.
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
                // An app for page 2 grows the list to three pages; those left empty are dropped
                // after the loop.
                if (int(pages.size()) <= a.page) pages.resize(a.page + 1);
                pages[a.page].push_back(icon);
                break;
            case DeviceApp::Place::Folder: {
                SBFolderIcon* f = folderNamed(a.folder);
                // A folder comes into being with its first app that is present, so one whose apps
                // are all left out is never made. It lands on the first page, behind what is there
                // by then.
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
    // Pages are reached by index and the size is read anew, because emplace_back can move them and
    // adds a turn. With 20 places and 23 icons, the last three go to the front of the next page,
    // which is then checked in its turn.
    for (size_t k = 0; k < pages.size(); ++k) {
        if (pages[k].size() <= perPage) continue;
        if (k + 1 == pages.size()) pages.emplace_back();
        pages[k + 1].insert(pages[k + 1].begin(), pages[k].begin() + long(perPage), pages[k].end());
        pages[k].resize(perPage);
    }
    // Restoring looks icons up by name, so the icons and folders have to exist first; the folder
    // pictures wait until the contents are final.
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

// Calls itself for a folder's contents. A folder named Games with two apps becomes a dictionary
// with displayName Games and iconLists holding a single list of two identifiers.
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

// A failed write is logged and nothing more: the arrangement in memory stands, and the next move
// writes the file again.
void Home::saveIconState() const {
    if (!iconState()->writeToFile(NSSTR(kIconStatePath), true))
        NSLog("SpringBoard: the icon state could not be written");
}

// Each icon the file names goes where it says; an icon it does not name stays where a new
// device puts it, after them.
void Home::restoreIconState() {
    // With no file, or one lacking either list, the arrangement from buildModel stays as it is.
    NSDictionary* state = NSDictionary::dictionaryWithContentsOfFile(NSSTR(kIconStatePath));
    auto* dockList = state ? dynamic_cast<NSArray*>(state->objectForKey("buttonBar")) : nullptr;
    auto* pageLists = state ? dynamic_cast<NSArray*>(state->objectForKey("iconLists")) : nullptr;
    if (!dockList || !pageLists) return;
    std::vector<SBIcon*> placed;
    // True just once per icon: an icon the file names twice keeps its first place, and a name with
    // no icon behind it is dropped.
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
            // A folder the model does not have is passed over before its lists are read, so its
            // apps remain untaken for the loops below.
            if (!f || !lists || !take(f)) continue;
            f->icons.clear();
            for (id inner : *lists)
                if (auto* l = dynamic_cast<NSArray*>(inner))
                    for (SBIcon* icon : read(l)) f->icons.push_back(icon);
            out.push_back(f);
        }
        return out;
    };
    // Copies are taken before read runs, because it empties folders, and the dock and pages are
    // replaced; what the file did not name is found from the copies.
    const std::vector<std::vector<SBIcon*>> before = pages;
    const std::vector<SBIcon*> beforeDock = dock;
    std::vector<std::pair<SBFolderIcon*, std::vector<SBIcon*>>> beforeFolders;
    for (SBFolderIcon* f : folderIcons) beforeFolders.push_back({f, f->icons});
    // The dock is read first, so an icon named in both the dock and a page stays in the dock.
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
    buildVolumeHUD();
    buildDisplayOff();
    updatePageDots();
}

// The origin is recorded when the icon leaves the dock or a page. From folder to folder the old
// record is kept, so the icon still goes back to where it was before its first folder.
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

// The recorded dock place or page is tried first; when it has no room, or was never recorded, the
// icon goes to the end of the last page.
void Home::moveOutOfFolder(SBIcon* icon) {
    SBFolderIcon* from = folderContaining(icon);
    if (!from) return;
    std::erase(from->icons, icon);
    refreshFolderImage(from);
    // Page -1 fails the k >= 0 test below, which sends an icon built inside its folder, or one
    // whose dock is now full, to the last page.
    Origin origin{false, -1, 0};
    for (auto& [i, o] : cameFrom)
        if (i == icon) origin = o;
    std::erase_if(cameFrom, [&](auto& e) { return e.first == icon; });
    const int perPage = layout.perPage();
    if (origin.dock && int(dock.size()) < Layout::kDockSlots) {
        // An icon that was at index 3 goes to index 2 if the dock now holds two.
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

// Takes page and index as given; Host::placeIcon checks their range before calling.
void Home::placeOnPage(SBIcon* icon, int page, int index) {
    if (SBFolderIcon* from = folderContaining(icon)) {
        std::erase(from->icons, icon);
        std::erase_if(cameFrom, [&](auto& e) { return e.first == icon; });
        refreshFolderImage(from);
    }
    // Removal comes before insertion, so index counts places without the icon: moving A to index 2
    // in A B C D gives B C A D.
    std::erase(dock, icon);
    for (auto& p : pages) std::erase(p, icon);
    while (int(pages.size()) <= page) pages.emplace_back();
    // The reference is taken after the pages have grown, since growing can move them.
    auto& list = pages[size_t(page)];
    list.insert(list.begin() + std::min<long>(index, long(list.size())), icon);
    saveIconState();
    layoutIcons();
}

}  // namespace springboard
