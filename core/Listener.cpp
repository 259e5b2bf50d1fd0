// The Activator listener: a runtime class of its own, so that it exists under its name as
// soon as launch makes the one instance, and answers Activator by selector.
#include "core/Methods.h"
#include "core/State.h"
#include "platform/activator/libactivator.h"

namespace md {

namespace {

const char* const kIconPath =
    "/Library/PreferenceBundles/MelodeckSettings.bundle/MelodeckSettingsIcon@2x.png";

// Read afresh on every request, whatever the scale.
UIImage* listenerIcon() { return UIImage::imageWithContentsOfFile(NSSTR(kIconPath)); }

Class listenerClass() {
    static Class c = [] {
        Class cls = objc_allocateClassPair(NSObject::class_(), "QLActivatorListener");
        objc::addMethod(cls, "activator:receiveEvent:", [](id self, SEL, id activator, id event) {
            // Every event of every mode shows the banner; showBanner decides whether anything shows.
            msg<void>(Spring, "showBanner");
        });
        objc::addMethod(cls, "activator:requiresIconForListenerName:scale:",
                        [](id self, SEL, id activator, NSString* name, double scale) -> UIImage* {
                            return listenerIcon();
                        });
        objc::addMethod(cls, "activator:requiresSmallIconForListenerName:scale:",
                        [](id self, SEL, id activator, NSString* name, double scale) -> UIImage* {
                            return listenerIcon();
                        });
        objc::addMethod(cls, "activator:requiresLocalizedGroupForListenerName:",
                        [](id self, SEL, id activator, NSString* name) -> NSString* { return nil; });
        objc::addMethod(
            cls, "activator:requiresLocalizedTitleForListenerName:",
            [](id self, SEL, id activator, NSString* name) -> NSString* { return NSSTR("Melodeck"); });
        objc::addMethod(cls, "activator:requiresLocalizedDescriptionForListenerName:",
                        [](id self, SEL, id activator, NSString* name) -> NSString* {
                            return NSSTR("Present/Dimiss Melodeck");
                        });
        objc::addMethod(cls, "activator:requiresCompatibleEventModesForListenerWithName:",
                        [](id self, SEL, id activator, NSString* name) -> NSArray* {
                            return NSArray::arrayWithObjects(
                                {NSSTR("springboard"), NSSTR("lockscreen"), NSSTR("application")});
                        });
        objc_registerClassPair(cls);
        return cls;
    }();
    return c;
}

}  // namespace

id newActivatorListener() { return class_createInstance(listenerClass()); }

}  // namespace md
