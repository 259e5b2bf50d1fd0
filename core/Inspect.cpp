// The inspection entry: every shared global by its name, for the simulator's dump and the
// tests. Read-only; nothing here changes the panel.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/Identifiers.h"
#include "core/Inspect.h"
#include "core/Preferences.h"
#include "core/State.h"
#include "panel/Scrub.h"
#include "panel/Volume.h"
#include "platform/backdrop/UIBackdropView.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/ring/ProgressRingView.h"

// C linkage keeps the exported name unmangled, so it can be looked up as written, and default
// visibility keeps it exported even when the library is built with hidden symbols.
#define MD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Tells value() which type to read at an entry's address. The compiler can't check the pairing,
// because the address has lost its type: Float must stand for a float, Int for an int32_t, List
// for an NSMutableArray pointer.
enum class Kind { Bool, Float, Int, Rect, List, View, Object };

// Holds the address of a global, not its value, so the table can be built before the panel is, and
// a later dump still reads what the global holds then.
struct Entry {
    const char* name;
    Kind kind;
    void* address;
};

template <class T>
void* addr(T& v) {
    return static_cast<void*>(&v);
}

const std::vector<Entry>& entries() {
    using namespace md;
    // Built once, at the first call. The order here is the order of a full dump, and a new global
    // needs a line with the kind that matches its declared type. A View entry is read back as a
    // UIView pointer whatever the subclass, so it must not name anything but a view.
    static const std::vector<Entry> e = {
        {"enabled", Kind::Bool, addr(enabled)},
        {"max", Kind::Float, addr(md::max)},
        {"time_wait", Kind::Float, addr(time_wait)},
        {"rect", Kind::Rect, addr(rect)},
        {"Spring", Kind::Object, addr(Spring)},
        {"musicPlayer", Kind::Object, addr(musicPlayer)},
        {"fullList", Kind::Object, addr(fullList)},
        {"songList", Kind::List, addr(songList)},
        {"songArtist", Kind::List, addr(songArtist)},
        {"result", Kind::List, addr(result)},
        {"musicIcon", Kind::View, addr(musicIcon)},
        {"window", Kind::View, addr(window)},
        {"cover", Kind::View, addr(cover)},
        {"main", Kind::View, addr(md::main)},
        {"grabbers", Kind::View, addr(grabbers)},
        {"grabs", Kind::View, addr(grabs)},
        {"music", Kind::View, addr(music)},
        {"container", Kind::View, addr(container)},
        {"art", Kind::View, addr(art)},
        {"blurTable", Kind::View, addr(blurTable)},
        {"tablev", Kind::View, addr(tablev)},
        {"container1", Kind::View, addr(container1)},
        {"title", Kind::View, addr(title)},
        {"artist", Kind::View, addr(artist)},
        {"play", Kind::View, addr(play)},
        {"back", Kind::View, addr(back)},
        {"next", Kind::View, addr(next)},
        {"ring", Kind::View, addr(ring)},
        {"scrubElapsed", Kind::View, addr(scrubElapsed)},
        {"scrubRemaining", Kind::View, addr(scrubRemaining)},
        {"volumeBar", Kind::View, addr(volumeBar)},
        {"volumeLevel", Kind::View, addr(volumeLevel)},
        {"tableView", Kind::View, addr(tableView)},
        {"top", Kind::View, addr(top)},
        {"bottom", Kind::View, addr(bottom)},
        {"searchCont", Kind::View, addr(searchCont)},
        {"searchBar", Kind::View, addr(searchBar)},
        {"search_icon", Kind::View, addr(search_icon)},
        {"isShow", Kind::Bool, addr(isShow)},
        {"isBanner", Kind::Bool, addr(isBanner)},
        {"tabled", Kind::Bool, addr(tabled)},
        {"isGrabbing", Kind::Bool, addr(isGrabbing)},
        {"isSearching", Kind::Bool, addr(isSearching)},
        {"added", Kind::Bool, addr(added)},
        {"hide", Kind::Bool, addr(hide)},
        {"changeTrack", Kind::Bool, addr(changeTrack)},
        {"p", Kind::Int, addr(p)},
        {"saved", Kind::Rect, addr(saved)},
        {"firstPos", Kind::Rect, addr(firstPos)},
        {"firstMusic", Kind::Rect, addr(firstMusic)},
        {"firstMusicIcon", Kind::Rect, addr(firstMusicIcon)},
        {"firstContainer", Kind::Rect, addr(firstContainer)},
        {"firstPlay", Kind::Rect, addr(firstPlay)},
        {"firstBack", Kind::Rect, addr(firstBack)},
        {"firstNext", Kind::Rect, addr(firstNext)},
        {"firstArt", Kind::Rect, addr(firstArt)},
        {"firstPosBanner", Kind::Float, addr(firstPosBanner)},
        {"firstContainer1", Kind::Float, addr(firstContainer1)},
        {"firstPlay1", Kind::Float, addr(firstPlay1)},
        {"firstBack1", Kind::Float, addr(firstBack1)},
        {"firstNext1", Kind::Float, addr(firstNext1)},
    };
    return e;
}

using md::inspect::Json;
using md::inspect::number;

// An answer given by a function: it is called while the dump is written, so the JSON is made fresh
// each time. The name is an owned copy, unlike the borrowed literal in Entry.
struct Named {
    std::string name;
    md::inspect::Value value;
};

std::vector<Named>& namedByOthers() {
    // A static inside the function is built at first use, so addName can be called from another
    // file's static initialiser without depending on the order in which files are initialised.
    static std::vector<Named> n;
    return n;
}

// The result points into the vector, so it holds only until addName appends another name, which
// may move the elements.
const Named* findNamed(const std::string& name) {
    for (auto& n : namedByOthers())
        if (n.name == name) return &n;
    return nullptr;
}

// While a "--presentation" dump is written: its instant, for the views of the names that
// others answer too.
double presentedAt = NAN;

const Entry* find(const std::string& name) {
    for (auto& e : entries())
        if (name == e.name) return &e;
    return nullptr;
}

// The songs of a list by their titles.
Json titles(const NSArray* list) {
    // A missing list reads as null and an empty one as [], so the two can be told apart.
    if (!list) return nullptr;
    Json j = Json::array();
    for (id item : *list) {
        // An item that isn't a media item, or whose title isn't a string, still takes its place as
        // null, so positions in the JSON match positions in the list.
        auto* media = dynamic_cast<MPMediaItem*>(item);
        j.push_back(media ? dynamic_cast<NSString*>(media->valueForProperty(MPMediaItemPropertyTitle))
                          : nullptr);
    }
    return j;
}

Json backdropSettings(_UIBackdropViewSettings* s) {
    if (!s) return nullptr;
    // Pairs that start with a string make the JSON library build an object from these braces;
    // without such keys the same braces would give an array.
    return {{"class", md::inspect::className(s)}, {"style", number(double(s->style))}};
}

// What a view of a particular class adds: text styling, the blur's style, the ring.
void addClassValues(Json& j, const UIView* v) {
    // The first class that matches wins, and subclasses match too, so a view gets the extra keys
    // of one branch at most. Tables aren't in this chain: the view's to_json adds theirs
    // separately.
    if (auto* l = dynamic_cast<const UILabel*>(v)) {
        j["font"] = l->font();
        j["textAlignment"] = number(double(l->textAlignment()));
        j["numberOfLines"] = number(double(l->numberOfLines()));
    } else if (auto* f = dynamic_cast<const UITextField*>(v)) {
        j["font"] = f->font();
        j["placeholder"] = f->placeholder();
        const NSAttributedString* p = f->attributedPlaceholder();
        // The colour sits in the placeholder's attributes. With no placeholder, no attributes or
        // no colour among them, the pointer is null and the key reads null.
        j["placeholderColor"] =
            p && p->attributes()
                ? dynamic_cast<UIColor*>(p->attributes()->objectForKey(NSForegroundColorAttributeName))
                : nullptr;
    } else if (auto* w = dynamic_cast<const UIWindow*>(v)) {
        j["windowLevel"] = number(w->windowLevel());
    } else if (auto* b = dynamic_cast<const _UIBackdropView*>(v)) {
        j["style"] = number(double(b->style()));
        j["inputSettings"] = backdropSettings(b->inputSettings());
        j["settings"] = backdropSettings(b->appliedSettings());
    } else if (auto* r = dynamic_cast<const ProgressRingView*>(v)) {
        j["progress"] = number(r->progress());
        j["primaryColor"] = r->primaryColor();
        j["secondaryColor"] = r->secondaryColor();
        j["progressRingWidth"] = number(r->progressRingWidth());
        j["backgroundRingWidth"] = number(r->backgroundRingWidth());
        j["showPercentage"] = r->showPercentage();
    }
}

// The part to read is passed as a member pointer, so one function serves both row and section, and
// a missing index path gives null for either.
Json rowOf(NSIndexPath* ip, long (NSIndexPath::*part)() const) {
    return ip ? number(double((ip->*part)())) : Json(nullptr);
}

// The rows on screen as the table laid them out.
Json cells(UITableView* t) {
    Json j = Json::array();
    for (UITableViewCell* cell : t->visibleCells()) {
        const CGRect f = cell->frame();
        // The index path is found from the middle of the cell's frame, away from the edges shared
        // with its neighbours: a cell at y 44 and 44 high is looked up at y 66.
        NSIndexPath* ip = t->indexPathForRowAtPoint({CGRectGetMidX(f), CGRectGetMidY(f)});
        const UILabel* text = cell->textLabel();
        // The detail label can be absent, so its text and colour are guarded below and read as
        // null; the main label is used directly.
        const UILabel* detail = cell->detailTextLabel();
        j.push_back({{"row", rowOf(ip, &NSIndexPath::row)},
                     {"section", rowOf(ip, &NSIndexPath::section)},
                     {"frame", f},
                     {"text", text->text()},
                     {"detailText", detail ? detail->text() : nullptr},
                     {"font", text->font()},
                     {"numberOfLines", number(double(text->numberOfLines()))},
                     {"image", cell->imageView()->image()},
                     {"textColor", text->textColor()},
                     {"detailTextColor", detail ? detail->textColor() : nullptr}});
    }
    return j;
}

void addTableValues(Json& j, const UITableView* t) {
    NSIndexPath* selected = t->indexPathForSelectedRow();
    j["selectedRow"] = rowOf(selected, &NSIndexPath::row);
    j["contentOffset"] = {number(t->contentOffset().x), number(t->contentOffset().y)};
    j["separatorColor"] = t->separatorColor();
    // The cast drops const only so that the table can be asked for its cells; cells() itself
    // changes nothing.
    j["cells"] = cells(const_cast<UITableView*>(t));
}

const UIImage* imageOf(const UIView* v) {
    if (auto* iv = dynamic_cast<const UIImageView*>(v)) return iv->image();
    // A button answers with its image for the normal state, the one the launch code sets on the
    // transport buttons.
    if (auto* b = dynamic_cast<const UIButton*>(v)) return b->imageForState(UIControlStateNormal);
    return nullptr;
}

std::pair<const NSString*, const UIColor*> textOf(const UIView* v) {
    if (auto* l = dynamic_cast<const UILabel*>(v)) return {l->text(), l->textColor()};
    if (auto* f = dynamic_cast<const UITextField*>(v)) return {f->text(), f->textColor()};
    return {nullptr, nullptr};
}

// Reads the global through its untyped address, as its kind says. Lists, views and objects are
// stored as pointers, so the address is that of the pointer and is followed once to reach the
// object.
Json value(const Entry& e) {
    switch (e.kind) {
        case Kind::Bool:
            return *static_cast<bool*>(e.address);
        case Kind::Float:
            // The float is widened to a double first, so a value such as 2.2f shows its stored
            // value, about 2.2000000477, and not 2.2.
            return number(*static_cast<float*>(e.address));
        case Kind::Int:
            return number(*static_cast<int32_t*>(e.address));
        case Kind::Rect:
            return *static_cast<CGRect*>(e.address);
        case Kind::List:
            return titles(*static_cast<NSMutableArray**>(e.address));
        case Kind::View:
            return *static_cast<UIView**>(e.address);
        case Kind::Object: {
            // An object of no particular kind shows only the name of its class, which is enough to
            // tell whether the global has been set.
            id o = *static_cast<id*>(e.address);
            return o ? md::inspect::className(o) : Json(nullptr);
        }
    }
    return nullptr;
}

}  // namespace

namespace md::inspect {

Json number(double v) {
    if (!std::isfinite(v)) return nullptr;
    // The limit is 2 to the power 53; below it each whole number has its own double and fits an
    // int64_t. So 3.0 is written as 3, while 2.5 and whole values at or beyond the limit stay
    // floating point.
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
    return v;
}

Json className(id o) { return class_getName(object_getClass(o)); }

Json frame(const UIView* v) {
    if (!v) return nullptr;
    // NaN marks that no presentation dump is running. It must be tested with isnan, since NaN
    // compares unequal even to itself.
    return std::isnan(presentedAt) ? v->frame() : v->presentationFrame(presentedAt);
}

void addName(const char* name, Value value) {
    // Adding a name again replaces its function and keeps its place in the order; a new name goes
    // to the end.
    if (Named* n = const_cast<Named*>(findNamed(name)))
        n->value = value;
    else
        namedByOthers().push_back({name, value});
}

}  // namespace md::inspect

// These overloads stand in the global namespace, beside the platform's types, because the JSON
// library finds to_json through the namespace of the argument's type. Inside md::inspect they
// would no longer be found.
void to_json(Json& j, CGRect r) {
    j = {number(r.origin.x), number(r.origin.y), number(r.size.width), number(r.size.height)};
}

void to_json(Json& j, const NSString* s) { j = s ? Json(s->str()) : Json(nullptr); }

void to_json(Json& j, const UIColor* c) {
    j = c ? Json{number(c->red()), number(c->green()), number(c->blue()), number(c->alpha())} : Json(nullptr);
}

void to_json(Json& j, const CGColor* c) {
    j = c ? Json{number(c->r), number(c->g), number(c->b), number(c->a)} : Json(nullptr);
}

void to_json(Json& j, const UIFont* f) {
    j = f ? Json{{"name", f->fontName()}, {"size", number(f->pointSize())}} : Json(nullptr);
}

void to_json(Json& j, const UIImage* image) {
    // An image without a file name reads as null, the same as no image at all.
    j = image && !image->fileName().empty() ? Json(image->fileName()) : Json(nullptr);
}

void to_json(Json& j, const CALayer* layer) {
    j = layer ? Json{{"frame", layer->frame()}, {"animations", layer->animationKeys()}} : Json(nullptr);
}

void to_json(Json& j, const UIGestureRecognizer* g) {
    auto actions = g->actions();
    auto* tap = dynamic_cast<const UITapGestureRecognizer*>(g);
    j = {{"class", md::inspect::className(const_cast<UIGestureRecognizer*>(g))},
         {"action", actions.empty() ? Json(nullptr) : Json(sel_getName(actions.front()))},
         {"numberOfTaps", tap ? number(double(tap->numberOfTapsRequired())) : Json(nullptr)},
         {"enabled", g->isEnabled()}};
}

void to_json(Json& j, const UIView* v) {
    if (!v) {
        j = nullptr;
        return;
    }
    const double at = presentedAt;
    const bool presented = !std::isnan(at);
    j = Json::object();
    j["frame"] = presented ? v->presentationFrame(at) : v->frame();
    j["alpha"] = number(presented ? v->presentationAlpha(at) : v->alpha());
    if (presented) {
        // During a presentation dump the model's values stand beside the interpolated ones, so a
        // view halfway through an animation shows both where it is and where the model puts it.
        j["modelFrame"] = v->frame();
        j["modelAlpha"] = number(v->alpha());
    }
    j["hidden"] = v->isHidden();
    j["userInteraction"] = v->isUserInteractionEnabled();
    j["image"] = imageOf(v);
    auto [text, textColor] = textOf(v);
    j["text"] = text;
    j["tint"] = v->tintColor();
    j["textColor"] = textColor;
    j["background"] = v->backgroundColor();
    const CALayer* layer = v->layer();
    // Without a layer the numbers fall back to 0 and the border colour to null, so the keys are
    // there for any view.
    j["cornerRadius"] = number(layer ? layer->cornerRadius() : 0);
    j["borderWidth"] = number(layer ? layer->borderWidth() : 0);
    j["borderColor"] = layer ? layer->borderColor() : nullptr;
    j["gestureRecognizers"] = v->gestureRecognizers();
    addClassValues(j, v);
    if (auto* t = dynamic_cast<const UITableView*>(v)) addTableValues(j, t);
}

// Gives the address of the variable, not its content: for "rect" a pointer to the rectangle, for
// "window" a pointer to the window pointer. Names added with addName have no variable behind them
// and aren't found here.
MD_EXPORT void* melodeck_global(const char* name) {
    if (!name) return nullptr;
    const Entry* e = find(name);
    return e ? e->address : nullptr;
}

// Follows the pointer, so the caller gets the view itself. Null can mean an unknown name, a global
// that isn't a view, or a view not built yet.
MD_EXPORT UIView* melodeck_view(const char* name) {
    if (!name) return nullptr;
    const Entry* e = find(name);
    if (!e || e->kind != Kind::View) return nullptr;
    return *static_cast<UIView**>(e->address);
}

// The names asked (all when none); "--presentation" first: views as they are on screen now.
MD_EXPORT const char* melodeck_inspect(const char* names) {
    std::vector<std::string> asked;
    double at = NAN;
    bool named = false;
    std::istringstream in(names ? names : "");
    std::string n;
    while (in >> n) {
        // The option counts once and only ahead of the names; anywhere else it is taken for a name
        // and dropped as unknown. One instant is taken for the whole dump, so its views are all
        // sampled at the same moment.
        if (n == "--presentation" && !named && std::isnan(at)) {
            at = NSRunLoop::mainRunLoop()->now();
            continue;
        }
        // Set before the lookup, so a request made only of unknown names gives {} and not the full
        // dump. "--presentation" alone leaves it false and still dumps everything.
        named = true;
        if (find(n) || findNamed(n)) asked.push_back(n);
    }
    if (!named) {
        for (auto& e : entries()) asked.push_back(e.name);
        for (auto& o : namedByOthers())
            if (!find(o.name)) asked.push_back(o.name);
    }
    // The to_json functions are called by the JSON library and can't be handed the instant, so it
    // travels in this shared variable and must be set back to NaN once the values are made. Two
    // dumps must therefore not overlap.
    presentedAt = at;
    Json j = Json::object();
    for (const std::string& name : asked) {
        const Named* o = findNamed(name);
        // A name answered by a function wins over the global of that name. The dereference relies
        // on the steps above, which let in only names that one of the two lookups knows.
        j[name] = o ? o->value() : value(*find(name));
    }
    presentedAt = NAN;
    // The returned text lives in this static string: the caller must not free it, and must copy it
    // to keep it past the next call.
    static std::string out;
    // An indent of -1 puts everything on one line. The replace handler writes a substitute
    // character for malformed UTF-8, where the default would throw out of a C function.
    out = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return out.c_str();
}

MD_EXPORT const char* melodeck_preferences_domain() { return md::PreferencesDomain; }

// The preference lookups the panel calls and the Settings side's write, by name, so a test
// calls the library's own code without reaching for its symbols.
MD_EXPORT void* melodeck_function(const char* name) {
    struct Function {
        const char* name;
        void* address;
    };
    // The table drops the signatures, so a caller must cast each address back to the exact type of
    // its function before calling it.
    static const Function functions[] = {
        {"getPref", reinterpret_cast<void*>(&md::getPref)},
        {"getPrefBool", reinterpret_cast<void*>(&md::getPrefBool)},
        {"color", reinterpret_cast<void*>(&md::color)},
        {"writePreference", reinterpret_cast<void*>(&md::writePreference)},
    };
    for (const Function& f : functions)
        if (name && strcmp(f.name, name) == 0) return f.address;
    return nullptr;
}
