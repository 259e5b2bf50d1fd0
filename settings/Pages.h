// The library's pages in the Settings app: the root page, the style page, the configuration
// page, and the cells that give them their look. Each class exists by name from load, so
// that the Settings app's entry and the rows' "cellClass" find it.
#pragma once

#include "platform/preferences/PSListController.h"

// The root page: the header, the master switch, the links to the style and credits pages.
class MelodeckSettingsController : public PSListController {
    OBJC_CLASS(MelodeckSettingsController, PSListController)
public:
    MelodeckSettingsController() = default;
    NSArray* specifiers() override;
    void viewWillAppear(bool animated) override;
};

// The style page: every appearance option, the Apex switch behind its restart alert, the
// Activator page. The first-run wizard lives in this class as well.
class styleController : public PSListController {
    OBJC_CLASS(styleController, PSListController)
public:
    styleController() = default;
    NSArray* specifiers() override;
};

// Reachable only by naming it as a detail page from outside the library.
class configurationController : public PSListController {
    OBJC_CLASS(configurationController, PSListController)
public:
    configurationController() = default;
    NSArray* specifiers() override;
};

// The root page's header: the logo and the shimmering name.
class HeaderCellForMelodeck : public PSTableCell {
    OBJC_CLASS(HeaderCellForMelodeck, PSTableCell)
public:
    HeaderCellForMelodeck() = default;
    double preferredHeightForWidth(double width) const override { return 184; }

    Strong<UIImageView> _background;
    Strong<UILabel> _desc;
};

// A switch row whose switch is filled with the pattern when on.
class SRSwitchTableCell : public PSSwitchTableCell {
    OBJC_CLASS(SRSwitchTableCell, PSSwitchTableCell)
public:
    SRSwitchTableCell() = default;
};

// A full-screen page that stays upright: the credits card and the wizard.
class LockedUIViewController : public UIViewController {
    OBJC_CLASS(LockedUIViewController, UIViewController)
public:
    LockedUIViewController() = default;
    bool shouldAutorotate() const override { return false; }
    unsigned long supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskPortrait; }
};

namespace md {

// The header cell on screen, for the inspection entry; nil when none is.
HeaderCellForMelodeck* headerOnScreen();

}  // namespace md
