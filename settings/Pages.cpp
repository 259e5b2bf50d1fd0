// The root, style and configuration pages: their rows, getters and setters, the root
// page's share button and first-boot wizard, the Apex restart alert, the Activator page.
#include "settings/Pages.h"

#include "core/Preferences.h"
#include "core/State.h"
#include "platform/foundation/Shell.h"
#include "platform/twitter/TWTweetComposeViewController.h"
#include "platform/uikit/Messaging.h"
#include "platform/uikit/UIAlertView.h"
#include "settings/Credits.h"
#include "settings/CreditsPage.h"
#include "settings/Localization.h"
#include "settings/RowControls.h"
#include "settings/Rows.h"
#include "settings/SettingsPlatform.h"
#include "settings/Wizard.h"

namespace md {

namespace {

using namespace rows;

// The header group comes first so that its cell heads the page. Each plain group() opens a new
// section, which sets the row after it apart.
NSArray* rootRows(id page) {
    PSSpecifier* enable = toggle("enable", page);
    // "cellClass" has the framework build the row with this cell in place of its standard switch
    // cell. The getter and setter from toggle() stay, so the look changes and the storing does
    // not.
    enable->setProperty(SRSwitchTableCell::class_(), "cellClass");
    enable->setProperty(imageFromFile(NSSTR("attivo")), "iconImage");
    PSSpecifier* configuration = link("configuration", page, styleController::class_());
    configuration->setProperty(imageFromFile(NSSTR("configurazione")), "iconImage");
    // This class is asked for by name when the rows are built. The constructor at the end
    // registers it at load; without that the lookup would find no class and the row would have no
    // page to open.
    PSSpecifier* contacts = link("contacts", page, objc_getClass("creatorsController"));
    contacts->setProperty(imageFromFile(NSSTR("contatti")), "iconImage");
    return NSArray::arrayWithObjects({headerGroup(page, "HeaderCellForMelodeck"), group(), enable, group(),
                                      configuration, group(), contacts});
}

PSSpecifier* patternedToggle(const char* titleKey, id page) {
    PSSpecifier* s = toggle(titleKey, page);
    s->setProperty(SRSwitchTableCell::class_(), "cellClass");
    return s;
}

// A group opens a section and its footer is drawn below the rows that follow, so each description
// must stand directly before its own row: "desc_cover" explains "cover". For a setting row the
// title key is also the preference key, so renaming one moves where the setting is stored.
NSArray* styleRows(id page) {
    return NSArray::arrayWithObjects({
        groupWithFooter("desc_setup"),
        button("setup", page, "showFirstPage"),
        groupWithFooter("desc_apex"),
        toggle("apex", page),
        groupWithFooter("desc_cover"),
        patternedToggle("cover", page),
        groupWithFooter("desc_square"),
        patternedToggle("square", page),
        groupWithFooter("desc_cloud"),
        patternedToggle("cloud", page),
        groupWithFooter("desc_gest"),
        button("activator", page, "activatorr"),
        groupWithFooter("desc_blur"),
        choice("blur", page, blurStyleKeys()),
        groupWithFooter("desc_tint"),
        choice("tint", page, colorNames()),
        groupWithFooter("desc_font_tint"),
        choice("font_tint", page, colorNames()),
    });
}

NSArray* configurationRows(id page) {
    return NSArray::arrayWithObjects(
        {groupWithFooter("desc_style"), link("style", page, styleController::class_())});
}

// The built list stays with the framework; a list it already holds is the answer.
template <class Build>
NSArray* rowsOf(PSListController* page, Build build) {
    // The builder runs only while the page holds no list; later calls hand back the same row
    // objects.
    if (!page->_specifiers) page->_specifiers = build(page);
    return page->_specifiers;
}

// The wizard's runner when the root page starts it: nothing else holds it while it shows.
Strong<styleController> firstBootWizard;

void startWizardOnFirstBoot(MelodeckSettingsController* page) {
    if (getPrefBool(NSSTR("firstBoot"), NO)) return;
    // The flag is stored before the wizard opens. The root page comes through here at each
    // appearance, and a wizard left halfway must not start again at the next one.
    writePreference(NSSTR("firstBoot"), NSNumber::numberWithBool(true), false);
    where = page;
    firstBootWizard = objc::adopt(new styleController());
    // The wizard's pages are methods of the style page that a build may lack.
    if (uikit::answers(firstBootWizard, "showFirstPage")) msg<void>(firstBootWizard, "showFirstPage");
}

// ---- the root page ----

id getValue(PSListController* self, SEL, PSSpecifier* row) { return storedValue(row); }

void setRootValue(PSListController* self, SEL, id value, PSSpecifier* row) { store(row, value); }

void Tweet(MelodeckSettingsController* self, SEL) {
    auto sheet = objc::adopt(new TWTweetComposeViewController());
    sheet->setInitialText(Translator(NSSTR("tweet")));
    self->presentViewController(sheet, true);
}

// ---- the style page ----

void setStyleValue(styleController* self, SEL, id value, PSSpecifier* row) {
    // toggle("apex") titled the row with the translated text, so the comparison translates too.
    // Against the bare key it would fail wherever the language file gives another text.
    if (row->identifier()->isEqualToString(Translator(NSSTR("apex")))) {
        // The alert does not wait for its answer, so the new value is parked in value1 until
        // alertViewClickedButtonAtIndex() takes it up. Nothing is stored before that.
        value1 = value;
        auto alert = objc::adopt(new UIAlertView(NSSTR("Apex Support"),
                                                 NSSTR("Are you sure you want to restart SpringBoard?"), self,
                                                 NSSTR("No"), {NSSTR("Yes")}));
        alert->show();
        return;
    }
    store(row, value);
}

// UIAlertView numbers the cancel button 0 and the others from 1, so "No" arrives as 0 and "Yes" as
// 1.
void alertViewClickedButtonAtIndex(styleController* self, SEL, id alert, long index) {
    if (index != 1) {
        // The switch has already moved on screen though nothing was stored; the reload has it read
        // the stored value again.
        self->reloadSpecifiers();
        return;
    }
    // The write comes before the restart, or SpringBoard could start again with the old value. The
    // alert carries no row, so the key is written out here.
    writePreference(NSSTR("apex"), value1, false);
    shell::run("killall SpringBoard");
}

// The spelling has to match the action named in styleRows() and the selector registered in
// objcMethods().
void activatorr(styleController* self, SEL) {
    Strong<LAListenerSettingsViewController> listenerPage = newListenerSettingsPage();
    // The navigation controller supplies the bar that shows the title and the cancel button; the
    // listener page presented alone would have none.
    auto nav = objc::adopt(UINavigationController::initWithRootViewController(listenerPage));
    self->presentViewController(nav, true);
    auto cancel = objc::adopt(UIBarButtonItem::initWithTitle(
        Translator(NSSTR("cancel")), UIBarButtonItemStyleBordered, self, sel_registerName("dismiss")));
    listenerPage->navigationItem()->setRightBarButtonItem(cancel);
    listenerPage->setTitle(NSSTR("Activator"));
}

void dismiss(styleController* self, SEL) { self->dismissViewControllerAnimated(true); }

}  // namespace

}  // namespace md

using namespace md;

NSArray* MelodeckSettingsController::specifiers() { return rowsOf(this, rootRows); }

void MelodeckSettingsController::viewWillAppear(bool animated) {
    PSListController::viewWillAppear(animated);
    setTitle(NSSTR("Melodeck"));
    UIImage* happy = imageFromFile(NSSTR("happy"));
    // Template mode draws the image as a mask filled with the tint colour, which lets the pattern
    // set below show through its shape. If the image file is missing, the button gets a null image
    // instead of a call on null.
    auto share = objc::adopt(UIBarButtonItem::initWithImage(
        happy ? happy->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr,
        UIBarButtonItemStyleBordered, this, sel_registerName("Tweet")));
    share->setTintColor(patternColor(NSSTR("pattern")));
    share->setAccessibilityLabel(NSSTR("Share"));
    navigationItem()->setRightBarButtonItem(share);
    startWizardOnFirstBoot(this);
}

void MelodeckSettingsController::objcMethods(Class c) {
    objc::addMethod(c, "specifiers",
                    [](MelodeckSettingsController* self, SEL) { return self->specifiers(); });
    objc::addMethod(c, "getValue:", &getValue);
    objc::addMethod(c, "setValue:forSpecifier:", &setRootValue);
    objc::addMethod(c, "Tweet", &Tweet);
    objc::addMethod(c, "viewWillAppear:", [](MelodeckSettingsController* self, SEL, bool animated) {
        self->viewWillAppear(animated);
    });
}

// Every call makes this page the shared `where`, even when the rows are already built. The root
// page sets the same variable before it starts the wizard.
NSArray* styleController::specifiers() {
    where = this;
    return rowsOf(this, styleRows);
}

void styleController::objcMethods(Class c) {
    objc::addMethod(c, "alertView:clickedButtonAtIndex:", &alertViewClickedButtonAtIndex);
    addWizardMethods(c);
    addTutorialMethods(c);
    objc::addMethod(c, "specifiers", [](styleController* self, SEL) { return self->specifiers(); });
    objc::addMethod(c, "activatorr", &activatorr);
    objc::addMethod(c, "dismiss", &dismiss);
    objc::addMethod(c, "getValue:", &getValue);
    // This page has its own setter, so that "apex" goes through the alert; its other rows are
    // stored at once, as on the root page.
    objc::addMethod(c, "setValue:forSpecifier:", &setStyleValue);
}

NSArray* configurationController::specifiers() { return rowsOf(this, configurationRows); }

// No getter or setter is needed here: the page's rows are a footer group and a link, and neither
// names one.
void configurationController::objcMethods(Class c) {
    objc::addMethod(c, "specifiers", [](configurationController* self, SEL) { return self->specifiers(); });
}

void LockedUIViewController::objcMethods(Class) {}

// The pages, cells and wizard rows exist by name from load: the Settings app's entry names
// the root page, and rows name their cells and detail pages.
__attribute__((constructor(104))) static void melodeckRegisterSettingsClasses() {
    // The calls to class_() are made for their effect, which is that the class exists by name; the
    // values themselves are not used. A new page or cell that is looked up by name belongs in this
    // list.
    for (Class c :
         {MelodeckSettingsController::class_(), styleController::class_(), configurationController::class_(),
          HeaderCellForMelodeck::class_(), SRSwitchTableCell::class_(), LockedUIViewController::class_(),
          creatorsController::class_(), developerCell::class_(), designerCell::class_(), Switcher::class_(),
          Linker::class_(), Tint::class_()})
        (void)c;
}
