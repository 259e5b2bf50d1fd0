// Core Animation's layers as the panel uses them: corner radius, borders, masks, named
// layers, gradient masks and key-path animations.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Foundation.h"

class UIView;

// A colour as layers hold it.
class CGColor : public NSObject {
    OBJC_CLASS(CGColor, NSObject)
public:
    CGColor() = default;
    CGColor(double r, double g, double b, double a) : r(r), g(g), b(b), a(a) {}
    double r = 0, g = 0, b = 0, a = 0;
};
using CGColorRef = CGColor*;

class CAAnimation : public NSObject {
    OBJC_CLASS(CAAnimation, NSObject)
public:
    double duration = 0.25;
    float repeatCount = 0;  // HUGE_VALF repeats for ever
    bool autoreverses = false;
    double beginTime = 0;  // set when added to a layer (run loop time)
};

// Animates one key path ("locations", "opacity", "position.x", ...) from a value to a value.
class CABasicAnimation : public CAAnimation {
    OBJC_CLASS(CABasicAnimation, CAAnimation)
public:
    static CABasicAnimation* animationWithKeyPath(const std::string& keyPath);
    std::string keyPath;
    // Held: the values are often made for the moment (an autoreleased list of numbers).
    Strong<NSObject> fromValue;  // NSNumber, NSArray of NSNumber, NSValue
    Strong<NSObject> toValue;
};

class CALayer : public NSObject {
    OBJC_CLASS(CALayer, NSObject)
public:
    CALayer() = default;
    ~CALayer() override;
    static CALayer* layer() { return objc::autoreleased(new CALayer()); }

    CGRect frame() const { return frame_; }
    void setFrame(CGRect f) { frame_ = f; }
    CGRect bounds() const { return {{0, 0}, frame_.size}; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    CGColorRef borderColor() const { return borderColor_; }
    void setBorderColor(CGColorRef c) { borderColor_ = c; }
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    CALayer* mask() const { return mask_; }
    void setMask(CALayer* m) { mask_ = m; }
    float opacity() const { return opacity_; }
    void setOpacity(float o) { opacity_ = o; }
    UIView* delegateView() const { return view_; }  // the view this layer backs, if any
    void setDelegateView(UIView* v) { view_ = v; }

    void addAnimation(CAAnimation* a, const std::string& key);  // replaces one under the same key
    CAAnimation* animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;

    const std::vector<CALayer*>& sublayers() const { return sublayers_; }
    void addSublayer(CALayer* l);  // moves it from any other layer
    void removeFromSuperlayer();
    CALayer* superlayer() const { return superlayer_; }

    // A running animation of a key path at run-loop time t: its progress through the
    // current cycle (0..1, back again when it autoreverses); NO when none runs at t.
    bool animationProgress(const std::string& keyPath, double t, double* progress,
                           const CABasicAnimation** animation = nullptr) const;
    // The value of a numeric key path ("opacity", "position.x", ...) as drawn at time t.
    double presentationNumber(const std::string& keyPath, double model, double t) const;

protected:
    CGRect frame_;
    double cornerRadius_ = 0, borderWidth_ = 0;
    bool masksToBounds_ = false;
    float opacity_ = 1;
    Strong<CGColor> borderColor_;
    std::string name_;
    Strong<CALayer> mask_;
    UIView* view_ = nullptr;  // weak: the view clears it when it goes
    std::vector<CALayer*> sublayers_;
    CALayer* superlayer_ = nullptr;  // weak: cleared by the superlayer
    std::vector<std::pair<std::string, Strong<CAAnimation>>> animations_;
};

// A linear gradient; as a mask its colours' alpha is what shows.
class CAGradientLayer : public CALayer {
    OBJC_CLASS(CAGradientLayer, CALayer)
public:
    static CAGradientLayer* layer() { return objc::autoreleased(new CAGradientLayer()); }
    std::vector<Strong<CGColor>> colors;
    std::vector<double> locations;
    CGPoint startPoint{0.5, 0};
    CGPoint endPoint{0.5, 1};
    // Locations as drawn at run-loop time t (a running "locations" animation interpolated).
    std::vector<double> presentationLocations(double t) const;
};
