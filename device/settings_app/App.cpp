/*
 * Boots the one Settings process and builds its root page. App::launch sets up the device, loads
 * the extension libraries, reads the entries from them and then shows a PrefsListController inside
 * a navigation controller. Both classes work on one shared State: launch fills it, the list builds
 * its rows from it, and a tap on a bundle that will not load removes entries from it. The
 * libraries have to be loaded before the entries are read, and the entries before the page is
 * shown.
 */
#include "device/settings_app/App.h"

#include <stdexcept>

#include "device/loader/Loader.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

namespace settingsapp {
namespace {

struct State {
    Options options;
    bool launched = false;
    std::vector<std::string> libraries;
    std::vector<Entry> entries;
    Strong<UIWindow> window;
    Strong<UINavigationController> nav;
};

State& state() {
    // Never deleted, so no destructor of the window or the controllers runs during static teardown
    // at exit.
    static State* s = new State();  // lives for the process, like the app
    return *s;
}

// The system's own pages: simple stand-ins with a title and nothing to set.
const char* const kSystemRows[] = {"General", "Sounds", "Wallpapers & Brightness", "Privacy"};

PSSpecifier* linkRow(NSString* title, Class detail) {
    return PSSpecifier::preferenceSpecifierNamed(title, nullptr, nullptr, nullptr, detail, PSLinkCell,
                                                 nullptr);
}

PSSpecifier* entryRow(const Entry& e) {
    // An entry without a class name gets a null detail class. Together with the "bundle" property
    // set below, that null tells didSelect that the bundle still has to be loaded.
    Class detail = e.className.empty() ? nullptr : libraryClass(e.className, state().libraries);
    PSSpecifier* row = linkRow(NSString::with(e.label), detail);
    if (!e.bundle.empty()) row->setProperty(NSString::with(e.bundle), "bundle");
    if (!e.icon.empty())
        if (UIImage* icon = UIImage::imageWithContentsOfFile(NSString::with(e.icon)))
            row->setProperty(icon, "iconImage");
    return row;
}

}  // namespace

NSArray* PrefsListController::specifiers() {
    // The rows are built once and kept. Whoever changes state().entries must set _specifiers to
    // null first, or a reload shows the old rows.
    if (_specifiers) return _specifiers;
    auto* rows = NSMutableArray::array();
    rows->addObject(PSSpecifier::emptyGroupSpecifier());
    for (const char* title : kSystemRows) rows->addObject(linkRow(NSSTR(title), PSListController::class_()));
    if (!state().entries.empty()) rows->addObject(PSSpecifier::emptyGroupSpecifier());
    for (const Entry& e : state().entries) rows->addObject(entryRow(e));
    _specifiers = rows;
    return _specifiers;
}

// A bundle's row loads the bundle at its first tap; one that does not load goes from the
// list (the reason is in the log) and nothing is pushed.
void PrefsListController::didSelect(NSIndexPath* ip) {
    PSSpecifier* row = rowAt(ip);
    auto* bundle = row ? dynamic_cast<NSString*>(row->propertyForKey("bundle")) : nullptr;
    // After a successful load the row has its class, so a later tap on the same row skips this
    // block and goes straight to the base class.
    if (bundle && !row->detailControllerClass()) {
        Class principal = loadBundle(bundle->str());
        if (!principal) {
            auto& entries = state().entries;
            // Drops each entry that shares the failed bundle, not just the tapped one. The order
            // matters: entries first, then the cached rows, then the reload that builds them anew.
            std::erase_if(entries, [&](const Entry& e) { return e.bundle == bundle->str(); });
            _specifiers = nullptr;
            reloadSpecifiers();
            return;
        }
        // The class is tied to its bundle path and to the row before the base class handles the
        // tap below, since that call works from the row's detail class.
        PSListController::setBundlePathForClass(principal, bundle);
        row->setDetailControllerClass(principal);
    }
    PSListController::didSelect(ip);
}

void PrefsListController::objcMethods(Class) {}

App& App::shared() {
    static App* a = new App();
    return *a;
}

void App::launch(const Options& o) {
    State& s = state();
    // Checked before anything is touched, so a second launch leaves the running app as it is.
    if (s.launched)
        throw std::logic_error("settingsapp::App::launch: the Settings app of this process runs already");
    if (o.deviceRoot.empty()) throw std::invalid_argument("settingsapp::App::launch: no device root given");
    // The profile name is tried before the root is set, so an unknown one throws with the device
    // root unchanged.
    if (!device::setProfile(o.profile))
        throw std::invalid_argument("settingsapp::App::launch: unknown device profile \"" + o.profile + "\"");
    device::setRoot(o.deviceRoot);
    device::setProcessName("Preferences");
    NSRunLoop::mainRunLoop()->setClock(o.virtualClock ? NSRunLoop::Clock::Virtual : NSRunLoop::Clock::Real);
    s.options = o;
    UIApplication::setSharedApplication(new UIApplication());  // lives for the process
    // With loadLibraries off, the list stays empty and readEntries is given no libraries.
    // Libraries that failed to load are left out as well, so entryRow does not look for classes in
    // them.
    if (o.loadLibraries)
        for (const loader::Library& lib : loader::loadLibraries(kBundleIdentifier))
            if (lib.loaded) s.libraries.push_back(lib.path);
    s.entries = readEntries(s.libraries);

    s.window = objc::adopt(new UIWindow(UIScreen::mainScreen()->bounds()));
    auto root = objc::adopt(new PrefsListController());
    root->setTitle(NSSTR("Settings"));
    s.nav = objc::adopt(UINavigationController::initWithRootViewController(root));
    UIWindowSetRootViewController(s.window, s.nav);
    s.window->makeKeyAndVisible();
    // Set last, so launched() answers true only once the window is visible.
    s.launched = true;
    NSLog("Preferences: finished launching");
}

bool App::launched() const { return state().launched; }
UIWindow* App::window() const { return state().window; }
UINavigationController* App::navigationController() const { return state().nav; }
const std::vector<Entry>& App::entries() const { return state().entries; }
const std::vector<std::string>& App::loadedLibraries() const { return state().libraries; }

}  // namespace settingsapp
