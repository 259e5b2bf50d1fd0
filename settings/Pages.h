// The library's pages in the Settings app: the root page, the style page, the configuration
// page, and the cells that give them their look. Each class exists by name from load, so
// that the Settings app's entry and the rows' "cellClass" find it.
#pragma once

#include <vector>

#include "platform/preferences/PSListController.h"
#include "platform/uikit/UIPageViewController.h"

// The root page: the header, the master switch, the links to the style and credits pages.
class MelodeckSettingsController : public PSListController {
    OBJC_CLASS(MelodeckSettingsController, PSListController)
public:
    MelodeckSettingsController() = default;
    NSArray* specifiers() override;
    void viewWillAppear(bool animated) override;
};

// A full-screen page that stays upright: the credits card and the wizard.
class LockedUIViewController : public UIViewController {
    OBJC_CLASS(LockedUIViewController, UIViewController)
public:
    LockedUIViewController() = default;
    bool shouldAutorotate() const override { return false; }
    unsigned long supportedInterfaceOrientations() const override {
        return UIInterfaceOrientationMaskPortrait;
    }
};

// The style page: every appearance option, the Apex switch behind its restart alert, the
// Activator page. The first-run wizard lives in this class as well: its fields are the
// wizard's while it shows, and empty again once it has closed.
class styleController : public PSListController {
    OBJC_CLASS(styleController, PSListController)
public:
    styleController() = default;
    NSArray* specifiers() override;

    Strong<LockedUIViewController> main;
    Strong<UILabel> hello;
    Strong<UILabel> first, s, l, i, d, e, t, o, s1, e1, t1, u, p;  // the hint, in its order
    Strong<UIPageViewController> _controller;
    Strong<NSMutableArray> controllers;
    Strong<NSArray> blurs;
    Strong<UIViewController> c6;

    // Views and recognisers do not own what is added to them: what the wizard's pages are
    // made of is held here while the wizard shows.
    std::vector<Strong<NSObject>> parts;
    // Each run of the hint wave carries the run it belongs to; closing or restarting the
    // wizard ends the one before.
    unsigned long waveRun = 0;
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

namespace md {

// The header cell on screen, for the inspection entry; nil when none is.
HeaderCellForMelodeck* headerOnScreen();

}  // namespace md
