#include "platform/uikit/UIKit.h"

#include "platform/backdrop/UIBackdropView.h"
#include "platform/ring/ProgressRingView.h"

namespace {
#define MD_STYLE_CLASS(Name, ...) Name::class_(),

// Every class of the framework is known by name from load time, as on the platform, so
// that lookups and hooks by name find them before first use.
const bool registered = [] {
    for (Class c : {CGColor::class_(),
                    CAAnimation::class_(),
                    CABasicAnimation::class_(),
                    CALayer::class_(),
                    CAGradientLayer::class_(),
                    UIColor::class_(),
                    UIFont::class_(),
                    NSAttributedString::class_(),
                    UIImage::class_(),
                    UIResponder::class_(),
                    UIView::class_(),
                    UIWindow::class_(),
                    UIApplication::class_(),
                    UIScreen::class_(),
                    UIDevice::class_(),
                    UIControl::class_(),
                    UIImageView::class_(),
                    UIButton::class_(),
                    UILabel::class_(),
                    UITextField::class_(),
                    UITouch::class_(),
                    UIEvent::class_(),
                    UIGestureRecognizer::class_(),
                    UITapGestureRecognizer::class_(),
                    UIPanGestureRecognizer::class_(),
                    NSIndexPath::class_(),
                    UIScrollView::class_(),
                    UITableViewCell::class_(),
                    UITableView::class_(),
                    _UIBackdropViewSettings::class_(),
                    MD_BACKDROP_STYLES(MD_STYLE_CLASS)  // every blur style's settings class
                    _UIBackdropView::class_(),
                    ProgressRingView::class_()})
        (void)c;
    return true;
}();
#undef MD_STYLE_CLASS
}  // namespace
