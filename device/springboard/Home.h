// The home screen's own state and views, behind the private classes and the Host API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/springboard/Classes.h"
#include "device/springboard/Host.h"

namespace springboard {

// Geometry of the home screen, from the screen size.
struct Layout {
    static constexpr double kStatusBar = 20;
    static constexpr double kDock = 96;
    static constexpr double kIconWidth = 60, kIconHeight = 74, kImage = 60;
    static constexpr int kColumns = 4;
    static constexpr int kFolderColumns = 3;
    static constexpr int kDockSlots = 4;
    double width = 320, height = 568;
    int rows() const;  // icon rows of a page
    int perPage() const { return kColumns * rows(); }
    CGRect pageFrame(int page) const;   // a page's list view, in the home window
    CGRect gridFrame(int index) const;  // an icon's frame in a page
    CGRect dockFrame(int index, int count) const;
    CGRect folderSheet(int count) const;  // the open folder's sheet, in the home window
    CGRect folderFrame(int index) const;  // an icon's frame in a folder's list
};

struct Home {
    Options options;
    Layout layout;
    bool booted = false, launched = false;
    std::vector<std::string> loaded, failed;

    SpringBoard* app = nullptr;
    std::vector<AppInfo> appsInOrder;

    // The home screen's arrangement: pages of icons, the dock; folders hold their own.
    std::vector<std::vector<SBIcon*>> pages;
    std::vector<SBIcon*> dock;
    std::vector<SBFolderIcon*> folderIcons;
    struct Origin {
        bool dock;
        int page;
        int index;
    };
    std::vector<std::pair<SBIcon*, Origin>> cameFrom;  // where a foldered icon came from

    // Device state.
    SBApplication* front = nullptr;
    std::vector<SBApplication*> recent;  // most recent first
    SBFolderIcon* openFolder = nullptr;
    int page = 0;
    bool locked = false, displayOff = false;
    bool ncOpen = false, ccOpen = false, ccPresenting = false, switcher = false;
    std::string bannerText;
    uint64_t bannerToken = 0;
    uint64_t volumeToken = 0;                                   // the HUD's fade, pushed back by each press
    std::vector<std::pair<std::string, Dismissal>> dismissals;  // the last of each surface

    // Views.
    UIWindow* homeWindow = nullptr;
    UIImageView* wallpaper = nullptr;
    UIColor* wallpaperColor = nullptr;
    std::vector<SBIconListView*> pageViews;
    UIView* pageDots = nullptr;
    SBDockIconListView* dockView = nullptr;
    std::vector<SBFolderView*> folderViews;
    UIWindow* statusBar = nullptr;
    UILabel* clock = nullptr;
    UIWindow* appWindow = nullptr;
    UILabel* appName = nullptr;
    UIView* appBar = nullptr;
    UILabel* appTitle = nullptr;
    UIImageView* appIcon = nullptr;
    UIWindow* lockWindow = nullptr;
    UILabel* lockTime = nullptr;
    UILabel* lockDate = nullptr;
    UIWindow* ncWindow = nullptr;
    UILabel* ncDate = nullptr;
    UIWindow* ccWindow = nullptr;
    SBControlCenterContainerView* ccSheet = nullptr;
    UIWindow* bannerWindow = nullptr;
    UILabel* bannerLabel = nullptr;
    UIWindow* switcherWindow = nullptr;
    UIView* switcherCards = nullptr;
    UIWindow* volumeWindow = nullptr;
    std::vector<UIView*> volumeSteps;  // the HUD's sixteen marks, lit up to the level
    UIWindow* offWindow = nullptr;

    // ---- operations of the home screen's own methods ----
    void buildModel();
    NSDictionary* iconState() const;  // the arrangement: "buttonBar", "iconLists"
    void saveIconState() const;       // ... on disk, for the next home screen
    void restoreIconState();          // the arrangement the last one saved
    void buildViews();                // the parts below, in this order
    void buildHomeScreen();
    void buildFolderSheets();
    void buildIconViews();
    void buildStatusBar();
    void buildAppScreen();
    void buildSwitcher();
    void buildLockScreen();
    void buildNotificationCentre();
    void buildControlCentre();
    void buildSystemBanner();
    void buildVolumeHUD();
    void buildDisplayOff();
    void showHomeScreen();  // at the end of launching
    void layoutIcons();     // puts every live icon view in its place
    SBIconView* makeIconView(SBIcon* icon);
    void rebuildIconViews();
    void setEditing(bool on);
    void moveIntoFolder(SBIcon* icon, SBFolderIcon* folder);
    void moveOutOfFolder(SBIcon* icon);
    void placeOnPage(SBIcon* icon, int page, int index);  // out of the dock, a page or a folder
    SBFolderIcon* folderContaining(const SBIcon* icon) const;
    SBFolderIcon* folderNamed(const std::string& name) const;
    void openFolderView(SBFolderIcon* f);
    void closeFolderView();
    void activate(SBApplication* a);  // an app comes in front
    void returnHome();                // the app in front goes away
    void showNotificationCenter(bool on);
    void showControlCenter(bool on, bool animated);
    void showSwitcher(bool on);
    void presentBanner(const std::string& text);
    void hideBanner();
    void showVolumeHUD(double level);
    void hideVolumeHUD();
    void noteDismissed(const std::string& surface, bool animated);
    void setDisplayOff(bool off);
    void setLocked(bool on);
    void scrollTo(int page);
    SBIconListView* newPageView(int page);
    void followPan(double dx);  // pages moved by a finger, from the current page
    void updateClock();
    void tickClock();
    void updatePageDots();
    std::string currentMode() const;
};

Home& home();

}  // namespace springboard
