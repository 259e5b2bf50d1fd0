#pragma once

#include <functional>

#include "platform/messageui/ComposeSheet.h"

enum TWTweetComposeViewControllerResult : long {
    TWTweetComposeViewControllerResultCancelled = 0,
    TWTweetComposeViewControllerResultDone = 1,
};

// The share sheet of the social network: a post with its initial text. Send or Cancel
// runs the completion handler with the result; without one the sheet dismisses itself.
class TWTweetComposeViewController : public ComposeSheet {
    OBJC_CLASS(TWTweetComposeViewController, ComposeSheet)
public:
    TWTweetComposeViewController() = default;
    static bool canSendTweet();
    bool setInitialText(NSString* text);  // NO once the sheet is on screen
    NSString* text() const { return text_; }
    void setCompletionHandler(std::function<void(long)> h) { handler_ = std::move(h); }

private:
    void finished(bool sent) override;
    std::string summary() const override { return text_ ? text_->str() : ""; }
    Strong<NSString> text_;
    std::function<void(long)> handler_;
};
