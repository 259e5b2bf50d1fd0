/*
 * Exposes the sheet to message sends by forwarding selectors to the C++ methods. The text can be
 * set only until the sheet is presented; finishing then reports one result.
 */
#include "platform/twitter/TWTweetComposeViewController.h"

namespace {
// The value itself is unused; initialising it is what calls class_() at start-up.
const bool registered = [] {
    (void)TWTweetComposeViewController::class_();
    return true;
}();
}  // namespace

bool TWTweetComposeViewController::canSendTweet() { return messageui::deviceSetting("TwitterAccount", true); }

bool TWTweetComposeViewController::setInitialText(NSString* text) {
    if (presentingViewController()) return false;
    text_ = text;
    refresh();
    return true;
}

void TWTweetComposeViewController::finished(bool sent) {
    if (sent) NSLog("TWTweetComposeViewController: posted \"%@\"", text_.get());
    long result = sent ? TWTweetComposeViewControllerResultDone : TWTweetComposeViewControllerResultCancelled;
    // With a handler set, closing the sheet is left to it; nothing here dismisses.
    if (handler_)
        handler_(result);
    else
        dismissViewControllerAnimated(true);
}

void TWTweetComposeViewController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(object_getClass(c), "canSendTweet",
              [](NSObject*, SEL) { return TWTweetComposeViewController::canSendTweet(); });
    addMethod(c, "setInitialText:", [](TWTweetComposeViewController* self, SEL, NSString* t) {
        return self->setInitialText(t);
    });
    // A null block clears the handler, so the sheet dismisses itself again.
    addMethod(c, "setCompletionHandler:", [](TWTweetComposeViewController* self, SEL, Block b) {
        if (b)
            self->setCompletionHandler([b](long r) { b.call<void>(r); });
        else
            self->setCompletionHandler(nullptr);
    });
}
