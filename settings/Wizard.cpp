// The wizard's welcome page, dragged away to the right, and its nine question pages: four
// on/off rows, the Activator link, the three pickers and the way into the tutorial.
#include "settings/Wizard.h"

#include "core/Identifiers.h"
#include "core/State.h"
#include "settings/Localization.h"
#include "settings/RowControls.h"
#include "settings/Rows.h"
#include "settings/SettingsPlatform.h"

namespace md {

// Members, not labels: each use reads the field of the given wizard at that moment, and finds null
// once letGoOfWelcome has emptied it. The position sets a label's delay in the wave, and the last
// entry is the one that restarts it.
const std::array<HintField, 13> HintLabels = {
    &styleController::first, &styleController::s,  &styleController::l,  &styleController::i,
    &styleController::d,     &styleController::e,  &styleController::t,  &styleController::o,
    &styleController::s1,    &styleController::e1, &styleController::t1, &styleController::u,
    &styleController::p};

// Weak, so that remembering the controller does not keep it alive; showFirstPage sets it.
Weak<styleController> wizardRunner;

namespace {

// File names are appended with nothing in between, so the folder has to end in a slash.
constexpr const char* kSupport = MELODECK_SUPPORT_FOLDER;
constexpr const char* kHello =
    "Welcome to Melodeck, a tweak that will improve the way of listening to Music! Swipe this page and set "
    "your "
    "preferences!";
constexpr double kSlideDuration = 0.3, kFadeInDuration = 1;
// Counted from 0 in controllers: the four on/off questions take 0 to 3 and the Activator question
// 4, so its settings page goes in at 5. Adding or removing a question before it means changing
// this number.
constexpr long kActivatorPageIndex = 5;

// The letters after the arrow, each placed from the one before.
struct Letter {
    HintField field;
    const char* text;
    // Points from the right edge of the label before to the left edge of this one. Negative gaps
    // let the frames overlap, since each is 15 wide however narrow its letter.
    double gap;
};
// The arrow's frame ends at 65 + 20 = 85, so "s" starts at 85 + 5 = 90 and ends at 105, "l" starts
// at 102 and ends at 117, and "i" starts at 107. Changing one gap therefore moves every letter
// after it.
const Letter kLetters[] = {
    {&styleController::s, "s", 5},   {&styleController::l, "l", -3}, {&styleController::i, "i", -10},
    {&styleController::d, "d", -10}, {&styleController::e, "e", -1}, {&styleController::t, "t", 4},
    {&styleController::o, "o", -8},  {&styleController::s1, "s", 5}, {&styleController::e1, "e", -3},
    {&styleController::t1, "t", -2}, {&styleController::u, "u", -8}, {&styleController::p, "p", -2},
};

// The on/off questions, pages 1 to 4.
struct Question {
    const char* text;
    // Passed through Translator before the row gets it, while `image` is a bare file name in the
    // support folder.
    const char* key;
    const char* image;
};
const Question kQuestions[] = {
    {"Melodeck reinvents the way of listening to your Music adding a lot of new features to your iPhone. Do "
     "you "
     "want to enable Melodeck?",
     "enable", "attivo@2x.png"},
    {"Melodeck can recognize if your Music is in your iPhone or if it is from cloud. Do you want to use your "
     "Cloud's Music?",
     "cloud", "Cloud.png"},
    {"Melodeck brings to your Iphone a new interface that let you to interact with Music. This interface can "
     "be "
     "modified every time the current now playing song changes by blurring the Artwork of the Music. Do you "
     "want "
     "this property on?",
     "cover", "Cover.png"},
    {"The Artwork in the middle of Melodeck's interface has, by default, rounded corners. Do you want "
     "squared "
     "corners?",
     "square", "Squared.png"},
};

// The picker questions, pages 6 to 8: the blur's picker answers to the wizard itself.
struct Choice {
    const char* text;
    const char* tintKey;  // none: the blur picker
};
// The order here is the order of the pages.
const Choice kChoices[] = {
    {"Melodeck offers a lot of ways to customize it, for example you can choose what type of blur you want "
     "in "
     "Melodeck's interface. Which one?",
     nullptr},
    {"Which tint color you want to use for Melodeck's interface?", "tint"},
    {"Which Font tint color you want to use for Melodeck's interface?", "font_tint"},
};

UIImage* supportImage(const char* file) {
    return UIImage::imageWithContentsOfFile(NSSTR((std::string(kSupport) + file).c_str()));
}

Strong<UILabel> makeLabel(CGRect frame, NSString* text, const char* font, double size) {
    auto label = objc::adopt(UILabel::initWithFrame(frame));
    label->setText(text);
    label->setFont(UIFont::fontWithName(font, size));
    return label;
}

// ---- the welcome page ----

UIImageView* addLogo(styleController* self, UIView* container) {
    // With a width of 320 the logo starts at x = 95 and covers y = 50 to 180. The title then takes
    // 205 to 255 and the hello text begins at 235, as each is placed from the frame of the one
    // above.
    double w = container->frame().size.width;
    auto logo = objc::adopt(UIImageView::initWithFrame(CGRectMake((w - 130) / 2, 50, 130, 130)));
    logo->setImage(supportImage("logo_setup.png"));
    logo->setContentMode(UIViewContentModeScaleAspectFill);
    return keep(self, container, logo);
}

UILabel* addTitle(styleController* self, UIView* container, CGRect logo) {
    auto title =
        makeLabel(CGRectMake(0, CGRectGetMaxY(logo) + 25, UIScreen::mainScreen()->bounds().size.width, 50),
                  NSSTR("Melodeck"), "HelveticaNeue-UltraLight", 55);
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setTextColor(UIColor::redColor());
    return keep(self, container, title);
}

void addHello(styleController* self, UIView* container, CGRect title) {
    CGSize c = container->frame().size;
    // Kept in a field of its own and not in parts; letGoOfWelcome moves it there later.
    self->hello = makeLabel(CGRectMake(15, CGRectGetMaxY(title) - 20, c.width - 30, c.height / 2),
                            NSSTR(kHello), "HelveticaNeue-UltraLight", 28);
    self->hello->setNumberOfLines(10);
    self->hello->setTextAlignment(NSTextAlignmentCenter);
    container->addSubview(self->hello);
}

void addHint(styleController* self, UIView* container) {
    double h = container->frame().size.height;
    self->first = makeLabel(CGRectMake(65, h - 80, 20, 70), NSSTR("›"), "HelveticaNeue-UltraLight", 80);
    self->first->setTextAlignment(NSTextAlignmentCenter);
    self->first->setTextColor(UIColor::blackColor());
    container->addSubview(self->first);
    CGRect before = self->first->frame();
    for (const Letter& letter : kLetters) {
        // A reference to the wizard's own field, so the assignment below fills it and lets go of a
        // label left from an earlier run.
        Strong<UILabel>& field = self->*letter.field;
        field = makeLabel(CGRectMake(CGRectGetMaxX(before) + letter.gap, h - 65, 15, 50), NSSTR(letter.text),
                          "HelveticaNeue-Light", 25);
        field->setTextColor(UIColor::blackColor());
        container->addSubview(field);
        // The next letter is measured from this one, so kLetters has to stay in reading order.
        before = field->frame();
    }
}

void showFirstPage(styleController* self, SEL) {
    wizardRunner = self;
    self->main = objc::adopt(new LockedUIViewController());
    UIView* root = self->main->view();
    // The container copies this frame two lines below, so it has to be set first.
    root->setFrame(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::whiteColor());
    // The drag moves this container and not the root view, whose white background stays in place
    // behind it.
    UIView* container = keep(self, root, objc::adopt(UIView::initWithFrame(root->frame())));
    UIImageView* logo = addLogo(self, container);
    UILabel* title = addTitle(self, container, logo->frame());
    addHello(self, container, title->frame());
    addHint(self, container);

    // Raised before the wave starts: shimmerLabel notes the new number, and a wave left from an
    // earlier run no longer matches and ends.
    ++self->waveRun;
    // Sent by name because the method lives in the tutorial's code; the class needs
    // addTutorialMethods as well as addWizardMethods.
    msg<void>(self, "shimmerLabel");
    if (auto* presenter = dynamic_cast<UIViewController*>(where.get()))
        presenter->presentViewController(self->main, true);
    // The recogniser reports to the wizard, and moves whichever view it is attached to, here the
    // container.
    auto pan = objc::adopt(new UIPanGestureRecognizer(self, "spostaPrimo:"));
    container->addGestureRecognizer(pan);
    self->parts.push_back(pan);
}

// The welcome labels leave the controller's fields; the container, which stays under the
// pages, keeps them, so that a wave still running goes on safely.
void letGoOfWelcome(styleController* self) {
    // Each label goes into parts before its field is cleared, so it is never without an owner.
    self->parts.push_back(self->hello);
    self->hello = nullptr;
    for (HintField f : HintLabels) {
        self->parts.push_back(self->*f);
        self->*f = nullptr;
    }
}

// Reads a point the recogniser keeps under a private key. If the key gives no NSValue the result
// is 0; with both points missing the distance is 0 and the page stays at the left edge.
double screenX(UIPanGestureRecognizer* pan, const char* key) {
    auto* v = dynamic_cast<NSValue*>(pan->valueForKey(key));
    return v ? v->CGPointValue().x : 0;
}

void spostaPrimo(styleController* self, SEL, UIPanGestureRecognizer* pan) {
    UIView* page = pan->view();
    if (!page) return;
    CGRect f = page->frame();
    if (pan->state() == UIGestureRecognizerStateEnded) {
        // A quarter of the width decides: on a 320-point screen a page let go at x = 80 leaves to
        // the right, and one at 79 slides back to 0.
        bool away = f.origin.x >= f.size.width / 4;
        // The completion runs after this method has returned, so it takes its values by copy and
        // the wizard weakly. The animation block may use references to the locals because UIKit
        // runs it before the call returns.
        Weak<styleController> wizard = self;
        UIView::animateWithDuration(
            kSlideDuration, 0, 0,
            [&] { page->setFrame(CGRectMake(away ? f.size.width : 0, 0, f.size.width, f.size.height)); },
            [wizard, away](bool) {
                // A page that slid back stays usable and can be dragged again.
                if (!away || !wizard) return;
                letGoOfWelcome(wizard);
                msg<void>(wizard.get(), "showSetup");
            });
        return;
    }
    // The whole distance since the touch began, not the step since the last call, so it is used
    // directly as the page's x.
    float dx = float(screenX(pan, "_lastScreenLocation")) - float(screenX(pan, "_firstScreenLocation"));
    // A pull to the left follows at a third of the finger's way: -90 becomes -30. Such a page
    // can't reach the quarter needed to leave.
    if (dx < 0) dx = dx / 3;
    page->setFrame(CGRectMake(dx, 0, f.size.width, f.size.height));
}

// ---- the question pages ----

void addQuestion(styleController* self, const Question& q) {
    // rect is shared by the page builders and must have been set by showSetup before any of them
    // runs.
    double W = rect.size.width, H = rect.size.height;
    UIViewController* page = wizardPage(self);
    // On a 480-point screen the label covers y = 30 to 360, and the row starts right below it at 3
    // * 480 / 4 = 360.
    pageLabel(self, page, CGRectMake(0, 30, W, H - 150), 10, q.text);
    keep(self, page->view(),
         objc::adopt(Switcher::initWithFrame(CGRectMake(0, 3 * H / 4, W, 45), Translator(NSSTR(q.key)),
                                             supportImage(q.image), true)));
}

void addActivatorQuestion(styleController* self) {
    double W = rect.size.width, H = rect.size.height;
    UIViewController* page = wizardPage(self);
    pageLabel(self, page, CGRectMake(0, 30, W, H - 150), 10,
              "Set an Activator Gesture to invoke Melodeck from anywhere");
    // Tapping the row sends showActivatorPage to the wizard, which puts the settings page into the
    // list.
    keep(self, page->view(),
         objc::adopt(Linker::initWithFrame(CGRectMake(0, 3 * H / 4, W, 45), NSSTR("Activator"),
                                           supportImage("Activator.png"), true, self,
                                           sel_registerName("showActivatorPage"))));
}

void makeActivatorPage(styleController* self) {
    // Held in c6 but not added to controllers, so swiping passes from the Activator question
    // straight to the blur picker until the row has been tapped.
    self->c6 = newListenerSettingsPage();
    if (self->c6) self->c6->view()->setBackgroundColor(UIColor::whiteColor());
}

void addChoice(styleController* self, const Choice& c) {
    double W = rect.size.width, H = rect.size.height;
    UIViewController* page = wizardPage(self);
    pageLabel(self, page, CGRectMake(0, 50, W, 210), 10, c.text);
    // The plain pointer stays good because keep has put an owning reference into parts.
    UIPickerView* picker =
        keep(self, page->view(), objc::adopt(new UIPickerView(CGRectMake(0, 300, W, H - 180))));
    // The blur picker is answered by the wizard through blurCount, blurTitle and selectBlur; a
    // choice with a tint key gets a Tint object of its own.
    id answers = self;
    if (c.tintKey) {
        auto tint = objc::adopt(new Tint());
        tint->setKey(NSSTR(c.tintKey));
        // A UIPickerView does not own its data source or delegate, so without this reference the
        // Tint would be gone when the function returns.
        self->parts.push_back(tint);
        answers = tint;
    }
    picker->setDataSource(answers);
    picker->setDelegate(answers);
}

void addLastQuestion(styleController* self) {
    double W = rect.size.width, H = rect.size.height;
    UIViewController* page = wizardPage(self);
    pageLabel(self, page, CGRectMake(0, 100, W, 210), 10,
              "You are now ready to do a small tutorial to learn how Melodeck works.\nThis will be easy!");
    // The row sends showTutorial, which replaces the list holding this very page.
    keep(self, page->view(),
         objc::adopt(Linker::initWithFrame(CGRectMake(0, H / 2 + 100, W, 45), NSSTR("Tutorial"),
                                           supportImage("Finish@2x.png"), true, self,
                                           sel_registerName("showTutorial"))));
}

void makePageView(styleController* self) {
    self->_controller = objc::adopt(new UIPageViewController(
        UIPageViewControllerTransitionStyleScroll, UIPageViewControllerNavigationOrientationHorizontal));
    // Takes its size from the welcome controller's view, so main has to exist; showSetup checks
    // that first.
    self->_controller->view()->setFrame(self->main->view()->frame());
    self->_controller->view()->setBackgroundColor(UIColor::whiteColor());
    self->_controller->setDelegate(self);
    // The page view asks the wizard for neighbours, so swiping follows whatever controllers holds
    // at that moment.
    self->_controller->setDataSource(self);
}

void showSetup(styleController* self, SEL) {
    // The titles must be there before a picker asks for its rows. They have to run in the order of
    // blurStyleKeys, because selectBlur looks the chosen row up in the untranslated keys.
    self->blurs = rows::translated(rows::blurStyleKeys());
    // This and the new list come before the builders, which measure with rect and append to
    // controllers. The calls below make nine pages: four questions, the Activator link, three
    // pickers and the way into the tutorial.
    rect = UIScreen::mainScreen()->bounds();
    self->controllers = objc::adopt(new NSMutableArray());
    for (const Question& q : kQuestions) addQuestion(self, q);
    addActivatorQuestion(self);
    makeActivatorPage(self);
    for (const Choice& c : kChoices) addChoice(self, c);
    addLastQuestion(self);
    if (!self->main) return;

    makePageView(self);
    UIView* pages = self->_controller->view();
    self->_controller->setViewControllers(NSArray::arrayWithObjects({self->controllers->objectAtIndex(0)}),
                                          UIPageViewControllerNavigationDirectionForward, true, nullptr);
    // Made transparent before it is added, so it does not flash up ahead of the fade. When the
    // opacity on screen reaches 1, pagesShown lets the hint wave end.
    pages->setAlpha(0);
    self->main->view()->addSubview(pages);
    UIView::animateWithDuration(kFadeInDuration, [pages] { pages->setAlpha(1); });
}

void showActivatorPage(styleController* self, SEL) {
    NSMutableArray* list = self->controllers;
    // The question list has nine pages and passes; the tutorial's four do not, so a late tap can't
    // insert the settings page there.
    if (!list || !self->c6 || list->count() <= kActivatorPageIndex) return;
    // Inserted once, however often the row is tapped. The blur picker moves from 5 to 6, and from
    // then on the settings page is also reached by swiping.
    if (!list->containsObject(self->c6)) list->insertObject(self->c6, kActivatorPageIndex);
    self->_controller->setViewControllers(
        NSArray::arrayWithObjects({list->objectAtIndex(kActivatorPageIndex)}),
        UIPageViewControllerNavigationDirectionForward, true, nullptr);
}

// ---- the page view's data source and delegate ----

unsigned long indexOf(styleController* self, UIViewController* page) {
    // No list and a page from a replaced list give the same answer, NSNotFound, which both callers
    // turn into no neighbour.
    return self->controllers ? self->controllers->indexOfObject(page) : NSNotFound;
}

UIViewController* pageBefore(styleController* self, SEL, UIPageViewController*, UIViewController* page) {
    unsigned long k = indexOf(self, page);
    if (k == 0 || k == NSNotFound) return nullptr;
    return static_cast<UIViewController*>(self->controllers->objectAtIndex(k - 1));
}

UIViewController* pageAfter(styleController* self, SEL, UIPageViewController*, UIViewController* page) {
    unsigned long k = indexOf(self, page);
    // The test for NSNotFound comes first because it also covers a null list, which count() would
    // otherwise be called on.
    if (k == NSNotFound || k + 1 >= self->controllers->count()) return nullptr;
    return static_cast<UIViewController*>(self->controllers->objectAtIndex(k + 1));
}

// No page dots show: every page control of the page view is hidden before the count goes.
long pageCount(styleController* self, SEL, UIPageViewController* pages) {
    if (pages)
        for (UIView* v : pages->view()->subviews())
            if (dynamic_cast<UIPageControl*>(v)) v->setHidden(true);
    return self->controllers ? long(self->controllers->count()) : 0;
}

// Fixed at the first page; with the page controls hidden the number is not seen.
long pageIndex(styleController* self, SEL, UIPageViewController*) { return 0; }

unsigned long portraitOnly(styleController* self, SEL, UIPageViewController*) {
    return UIInterfaceOrientationMaskPortrait;
}

// ---- the blur picker ----

long blurCount(styleController* self, SEL, UIPickerView*, long component) {
    return self->blurs ? long(self->blurs->count()) : 0;
}

NSString* blurTitle(styleController* self, SEL, UIPickerView*, long row, long component) {
    // The row is used unchecked, so it has to be below what blurCount returned.
    return self->blurs ? static_cast<NSString*>(self->blurs->objectAtIndex(static_cast<unsigned long>(row)))
                       : nil;
}

void selectBlur(styleController* self, SEL, UIPickerView*, long row, long component) {
    // Hands over the keys and not the translated titles, so the stored choice does not depend on
    // the language.
    storeChoice(NSSTR("blur"), rows::blurStyleKeys(), row);
}

}  // namespace

UIViewController* wizardPage(styleController* self) {
    auto page = objc::adopt(new UIViewController());
    page->view()->setBackgroundColor(UIColor::whiteColor());
    // parts keeps the page alive until the wizard closes, even when it leaves the paging list;
    // that is why a plain pointer can be returned.
    self->parts.push_back(page);
    // Appending makes the order of calls the order of pages, and needs controllers to have been
    // created.
    self->controllers->addObject(page);
    return page;
}

UILabel* pageLabel(styleController* self, UIViewController* page, CGRect frame, long lines,
                   const char* text) {
    auto label = makeLabel(frame, NSSTR(text), "HelveticaNeue-UltraLight", 30);
    label->setNumberOfLines(lines);
    label->setTextAlignment(NSTextAlignmentCenter);
    return keep(self, page->view(), label);
}

// The names with colons after pickerView and pageViewController are those UIKit asks for; the
// others are sent as text by the wizard's rows, recogniser and messages. Each function has to take
// the arguments its selector promises, since the runtime calls it by name alone.
void addWizardMethods(Class c) {
    objc::addMethod(c, "numberOfComponentsInPickerView:", &oneColumn);
    objc::addMethod(c, "pickerView:numberOfRowsInComponent:", &blurCount);
    objc::addMethod(c, "pickerView:titleForRow:forComponent:", &blurTitle);
    objc::addMethod(c, "pickerView:didSelectRow:inComponent:", &selectBlur);
    objc::addMethod(c, "pageViewControllerSupportedInterfaceOrientations:", &portraitOnly);
    objc::addMethod(c, "pageViewController:viewControllerBeforeViewController:", &pageBefore);
    objc::addMethod(c, "pageViewController:viewControllerAfterViewController:", &pageAfter);
    objc::addMethod(c, "presentationCountForPageViewController:", &pageCount);
    objc::addMethod(c, "presentationIndexForPageViewController:", &pageIndex);
    objc::addMethod(c, "showFirstPage", &showFirstPage);
    objc::addMethod(c, "showSetup", &showSetup);
    objc::addMethod(c, "showActivatorPage", &showActivatorPage);
    objc::addMethod(c, "spostaPrimo:", &spostaPrimo);
}

}  // namespace md
