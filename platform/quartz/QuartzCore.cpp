/*
 * Gives the Objective-C runtime its selectors for layers and animations, and works out what an
 * animated value is at a given run-loop time. Adding an animation stamps it with the current time
 * and stores it under its key; nothing ticks afterwards. Readers instead compare a time with that
 * stamp, so a finished animation stays stored but no longer counts. Drawing code asks for
 * presentation values, which fall back to the model value when no animation of that key path is
 * running.
 */
#include "platform/quartz/QuartzCore.h"

#include <algorithm>
#include <cmath>

void CGColor::objcMethods(Class) {}
void CAAnimation::objcMethods(Class) {}

void CABasicAnimation::objcMethods(Class c) {
    // Added to the metaclass, since this is a class method; a nil key path is replaced before
    // str() is called on it.
    objc::addMethod(object_getClass(c), "animationWithKeyPath:", [](NSObject*, SEL, NSString* k) {
        return CABasicAnimation::animationWithKeyPath(k ? k->str() : "");
    });
}

CABasicAnimation* CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto* a = objc::autoreleased(new CABasicAnimation());
    a->keyPath = keyPath;
    return a;
}

void CALayer::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "cornerRadius", [](CALayer* self, SEL) { return self->cornerRadius(); });
    addMethod(c, "setCornerRadius:", [](CALayer* self, SEL, double r) { self->setCornerRadius(r); });
    addMethod(c, "setMasksToBounds:", [](CALayer* self, SEL, bool m) { self->setMasksToBounds(m); });
    addMethod(c, "masksToBounds", [](CALayer* self, SEL) { return self->masksToBounds(); });
    addMethod(c, "setBorderWidth:", [](CALayer* self, SEL, double w) { self->setBorderWidth(w); });
    addMethod(c, "setBorderColor:", [](CALayer* self, SEL, CGColor* col) { self->setBorderColor(col); });
    addMethod(c, "setMask:", [](CALayer* self, SEL, CALayer* m) { self->setMask(m); });
    addMethod(c, "name", [](CALayer* self, SEL) { return NSString::with(self->name()); });
    addMethod(c, "setName:", [](CALayer* self, SEL, NSString* n) { self->setName(n ? n->str() : ""); });
    addMethod(c, "opacity", [](CALayer* self, SEL) { return self->opacity(); });
    addMethod(c, "setOpacity:", [](CALayer* self, SEL, float o) { self->setOpacity(o); });
    addMethod(c, "mask", [](CALayer* self, SEL) { return self->mask(); });
    addMethod(c, "frame", [](CALayer* self, SEL) { return self->frame(); });
    addMethod(c, "setFrame:", [](CALayer* self, SEL, CGRect f) { self->setFrame(f); });
    addMethod(c, "addSublayer:", [](CALayer* self, SEL, CALayer* l) { self->addSublayer(l); });
    addMethod(c, "removeFromSuperlayer", [](CALayer* self, SEL) { self->removeFromSuperlayer(); });
    addMethod(c, "addAnimation:forKey:", [](CALayer* self, SEL, CAAnimation* a, NSString* k) {
        self->addAnimation(a, k ? k->str() : "");
    });
    addMethod(c, "removeAnimationForKey:", [](CALayer* self, SEL, NSString* k) {
        self->removeAnimationForKey(k ? k->str() : "");
    });
    addMethod(c, "removeAllAnimations", [](CALayer* self, SEL) { self->removeAllAnimations(); });
    addMethod(c, "animationForKey:", [](CALayer* self, SEL, NSString* k) {
        return self->animationForKey(k ? k->str() : "");
    });
}

namespace {
double nowOnLoop() { return NSRunLoop::mainRunLoop()->now(); }

// The whole length of an animation; infinite for an endless one.
double totalLength(const CAAnimation* a) {
    double cycle = a->duration * (a->autoreverses ? 2 : 1);
    if (std::isinf(a->repeatCount)) return INFINITY;
    return cycle * std::max(1.0, double(a->repeatCount));
}
}  // namespace

void CALayer::addAnimation(CAAnimation* a, const std::string& key) {
    if (!a) return;
    a->beginTime = nowOnLoop();
    // Keeps keys unique, so a lookup may stop at its first match, and puts the new entry last,
    // where animationProgress looks first.
    removeAnimationForKey(key);
    animations_.emplace_back(key, a);
}

CAAnimation* CALayer::animationForKey(const std::string& key) const {
    double t = nowOnLoop();
    for (const auto& [k, a] : animations_)
        if (k == key) return t < a->beginTime + totalLength(a) ? a : nullptr;  // a finished one is gone
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    std::erase_if(animations_, [&](const auto& p) { return p.first == key; });
}

void CALayer::removeAllAnimations() { animations_.clear(); }

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    double t = nowOnLoop();
    for (const auto& [k, a] : animations_)
        if (t < a->beginTime + totalLength(a)) keys.push_back(k);
    return keys;
}

// Sublayers may outlive this layer through other holders, so their back pointers are cleared
// before the reference taken in addSublayer is given up.
CALayer::~CALayer() {
    for (CALayer* l : sublayers_) {
        l->superlayer_ = nullptr;
        l->release();
    }
}

void CALayer::addSublayer(CALayer* l) {
    if (!l || l == this) return;
    l->retain();  // a layer holds its sublayers
    // The retain above must come first: detaching releases the old superlayer's reference, which
    // may be the last. Adding a layer already here moves it to the end.
    l->removeFromSuperlayer();
    sublayers_.push_back(l);
    l->superlayer_ = this;
}

void CALayer::removeFromSuperlayer() {
    if (!superlayer_) return;
    std::erase(superlayer_->sublayers_, this);
    superlayer_ = nullptr;
    // Drops the reference addSublayer took. This may destroy the layer, so no member may be
    // touched afterwards.
    release();
}

bool CALayer::animationProgress(const std::string& keyPath, double t, double* progress,
                                const CABasicAnimation** animation) const {
    // Newest first, so the latest running animation of a key path wins over older ones under other
    // keys.
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it) {
        auto* a = dynamic_cast<const CABasicAnimation*>(it->second.get());
        if (!a || a->keyPath != keyPath) continue;
        double elapsed = t - a->beginTime;
        if (elapsed < 0 || elapsed >= totalLength(a)) continue;
        // A zero duration that still runs, as with an endless repeat, sits at its end value and
        // avoids dividing by zero.
        double f = 1;
        if (a->duration > 0) {
            double cycle = a->duration * (a->autoreverses ? 2 : 1);
            double in = std::fmod(elapsed, cycle) / a->duration;
            // The second half of an autoreversing cycle runs backwards: duration 2 and elapsed 3
            // give 1.5, hence 0.5.
            f = in <= 1 ? in : 2 - in;
        }
        if (progress) *progress = f;
        if (animation) *animation = a;
        return true;
    }
    return false;
}

double CALayer::presentationNumber(const std::string& keyPath, double model, double t) const {
    double f;
    const CABasicAnimation* a;
    if (!animationProgress(keyPath, t, &f, &a)) return model;
    auto* from = dynamic_cast<NSNumber*>(a->fromValue.get());
    auto* to = dynamic_cast<NSNumber*>(a->toValue.get());
    // A missing or non-numeric end is taken from the model: no from value, to 0, model 1 and
    // progress 0.25 give 0.75.
    double v0 = from ? from->doubleValue() : model, v1 = to ? to->doubleValue() : model;
    return v0 + (v1 - v0) * f;
}

void CAGradientLayer::objcMethods(Class) {}

std::vector<double> CAGradientLayer::presentationLocations(double t) const {
    double f;
    const CABasicAnimation* a;
    if (!animationProgress("locations", t, &f, &a)) return locations;
    auto* from = dynamic_cast<NSArray*>(a->fromValue.get());
    auto* to = dynamic_cast<NSArray*>(a->toValue.get());
    // Unlike single numbers, both lists must be present, or the model locations are drawn
    // unchanged.
    if (!from || !to) return locations;
    size_t n = std::max(from->count(), to->count());
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Stands in for an entry that is not a number; positions past the model's own list count
        // as 0.
        double model = i < locations.size() ? locations[i] : 0;
        auto* v0 = dynamic_cast<NSNumber*>(from->objectAtIndex(i));
        auto* v1 = dynamic_cast<NSNumber*>(to->objectAtIndex(i));
        double x0 = v0 ? v0->doubleValue() : model, x1 = v1 ? v1->doubleValue() : model;
        out[i] = x0 + (x1 - x0) * f;
    }
    return out;
}
