// The simulated home screen: boots a device root and a profile, creates the SpringBoard
// application, runs the substrate loader, launches, and offers the actions a person takes
// on the phone. Used in-process by tests and the simulator, and by the springboard process.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

namespace springboard {

struct Options {
    std::string deviceRoot;  // required: the host folder of the device
    std::string profile = "iphone5s";
    std::vector<std::string> uninstalled;  // display identifiers left off the device
    std::vector<std::string> installed;    // optional apps put on it (the social apps)
    bool virtualClock = true;
    bool loadLibraries = true;  // run the substrate loader
    // A home screen started again on a device: its apps and their arrangement are the ones
    // on disk (the installation list, the icon state), not the options above.
    bool restored = false;
};

// One app of the device: what its icon shows.
struct AppInfo {
    std::string displayIdentifier;  // "com.apple.Music"
    std::string name;               // "Music", the icon's label
};

// A system surface going away: when, and whether it went animated.
struct Dismissal {
    double at = 0;  // run-loop seconds
    bool animated = false;
};

class Host {
public:
    static Host& shared();  // the one host of this process
    // Boots the device (profile, root, classes, icons); no launch yet. Throws on bad options.
    void boot(const Options& o);
    // Loads the libraries, then sends applicationDidFinishLaunching: through the runtime.
    void launch();
    bool booted() const;
    bool launched() const;
    const Options& options() const;
    // What the loader did at launch: device paths of the libraries loaded, and of those
    // that failed (each failure is also in the system log).
    std::vector<std::string> loadedLibraries() const;
    std::vector<std::string> failedLibraries() const;

    // What the home screen shows.
    id application() const;  // the SpringBoard instance
    // An app's icon view (or a folder's, by its name); nil when none.
    UIView* iconViewFor(const std::string& displayIdentifier) const;
    std::vector<std::string> installedApps() const;
    std::vector<AppInfo> apps() const;  // installed apps, in home-screen order
    std::string frontApp() const;       // "" on the home screen
    bool locked() const;
    bool displayOn() const;
    bool controlCenterOpen() const;
    bool notificationCenterOpen() const;
    bool systemBannerShown() const;
    std::string systemBannerText() const;  // "" when none shows
    bool switcherOpen() const;             // the app switcher of a double press
    bool volumeHUDShown() const;           // the volume HUD, from a press until it has faded
    bool editing() const;
    std::string openFolder() const;                                    // the open folder's name, "" when none
    std::vector<std::string> folders() const;                          // folder names, in home-screen order
    std::string folderOf(const std::string& displayIdentifier) const;  // "" when not in one
    bool inDock(const std::string& displayIdentifier) const;
    // The arrangement as the home screen keeps it on disk: "buttonBar" (the dock) and
    // "iconLists" (the pages), a folder as {"displayName", "iconLists"}.
    NSDictionary* iconState() const;
    // The last dismissal of each surface that was showing: "controlCenter",
    // "notificationCenter", "systemBanner", "switcher", "folder".
    std::vector<std::pair<std::string, Dismissal>> dismissals() const;

    // The views, for drawing, dumps and finding things to touch. All live in windows
    // (UIWindow::windowsByLevel), shown or hidden with the state above.
    UIWindow* homeWindow() const;       // level 0: wallpaper, pages, dots, dock, folders
    UIWindow* statusBarWindow() const;  // level UIWindowLevelStatusBar
    UIWindow* appWindow() const;        // the app in front
    UIWindow* lockScreenWindow() const;
    UIWindow* notificationCenterWindow() const;
    UIWindow* controlCenterWindow() const;
    UIWindow* bannerWindow() const;
    UIWindow* switcherWindow() const;
    UIWindow* volumeHUDWindow() const;
    UIWindow* displayOffWindow() const;  // black, over everything, while the display is off
    UIView* dockView() const;            // its frame height is the dock height
    UIView* pageView(int page) const;    // the icon list of a page; nil past the last
    int pageCount() const;
    int currentPage() const;
    UIView* folderView(const std::string& name) const;  // the sheet shown when it is open
    std::vector<UIView*> iconViews() const;             // every live icon view (pages, dock, folders)
    UIColor* wallpaperColor() const;                    // under the wallpaper picture
    UILabel* clockLabel() const;                        // the status bar's time

    // Hardware buttons and system gestures, each reaching the home screen's hookable method.
    void pressHome();
    void pressHomeTwice();
    void lock();  // display off, lock screen
    void wake();  // display on; the lock screen stays until unlock
    void unlock();
    void openNotificationCenter();
    void closeNotificationCenter();
    void openControlCenter();
    void closeControlCenter();
    void showSystemBanner(const std::string& text = "Messages: Are we still on for tonight?");
    // A volume button: the system player's volume a sixteenth up or down, and the HUD.
    void pressVolume(bool up);
    // An Activator event for a listener; the mode defaults to the one the device is in
    // ("lockscreen" while locked, "application" with an app in front, else "springboard").
    // Answers whether a listener took it.
    bool sendActivatorEvent(const std::string& listenerName, const std::string& mode = "");

    // Home-screen actions.
    // Into the named folder (the first folder when none is named); back out to the dock
    // when it came from there and the dock has room, else to the end of the last page.
    void moveIconIntoFolder(const std::string& displayIdentifier, const std::string& folder = "");
    void moveIconOutOfFolder(const std::string& displayIdentifier);
    // Onto a page (from 0) at a row and column of its grid; the icons after it move on.
    // Throws when the place is not on the grid or the page is full.
    void placeIcon(const std::string& displayIdentifier, int page, int row, int column);
    void setEditing(bool on);
    void rebuildIconViews();
    void openApp(const std::string& displayIdentifier);
    void goHome();
    void openFolderNamed(const std::string& name);
    void closeFolder();
    void scrollToPage(int page);

    // Playback by another application (a track not in the library); the media controller
    // reports it while it plays. A track of `seconds` ends by itself.
    void otherAppPlay(const std::string& title, const std::string& artist, const std::string& album,
                      double seconds, const std::string& artworkDevicePath = "");
    void otherAppStop();
    void otherAppSeek(double seconds);
    bool otherAppPlaying() const;

    static constexpr const char* kBundleIdentifier = "com.apple.springboard";
};

}  // namespace springboard
