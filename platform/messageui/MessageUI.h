/*
 * Declares the mail and message composers on top of the shared compose sheet, with the result
 * codes their delegates receive. Each setter for content stores its value and redraws the summary
 * at once, so the setters may be called in any order.
 */
#pragma once

#include "platform/messageui/ComposeSheet.h"

// The numbers are not shared with MessageComposeResult: sent is 2 here and 1 there, so a delegate
// of both composers must not compare one with the other.
enum MFMailComposeResult : long {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

// A mail being written; Send or Cancel tells the delegate
// (mailComposeController:didFinishWithResult:error:), which dismisses it.
class MFMailComposeViewController : public ComposeSheet {
    OBJC_CLASS(MFMailComposeViewController, ComposeSheet)
public:
    MFMailComposeViewController() = default;
    static bool canSendMail();
    id mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(id d) { delegate_ = d; }
    void setSubject(NSString* s) { subject_ = s, refresh(); }
    void setMessageBody(NSString* body, bool isHTML) { body_ = body, html_ = isHTML, refresh(); }
    void setToRecipients(NSArray* r) { to_ = r, refresh(); }
    NSString* subject() const { return subject_; }
    NSString* body() const { return body_; }
    NSArray* toRecipients() const { return to_; }

private:
    // Private here, yet reached from ComposeSheet's send and cancel, because the call there is
    // virtual.
    void finished(bool sent) override;
    std::string summary() const override;
    // A weak reference: the composer does not keep its delegate alive, so whoever sets one must
    // hold it for as long as the result matters.
    Weak<NSObject> delegate_;
    Strong<NSString> subject_, body_;
    Strong<NSArray> to_;
    bool html_ = false;
};

// The composer below reports only cancelled and sent.
enum MessageComposeResult : long {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

// A text message being written; Send or Cancel tells the delegate
// (messageComposeViewController:didFinishWithResult:).
class MFMessageComposeViewController : public ComposeSheet {
    OBJC_CLASS(MFMessageComposeViewController, ComposeSheet)
public:
    MFMessageComposeViewController() = default;
    static bool canSendText();
    id messageComposeDelegate() const { return delegate_; }
    void setMessageComposeDelegate(id d) { delegate_ = d; }
    void setRecipients(NSArray* r) { to_ = r, refresh(); }
    void setBody(NSString* b) { body_ = b, refresh(); }
    NSArray* recipients() const { return to_; }
    NSString* body() const { return body_; }

private:
    void finished(bool sent) override;
    std::string summary() const override;
    // Not owned, as with the mail composer's delegate.
    Weak<NSObject> delegate_;
    Strong<NSString> body_;
    Strong<NSArray> to_;
};
