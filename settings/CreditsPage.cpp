// The credits page: a row for the developer and one for the designer; a tap on either
// presents that person's card with their other works and the ways to reach them.
#include "settings/CreditsPage.h"

#include "core/State.h"
#include "platform/messageui/MessageUI.h"
#include "settings/Credits.h"
#include "settings/Localization.h"
#include "settings/Rows.h"

#include <span>
#include <tuple>
#include <vector>

namespace md {

// Two constant Person records drive one set of free functions that addPersonMethods registers on
// both cell classes. The initialiser builds the row; a tap on it sends presentViewController,
// which builds the card, stores its pieces in cardParts and its controller in contr, and presents
// it from the page held in where. The card's items and close button send their selectors back to
// the same cell, whose methods find their person through fieldsOf. Closing the card clears contr,
// and that is what cardOnScreen takes as the sign that no card shows.
struct Work {
    const OtherWork* entry;
    const char* action;
};

// What tells the two rows apart. Constants, so that they are there when the classes are
// registered at load, before any initialiser of this file has run.
struct Person {
    const char* name;
    const char* handle;
    // A bare image name for imageFromFile, whereas portrait below is a full path that is loaded
    // directly.
    const char* rowImage;
    const char* rowRole;
    const char* portrait;
    const char* cardRole;
    // Only a view of one of the constant arrays below; its order is the order of the items in the
    // card's strip.
    std::span<const Work> works;
    // Used twice: as the action of the card's Follow item and as the selector that followPerson is
    // registered under. Both read it from here, so they cannot drift apart.
    const char* followAction;
    bool followClosesCard;
    const char* mailRecipient;
    const char* messageRecipient;
};

// Each action string becomes a selector on the cell class, and openWork uses it to find the entry
// again, so the strings must differ within one array.
constexpr Work kDeveloperWorks[] = {{&OtherWork1, "OtherWork1"},
                                    {&OtherWork2, "OtherWork2"},
                                    {&OwnWork, "Melodeck"},
                                    {&OtherWork4, "OtherWork4"}};
constexpr Work kDesignerWorks[] = {
    {&OtherWork1, "OtherWork1"}, {&OtherWork2, "OtherWork2"}, {&OwnWork, "Melodeck"}};

constexpr Person kDeveloper = {DeveloperName,
                               DeveloperHandle,
                               "developer",
                               "Developer",
                               "/Library/Application Support/Melodeck/developer@2x.png",
                               "Developer",
                               kDeveloperWorks,
                               "followDeveloper",
                               true,
                               DeveloperMailAddress,
                               DeveloperMessageAddress};

constexpr Person kDesigner = {DesignerName,
                              DesignerHandle,
                              "designer",
                              "Designer",
                              "/Library/Application Support/Melodeck/designer@2x.png",
                              "Designer - Original Idea",
                              kDesignerWorks,
                              "followDesigner",
                              false,
                              DesignerAddress,
                              DesignerAddress};

namespace {

// Also what preferredHeightForWidth: answers, so the row's vertical centring in buildRow and the
// height the table is told come from the same number.
constexpr double kRowHeight = 94;
// The icon is inset by 10 on each side, which makes it 70 square and puts its bottom at 80; the
// title gets the remaining 30 of the 110.
constexpr double kItemWidth = 90, kItemHeight = 110;

// The follow links, tried in this order; the web page when no app takes any.
struct FollowApp {
    // A scheme with nothing after it, used only to ask whether an app takes it; the link that is
    // opened is prefix with the handle appended.
    const char* probe;
    const char* prefix;
};
const FollowApp kFollowApps[] = {
    {"tweetbot:", "tweetbot:///user_profile/"},
    {"tweetings:", "tweetings:///user?screen_name="},
    {"twitter:", "twitter://user?screen_name="},
};

Weak<PSTableCell> presenting;  // the cell whose card shows

// A cast across to the cell's other base class. It gives null for a null cell, which cardOnScreen
// relies on before a card has been presented.
PersonCell* fieldsOf(PSTableCell* cell) { return dynamic_cast<PersonCell*>(cell); }

UIApplication* app() { return UIApplication::sharedApplication(); }

Strong<UILabel> label(CGRect frame, NSString* text, UIFont* font) {
    auto l = objc::adopt(UILabel::initWithFrame(frame));
    l->setText(text);
    // Without a font the label keeps its default one, and buildRow reads that default's size.
    if (font) l->setFont(font);
    return l;
}

Strong<UIView> line(double y, UIColor* colour) {
    auto v = objc::adopt(UIView::initWithFrame(CGRectMake(0, y, rect.size.width, 1)));
    v->setBackgroundColor(colour);
    return v;
}

// ---- the row ----

void buildRow(PSTableCell* self, PersonCell* f) {
    const Person& p = *f->person;
    // Centred in the row: (94 - 60) * 0.5 = 17 from the top. The corner radius of 30, half the
    // side, makes the picture a circle once the layer clips to it.
    f->_image = objc::adopt(UIImageView::initWithFrame(CGRectMake(10, (kRowHeight - 60) * 0.5, 60, 60)));
    f->_image->layer()->setMasksToBounds(true);
    f->_image->layer()->setCornerRadius(30);
    f->_image->setImage(imageFromFile(NSSTR(p.rowImage)));

    CGRect image = f->_image->frame();
    f->_name = label(CGRectZero, NSString::stringWithFormat("%s (@%s)", p.name, p.handle), nullptr);
    // The size is one point below the label's default, so the font has to be read before it is
    // replaced. The fitting comes last because it depends on both text and font, and it keeps the
    // origin set just before.
    f->_name->setFont(UIFont::fontWithName("HelveticaNeue-UltraLight", f->_name->font()->pointSize() - 1));
    f->_name->setFrame(CGRectMake(CGRectGetMaxX(image) + 10, image.origin.y, 0, 0));
    f->_name->sizeToFit();

    // Takes the size the name ended up with, so both lines match. Its position below uses the
    // name's fitted frame and so must follow that sizeToFit.
    f->_desc = label(CGRectZero, NSSTR(p.rowRole),
                     UIFont::fontWithName("HelveticaNeue-Light", f->_name->font()->pointSize()));
    f->_desc->setFrame(CGRectMake(CGRectGetMaxX(image) + 10, CGRectGetMaxY(f->_name->frame()) + 10, 0, 0));
    f->_desc->sizeToFit();

    // Leaves 4 points at the right edge: on a screen 390 wide it spans 378 to 386. Vertically it
    // starts at (94 - 15) * 0.5 = 39.5.
    f->_dir = objc::adopt(UIImageView::initWithFrame(
        CGRectMake(UIScreen::mainScreen()->bounds().size.width - 12, (kRowHeight - 15) * 0.5, 8, 15)));
    f->_dir->setImage(imageFromFile(NSSTR("dir")));

    for (UIView* v : {static_cast<UIView*>(f->_image), static_cast<UIView*>(f->_name),
                      static_cast<UIView*>(f->_desc), static_cast<UIView*>(f->_dir)})
        self->addSubview(v);
    auto tap = objc::adopt(new UITapGestureRecognizer(self, "presentViewController"));
    self->addGestureRecognizer(tap);
    // The local reference ends with this function, so rowParts has to keep the recogniser for taps
    // to go on working.
    f->rowParts.push_back(tap);
    self->setBackgroundColor(UIColor::whiteColor());
}

id initWithSpecifier(PSTableCell* self, SEL, PSSpecifier* specifier) {
    SEL init = sel_registerName("initWithStyle:reuseIdentifier:specifier:");
    // Looked up on PSTableCell itself, so that its own implementation runs whatever the subclass
    // registers. The row is built only after this has returned non-nil.
    Method m = class_getInstanceMethod(PSTableCell::class_(), init);
    if (!objc::callIMP<id>(m->imp, self, init, 0L, NSSTR("headerCell"), specifier)) return nil;
    buildRow(self, fieldsOf(self));
    return self;
}

// ---- the card ----

void addObjectIn(PSTableCell* self, SEL, UIScrollView* strip, NSString* title, NSString* imagePath,
                 SEL action) {
    // The count of items already in the strip gives the next slot: x is 15, 105, 195, 285 for the
    // first four. This holds only while the strip has no subviews besides its items.
    double n = double(strip->subviews().size());
    auto item = objc::adopt(UIView::initWithFrame(CGRectMake(
        15 + kItemWidth * n, (strip->frame().size.height - kItemHeight) * 0.5, kItemWidth, kItemHeight)));
    item->setBackgroundColor(UIColor::clearColor());
    auto icon = objc::adopt(UIImageView::initWithFrame(CGRectMake(10, 10, kItemWidth - 20, kItemWidth - 20)));
    icon->setImage(UIImage::imageWithContentsOfFile(imagePath));
    double iconBottom = CGRectGetMaxY(icon->frame());
    auto name = label(CGRectMake(0, iconBottom, kItemWidth, kItemHeight - iconBottom), title,
                      UIFont::fontWithName("Helvetica-Light", 13.5));
    name->setTextAlignment(NSTextAlignmentCenter);
    item->addSubview(icon);
    item->addSubview(name);
    // The target is the cell, not the strip, so the action must be a selector that
    // addPersonMethods registers on the cell's class.
    auto tap = objc::adopt(new UITapGestureRecognizer(self, action));
    tap->setCancelsTouchesInView(true);
    item->addGestureRecognizer(tap);
    strip->addSubview(item);
    // Kept until presentCard clears the list for the next card, not merely until this one closes.
    auto& parts = fieldsOf(self)->cardParts;
    for (NSObject* o : std::initializer_list<NSObject*>{item, icon, name, tap}) parts.emplace_back(o);
}

// A strip between two lines, its items added one by one, then as wide as they reach.
Strong<UIScrollView> strip(PSTableCell* self, double top, double bottom,
                           const std::vector<std::tuple<NSString*, NSString*, const char*>>& items) {
    auto s = objc::adopt(new UIScrollView(CGRectMake(0, top, rect.size.width, bottom - top)));
    s->setBackgroundColor(UIColor::whiteColor());
    for (auto& [title, image, action] : items)
        msg<void>(self, "addObjectIn:withName:image:action:", s.get(), title, image,
                  sel_registerName(action));
    const auto& views = s->subviews();
    if (!views.empty()) {
        CGRect first = views.front()->frame(), last = views.back()->frame();
        // The right margin repeats the left one: four items end at 15 + 4 * 90 = 375, giving a
        // width of 390, and three give 300. The zero height leaves nothing to scroll vertically.
        s->setContentSize(CGSizeMake(CGRectGetMaxX(last) + first.origin.x, 0));
    }
    s->setShowsHorizontalScrollIndicator(false);
    return s;
}

Strong<UIButton> closeButton(PSTableCell* self) {
    // Spans 30 to 5 points above the bottom, just under the card's lower line at 35.
    auto b = objc::adopt(new UIButton(CGRectMake(0, rect.size.height - 30, rect.size.width, 25)));
    b->layer()->setMasksToBounds(true);
    b->layer()->setCornerRadius(5);
    b->setTitle(Translator(NSSTR("close")), UIControlStateNormal);
    // The platform's buttons keep one title colour for every state: their label's.
    b->titleLabel()->setTextColor(UIColor::colorWithRed(0.227451, 0.568627, 0.839216, 1.0));
    b->setBackgroundColor(UIColor::whiteColor());
    // Touch down closes the card as soon as the finger lands, without waiting for it to lift.
    b->addTarget(self, "dismissViewController", UIControlEventTouchDown);
    return b;
}

void presentCard(PSTableCell* self, SEL) {
    PersonCell* f = fieldsOf(self);
    const Person& p = *f->person;
    double W = rect.size.width, H = rect.size.height;
    // Lets go of the previous card's views and recognisers, which closeCard deliberately leaves
    // held. It has to come before the new pieces are added to the same list.
    f->cardParts.clear();
    f->contr = objc::adopt(new LockedUIViewController());
    UIView* card = f->contr->view();
    card->setBackgroundColor(UIColor::whiteColor());
    card->setFrame(rect);

    // The layout runs downward, each frame starting from the one above. With a rect of 400 by 800
    // the portrait spans 70 to 170, the name 190 to 215, the role 220 to 240, and line a sits at
    // 245.
    auto portrait =
        objc::adopt(UIImageView::initWithFrame(CGRectMake((W - 100) * 0.5, (H - 100) / 10, 100, 100)));
    portrait->layer()->setMasksToBounds(true);
    portrait->layer()->setCornerRadius(50);
    portrait->setImage(UIImage::imageWithContentsOfFile(NSSTR(p.portrait)));
    auto name = label(CGRectMake(0, CGRectGetMaxY(portrait->frame()) + 20, W, 25), NSSTR(p.name),
                      UIFont::fontWithName("HelveticaNeue-UltraLight", 25));
    name->setTextAlignment(NSTextAlignmentCenter);
    auto role = label(CGRectMake(0, CGRectGetMaxY(name->frame()) + 5, W, 20), NSSTR(p.cardRole),
                      UIFont::fontWithName("HelveticaNeue-UltraLight", 16));
    role->setTextAlignment(NSTextAlignmentCenter);
    // White on a white card, so a and b do not stand out; they mark the outer limits of the two
    // strips.
    auto a = line(CGRectGetMaxY(role->frame()) + 5, UIColor::whiteColor());
    auto b = line(H - 35, UIColor::whiteColor());
    double ay = a->frame().origin.y, by = b->frame().origin.y;
    // Halfway between a and b, so both strips get equal room. With a at 245 and b at 765, c is at
    // 505 and the strips run from 246 to 505 and from 506 to 765, each 259 high.
    auto c = line(ay + (by - ay) * 0.5, UIColor::colorWithWhite(0.7, 0.8));

    std::vector<std::tuple<NSString*, NSString*, const char*>> works, contacts;
    for (const Work& w : p.works) works.emplace_back(NSSTR(w.entry->title), NSSTR(w.entry->icon), w.action);
    contacts = {
        {NSSTR("Message"), NSSTR("/Library/Application Support/Melodeck/Message.png"), "message"},
        {NSSTR("Mail"), NSSTR("/Library/Application Support/Melodeck/Mail.png"), "email"},
        {NSSTR("Follow"), NSSTR("/Library/Application Support/Melodeck/Twitter.png"), p.followAction}};
    auto otherWorks = strip(self, CGRectGetMaxY(a->frame()), c->frame().origin.y, works);
    auto contact = strip(self, CGRectGetMaxY(c->frame()), by, contacts);

    auto close = closeButton(self);
    // The order and the number of these views are relied on elsewhere: cardValue in
    // settings/Inspection.cpp reads them by index and expects exactly nine.
    for (UIView* v :
         std::initializer_list<UIView*>{portrait, name, role, a, b, c, close, otherWorks, contact}) {
        card->addSubview(v);
        f->cardParts.emplace_back(v);
    }
    presenting = self;
    // The page is whatever where holds, which creatorsController::specifiers sets to itself; if it
    // is not a view controller, nothing is presented.
    if (auto* page = dynamic_cast<UIViewController*>(where.get()))
        page->presentViewController(f->contr, true);
}

// Reached from the close button and, by message, from the work, follow and composer paths. Once
// contr is cleared cardOnScreen answers null, even while the card is still sliding away.
void closeCard(PSTableCell* self, SEL) {
    if (auto* page = dynamic_cast<UIViewController*>(where.get())) page->dismissViewControllerAnimated(true);
    fieldsOf(self)->contr = nullptr;  // its views stay held until the next card: it slides away first
}

// ---- the buttons ----

void openWork(PSTableCell* self, const char* action) {
    for (const Work& w : fieldsOf(self)->person->works) {
        // Compares the text rather than the pointers. An action that matches no entry falls out of
        // the loop and does nothing.
        if (std::string(w.action) != action) continue;
        NSString* url = NSString::stringWithFormat("cydia://package/%s", w.entry->packageId);
        // When no installed app takes the link, the card stays up and nothing else happens.
        if (!app()->canOpenURL(url)) return;
        app()->openURL(url);
        msg<void>(self, "dismissViewController");
        return;
    }
}

void followPerson(PSTableCell* self, SEL) {
    const Person& p = *fieldsOf(self)->person;
    // Starts as the web page and is replaced by the link of the first app whose probe can be
    // opened, so there is a link to open in either case.
    NSString* url =
        NSString::stringWithFormat("http://%s/intent/follow?screen_name=%s", FollowWebHost, p.handle);
    for (const FollowApp& a : kFollowApps)
        if (app()->canOpenURL(NSSTR(a.probe))) {
            url = NSString::stringWithFormat("%s%s", a.prefix, p.handle);
            break;
        }
    app()->openURL(url);
    // True for the developer and false for the designer, whose card stays up after the link has
    // been opened.
    if (p.followClosesCard) msg<void>(self, "dismissViewController");
}

void email(PSTableCell* self, SEL) {
    PersonCell* f = fieldsOf(self);
    // On a device without a mail account set up, the tap has no effect and the card stays.
    if (!MFMailComposeViewController::canSendMail()) return;
    auto composer = objc::adopt(new MFMailComposeViewController());
    // Makes the cell receive mailComposeController:didFinishWithResult:error:, which leads to
    // composerFinished; without it nothing here would dismiss the composer.
    composer->setMailComposeDelegate(self);
    composer->setSubject(NSSTR("Melodeck"));
    composer->setMessageBody(NSSTR(""), false);
    composer->setToRecipients(NSArray::arrayWithObjects({NSSTR(f->person->mailRecipient)}));
    // Presented from the card's controller, since the page underneath is already presenting the
    // card. This needs contr, so the method may run only while the card is open.
    f->contr->presentViewController(composer, true);
}

void message(PSTableCell* self, SEL) {
    PersonCell* f = fieldsOf(self);
    if (!MFMessageComposeViewController::canSendText()) return;
    auto composer = objc::adopt(new MFMessageComposeViewController());
    // Works as in email, but ends through messageComposeViewController:didFinishWithResult:.
    composer->setMessageComposeDelegate(self);
    composer->setRecipients(NSArray::arrayWithObjects({NSSTR(f->person->messageRecipient)}));
    composer->setBody(NSSTR("I'm using Melodeck"));
    f->contr->presentViewController(composer, true);
}

// Whatever the composer's result, it goes, and the card after it.
void composerFinished(PSTableCell* self) {
    // The completion runs after the animation, when the cell may be gone, so it captures a weak
    // reference and does nothing if that has emptied.
    Weak<PSTableCell> cell = self;
    // The card closes only in the completion, because closeCard drops contr, the very controller
    // the composer is presented from.
    fieldsOf(self)->contr->dismissViewControllerAnimated(true, [cell] {
        if (PSTableCell* c = cell) msg<void>(c, "dismissViewController");
    });
}

// Cell contributes nothing but its kPerson, which supplies the follow and work selectors; the
// functions are shared and tell the rows apart at run time through the person field.
template <class Cell>
void addPersonMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "initWithSpecifier:", &initWithSpecifier);
    addMethod(c, "preferredHeightForWidth:", [](PSTableCell*, SEL, double) { return kRowHeight; });
    addMethod(c, "presentViewController", &presentCard);
    addMethod(c, "addObjectIn:withName:image:action:", &addObjectIn);
    addMethod(c, "dismissViewController", &closeCard);
    addMethod(c, "message", &message);
    addMethod(c, "email", &email);
    addMethod(c, Cell::kPerson.followAction, &followPerson);
    for (const Work& w : Cell::kPerson.works) {
        // Copies the pointer so that the lambda does not refer to the loop variable. The text is a
        // literal and outlives the class registration.
        const char* action = w.action;
        // Each work gets its own method, which remembers its selector's name and passes it to
        // openWork. The type string says: returns nothing, takes only self and the selector.
        class_addMethod(c, sel_registerName(action),
                        objc::makeIMPFrom<void(PSTableCell*, SEL)>(
                            [action](PSTableCell* self, SEL) { openWork(self, action); }),
                        "v@:");
    }
    addMethod(c, "mailComposeController:didFinishWithResult:error:",
              [](PSTableCell* self, SEL, id composer, long result, id error) { composerFinished(self); });
    addMethod(c, "messageComposeViewController:didFinishWithResult:",
              [](PSTableCell* self, SEL, id composer, long result) { composerFinished(self); });
}

}  // namespace

PersonCell* cardOnScreen() {
    // Null before the first card, and contr is null again after a close, so a non-null answer
    // guarantees a usable contr.
    PersonCell* p = fieldsOf(presenting);
    return p && p->contr ? p : nullptr;
}

}  // namespace md

using namespace md;

// Binding a reference to a constant object needs no code at run time, so kPerson is already valid
// when objcMethods reads it during class registration.
const md::Person& developerCell::kPerson = md::kDeveloper;
const md::Person& designerCell::kPerson = md::kDesigner;

// Set at construction because buildRow dereferences person as soon as initWithSpecifier has run
// the superclass initialiser.
developerCell::developerCell() { person = &kPerson; }
designerCell::designerCell() { person = &kPerson; }

void developerCell::objcMethods(Class c) { addPersonMethods<developerCell>(c); }
void designerCell::objcMethods(Class c) { addPersonMethods<designerCell>(c); }

NSArray* creatorsController::specifiers() {
    PSSpecifier* developer = rows::headerGroup(this, "developerCell");
    where = this;
    PSSpecifier* designer = rows::headerGroup(this, "designerCell");
    // The array is built on the first call and reused afterwards, but where is pointed at this
    // page on every call, so cards are presented from the page that was asked last.
    if (!_specifiers)
        _specifiers = NSArray::arrayWithObjects({rows::group(), developer, rows::group(), designer});
    return _specifiers;
}

void creatorsController::objcMethods(Class c) {
    objc::addMethod(c, "specifiers", [](creatorsController* self, SEL) { return self->specifiers(); });
}
