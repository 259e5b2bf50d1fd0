/*
 * Keeps listeners by name and talks to them by selector, so a listener need not implement any
 * declared interface. Each question or event first resolves the name through listenerForName, and
 * a selector is sent only after the object is found to respond to it; an unknown name ends in null
 * or false. Events pass one more gate, the listener's compatible modes, before they are delivered.
 * The list lives in the shared instance, so a listener must be registered there before anything
 * asked under its name gets an answer.
 */
#include "platform/activator/libactivator.h"

#include <algorithm>

// A const pointer at namespace scope would be private to this file; the extern declarations in the
// header give these external linkage. Modes are compared by text and not by pointer, so an equal
// string made elsewhere matches too.
NSString* const LAEventModeSpringBoard = NSSTR("springboard");
NSString* const LAEventModeApplication = NSSTR("application");
NSString* const LAEventModeLockScreen = NSSTR("lockscreen");

void LAEvent::objcMethods(Class c) {
    objc::addMethod(c, "name", [](LAEvent* self, SEL) { return static_cast<id>(self->name()); });
    objc::addMethod(c, "mode", [](LAEvent* self, SEL) { return static_cast<id>(self->mode()); });
    objc::addMethod(c, "isHandled", [](LAEvent* self, SEL) { return self->isHandled(); });
    objc::addMethod(c, "setHandled:", [](LAEvent* self, SEL, bool h) { self->setHandled(h); });
}

LAEvent* LAEvent::eventWithName(NSString* name, NSString* mode) {
    // Autoreleased, so a caller that keeps the event beyond the current pool must retain it. It
    // starts out as not handled.
    auto* e = objc::autoreleased(new LAEvent());
    e->name_ = name;
    e->mode_ = mode;
    return e;
}

void LAActivator::objcMethods(Class c) {
    // The class of a class is its metaclass, and a method added there is answered by the class
    // itself, as in [LAActivator sharedInstance].
    objc::addMethod(object_getClass(c), "sharedInstance",
                    [](NSObject*, SEL) { return static_cast<id>(LAActivator::sharedInstance()); });
    objc::addMethod(c, "registerListener:forName:", [](LAActivator* self, SEL, id listener, NSString* name) {
        self->registerListener(listener, name);
    });
    objc::addMethod(c, "unregisterListenerWithName:", [](LAActivator* self, SEL, NSString* name) {
        self->unregisterListenerWithName(name);
    });
    objc::addMethod(c, "listenerForName:", [](LAActivator* self, SEL, NSString* name) {
        return self->listenerForName(name);
    });
    objc::addMethod(c, "availableListenerNames",
                    [](LAActivator* self, SEL) { return static_cast<id>(self->availableListenerNames()); });
}

LAActivator* LAActivator::sharedInstance() {
    // Made on the first call and never deleted. A function-local static is initialized once even
    // when several threads arrive together.
    static LAActivator* a = new LAActivator();
    return a;
}

void LAActivator::registerListener(id listener, NSString* name) {
    if (!listener || !name) return;
    // A known name has its listener replaced in place, so the order stays that of first
    // registration: after A, B and A again, the list is still A, B, with the newer object under A.
    for (auto& [n, l] : listeners_)
        if (n == name->str()) {
            l = listener;  // the last registration under a name wins
            return;
        }
    listeners_.emplace_back(name->str(), listener);
}

void LAActivator::unregisterListenerWithName(NSString* name) {
    if (!name) return;
    // Names are unique in the list, so at most one entry goes, and an unknown name changes
    // nothing.
    std::erase_if(listeners_, [&](auto& e) { return e.first == name->str(); });
}

// Gives null for a null or unknown name. The methods below pass that straight on, since answers()
// takes a null object as one that answers nothing.
id LAActivator::listenerForName(NSString* name) const {
    if (!name) return nullptr;
    for (auto& [n, l] : listeners_)
        if (n == name->str()) return l;
    return nullptr;
}

NSArray* LAActivator::availableListenerNames() const {
    // A new array filled with new strings: a snapshot that later registrations do not alter, in
    // the order of the list.
    auto* a = NSMutableArray::array();
    for (auto& e : listeners_) a->addObject(NSString::with(e.first));
    return a;
}

namespace {

bool answers(id obj, const char* sel) {
    // The null test comes first so that the class is asked only of a real object. Inherited
    // methods count as answered.
    return obj && class_respondsToSelector(object_getClass(obj), sel_registerName(sel));
}

// Sends the message only when the listener answers it; otherwise the result is R's zero value,
// null for a pointer. The argument types are deduced from the call, so callers cast `this` to a
// plain id instead of letting a const LAActivator* through.
template <class R, class... A>
R ask(id listener, const char* sel, A... args) {
    if (!answers(listener, sel)) return R{};
    return msg<R>(listener, sel, args...);
}

}  // namespace

// Null means that no such listener is registered, or that its answer was not an array; in both
// cases sendEventToListener finds no compatible mode.
NSArray* LAActivator::compatibleEventModesForListenerWithName(NSString* name) const {
    id l = listenerForName(name);
    if (!l) return nullptr;
    const char* sel = "activator:requiresCompatibleEventModesForListenerWithName:";
    // A listener that does not say is usable everywhere.
    if (!answers(l, sel))
        return NSArray::arrayWithObjects(
            {LAEventModeSpringBoard, LAEventModeLockScreen, LAEventModeApplication});
    return dynamic_cast<NSArray*>(msg<id>(l, sel, static_cast<id>(const_cast<LAActivator*>(this)), name));
}

bool LAActivator::sendEventToListener(LAEvent* event, NSString* listenerName) {
    id l = listenerForName(listenerName);
    if (!l || !event) return false;
    NSArray* modes = compatibleEventModesForListenerWithName(listenerName);
    bool compatible = false;
    // An event without a mode matches nothing and is refused. For a listener that answers only
    // "springboard", an event in "lockscreen" leaves `compatible` false and nothing is sent.
    if (modes && event->mode())
        for (id m : *modes)
            if (auto* s = dynamic_cast<NSString*>(m); s && s->isEqualToString(event->mode()))
                compatible = true;
    if (!compatible) return false;
    // The form that carries the name is preferred: one object may be registered under several
    // names, and the shorter form cannot tell it which was meant. Just one of the two is sent.
    if (answers(l, "activator:receiveEvent:forListenerName:"))
        msg<void>(l, "activator:receiveEvent:forListenerName:", static_cast<id>(this), static_cast<id>(event),
                  listenerName);
    else if (answers(l, "activator:receiveEvent:"))
        msg<void>(l, "activator:receiveEvent:", static_cast<id>(this), static_cast<id>(event));
    else
        return false;
    // True means that the message was sent; the event's handled flag is not consulted.
    return true;
}

// An answer that is not a string becomes null through the cast, just like a missing listener or an
// unanswered selector, so callers have one case to handle. The description and the group work the
// same way.
NSString* LAActivator::localizedTitleForListenerName(NSString* name) const {
    return dynamic_cast<NSString*>(ask<id>(listenerForName(name),
                                           "activator:requiresLocalizedTitleForListenerName:",
                                           static_cast<id>(const_cast<LAActivator*>(this)), name));
}

NSString* LAActivator::localizedDescriptionForListenerName(NSString* name) const {
    return dynamic_cast<NSString*>(ask<id>(listenerForName(name),
                                           "activator:requiresLocalizedDescriptionForListenerName:",
                                           static_cast<id>(const_cast<LAActivator*>(this)), name));
}

NSString* LAActivator::localizedGroupForListenerName(NSString* name) const {
    return dynamic_cast<NSString*>(ask<id>(listenerForName(name),
                                           "activator:requiresLocalizedGroupForListenerName:",
                                           static_cast<id>(const_cast<LAActivator*>(this)), name));
}

NSData* LAActivator::iconDataForListenerName(NSString* name, double scale) const {
    // The scale goes by address, and the pointer leads to this local copy. It is valid only during
    // the call, so the listener must read the value before it returns.
    double s = scale;
    return dynamic_cast<NSData*>(ask<id>(listenerForName(name),
                                         "activator:requiresIconDataForListenerName:scale:",
                                         static_cast<id>(const_cast<LAActivator*>(this)), name, &s));
}

NSData* LAActivator::smallIconDataForListenerName(NSString* name, double scale) const {
    double s = scale;
    return dynamic_cast<NSData*>(ask<id>(listenerForName(name),
                                         "activator:requiresSmallIconDataForListenerName:scale:",
                                         static_cast<id>(const_cast<LAActivator*>(this)), name, &s));
}

namespace {

UIImage* askImage(const LAActivator* a, id listener, const char* sel, NSString* name, double scale) {
    if (!answers(listener, sel)) return nullptr;
    // The check above ensures that there is a method here whose encoding can be read.
    Method m = class_getInstanceMethod(object_getClass(listener), sel_registerName(sel));
    std::string types = method_getTypeEncoding(m);
    id self = const_cast<LAActivator*>(a);
    id image = nullptr;
    // The encoding reads: object result, self, selector, two objects, a double. Common 64-bit
    // calling conventions pass a double and a pointer in different kinds of register, so the call
    // has to match the method's own declaration. Any other encoding gets the pointer form.
    if (types == "@@:@@d") {
        image = msg<id>(listener, sel, self, name, scale);
    } else {
        double s = scale;
        image = msg<id>(listener, sel, self, name, &s);
    }
    return dynamic_cast<UIImage*>(image);
}

}  // namespace

UIImage* LAActivator::iconForListenerName(NSString* name, double scale) const {
    return askImage(this, listenerForName(name), "activator:requiresIconForListenerName:scale:", name, scale);
}

UIImage* LAActivator::smallIconForListenerName(NSString* name, double scale) const {
    return askImage(this, listenerForName(name), "activator:requiresSmallIconForListenerName:scale:", name,
                    scale);
}

namespace {
// The library's classes are there by name as soon as it is loaded.
const bool registered = [] {
    LAEvent::class_();
    LAActivator::class_();
    return true;
}();
}  // namespace
