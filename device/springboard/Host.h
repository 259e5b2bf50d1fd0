// The simulated home screen: boots a device root and a profile, creates the SpringBoard
// application, runs the substrate loader, launches, and offers the actions a person takes
// on the phone. Used in-process by tests and the simulator, and by the springboard process.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

namespace springboard {

struct Options {
    std::string deviceRoot;          // required: the host folder of the device
    std::string profile = "iphone5s";
    std::vector<std::string> uninstalled;  // display identifiers left off the device
    bool virtualClock = true;
    bool loadLibraries = true;       // run the substrate loader
};

class Host {
public:
    static Host& shared();  // the one host of this process
    // Boots the device (profile, root, classes, icons); no launch yet. Throws on bad options.
    void boot(const Options& o);
    // Loads the libraries, then sends applicationDidFinishLaunching: through the runtime.
    void launch();
    bool launched() const;

    // What the home screen shows.
    id application() const;                     // the SpringBoard instance
    UIView* iconViewFor(const std::string& displayIdentifier) const;  // nil when none
    std::vector<std::string> installedApps() const;
    std::string frontApp() const;               // "" on the home screen
    bool locked() const;
    bool displayOn() const;
    bool controlCenterOpen() const;
    bool notificationCenterOpen() const;
    bool systemBannerShown() const;
    bool editing() const;

    // Hardware buttons and system gestures, each reaching the home screen's hookable method.
    void pressHome();
    void pressHomeTwice();
    void lock();     // display off, lock screen
    void unlock();
    void openNotificationCenter();
    void openControlCenter();
    void closeControlCenter();
    void showSystemBanner();
    void sendActivatorEvent(const std::string& listenerName, const std::string& mode = "springboard");

    // Home-screen actions.
    void moveIconIntoFolder(const std::string& displayIdentifier);
    void moveIconOutOfFolder(const std::string& displayIdentifier);
    void setEditing(bool on);
    void rebuildIconViews();
    void openApp(const std::string& displayIdentifier);
    void goHome();

    // Playback by another application (a track not in the library); the media controller
    // reports it while it plays.
    void otherAppPlay(const std::string& title, const std::string& artist, const std::string& album,
                      double seconds);
    void otherAppStop();

    // The pid file under the device root while a host process runs.
    static constexpr const char* kPidFile = "/var/run/SpringBoard.pid";
};

// Copies the built deliverables (library, filter list, support folder, library icon) into
// a device root, and the demo music library when none is there.
void installDeliverables(const std::string& deviceRoot);

}  // namespace springboard
