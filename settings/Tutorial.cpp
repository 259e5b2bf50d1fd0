// The hint's letter-by-letter wave, the four tutorial pages that follow the questions, and
// closing the wizard.
#include "core/State.h"
#include "settings/RowControls.h"
#include "settings/Wizard.h"

namespace md {

namespace {

// Seconds. With 13 labels the last one starts at 12 * 0.08 = 0.96 and is back at 2.56, after its
// two fades of 0.8, so one wave takes 2.56.
constexpr double kFade = 0.8, kStep = 0.08, kPagesFade = 1;

// ---- the hint wave ----

// The wave stops once the pages show fully; what counts is the opacity on screen, since the
// model value already reads 1 while the pages fade in.
bool pagesShown(styleController* self) {
    // Before the page view exists the answer is false, so the wave goes on over the welcome page.
    UIPageViewController* pages = self->_controller;
    return pages && pages->view()->presentationAlpha(NSRunLoop::mainRunLoop()->now()) == 1;
}

// The delay applies to the fade out only; the way back starts from its completion. A null label
// skips its own fades, yet `then` is still called, so an emptied field does not break the chain.
void fadeOutAndBack(UILabel* label, double delay, std::function<void()> then) {
    // The way back runs after this call has returned, so it holds the label itself and not the
    // caller's pointer.
    Strong<UILabel> held = label;
    UIView::animateWithDuration(
        kFade, delay, 0,
        [&] {
            if (label) label->setAlpha(0);
        },
        [held, then](bool) {
            UIView::animateWithDuration(
                kFade, 0, 0,
                [&] {
                    if (held) held->setAlpha(1);
                },
                [then](bool) {
                    if (then) then();
                });
        });
}

void shimmerLabel(styleController* self, SEL) {
    if (pagesShown(self)) return;
    Weak<styleController> wizard = self;
    // showFirstPage and dismissIntro both raise waveRun. A wave begun under 1 that finds 2 at its
    // end stops there, so two waves never keep restarting side by side.
    unsigned long run = self->waveRun;
    for (size_t k = 0; k < HintLabels.size(); ++k) {
        // The labels share one fade time and this one starts last, so its end is the end of the
        // wave and it alone starts the next.
        bool last = k + 1 == HintLabels.size();
        fadeOutAndBack(self->*HintLabels[k], kStep * double(k),
                       last ? std::function<void()>([wizard, run] {
                           if (wizard && wizard->waveRun == run) msg<void>(wizard.get(), "shimmerLabel");
                       })
                            : nullptr);
    }
}

// ---- the tutorial ----

void addTutorialPage(styleController* self, CGRect label, long lines, const char* text) {
    pageLabel(self, wizardPage(self), label, lines, text);
}

void addFirstTutorialPage(styleController* self) {
    double W = rect.size.width, H = rect.size.height;
    UIViewController* page = wizardPage(self);
    pageLabel(self, page, CGRectMake(0, 80, W, 210), 10,
              "To start using Melodeck just put your finger on the Music's icon and drag it. When you're "
              "ready release "
              "your finger and the interface will come.");
    // On a 320 by 480 screen the picture lands at x = 110, y = 300, ten points under the label,
    // which ends at 290.
    auto image = objc::adopt(UIImageView::initWithFrame(CGRectMake((W - 100) / 2, H / 2 + 60, 100, 100)));
    image->setClipsToBounds(true);
    image->layer()->setCornerRadius(30);
    image->setImage(
        UIImage::imageWithContentsOfFile(NSSTR("/Library/Application Support/Melodeck/tut1.png")));
    keep(self, page->view(), image);
}

void addLastTutorialPage(styleController* self) {
    double W = rect.size.width, H = rect.size.height;
    UIViewController* page = wizardPage(self);
    pageLabel(self, page, CGRectMake(0, 30, W, H - 150), 20, "Finish");
    keep(self, page->view(),
         objc::adopt(Linker::initWithFrame(
             CGRectMake(0, H / 2 + 100, W, 45), NSSTR("Done"),
             UIImage::imageWithContentsOfFile(NSSTR("/Library/Application Support/Melodeck/Finish@2x.png")),
             true, self, sel_registerName("dismissIntro"))));
}

// The pages are swiped in the order they are made here, since wizardPage appends to controllers.
// That list has to be new and empty by now, and rect already set by showSetup.
void buildTutorial(styleController* self) {
    double W = rect.size.width, H = rect.size.height;
    addFirstTutorialPage(self);
    addTutorialPage(
        self, CGRectMake(0, 30, W, H - 60), 20,
        "Melodeck's interface is easy to understand. In the middle there's the song artwork. If you tap "
        "twice this view you'll get a table that will contains all songs by the same artist ad the now "
        "playing music. There's also play/pause, nex, back to control easily your Music. If you swipe from "
        "the right youll' get a list of all of your Songs.");
    addTutorialPage(
        self, CGRectMake(0, 30, W, H - 60), 20,
        "You can invoke Melodeck also with an Activator Gesture. Melodeck's interface will change to a "
        "banner. You can now easily drag it like Notification Center.");
    addLastTutorialPage(self);
}

void showTutorial(styleController* self, SEL) {
    Strong<UIPageViewController> pages = self->_controller;
    if (!pages) return;
    Weak<styleController> wizard = self;
    UIView::animateWithDuration(
        kPagesFade, [&] { pages->view()->setAlpha(0); },
        [wizard, pages](bool) {
            if (!wizard) return;
            // The swap waits until the page view has faded out. The question pages stay alive in
            // parts; only the paging list starts over, so that index 0 below is the first tutorial
            // page.
            if (wizard->controllers) wizard->controllers->removeAllObjects();
            wizard->controllers = objc::adopt(new NSMutableArray());
            buildTutorial(wizard);
            pages->setViewControllers(NSArray::arrayWithObjects({wizard->controllers->objectAtIndex(0)}),
                                      UIPageViewControllerNavigationDirectionForward, true, nullptr);
            UIView::animateWithDuration(kPagesFade, [&] { pages->view()->setAlpha(1); });
        });
}

// ---- closing ----

void dismissIntro(styleController* self, SEL) {
    // The wizard's views go when the dismissal has taken them off screen; the fields are
    // empty at once, so that the next run starts from nothing.
    auto held = std::make_shared<std::vector<Strong<NSObject>>>(std::move(self->parts));
    // A moved-from vector has no promised content, so it is emptied explicitly.
    self->parts.clear();
    // These references are taken before the fields are cleared; the other way round the views
    // could go while still on screen.
    held->push_back(self->_controller);
    held->push_back(self->main);
    held->push_back(self->c6);
    self->_controller = nullptr;
    self->blurs = nullptr;
    self->main = nullptr;
    self->controllers = nullptr;
    self->c6 = nullptr;
    ++self->waveRun;
    // When `where` holds no view controller nothing is dismissed, and the deferred call below is
    // then what keeps the views until the next turn.
    if (auto* presenter = dynamic_cast<UIViewController*>(where.get()))
        presenter->dismissViewControllerAnimated(true, [held] {});
    // Not before the next turn in any case: the "Done" row's recogniser is still sending.
    NSRunLoop::mainRunLoop()->performAfter(0, [held] {});
}

}  // namespace

// Rows and code send these names as text, so a rename has to be made on both sides; the compiler
// does not compare them.
void addTutorialMethods(Class c) {
    objc::addMethod(c, "shimmerLabel", &shimmerLabel);
    objc::addMethod(c, "showTutorial", &showTutorial);
    objc::addMethod(c, "dismissIntro", &dismissIntro);
}

}  // namespace md
