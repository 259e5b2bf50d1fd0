/*
 * Drives and inspects the device's home screen on behalf of a program in the same process. boot
 * checks its options, sets up the device root, model and views, and must come before launch, which
 * loads the libraries and tells the application it has started; each succeeds once per process.
 * Actions on the home screen ask ready for the Home object and throw before boot, while the
 * queries read the shared state at once. Some actions are sent by method name through msg, others
 * call Home directly.
 */
#include "device/springboard/Host.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "device/loader/Loader.h"
#include "device/springboard/Apps.h"
#include "device/springboard/Art.h"
#include "device/springboard/Home.h"
#include "device/springboard/MediaController.h"
#include "platform/activator/libactivator.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"

namespace springboard {

namespace {

// Asks for boot alone, not launch, and puts the caller's name into the error.
Home& ready(const char* what) {
    Home& h = home();
    if (!h.booted)
        throw std::logic_error(std::string("springboard::Host::") + what + ": the host is not booted");
    return h;
}

SBIcon* iconOf(const std::string& displayIdentifier) {
    return SBIconController::shared()->model->iconFor(displayIdentifier);
}

// The folders every device has, even a new one.
void makeDeviceFolders() {
    // Runs before the wallpaper and the icon state are written, as both go into
    // /var/mobile/Library/SpringBoard.
    for (const char* f :
         {"/Applications", "/Library/Application Support", "/Library/MobileSubstrate/DynamicLibraries",
          "/Library/PreferenceBundles", "/var/log", "/var/run", "/var/mobile/Library/Preferences",
          "/var/mobile/Library/SpringBoard", "/var/mobile/Media/iTunes_Control"})
        NSFileManager::defaultManager()->createDirectoryAtPath(NSSTR(f), true);
}

// The device's own pictures, put once into the device root: each app's icon as built, and the
// wallpaper drawn at the profile's size.
void placeDevicePictures() {
    namespace fs = std::filesystem;
    // With ec, exists gives false on an error where it would otherwise throw, so the picture is
    // then written again.
    std::error_code ec;
    for (const DeviceApp& a : deviceApps()) {
        std::string host = device::hostPath(iconPath(a));
        // A picture already in the device root is left alone, even if it was changed there.
        if (fs::exists(host, ec)) continue;
        std::string_view png = iconPNG(a.identifier);
        // A missing icon is logged and the loop goes on, so one bad picture does not stop the
        // boot.
        if (png.empty() || !art::writeFile(host, png))
            NSLog("SpringBoard: no icon for %@", NSString::with(a.identifier));
    }
    // Half the profile's width and height in whole numbers: 320 by 568 gives 160 by 284. The size
    // is part of the cache name, so pictures of different sizes do not share an entry.
    const int w = int(device::profile().width / 2), h = int(device::profile().height / 2);
    std::string wallpaper = device::hostPath("/var/mobile/Library/SpringBoard/HomeBackground.png");
    if (!fs::exists(wallpaper, ec))
        art::placeCached("wallpaper-" + std::to_string(w) + "x" + std::to_string(h), wallpaper,
                         [&](const std::string& path) { return art::writeWallpaper(path, w, h); });
}

// A restarted home screen's apps: those of the installation list the last one wrote.
void readInstalledApps(Options& o) {
    NSDictionary* list = NSDictionary::dictionaryWithContentsOfFile(NSSTR(UIApplication::kInstallationList));
    auto* user = list ? dynamic_cast<NSDictionary*>(list->objectForKey("User")) : nullptr;
    // Without a usable list the options stay as the caller gave them.
    if (!user) return;
    o.installed.clear();
    o.uninstalled.clear();
    // Each app of the table lands in one of the two lists, which buildModel then reads: an
    // optional app the file has is kept, and an ordinary app it lacks is held back.
    for (const DeviceApp& a : deviceApps())
        (user->objectForKey(a.identifier) ? o.installed : o.uninstalled).push_back(a.identifier);
}

}  // namespace

Host& Host::shared() {
    static Host* h = new Host();
    return *h;
}

// The order is fixed by what the steps read: the root before device paths are used, the layout
// before buildModel splits pages, the pictures before buildModel loads them, the model before its
// views.
void Host::boot(const Options& o) {
    Home& h = home();
    // These three checks come before the device is changed, so after a refused root or profile
    // boot can be called again.
    if (h.booted)
        throw std::logic_error("springboard::Host::boot: the host of this process is already booted");
    if (o.deviceRoot.empty()) throw std::invalid_argument("springboard::Host::boot: no device root given");
    if (!device::findProfile(o.profile))
        throw std::invalid_argument("springboard::Host::boot: unknown device profile \"" + o.profile + "\"");
    device::setRoot(o.deviceRoot);
    device::setProfile(o.profile);
    device::setProcessName("SpringBoard");
    NSRunLoop::mainRunLoop()->setClock(o.virtualClock ? NSRunLoop::Clock::Virtual : NSRunLoop::Clock::Real);

    registerSpringBoardClasses();
    h.options = o;
    // Changes the copy in h.options, since o is const; buildModel reads that copy.
    if (o.restored) readInstalledApps(h.options);
    h.layout.width = device::profile().width;
    h.layout.height = device::profile().height;
    h.app = new SpringBoard();
    UIApplication::setSharedApplication(h.app);
    SBMediaController::shared()->attachToSystemPlayer();

    makeDeviceFolders();
    placeDevicePictures();
    h.buildModel();
    h.buildViews();
    // Taken from the apps the model really holds, so that a restarted home screen reads back the
    // same set.
    std::vector<std::string> installed;
    for (const AppInfo& a : h.appsInOrder) installed.push_back(a.displayIdentifier);
    writeInstallationList(installed);
    // A link opened on the device brings the app that claims it in front.
    UIApplication::setApplicationOpener([](const std::string& app) { Host::shared().openApp(app); });
    // Set last, so that an exception on the way leaves ready throwing.
    h.booted = true;
}

void Host::launch() {
    Home& h = ready("launch");
    if (h.launched) throw std::logic_error("springboard::Host::launch: the host has already launched");
    // Libraries go in first, so that hooks they set are there when applicationDidFinishLaunching:
    // is sent. One that fails is noted in h.failed and does not stop the launch.
    if (h.options.loadLibraries)
        for (const loader::Library& lib : loader::loadLibraries(kBundleIdentifier))
            (lib.loaded ? h.loaded : h.failed).push_back(lib.path);
    // Set before the message, so code that runs because of it already sees launched() as true.
    h.launched = true;
    msg<void>(h.app, "applicationDidFinishLaunching:", static_cast<id>(h.app));
    NSLog("SpringBoard: finished launching");  // a restart shows in the log as a second launch
}

// No ready here: before boot these give the starting values of Home.
bool Host::booted() const { return home().booted; }
bool Host::launched() const { return home().launched; }
const Options& Host::options() const { return home().options; }
std::vector<std::string> Host::loadedLibraries() const { return home().loaded; }
std::vector<std::string> Host::failedLibraries() const { return home().failed; }

// ---- what shows ----------------------------------------------------------------------

id Host::application() const { return home().app; }

UIView* Host::iconViewFor(const std::string& displayIdentifier) const {
    SBIcon* icon = iconOf(displayIdentifier);
    if (!icon) {
        // Folders are not found by identifier, so the same argument is tried as a folder name; an
        // app with that identifier wins.
        for (SBFolderIcon* f : home().folderIcons)
            if (f->folderName == displayIdentifier) icon = f;
    }
    return icon ? SBIconViewMap::homescreenMap()->viewFor(icon) : nullptr;
}

std::vector<std::string> Host::installedApps() const {
    std::vector<std::string> out;
    for (auto& a : home().appsInOrder) out.push_back(a.displayIdentifier);
    return out;
}

std::vector<AppInfo> Host::apps() const { return home().appsInOrder; }
std::string Host::frontApp() const { return home().front ? home().front->bundleIdentifier : ""; }
bool Host::locked() const { return home().locked; }
bool Host::displayOn() const { return !home().displayOff; }
bool Host::controlCenterOpen() const { return home().ccOpen; }
bool Host::notificationCenterOpen() const { return home().ncOpen; }
// A banner counts as shown while its text is not empty.
bool Host::systemBannerShown() const { return !home().bannerText.empty(); }
std::string Host::systemBannerText() const { return home().bannerText; }
bool Host::switcherOpen() const { return home().switcher; }
// The window is null until the views are built, hence the first test.
bool Host::volumeHUDShown() const { return home().volumeWindow && !home().volumeWindow->isHidden(); }
std::vector<std::pair<std::string, Dismissal>> Host::dismissals() const { return home().dismissals; }
bool Host::editing() const { return SBIconController::shared()->editing; }
std::string Host::openFolder() const { return home().openFolder ? home().openFolder->folderName : ""; }

std::vector<std::string> Host::folders() const {
    std::vector<std::string> out;
    for (SBFolderIcon* f : home().folderIcons) out.push_back(f->folderName);
    return out;
}

// An unknown app and one outside a folder both give an empty name.
std::string Host::folderOf(const std::string& displayIdentifier) const {
    SBFolderIcon* f = home().folderContaining(iconOf(displayIdentifier));
    return f ? f->folderName : "";
}

bool Host::inDock(const std::string& displayIdentifier) const {
    const auto& d = home().dock;
    SBIcon* icon = iconOf(displayIdentifier);
    return icon && std::find(d.begin(), d.end(), icon) != d.end();
}

NSDictionary* Host::iconState() const { return home().iconState(); }

UIWindow* Host::homeWindow() const { return home().homeWindow; }
UIWindow* Host::statusBarWindow() const { return home().statusBar; }
UIWindow* Host::appWindow() const { return home().appWindow; }
UIWindow* Host::lockScreenWindow() const { return home().lockWindow; }
UIWindow* Host::notificationCenterWindow() const { return home().ncWindow; }
UIWindow* Host::controlCenterWindow() const { return home().ccWindow; }
UIWindow* Host::bannerWindow() const { return home().bannerWindow; }
UIWindow* Host::switcherWindow() const { return home().switcherWindow; }
UIWindow* Host::volumeHUDWindow() const { return home().volumeWindow; }
UIWindow* Host::displayOffWindow() const { return home().offWindow; }
UIView* Host::dockView() const { return home().dockView; }

// Looks among the views, while pageCount counts the model's pages; a page number out of range
// gives null.
UIView* Host::pageView(int page) const {
    const auto& p = home().pageViews;
    return page >= 0 && page < int(p.size()) ? p[page] : nullptr;
}

int Host::pageCount() const { return int(home().pages.size()); }
int Host::currentPage() const { return home().page; }

UIView* Host::folderView(const std::string& name) const {
    for (SBFolderView* fv : home().folderViews)
        if (fv->folder->folderName == name) return fv;
    return nullptr;
}

std::vector<UIView*> Host::iconViews() const {
    std::vector<UIView*> out;
    // The order is that of the map, not of the screen; entries whose view is null are left out.
    for (auto& [icon, view] : SBIconViewMap::homescreenMap()->views)
        if (view) out.push_back(view);
    return out;
}

UIColor* Host::wallpaperColor() const { return home().wallpaperColor; }
UILabel* Host::clockLabel() const { return home().clock; }

// ---- buttons and system gestures, through the hookable methods -----------------------

void Host::pressHome() {
    ready("pressHome");
    msg<bool>(SBUIController::shared(), "clickedMenuButton");
}

void Host::pressHomeTwice() {
    ready("pressHomeTwice");
    msg<bool>(SBUIController::shared(), "handleMenuDoubleTap");
}

void Host::lock() {
    ready("lock");
    // With the display already off there is nothing to turn off, so the message is not sent again.
    if (home().displayOff) return;
    msg<void>(SBLockScreenViewController::shared(), "_handleDisplayTurnedOff");
}

void Host::wake() { ready("wake").setDisplayOff(false); }

void Host::unlock() {
    // Does nothing on an unlocked device.
    if (!ready("unlock").locked) return;
    msg<void>(SBLockScreenViewController::shared(), "prepareForUIUnlock");
}

void Host::openNotificationCenter() {
    Home& h = ready("openNotificationCenter");
    // A centre already open, or a dark display, ends it here, so hostWillPresent is not sent for
    // an opening that does not happen.
    if (h.ncOpen || h.displayOff) return;
    // Sent before the view shows, so a hook on it runs first.
    msg<void>(SBNotificationCenterViewController::shared(), "hostWillPresent");
    h.showNotificationCenter(true);
}

void Host::closeNotificationCenter() { ready("closeNotificationCenter").showNotificationCenter(false); }

void Host::openControlCenter() {
    ready("openControlCenter");
    msg<void>(SBControlCenterController::shared(), "presentAnimated:", true);
}

void Host::closeControlCenter() {
    ready("closeControlCenter");
    msg<void>(SBControlCenterController::shared(), "dismissAnimated:", true);
}

void Host::showSystemBanner(const std::string& text) {
    ready("showSystemBanner");
    auto* context = new SBBannerContext();
    context->text = text;
    // The text travels inside the context object, because the method takes an object and not a
    // string.
    msg<void>(SBBannerController::shared(), "_presentBannerForContext:reason:", static_cast<id>(context), 0);
}

void Host::pressVolume(bool up) {
    ready("pressVolume");
    msg<void>(VolumeControl::shared(), up ? "increaseVolume" : "decreaseVolume");
}

bool Host::sendActivatorEvent(const std::string& listenerName, const std::string& mode) {
    Home& h = ready("sendActivatorEvent");
    // An empty mode stands for the mode the device is in now; a given one is passed on as it is.
    std::string m = mode.empty() ? h.currentMode() : mode;
    LAEvent* event = LAEvent::eventWithName(NSSTR("libactivator.simulated"), NSString::with(m));
    return LASharedActivator->sendEventToListener(event, NSString::with(listenerName));
}

// ---- home-screen actions ---------------------------------------------------------------

void Host::moveIconIntoFolder(const std::string& displayIdentifier, const std::string& folder) {
    Home& h = ready("moveIconIntoFolder");
    SBIcon* icon = iconOf(displayIdentifier);
    if (!icon)
        throw std::invalid_argument("springboard::Host::moveIconIntoFolder: no app \"" + displayIdentifier +
                                    "\"");
    // An empty folder name picks the first folder in the list; with no folder at all the call
    // throws.
    SBFolderIcon* f =
        folder.empty() ? (h.folderIcons.empty() ? nullptr : h.folderIcons.front()) : h.folderNamed(folder);
    if (!f)
        throw std::invalid_argument("springboard::Host::moveIconIntoFolder: no folder \"" + folder + "\"");
    h.moveIntoFolder(icon, f);
}

void Host::moveIconOutOfFolder(const std::string& displayIdentifier) {
    Home& h = ready("moveIconOutOfFolder");
    SBIcon* icon = iconOf(displayIdentifier);
    if (!icon)
        throw std::invalid_argument("springboard::Host::moveIconOutOfFolder: no app \"" + displayIdentifier +
                                    "\"");
    // An icon that is in no folder stays where it is, without an error.
    h.moveOutOfFolder(icon);
}

void Host::placeIcon(const std::string& displayIdentifier, int page, int row, int column) {
    Home& h = ready("placeIcon");
    SBIcon* icon = iconOf(displayIdentifier);
    if (!icon)
        throw std::invalid_argument("springboard::Host::placeIcon: no app \"" + displayIdentifier + "\"");
    // The page number may equal the count of pages, which means a new page at the end: with 2
    // pages, page 2 is accepted and page 3 throws.
    const int rows = h.layout.rows(), pages = std::max<int>(1, int(h.pages.size()));
    if (page < 0 || page > pages || row < 0 || row >= rows || column < 0 || column >= Layout::kColumns)
        throw std::invalid_argument("springboard::Host::placeIcon: no place page " + std::to_string(page) +
                                    " " + std::to_string(row) + "," + std::to_string(column) +
                                    " (pages 0 to " + std::to_string(pages) + ", rows 0 to " +
                                    std::to_string(rows - 1) + ", columns 0 to " +
                                    std::to_string(Layout::kColumns - 1) + ")");
    // An icon already on the page only changes its place there, so a full page can still take it.
    bool there = page < int(h.pages.size()) &&
                 std::find(h.pages[size_t(page)].begin(), h.pages[size_t(page)].end(), icon) !=
                     h.pages[size_t(page)].end();
    if (page < int(h.pages.size()) && !there && int(h.pages[size_t(page)].size()) >= h.layout.perPage())
        throw std::invalid_argument("springboard::Host::placeIcon: page " + std::to_string(page) +
                                    " is full");
    // Places are numbered along the rows: row 2, column 1 is 2 * 4 + 1 = 9. If the page holds five
    // other icons, placeOnPage puts it behind them, at index 5, since a page's list has no gaps.
    h.placeOnPage(icon, page, row * Layout::kColumns + column);
}

void Host::setEditing(bool on) {
    ready("setEditing");
    // Goes through the controller, whose editing flag is also what editing() reads.
    msg<void>(SBIconController::shared(), "setIsEditing:", on);
}

void Host::rebuildIconViews() { ready("rebuildIconViews").rebuildIconViews(); }

void Host::openApp(const std::string& displayIdentifier) {
    ready("openApp");
    // Also reached when a link is opened on the device, through the opener that boot sets.
    SBApplication* app =
        SBApplicationController::shared()->applicationWithDisplayIdentifier(displayIdentifier);
    if (!app) throw std::invalid_argument("springboard::Host::openApp: no app \"" + displayIdentifier + "\"");
    msg<void>(SBUIController::shared(), "activateApplicationAnimated:", static_cast<id>(app));
}

void Host::goHome() {
    ready("goHome");
    msg<void>(SBUIController::shared(), "returnToHomescreen");
}

void Host::openFolderNamed(const std::string& name) {
    Home& h = ready("openFolderNamed");
    SBFolderIcon* f = h.folderNamed(name);
    if (!f) throw std::invalid_argument("springboard::Host::openFolderNamed: no folder \"" + name + "\"");
    h.openFolderView(f);
}

void Host::closeFolder() { ready("closeFolder").closeFolderView(); }
void Host::scrollToPage(int page) { ready("scrollToPage").scrollTo(page); }

void Host::otherAppPlay(const std::string& title, const std::string& artist, const std::string& album,
                        double seconds, const std::string& artworkDevicePath) {
    // The calls about the other app go straight to the shared media controller and do not check
    // that the host is booted.
    SBMediaController::shared()->otherAppPlay(title, artist, album, seconds, artworkDevicePath);
}

void Host::otherAppStop() { SBMediaController::shared()->otherAppStop(); }
void Host::otherAppSeek(double seconds) { SBMediaController::shared()->otherAppSeek(seconds); }
bool Host::otherAppPlaying() const { return SBMediaController::shared()->otherAppPlaying(); }

}  // namespace springboard
