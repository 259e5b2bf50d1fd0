// The root page's header cell and the patterned switch cell.
#include "core/State.h"
#include "settings/Localization.h"
#include "settings/Pages.h"

namespace md {

namespace {

// Supplies the two cells' methods as free functions, which each class's objcMethods registers
// under Objective-C selectors. Both initialisers first run a superclass initialiser through super
// and decorate the cell only if that succeeds. The header's initialiser also records its cell in
// lastHeader, which headerOnScreen reads.
constexpr const char* kLogo = "/Library/Application Support/Melodeck/logo_setup.png";

Weak<HeaderCellForMelodeck> lastHeader;

double screenWidth() { return UIScreen::mainScreen()->bounds().size.width; }

// The implementation `cls` has for `sel`, called on `self` as the superclass would be.
template <class R, class... A>
R super(Class cls, id self, const char* sel, A... args) {
    SEL s = sel_registerName(sel);
    // The lookup starts at cls, not at the class of self: there it would find the overriding
    // method that is making this call, and recurse without end.
    Method m = class_getInstanceMethod(cls, s);
    if (!m) objc::throwUnknown(self, s);
    return objc::callIMP<R>(m->imp, self, s, args...);
}

Strong<UIImageView> logo() {
    double w = screenWidth();
    // Centred: on a screen 390 wide, x is (390 - 130) / 2 = 130. The bottom edge lies at 140, so
    // shimmeringName starts its label at 145.
    auto view = objc::adopt(UIImageView::initWithFrame(CGRectMake((w - 130) / 2, 10, 130, 130)));
    view->setImage(UIImage::imageWithContentsOfFile(NSSTR(kLogo)));
    return view;
}

Strong<UILabel> shimmeringName(CGRect below) {
    auto label =
        objc::adopt(UILabel::initWithFrame(CGRectMake(0, CGRectGetMaxY(below) + 5, screenWidth(), 50)));
    label->setText(NSSTR("Melodeck"));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(UIFont::fontWithName("HelveticaNeue-UltraLight", 50));
    label->setTextColor(UIColor::redColor());
    return label;
}

id initHeader(HeaderCellForMelodeck* self, SEL, PSSpecifier* specifier) {
    id made =
        super<id>(UITableViewCell::class_(), self, "initWithStyle:reuseIdentifier:", 0L, NSSTR("headerCell"));
    if (!made) return nil;
    self->_background = logo();
    self->_desc = shimmeringName(self->_background->frame());
    self->addSubview(self->_background);
    self->addSubview(self->_desc);
    msg<void>(self->_desc.get(), "startShimmering");
    self->setBackgroundColor(UIColor::clearColor());
    // Held weakly, so this record does not keep the cell alive; a newer header replaces an older
    // one.
    lastHeader = self;
    return self;
}

id initPatternedSwitch(SRSwitchTableCell* self, SEL, long style, NSString* reuse, PSSpecifier* specifier) {
    id made = super<id>(PSSwitchTableCell::class_(), self, "initWithStyle:reuseIdentifier:specifier:", style,
                        reuse, specifier);
    if (!made) return nil;
    self->control()->setOnTintColor(patternColor(NSSTR("pattern")));
    return self;
}

}  // namespace

HeaderCellForMelodeck* headerOnScreen() {
    HeaderCellForMelodeck* h = lastHeader;
    // A header that exists but sits in no window counts as absent.
    return h && h->window() ? h : nullptr;
}

}  // namespace md

void HeaderCellForMelodeck::objcMethods(Class c) {
    objc::addMethod(c, "initWithSpecifier:", &md::initHeader);
    objc::addMethod(c, "preferredHeightForWidth:", [](HeaderCellForMelodeck* self, SEL, double w) {
        return self->preferredHeightForWidth(w);
    });
}

void SRSwitchTableCell::objcMethods(Class c) {
    objc::addMethod(c, "initWithStyle:reuseIdentifier:specifier:", &md::initPatternedSwitch);
}
