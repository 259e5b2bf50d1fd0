// The inspection entry: every shared global by its name, for the simulator's dump and the
// tests. Read-only; nothing here changes the panel.
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/Identifiers.h"
#include "core/Inspect.h"
#include "core/Preferences.h"
#include "core/State.h"
#include "platform/backdrop/UIBackdropView.h"
#include "platform/foundation/DeviceLayerOnly.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/ring/ProgressRingView.h"

#define MD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum class Kind { Bool, Float, Int, Rect, List, View, Object };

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

struct Named {
    std::string name;
    md::inspect::Writer write;
};

std::vector<Named>& namedByOthers() {
    static std::vector<Named> n;
    return n;
}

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

void number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void string(std::string& out, const std::string& s) { out += jsonQuote(s); }

void rectValue(std::string& out, CGRect r) {
    out += '[';
    number(out, r.origin.x);
    out += ',';
    number(out, r.origin.y);
    out += ',';
    number(out, r.size.width);
    out += ',';
    number(out, r.size.height);
    out += ']';
}

void colorValue(std::string& out, const UIColor* c) {
    if (!c) {
        out += "null";
        return;
    }
    out += '[';
    number(out, c->red());
    out += ',';
    number(out, c->green());
    out += ',';
    number(out, c->blue());
    out += ',';
    number(out, c->alpha());
    out += ']';
}

void cgColorValue(std::string& out, const CGColor* c) {
    if (!c) {
        out += "null";
        return;
    }
    out += '[';
    number(out, c->r);
    out += ',';
    number(out, c->g);
    out += ',';
    number(out, c->b);
    out += ',';
    number(out, c->a);
    out += ']';
}

void textValue(std::string& out, const NSString* s) {
    if (s)
        string(out, s->str());
    else
        out += "null";
}

void listValue(std::string& out, const NSArray* list) {
    if (!list) {
        out += "null";
        return;
    }
    out += '[';
    bool first = true;
    for (id item : *list) {
        if (!first) out += ',';
        first = false;
        auto* media = dynamic_cast<MPMediaItem*>(item);
        auto* t =
            media ? dynamic_cast<NSString*>(media->valueForProperty(MPMediaItemPropertyTitle)) : nullptr;
        textValue(out, t);
    }
    out += ']';
}

void fontValue(std::string& out, const UIFont* f) {
    if (!f) {
        out += "null";
        return;
    }
    out += "{\"name\":";
    string(out, f->fontName());
    out += ",\"size\":";
    number(out, f->pointSize());
    out += '}';
}

void recognizersValue(std::string& out, const UIView* v) {
    out += '[';
    bool first = true;
    for (const UIGestureRecognizer* g : v->gestureRecognizers()) {
        if (!first) out += ',';
        first = false;
        out += "{\"class\":";
        string(out, class_getName(object_getClass(const_cast<UIGestureRecognizer*>(g))));
        out += ",\"action\":";
        auto actions = g->actions();
        if (actions.empty())
            out += "null";
        else
            string(out, sel_getName(actions.front()));
        out += ",\"numberOfTaps\":";
        if (auto* tap = dynamic_cast<const UITapGestureRecognizer*>(g))
            number(out, double(tap->numberOfTapsRequired()));
        else
            out += "null";
        out += ",\"enabled\":";
        out += g->isEnabled() ? "true" : "false";
        out += '}';
    }
    out += ']';
}

// What a view of a particular class adds: text styling, the blur's style, the ring.
void classValues(std::string& out, const UIView* v) {
    if (auto* l = dynamic_cast<const UILabel*>(v)) {
        out += ",\"font\":";
        fontValue(out, l->font());
        out += ",\"textAlignment\":";
        number(out, double(l->textAlignment()));
        out += ",\"numberOfLines\":";
        number(out, double(l->numberOfLines()));
    } else if (auto* f = dynamic_cast<const UITextField*>(v)) {
        out += ",\"font\":";
        fontValue(out, f->font());
        out += ",\"placeholder\":";
        textValue(out, f->placeholder());
        const NSAttributedString* p = f->attributedPlaceholder();
        auto* color =
            p && p->attributes()
                ? dynamic_cast<UIColor*>(p->attributes()->objectForKey(NSForegroundColorAttributeName))
                : nullptr;
        out += ",\"placeholderColor\":";
        colorValue(out, color);
    } else if (auto* w = dynamic_cast<const UIWindow*>(v)) {
        out += ",\"windowLevel\":";
        number(out, w->windowLevel());
    } else if (auto* b = dynamic_cast<const _UIBackdropView*>(v)) {
        out += ",\"style\":";
        number(out, double(b->style()));
        auto settings = [&](const char* name, _UIBackdropViewSettings* s) {
            out += ",\"";
            out += name;
            out += "\":";
            if (!s) {
                out += "null";
                return;
            }
            out += "{\"class\":";
            string(out, class_getName(object_getClass(s)));
            out += ",\"style\":";
            number(out, double(s->style));
            out += '}';
        };
        settings("inputSettings", b->inputSettings());
        settings("settings", b->appliedSettings());
    } else if (auto* r = dynamic_cast<const ProgressRingView*>(v)) {
        out += ",\"progress\":";
        number(out, r->progress());
        out += ",\"primaryColor\":";
        colorValue(out, r->primaryColor());
        out += ",\"secondaryColor\":";
        colorValue(out, r->secondaryColor());
        out += ",\"progressRingWidth\":";
        number(out, r->progressRingWidth());
        out += ",\"backgroundRingWidth\":";
        number(out, r->backgroundRingWidth());
        out += ",\"showPercentage\":";
        out += r->showPercentage() ? "true" : "false";
    }
}

void imageValue(std::string& out, const UIImage* image) {
    if (image && !image->fileName().empty())
        string(out, image->fileName());
    else
        out += "null";
}

// The rows on screen as the table laid them out.
void cellsValue(std::string& out, UITableView* t) {
    out += '[';
    bool first = true;
    for (UITableViewCell* cell : t->visibleCells()) {
        if (!first) out += ',';
        first = false;
        const CGRect f = cell->frame();
        NSIndexPath* ip = t->indexPathForRowAtPoint({CGRectGetMidX(f), CGRectGetMidY(f)});
        const UILabel* text = cell->textLabel();
        const UILabel* detail = cell->detailTextLabel();
        out += "{\"row\":";
        if (ip)
            number(out, double(ip->row()));
        else
            out += "null";
        out += ",\"section\":";
        if (ip)
            number(out, double(ip->section()));
        else
            out += "null";
        out += ",\"frame\":";
        rectValue(out, f);
        out += ",\"text\":";
        textValue(out, text->text());
        out += ",\"detailText\":";
        textValue(out, detail ? detail->text() : nullptr);
        out += ",\"font\":";
        fontValue(out, text->font());
        out += ",\"numberOfLines\":";
        number(out, double(text->numberOfLines()));
        out += ",\"image\":";
        imageValue(out, cell->imageView()->image());
        out += ",\"textColor\":";
        colorValue(out, text->textColor());
        out += ",\"detailTextColor\":";
        colorValue(out, detail ? detail->textColor() : nullptr);
        out += '}';
    }
    out += ']';
}

// At a time `at` (not NaN), frame and alpha are the ones on screen then, the model's beside them.
void viewValue(std::string& out, const UIView* v, double at) {
    if (!v) {
        out += "null";
        return;
    }
    const bool presented = !std::isnan(at);
    out += "{\"frame\":";
    rectValue(out, presented ? v->presentationFrame(at) : v->frame());
    out += ",\"alpha\":";
    number(out, presented ? v->presentationAlpha(at) : v->alpha());
    if (presented) {
        out += ",\"modelFrame\":";
        rectValue(out, v->frame());
        out += ",\"modelAlpha\":";
        number(out, v->alpha());
    }
    out += ",\"hidden\":";
    out += v->isHidden() ? "true" : "false";
    out += ",\"userInteraction\":";
    out += v->isUserInteractionEnabled() ? "true" : "false";

    const UIImage* image = nullptr;
    if (auto* iv = dynamic_cast<const UIImageView*>(v))
        image = iv->image();
    else if (auto* b = dynamic_cast<const UIButton*>(v))
        image = b->imageForState(UIControlStateNormal);
    out += ",\"image\":";
    imageValue(out, image);

    const NSString* text = nullptr;
    const UIColor* textColor = nullptr;
    if (auto* l = dynamic_cast<const UILabel*>(v)) {
        text = l->text();
        textColor = l->textColor();
    } else if (auto* f = dynamic_cast<const UITextField*>(v)) {
        text = f->text();
        textColor = f->textColor();
    }
    out += ",\"text\":";
    textValue(out, text);
    out += ",\"tint\":";
    colorValue(out, v->tintColor());
    out += ",\"textColor\":";
    colorValue(out, textColor);
    out += ",\"background\":";
    colorValue(out, v->backgroundColor());
    const CALayer* layer = v->layer();
    out += ",\"cornerRadius\":";
    number(out, layer ? layer->cornerRadius() : 0);
    out += ",\"borderWidth\":";
    number(out, layer ? layer->borderWidth() : 0);
    out += ",\"borderColor\":";
    cgColorValue(out, layer ? layer->borderColor() : nullptr);
    out += ",\"gestureRecognizers\":";
    recognizersValue(out, v);
    classValues(out, v);
    if (auto* t = dynamic_cast<const UITableView*>(v)) {
        out += ",\"selectedRow\":";
        if (auto* ip = t->indexPathForSelectedRow())
            number(out, double(ip->row()));
        else
            out += "null";
        out += ",\"contentOffset\":[";
        number(out, t->contentOffset().x);
        out += ',';
        number(out, t->contentOffset().y);
        out += ']';
        out += ",\"separatorColor\":";
        colorValue(out, t->separatorColor());
        out += ",\"cells\":";
        cellsValue(out, const_cast<UITableView*>(t));
    }
    out += '}';
}

void value(std::string& out, const Entry& e, double at) {
    switch (e.kind) {
        case Kind::Bool:
            out += *static_cast<bool*>(e.address) ? "true" : "false";
            break;
        case Kind::Float:
            number(out, *static_cast<float*>(e.address));
            break;
        case Kind::Int:
            number(out, *static_cast<int32_t*>(e.address));
            break;
        case Kind::Rect:
            rectValue(out, *static_cast<CGRect*>(e.address));
            break;
        case Kind::List:
            listValue(out, *static_cast<NSMutableArray**>(e.address));
            break;
        case Kind::View:
            viewValue(out, *static_cast<UIView**>(e.address), at);
            break;
        case Kind::Object: {
            id o = *static_cast<id*>(e.address);
            if (o)
                string(out, class_getName(object_getClass(o)));
            else
                out += "null";
            break;
        }
    }
}

}  // namespace

namespace md::inspect {

void number(std::string& out, double v) { ::number(out, v); }
void text(std::string& out, const NSString* s) { textValue(out, s); }
void rect(std::string& out, CGRect r) { rectValue(out, r); }
void view(std::string& out, const UIView* v) { viewValue(out, v, presentedAt); }
void frame(std::string& out, const UIView* v) {
    if (v)
        rectValue(out, std::isnan(presentedAt) ? v->frame() : v->presentationFrame(presentedAt));
    else
        out += "null";
}
void color(std::string& out, const UIColor* c) { colorValue(out, c); }
void addName(const char* name, Writer write) {
    if (Named* n = const_cast<Named*>(findNamed(name)))
        n->write = write;
    else
        namedByOthers().push_back({name, write});
}

}  // namespace md::inspect

MD_EXPORT void* melodeck_global(const char* name) {
    if (!name) return nullptr;
    const Entry* e = find(name);
    return e ? e->address : nullptr;
}

MD_EXPORT UIView* melodeck_view(const char* name) {
    if (!name) return nullptr;
    const Entry* e = find(name);
    if (!e || e->kind != Kind::View) return nullptr;
    return *static_cast<UIView**>(e->address);
}

// The names asked (all when none); "--presentation" first: views as they are on screen now.
MD_EXPORT const char* melodeck_inspect(const char* names) {
    static std::string out;
    out.clear();
    std::vector<std::string> asked;
    double at = NAN;
    bool named = false;
    std::istringstream in(names ? names : "");
    std::string n;
    while (in >> n) {
        if (n == "--presentation" && !named && std::isnan(at)) {
            at = NSRunLoop::mainRunLoop()->now();
            continue;
        }
        named = true;
        if (find(n) || findNamed(n)) asked.push_back(n);
    }
    if (!named) {
        for (auto& e : entries()) asked.push_back(e.name);
        for (auto& o : namedByOthers())
            if (!find(o.name)) asked.push_back(o.name);
    }
    presentedAt = at;
    out += '{';
    bool first = true;
    for (const std::string& name : asked) {
        if (!first) out += ',';
        first = false;
        string(out, name);
        out += ':';
        if (const Named* o = findNamed(name))
            o->write(out);
        else
            value(out, *find(name), at);
    }
    presentedAt = NAN;
    out += '}';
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
