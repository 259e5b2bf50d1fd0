/*
 * Holds the data of one settings row and passes its messages on. The factories fill in a row, and
 * its owner then adjusts it through properties, values and titles. A row stores no current value:
 * reading and writing go as messages to its target, which is held weakly, so a row whose target is
 * gone reads as nil and drops writes. objcMethods makes much of this reachable by selector for
 * code that works through the runtime.
 */
#include "platform/preferences/PSSpecifier.h"

#include <algorithm>

#include "platform/uikit/Messaging.h"

PSSpecifier* PSSpecifier::preferenceSpecifierNamed(NSString* name, id target, SEL set, SEL get, Class detail,
                                                   long cell, Class edit) {
    auto* s = new PSSpecifier();
    s->name_ = name;
    s->target_ = target;
    s->setter_ = set;
    s->getter_ = get;
    s->detail_ = detail;
    s->cellType_ = cell;
    s->edit_ = edit;
    // The new object is owned by this function, and autorelease gives that ownership up, so a
    // caller that wants to keep the row must hold it in a Strong or a collection.
    return static_cast<PSSpecifier*>(s->autorelease());
}

PSSpecifier* PSSpecifier::emptyGroupSpecifier() {
    return preferenceSpecifierNamed(nullptr, nullptr, nullptr, nullptr, nullptr, PSGroupCell, nullptr);
}

PSSpecifier* PSSpecifier::groupSpecifierWithName(NSString* name) {
    return preferenceSpecifierNamed(name, nullptr, nullptr, nullptr, nullptr, PSGroupCell, nullptr);
}

// The dictionary is made on first use, so a row without properties carries none. The adopt call
// takes over the ownership that comes with new instead of adding a second one.
NSMutableDictionary* PSSpecifier::properties() {
    if (!properties_) properties_ = objc::adopt(new NSMutableDictionary());
    return properties_;
}

void PSSpecifier::setProperties(NSDictionary* d) {
    // The row gets its own mutable dictionary, so later changes to d don't reach it. A dictionary
    // fetched earlier from properties() is no longer the row's after this.
    properties_ = NSMutableDictionary::dictionaryWithDictionary(d);
}

// Reads the field directly and not through properties(), so a lookup never creates the dictionary.
id PSSpecifier::propertyForKey(const std::string& key) const {
    return properties_ ? properties_->objectForKey(key) : nullptr;
}

// A nil value means removal, since a dictionary can't hold nil. With no dictionary yet there is
// nothing to remove, and none is made.
void PSSpecifier::setProperty(id value, const std::string& key) {
    if (value)
        properties()->setObject(value, key);
    else if (properties_)
        properties_->removeObjectForKey(key);
}

void PSSpecifier::setValues(NSArray* values, NSArray* titles) {
    values_ = values;
    // Without titles the values serve as their own titles, so string values still show as text.
    titles_ = titles ? titles : values;
}

// Values and titles are paired by index, and the first equal value wins. With values "a", "b" and
// titles "Low", "High", the value "b" matches at index 1 and gives "High". A title that is no
// string, such as a number standing in as its own title, gives nil.
NSString* PSSpecifier::titleForValue(id value) const {
    if (!values_ || !value) return nullptr;
    for (unsigned long i = 0; i < values_->count(); ++i)
        if (plistEqual(values_->objectAtIndex(i), value))
            return dynamic_cast<NSString*>(titles_ ? titles_->objectAtIndex(i) : nullptr);
    return nullptr;
}

id PSSpecifier::readValue() const {
    // The weak target is read once, so the check and the call below concern the same object.
    id t = target_;
    if (!uikit::answers(t, getter_)) return nullptr;
    // The getter must return an object: a boolean or number has to come boxed, because the result
    // is taken as an id.
    return msg<id>(t, getter_, const_cast<PSSpecifier*>(this));
}

void PSSpecifier::writeValue(id value) const {
    id t = target_;
    // The new value comes first and the row second, so one setter can serve many rows and tell
    // them apart by the row.
    if (uikit::answers(t, setter_)) msg<void>(t, setter_, value, const_cast<PSSpecifier*>(this));
}

void PSSpecifier::performButtonAction() const {
    id t = target_;
    // The getter and setter are called with a fixed argument list, but an action may be declared
    // with or without the row, so sending it is left to the helper.
    if (uikit::answers(t, action_))
        uikit::detail::sendTargetAction(t, action_, const_cast<PSSpecifier*>(this));
}

std::string PSSpecifier::description() const {
    return "<PSSpecifier " + (name_ ? name_->str() : std::string("(null)")) + ">";
}

void PSSpecifier::objcMethods(Class c) {
    using objc::addMethod;
    // Class methods live on the metaclass, so the factories are added there and the instance
    // methods to c itself.
    Class meta = object_getClass(c);
    addMethod(meta, "preferenceSpecifierNamed:target:set:get:detail:cell:edit:",
              [](NSObject*, SEL, NSString* n, id t, SEL set, SEL get, Class detail, long cell, Class edit) {
                  return PSSpecifier::preferenceSpecifierNamed(n, t, set, get, detail, cell, edit);
              });
    addMethod(meta, "emptyGroupSpecifier", [](NSObject*, SEL) { return PSSpecifier::emptyGroupSpecifier(); });
    addMethod(meta, "groupSpecifierWithName:", [](NSObject*, SEL, NSString* n) {
        return PSSpecifier::groupSpecifierWithName(n);
    });
    addMethod(c, "name", [](PSSpecifier* self, SEL) { return self->name(); });
    addMethod(c, "setName:", [](PSSpecifier* self, SEL, NSString* n) { self->setName(n); });
    addMethod(c, "identifier", [](PSSpecifier* self, SEL) { return self->identifier(); });
    addMethod(c, "setIdentifier:", [](PSSpecifier* self, SEL, NSString* i) { self->setIdentifier(i); });
    addMethod(c, "target", [](PSSpecifier* self, SEL) { return self->target(); });
    addMethod(c, "setTarget:", [](PSSpecifier* self, SEL, id t) { self->setTarget(t); });
    addMethod(c, "cellType", [](PSSpecifier* self, SEL) { return self->cellType(); });
    addMethod(c, "setCellType:", [](PSSpecifier* self, SEL, long t) { self->setCellType(t); });
    addMethod(c, "detailControllerClass",
              [](PSSpecifier* self, SEL) { return self->detailControllerClass(); });
    addMethod(c, "setDetailControllerClass:", [](PSSpecifier* self, SEL, Class k) {
        self->setDetailControllerClass(k);
    });
    addMethod(c, "buttonAction", [](PSSpecifier* self, SEL) { return self->buttonAction(); });
    addMethod(c, "setButtonAction:", [](PSSpecifier* self, SEL, SEL a) { self->setButtonAction(a); });
    addMethod(c, "properties", [](PSSpecifier* self, SEL) { return self->properties(); });
    addMethod(c, "setProperties:", [](PSSpecifier* self, SEL, NSDictionary* d) { self->setProperties(d); });
    addMethod(c, "propertyForKey:", [](PSSpecifier* self, SEL, NSString* k) {
        // The C++ side takes a std::string, so a nil key is caught here before it is dereferenced:
        // a read gives nil and a write does nothing.
        return k ? self->propertyForKey(k->str()) : nullptr;
    });
    addMethod(c, "setProperty:forKey:", [](PSSpecifier* self, SEL, id v, NSString* k) {
        if (k) self->setProperty(v, k->str());
    });
    addMethod(c, "values", [](PSSpecifier* self, SEL) { return self->values(); });
    addMethod(c, "titles", [](PSSpecifier* self, SEL) { return self->titles(); });
    addMethod(c, "setValues:titles:", [](PSSpecifier* self, SEL, NSArray* v, NSArray* t) {
        self->setValues(v, t);
    });
}
