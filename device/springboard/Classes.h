// The home screen's private classes, registered in the runtime under their own names. The
// host reaches their hookable behaviour only through message sends, so that a library's
// replacement is what actually runs.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

class SBIcon;
class SBIconView;

// The home screen's application object.
class SpringBoard : public UIApplication {
    OBJC_CLASS(SpringBoard, UIApplication)
public:
    bool finishedLaunching = false;
};

class SBApplication : public NSObject {
    OBJC_CLASS(SBApplication, NSObject)
public:
    SBApplication() = default;
    SBApplication(std::string identifier, std::string name)
        : bundleIdentifier(std::move(identifier)), displayName(std::move(name)) {}
    std::string bundleIdentifier;
    std::string displayName;
};

class SBApplicationController : public NSObject {
    OBJC_CLASS(SBApplicationController, NSObject)
public:
    static SBApplicationController* shared();
    SBApplication* applicationWithDisplayIdentifier(const std::string& id) const;
    std::vector<SBApplication*> applications;  // the installed apps
};

class SBIcon : public NSObject {
    OBJC_CLASS(SBIcon, NSObject)
public:
    SBIcon() = default;
    virtual bool isFolderIcon() const { return false; }
    std::string displayName() const;
    SBApplication* application = nullptr;  // nil for a folder
    UIImage* image = nullptr;              // the icon picture
};

class SBFolderIcon : public SBIcon {
    OBJC_CLASS(SBFolderIcon, SBIcon)
public:
    bool isFolderIcon() const override { return true; }
    std::string folderName;
    std::vector<SBIcon*> icons;  // its contents, in order
};

class SBIconModel : public NSObject {
    OBJC_CLASS(SBIconModel, NSObject)
public:
    SBIcon* iconFor(const std::string& displayIdentifier) const;
    std::vector<SBIcon*> icons;  // every icon of an installed app, and every folder icon
};

class SBIconController : public NSObject {
    OBJC_CLASS(SBIconController, NSObject)
public:
    static SBIconController* shared();
    SBIconModel* model = nullptr;
    bool editing = false;
};

class SBIconViewMap : public NSObject {
    OBJC_CLASS(SBIconViewMap, NSObject)
public:
    static SBIconViewMap* homescreenMap();
    SBIconView* viewFor(SBIcon* icon) const;
    std::vector<std::pair<SBIcon*, SBIconView*>> views;
};

class SBIconImageView : public UIImageView {
    OBJC_CLASS(SBIconImageView, UIImageView)
public:
    SBIconImageView() = default;
    explicit SBIconImageView(CGRect f) : UIImageView(f) {}
};

class SBIconView : public UIView {
    OBJC_CLASS(SBIconView, UIView)
public:
    SBIconView() = default;
    explicit SBIconView(SBIcon* icon);
    SBIcon* icon = nullptr;
    SBIconImageView* imageView = nullptr;
    UILabel* label = nullptr;
    UIView* badge = nullptr;    // the "x" of editing mode
    double lastTouchDown = -1;  // run-loop time of the last touch that began on it
    bool isInDock() const;
};

// The icon grids: a page, the dock, a folder's contents.
class SBIconListView : public UIView {
    OBJC_CLASS(SBIconListView, UIView)
public:
    SBIconListView() = default;
    explicit SBIconListView(CGRect f) : UIView(f) {}
};
class SBDockIconListView : public SBIconListView {
    OBJC_CLASS(SBDockIconListView, SBIconListView)
public:
    SBDockIconListView() = default;
    explicit SBDockIconListView(CGRect f) : SBIconListView(f) {}
};
class SBFolderIconListView : public SBIconListView {
    OBJC_CLASS(SBFolderIconListView, SBIconListView)
public:
    SBFolderIconListView() = default;
    explicit SBFolderIconListView(CGRect f) : SBIconListView(f) {}
};
// An open folder: a dimmed screen with a sheet holding the name and the icon list.
class SBFolderView : public UIView {
    OBJC_CLASS(SBFolderView, UIView)
public:
    SBFolderView() = default;
    explicit SBFolderView(CGRect f) : UIView(f) {}
    SBFolderIcon* folder = nullptr;
    SBFolderIconListView* list = nullptr;
};

class SBUIController : public NSObject {
    OBJC_CLASS(SBUIController, NSObject)
public:
    static SBUIController* shared();
};

// What a system banner shows.
class SBBannerContext : public NSObject {
    OBJC_CLASS(SBBannerContext, NSObject)
public:
    std::string text;
};

class SBBannerController : public NSObject {
    OBJC_CLASS(SBBannerController, NSObject)
public:
    static SBBannerController* shared();
};

class SBLockScreenViewController : public NSObject {
    OBJC_CLASS(SBLockScreenViewController, NSObject)
public:
    static SBLockScreenViewController* shared();
};

class SBNotificationCenterViewController : public NSObject {
    OBJC_CLASS(SBNotificationCenterViewController, NSObject)
public:
    static SBNotificationCenterViewController* shared();
};

// The control centre's sheet.
class SBControlCenterContainerView : public UIView {
    OBJC_CLASS(SBControlCenterContainerView, UIView)
public:
    SBControlCenterContainerView() = default;
    explicit SBControlCenterContainerView(CGRect f) : UIView(f) {}
};

class SBControlCenterController : public NSObject {
    OBJC_CLASS(SBControlCenterController, NSObject)
public:
    static SBControlCenterController* shared();
};

// The volume buttons: each press moves the system player's volume a step and shows the HUD.
class VolumeControl : public NSObject {
    OBJC_CLASS(VolumeControl, NSObject)
public:
    static VolumeControl* shared();
};

// Registers every class above (the runtime knows a class once it is first used).
void registerSpringBoardClasses();
