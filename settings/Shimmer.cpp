// The band is a three-colour gradient three views wide whose dim middle sweeps across
// once every five seconds, jumping back at each repeat.
#include "settings/Shimmer.h"

#include <cmath>

namespace md {

const char* const ShimmerKey = "shimmer";

namespace {

NSArray* numbers(std::initializer_list<double> values) {
    auto* list = NSMutableArray::array();
    for (double v : values) list->addObject(NSNumber::numberWithDouble(v));
    return list;
}

CAGradientLayer* shimmerMask(CGRect bounds) {
    CAGradientLayer* mask = CAGradientLayer::layer();
    mask->colors = {UIColor::blackColor()->CGColor(), UIColor::colorWithWhite(0, 0.1)->CGColor(),
                    UIColor::blackColor()->CGColor()};
    double w = bounds.size.width, h = bounds.size.height;
    mask->setFrame(CGRectMake(-w, 0, 3 * w, h));
    mask->startPoint = CGPointMake(0, 0.5);
    mask->endPoint = CGPointMake(2.5, 0.525);
    mask->locations = {0.4, 0.5, 0.6};
    return mask;
}

CABasicAnimation* sweep() {
    CABasicAnimation* a = CABasicAnimation::animationWithKeyPath("locations");
    a->fromValue = numbers({0.0, 0.1, 0.2});
    a->toValue = numbers({0.8, 0.9, 1.0});
    a->duration = 5;
    a->repeatCount = HUGE_VALF;
    return a;
}

}  // namespace

void startShimmering(UIView* self, SEL cmd) {
    CAGradientLayer* mask = shimmerMask(self->bounds());
    self->layer()->setMask(mask);
    mask->addAnimation(sweep(), ShimmerKey);
}

void stopShimmering(UIView* self, SEL cmd) { self->layer()->setMask(nullptr); }

}  // namespace md

// Every view gains the two, as a category does when the library loads.
__attribute__((constructor(103))) static void melodeckAddShimmer() {
    Class view = UIView::class_();
    class_addMethod(view, sel_registerName("startShimmering"), objc::makeIMP(&md::startShimmering), "v@:");
    class_addMethod(view, sel_registerName("stopShimmering"), objc::makeIMP(&md::stopShimmering), "v@:");
}
