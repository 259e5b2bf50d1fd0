// Classes and their registry: by name and by image, their methods, the selectors.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "objc.h"

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct Registry {
    std::unordered_map<std::string, Class> classes;  // the first definition of each name
    std::map<std::string, std::unordered_map<std::string, Class>> images;  // image → its own classes
    std::unordered_map<Class, std::string> imageOf;
    std::unordered_map<std::string, std::unique_ptr<objc_selector>, TextHash, std::equal_to<>> selectors;
};

Registry& registry() {
    static Registry* r = new Registry();  // lives for the process, like the classes it holds
    return *r;
}

Class makeClassPair(Class super, const char* name) {
    auto* meta = new objc_class();
    meta->name = name;
    meta->isMeta = true;
    meta->superclass = super ? object_getClass(super) : nullptr;
    auto* cls = new objc_class();
    cls->name = name;
    cls->superclass = super;
    cls->isa = meta;
    meta->isa = meta;
    return cls;
}

}  // namespace

namespace objc {

namespace {

void (*logSink)(const std::string&) = nullptr;

// What the runtime says goes at the debug level: it is how the system behaves, not a fault.
void logLine(const std::string& text) {
    if (logSink)
        logSink(text);
    else if (getenv("MELODECK_VERBOSE"))
        fprintf(stderr, "%s\n", text.c_str());
}

// The file of the shared object (or program) that holds `address`.
std::string imageHolding(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

}  // namespace

void setLogSink(void (*sink)(const std::string&)) { logSink = sink; }

// A class belongs to the image its method list was compiled into. A second image defining
// a name already taken keeps its own class (its objects and its own lookups use it), but
// lookups by name keep answering the first, as the platform's runtime does. A library built
// with hidden visibility keeps its own copy of a framework class's class_(): registering the
// same C++ type again answers the class already there.
Class registerCppClass(const char* name, const std::type_info& type, Class super,
                       std::function<NSObject*()> factory, void (*methods)(Class)) {
    auto& r = registry();
    std::string image = imageHolding(reinterpret_cast<const void*>(methods));
    auto& own = r.images[image];
    if (auto it = own.find(name); it != own.end()) {
        if (it->second->cppType && *it->second->cppType == type) return it->second;
        throw MessageError(std::string("class ") + name + " is registered twice in " + image);
    }
    Class cls = makeClassPair(super, name);
    cls->factory = std::move(factory);
    cls->cppType = &type;
    auto first = r.classes.find(name);
    if (first == r.classes.end())
        r.classes[name] = cls;
    else
        logLine(std::string("objc: Class ") + name + " is implemented in both " + r.imageOf[first->second] +
                " and " + image + ". The one in " + r.imageOf[first->second] +
                " is used for lookups by name.");
    own[name] = cls;
    r.imageOf[cls] = image;
    if (methods) methods(cls);
    return cls;
}

std::string imageOf(Class cls) {
    auto& r = registry();
    auto it = r.imageOf.find(cls);
    return it == r.imageOf.end() ? "" : it->second;
}

Class classInImage(const std::string& image, const char* name) {
    auto& r = registry();
    auto it = r.images.find(image);
    if (it == r.images.end()) return nullptr;
    auto c = it->second.find(name ? name : "");
    return c == it->second.end() ? nullptr : c->second;
}

}  // namespace objc

Class objc_getClass(const char* name) {
    NSObject::class_();  // the root class is always there
    auto& r = registry();
    auto it = r.classes.find(name ? name : "");
    return it == r.classes.end() ? nullptr : it->second;
}

Class objc_getMetaClass(const char* name) {
    Class c = objc_getClass(name);
    return c ? c->isa : nullptr;
}

Class object_getClass(id obj) {
    if (!obj) return nullptr;
    return obj->isa ? obj->isa : obj->cppClass();
}

Class objc_allocateClassPair(Class superclass, const char* name) {
    if (!name || objc_getClass(name)) return nullptr;
    return makeClassPair(superclass, name);
}

void objc_registerClassPair(Class cls) {
    if (!cls) return;
    auto& r = registry();
    if (!r.classes.count(cls->name)) r.classes[cls->name] = cls;
}

id class_createInstance(Class cls) {
    if (!cls) return nullptr;
    for (Class c = cls; c; c = c->superclass) {
        if (c->factory) {
            NSObject* obj = c->factory();
            if (c != cls) obj->isa = cls;
            return obj;
        }
    }
    return nullptr;
}

Class class_getSuperclass(Class cls) { return cls ? cls->superclass : nullptr; }
const char* class_getName(Class cls) { return cls ? cls->name.c_str() : "nil"; }
bool class_isMetaClass(Class cls) { return cls && cls->isMeta; }

static SEL internSelector(const char* name);

bool class_addMethod(Class cls, SEL sel, IMP imp, const char* types) {
    if (!cls || !sel || !imp) return false;
    if (cls->methods.count(sel)) return false;  // adding never replaces
    if (!types || imp->types != types)
        throw objc::MessageError(std::string("class_addMethod ") + cls->name + " " + sel_getName(sel) +
                                 ": type string \"" + (types ? types : "") +
                                 "\" does not match the implementation's \"" + imp->types + "\"");
    auto m = std::make_unique<objc_method>();
    m->name = sel;
    m->types = types;
    m->imp = std::move(imp);
    cls->methods[sel] = std::move(m);
    cls->order.push_back(sel);
    objc::methodTablesChanged();
    return true;
}

SEL sel_registerName(const char* name) {
    // Most names are literals at a call site: a small cache by address, checked by content
    // so that a reused buffer with another name never answers the old selector.
    struct Entry {
        const char* text;
        SEL sel;
    };
    static Entry recent[256];
    Entry& e = recent[(reinterpret_cast<uintptr_t>(name) >> 3) & 255];
    if (name && e.text == name && strcmp(e.sel->name.c_str(), name) == 0) return e.sel;
    SEL found = internSelector(name);
    if (name) e = {name, found};
    return found;
}

static SEL internSelector(const char* name) {
    auto& sels = registry().selectors;
    std::string_view key(name ? name : "");
    auto it = sels.find(key);
    if (it != sels.end()) return it->second.get();
    auto s = std::make_unique<objc_selector>();
    s->name = std::string(key);
    SEL p = s.get();
    sels.emplace(s->name, std::move(s));
    return p;
}

SEL sel_getUid(const char* name) { return sel_registerName(name); }
const char* sel_getName(SEL sel) { return sel ? sel->name.c_str() : "(null)"; }

bool object_isKindOfClass(id obj, Class cls) {
    for (Class c = object_getClass(obj); c; c = c->superclass)
        if (c == cls) return true;
    return false;
}
