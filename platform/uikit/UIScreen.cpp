/*
 * Answers the program's questions about the screen, the device and the running application. Screen
 * size, scale and model come from the device profile, while the system version is fixed. Each
 * objcMethods registers the C++ methods as selectors, with the class-level ones going on the
 * metaclass.
 */
#include "platform/uikit/UIScreen.h"

#include "platform/device/DeviceProfile.h"
#include "platform/uikit/UIApplication.h"

void UIScreen::objcMethods(Class c) {
    objc::addMethod(c, "bounds", [](UIScreen* self, SEL) { return self->bounds(); });
    objc::addMethod(c, "scale", [](UIScreen* self, SEL) { return self->scale(); });
    // The class of a class is its metaclass, so this selector answers on UIScreen itself and not
    // on its instances.
    objc::addMethod(object_getClass(c), "mainScreen", [](NSObject*, SEL) { return UIScreen::mainScreen(); });
}

UIScreen* UIScreen::mainScreen() {
    // Made at the first call and then kept for the life of the process.
    static UIScreen* s = new UIScreen();
    return s;
}

CGRect UIScreen::bounds() const {
    const auto& p = device::profile();
    return {{0, 0}, {p.width, p.height}};
}

double UIScreen::scale() const { return device::profile().scale; }

void UIDevice::objcMethods(Class c) {
    objc::addMethod(c, "model", [](UIDevice* self, SEL) { return self->model(); });
    objc::addMethod(c, "systemVersion", [](UIDevice* self, SEL) { return self->systemVersion(); });
    objc::addMethod(object_getClass(c), "currentDevice",
                    [](NSObject*, SEL) { return UIDevice::currentDevice(); });
}

UIDevice* UIDevice::currentDevice() {
    static UIDevice* d = new UIDevice();
    return d;
}

NSString* UIDevice::model() const { return NSString::with(device::profile().model); }
NSString* UIDevice::systemVersion() const { return NSString::with("7.1"); }

// ---- the application ----------------------------------------------------------------

namespace {
// Returns a reference, so the getter and the setter share one slot, which is null until an
// application is set.
UIApplication*& sharedApp() {
    static UIApplication* a = nullptr;
    return a;
}
}  // namespace

UIApplication* UIApplication::sharedApplication() { return sharedApp(); }
// Stores a bare pointer and takes no ownership.
void UIApplication::setSharedApplication(UIApplication* app) { sharedApp() = app; }

void UIApplication::objcMethods(Class c) {
    objc::addMethod(c, "openURL:", [](UIApplication* self, SEL, NSObject* url) {
        // A URL object or its text: both read as the text.
        auto* s = dynamic_cast<NSString*>(url);
        // A null argument is passed on as null instead of being asked for its description.
        return self->openURL(s ? s : url ? NSString::with(url->description()) : nullptr);
    });
    objc::addMethod(c, "canOpenURL:", [](UIApplication* self, SEL, NSObject* url) {
        auto* s = dynamic_cast<NSString*>(url);
        return self->canOpenURL(s ? s : url ? NSString::with(url->description()) : nullptr);
    });
    objc::addMethod(object_getClass(c), "sharedApplication",
                    [](NSObject*, SEL) { return UIApplication::sharedApplication(); });
}
