/*
 * Builds the compose sheet with its mail and message kinds, and registers their methods under
 * Objective-C selectors. A setter in either composer stores its value and calls refresh, which
 * asks the composer's summary() for the text and lays it out on the sheet's one page. The bar
 * buttons send _send: or _cancel: to the sheet, and both end in finished(), where the composer
 * logs a sent item and tells its delegate the result. The accounts that decide whether composing
 * is possible come from the device settings file.
 */
#include "platform/messageui/MessageUI.h"
#include "platform/device/DeviceProfile.h"
#include "platform/uikit/Messaging.h"

namespace {

// The lambda runs when this file's statics are initialised, so class_() is called for all three
// classes without anyone having to open a composer first.
const bool registered = [] {
    for (Class c : {ComposeSheet::class_(), MFMailComposeViewController::class_(),
                    MFMessageComposeViewController::class_()})
        (void)c;
    return true;
}();
}  // namespace

namespace messageui {
bool deviceSetting(const char* key, bool fallback) {
    // Nothing is kept between calls, so a changed setting counts from the next question. A missing
    // file, an absent key and a value that is no number all give the fallback.
    NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(NSSTR(kDeviceSettings));
    auto* n = d ? dynamic_cast<NSNumber*>(d->objectForKey(key)) : nullptr;
    return n ? n->boolValue() : fallback;
}
}  // namespace messageui

// ---- the sheet ---------------------------------------------------------------------------

ComposeSheet::ComposeSheet() {
    page_ = objc::adopt(new UIViewController());
    page_->view()->setBackgroundColor(UIColor::whiteColor());
    // 15 points are left free on each side: a page 320 wide gives a label 290 wide. The height of
    // 300 only holds until refresh fits it to the text.
    summary_ = objc::adopt(new UILabel(CGRectMake(15, 10, page_->view()->frame().size.width - 30, 300)));
    // Zero means no limit on lines; the summary has several.
    summary_->setNumberOfLines(0);
    page_->view()->addSubview(summary_);
    cancel_ = objc::adopt(UIBarButtonItem::initWithTitle(NSSTR("Cancel"), UIBarButtonItemStylePlain, this,
                                                         sel_registerName("_cancel:")));
    send_ = objc::adopt(UIBarButtonItem::initWithTitle(NSSTR("Send"), UIBarButtonItemStyleDone, this,
                                                       sel_registerName("_send:")));
    page_->navigationItem()->setLeftBarButtonItem(cancel_);
    page_->navigationItem()->setRightBarButtonItem(send_);
    // Pushed without animation once its bar items are set, so the page is there from the start as
    // the bottom of the stack.
    pushViewController(page_, false);
}

// Entries "a" and "b" give "a, b"; a nil list counts as an empty one and gives "". Each entry is
// written by its description(), so it need not be a string.
NSString* ComposeSheet::joined(NSArray* list) {
    std::string out;
    for (id o : list ? *list : *NSArray::array()) out += (out.empty() ? "" : ", ") + o->description();
    return NSString::with(out);
}

// summary() is virtual, and a call from the constructor would reach only the base's empty text.
// The label therefore stays blank until a composer's setter calls this.
void ComposeSheet::refresh() {
    summary_->setText(NSString::with(summary()));
    // As tall as its lines, so that they start at the top of the sheet.
    CGRect f = summary_->frame();
    summary_->setFrame({f.origin, {f.size.width, summary_->sizeThatFits({f.size.width, 0}).height}});
    // The title is the summary's first line: "To: a\nSubject: b" gives "To: a". Without a line
    // break find gives npos, and substr then takes the whole text.
    page_->setTitle(NSString::with(summary().substr(0, summary().find('\n'))));
}

// A tap on the bar and a direct call from C++ take the same way from here, into the composer's
// override of finished().
void ComposeSheet::send() { finished(true); }
void ComposeSheet::cancel() { finished(false); }

// These names must match the selectors given to the bar items in the constructor, or a tap finds
// no method.
void ComposeSheet::objcMethods(Class c) {
    objc::addMethod(c, "_send:", [](ComposeSheet* self, SEL, id) { self->send(); });
    objc::addMethod(c, "_cancel:", [](ComposeSheet* self, SEL, id) { self->cancel(); });
}

// ---- mail --------------------------------------------------------------------------------

bool MFMailComposeViewController::canSendMail() { return messageui::deviceSetting("MailAccount", true); }

// The recipients have to stay on the first line, since refresh makes the title from it. Parts not
// set yet are left empty: with only the subject "Hi" the text is "To: \nSubject: Hi\n\n".
std::string MFMailComposeViewController::summary() const {
    return "To: " + joined(to_)->str() + "\nSubject: " + (subject_ ? subject_->str() : "") + "\n\n" +
           (body_ ? body_->str() : "");
}

// A delegate that does not implement the method is passed over. The error argument is nil for both
// results.
void MFMailComposeViewController::finished(bool sent) {
    if (sent) NSLog("MFMailComposeViewController: mail to %@ sent: %@", joined(to_), subject_.get());
    id d = delegate_;
    if (uikit::answers(d, "mailComposeController:didFinishWithResult:error:"))
        msg<void>(d, "mailComposeController:didFinishWithResult:error:", this,
                  long(sent ? MFMailComposeResultSent : MFMailComposeResultCancelled),
                  static_cast<id>(nullptr));
}

// object_getClass(c) is the metaclass, so canSendMail becomes a class method, while the entries
// added to c itself are instance methods.
void MFMailComposeViewController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(object_getClass(c), "canSendMail",
              [](NSObject*, SEL) { return MFMailComposeViewController::canSendMail(); });
    addMethod(c, "mailComposeDelegate",
              [](MFMailComposeViewController* self, SEL) { return self->mailComposeDelegate(); });
    addMethod(c, "setMailComposeDelegate:", [](MFMailComposeViewController* self, SEL, id d) {
        self->setMailComposeDelegate(d);
    });
    addMethod(
        c, "setSubject:", [](MFMailComposeViewController* self, SEL, NSString* s) { self->setSubject(s); });
    addMethod(c,
              "setMessageBody:isHTML:", [](MFMailComposeViewController* self, SEL, NSString* b, bool html) {
                  self->setMessageBody(b, html);
              });
    addMethod(c, "setToRecipients:", [](MFMailComposeViewController* self, SEL, NSArray* r) {
        self->setToRecipients(r);
    });
}

// ---- messages ------------------------------------------------------------------------------

bool MFMessageComposeViewController::canSendText() {
    // The model only supplies the fallback: an iPod whose settings say yes to "TextMessaging" can
    // send.
    return messageui::deviceSetting("TextMessaging", device::profile().model == "iPhone");
}

// Without a subject line: recipient "a" and body "Yo" give "To: a\n\nYo", and the title is again
// the first line.
std::string MFMessageComposeViewController::summary() const {
    return "To: " + joined(to_)->str() + "\n\n" + (body_ ? body_->str() : "");
}

// The log line names the recipients but not the text, and this delegate method takes no error
// argument.
void MFMessageComposeViewController::finished(bool sent) {
    if (sent) NSLog("MFMessageComposeViewController: message to %@ sent", joined(to_));
    id d = delegate_;
    if (uikit::answers(d, "messageComposeViewController:didFinishWithResult:"))
        msg<void>(d, "messageComposeViewController:didFinishWithResult:", this,
                  long(sent ? MessageComposeResultSent : MessageComposeResultCancelled));
}

void MFMessageComposeViewController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(object_getClass(c), "canSendText",
              [](NSObject*, SEL) { return MFMessageComposeViewController::canSendText(); });
    addMethod(c, "messageComposeDelegate",
              [](MFMessageComposeViewController* self, SEL) { return self->messageComposeDelegate(); });
    addMethod(c, "setMessageComposeDelegate:", [](MFMessageComposeViewController* self, SEL, id d) {
        self->setMessageComposeDelegate(d);
    });
    addMethod(c, "setRecipients:", [](MFMessageComposeViewController* self, SEL, NSArray* r) {
        self->setRecipients(r);
    });
    addMethod(c,
              "setBody:", [](MFMessageComposeViewController* self, SEL, NSString* b) { self->setBody(b); });
}
