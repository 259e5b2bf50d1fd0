// The Settings app's names in dumps: the front page and what lies over it, the links
// opened, and the library's own Settings-side names through its inspection entry.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "device/settings_app/App.h"
#include "device/settings_app/Commands.h"
#include "device/settings_app/Front.h"
#include "device/supervisor/Accessibility.h"
#include "platform/foundation/Foundation.h"
#include "platform/messageui/MessageUI.h"
#include "platform/twitter/TWTweetComposeViewController.h"

namespace settingsapp {
namespace {

// A group cell is settled before the switch: with a headerCellClass property it is a "header",
// without one a "group". Every cell type the switch does not list falls to "link", so a new kind
// of row reads as a link until it gets its own case.
const char* kindOf(PSSpecifier* s) {
    if (s->cellType() == PSGroupCell) return s->propertyForKey("headerCellClass") ? "header" : "group";
    switch (s->cellType()) {
        case PSSwitchCell:
            return "switch";
        case PSLinkListCell:
            return "list";
        case PSButtonCell:
            return "button";
        case PSEditTextCell:
            return "text";
        default:
            return "link";
    }
}

// A row's cell class, named or given as the class itself.
std::string classNameOf(id v) {
    // The property may hold a Class object or its name as a string; nil or anything else ends as
    // "" through textOf, which rowJson takes as no class.
    if (auto* c = dynamic_cast<Class>(v)) return class_getName(c);
    return textOf(v);
}

// Keeps a missing string (JSON null) apart from an empty one (""), which textOf would merge.
Json textOrNull(NSString* s) { return s ? Json(s->str()) : Json(nullptr); }

// Booleans stay booleans while other numbers become doubles, so a stored integer 1 comes out as
// 1.0 and does not compare equal to true. rowJson relies on that difference for "stored".
Json valueJson(id v) {
    if (!v) return nullptr;
    if (auto* s = dynamic_cast<NSString*>(v)) return s->str();
    if (auto* n = dynamic_cast<NSNumber*>(v)) {
        if (n->kind() == NSNumber::Kind::Bool) return n->boolValue();
        return n->doubleValue();
    }
    // Any other object, such as an array or a date, is given by its description.
    return v->description();
}

// No list gives null, an empty list gives []. An element that is no text becomes "" and so keeps
// its place in the array.
Json textsOf(NSArray* list) {
    if (!list) return nullptr;
    Json out = Json::array();
    for (id v : *list) out.push_back(textOf(v));
    return out;
}

// Mixes two sources: the specifier for what the row is declared to be, and its cell for what is
// shown. The cell may be nil; the casts below then give nil too and the value falls back to the
// stored one.
Json rowJson(PSListController* page, PSSpecifier* s) {
    Json r = Json::object();
    r["kind"] = kindOf(s);
    r["title"] = textOrNull(s->name());
    // Only these three kinds have their stored value read; groups, buttons and links report null.
    bool setting =
        s->cellType() == PSSwitchCell || s->cellType() == PSLinkListCell || s->cellType() == PSEditTextCell;
    PSTableCell* cell = page->cellForSpecifier(s);
    // A text row's value is what its field shows, typing included.
    auto* text = dynamic_cast<PSEditableTableCell*>(cell);
    id value = text ? text->textField()->text() : setting ? s->readValue() : nullptr;
    r["value"] = valueJson(value);
    // A switch row's value is what its switch shows; the stored value beside it when that
    // is no boolean of the same answer (missing, a number, a text).
    if (auto* sw = dynamic_cast<PSSwitchTableCell*>(cell)) {
        // For a switch that is on, a stored true adds nothing, but a stored number 1 gives value
        // true and stored 1.0. For a switch that is off with nothing stored, null differs from
        // false, so stored appears as null.
        Json stored = valueJson(value);
        r["value"] = sw->control()->isOn();
        if (stored != r["value"]) r["stored"] = stored;
    }
    // Only a list row with a value has a detail: the title its specifier pairs with that value.
    NSString* detail = s->cellType() == PSLinkListCell && value ? s->titleForValue(value) : nullptr;
    r["detail"] = textOrNull(detail);
    // Unlike a title, an empty footer and a missing one both come out as null.
    std::string footer = textOf(s->propertyForKey("footerText"));
    r["footer"] = footer.empty() ? Json(nullptr) : Json(footer);
    std::string cellClass = classNameOf(s->propertyForKey("cellClass"));
    // cellClass wins; headerCellClass is asked only when the first gives no name.
    if (cellClass.empty()) cellClass = classNameOf(s->propertyForKey("headerCellClass"));
    r["cellClass"] = cellClass.empty() ? Json(nullptr) : Json(cellClass);
    // As the table lays the row out: a header row's height is its own header cell's.
    NSIndexPath* ip = indexPathOf(page, s);
    // The table's height comes first; a specifier without an index path falls back to its cell's
    // frame, and to 0.0 when it has no cell either.
    r["height"] = ip ? page->heightAt(ip) : cell ? cell->frame().size.height : 0.0;
    auto* icon = dynamic_cast<UIImage*>(s->propertyForKey("iconImage"));
    r["icon"] = icon && !icon->fileName().empty() ? Json(icon->fileName()) : Json(nullptr);
    return r;
}

// A row of a page that is a plain table: what its cell shows.
Json cellRowJson(UITableView* table, NSIndexPath* ip) {
    // The keys and their order match rowJson, apart from "stored", so a reader can treat both
    // kinds of row alike. When the table gives no cell, the title, detail, class and icon are null
    // while the height still comes from the table.
    UITableViewCell* cell = table->cellForRowAtIndexPath(ip);
    auto labelText = [](UILabel* l) { return l ? textOrNull(l->text()) : Json(nullptr); };
    UIImage* image = cell && cell->imageView() ? cell->imageView()->image() : nullptr;
    return {{"kind", "cell"},
            {"title", cell ? labelText(cell->textLabel()) : Json(nullptr)},
            {"value", nullptr},
            {"detail", cell ? labelText(cell->detailTextLabel()) : Json(nullptr)},
            {"footer", nullptr},
            {"cellClass", cell ? Json(class_getName(object_getClass(cell))) : Json(nullptr)},
            {"height", table->rectForRowAtIndexPath(ip).size.height},
            {"icon", image && !image->fileName().empty() ? Json(image->fileName()) : Json(nullptr)}};
}

// Null when no alert shows. The buttons are listed by their index in the alert, and one without a
// text is "" so that later ones keep their positions.
Json alertJson() {
    UIAlertView* a = frontAlert();
    if (!a) return nullptr;
    Json buttons = Json::array();
    for (long i = 0; i < a->numberOfButtons(); ++i) buttons.push_back(textOf(a->buttonTitleAtIndex(i)));
    return {{"title", textOrNull(a->title())}, {"message", textOrNull(a->message())}, {"buttons", buttons}};
}

// Describes component 0 only; "selected" is an index into "rows".
Json pickerJson() {
    UIPickerView* p = frontPicker();
    if (!p) return nullptr;
    id del = p->delegate();
    // Asked before any message is sent, since a delegate need not answer this selector. Without it
    // each row is null, so the number of rows still shows and the selected index still fits.
    bool titled = uikit::answers(del, "pickerView:titleForRow:forComponent:");
    Json rows = Json::array();
    for (long r = 0; r < p->numberOfRowsInComponent(0); ++r)
        rows.push_back(titled
                           ? textOrNull(msg<NSString*>(del, "pickerView:titleForRow:forComponent:", p, r, 0L))
                           : Json(nullptr));
    return {{"rows", rows}, {"selected", p->selectedRowInComponent(0)}};
}

// Each kind gives the same four keys, with null where it has no such field, as a message has no
// subject.
Json composerJson() {
    ComposeSheet* c = frontComposer();
    if (!c) return nullptr;
    if (auto* m = dynamic_cast<MFMailComposeViewController*>(c))
        return {{"kind", "mail"},
                {"to", textsOf(m->toRecipients())},
                {"subject", textOrNull(m->subject())},
                {"body", textOrNull(m->body())}};
    if (auto* m = dynamic_cast<MFMessageComposeViewController*>(c))
        return {{"kind", "message"},
                {"to", textsOf(m->recipients())},
                {"subject", nullptr},
                {"body", textOrNull(m->body())}};
    auto* t = dynamic_cast<TWTweetComposeViewController*>(c);
    return {{"kind", "tweet"},
            {"to", nullptr},
            {"subject", nullptr},
            {"body", textOrNull(t ? t->text() : nullptr)}};
}

// The library's inspection entry in this process (the loader opens it RTLD_GLOBAL).
Json libraryNames(const std::vector<std::string>& names, bool presentation) {
    using Fn = const char* (*)(const char*);
    // Looked up by name at each call, so this program needs no link to the library and a missing
    // one becomes a refusal. The message uses names.front(), so names must not be empty; dumpNames
    // sees to that.
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "melodeck_inspect"));
    if (!fn) fail("unknown name \"" + names.front() + "\" (Melodeck is not loaded in the Settings app)");
    // The names "a" and "b" are sent as "a b", or as "--presentation a b" when the presentation is
    // asked for.
    std::string asked = presentation ? "--presentation" : "";
    for (const auto& n : names) asked += (asked.empty() ? "" : " ") + n;
    // Parsing runs with exceptions off: malformed text gives a discarded value and a null answer
    // gives JSON null. Neither is an object, so both end in the refusal below.
    const char* answer = fn(asked.c_str());
    Json j = answer ? Json::parse(answer, nullptr, false) : Json();
    if (!j.is_object()) fail("the library's inspection entry answered no JSON object");
    return j;
}

}  // namespace

// "running" and "pid" are always there. The other keys read the app's pages, so a dump before
// launch stops after these two, and a reader must not expect them.
Json settingsDump() {
    Json d = Json::object();
    App& app = App::shared();
    d["running"] = app.launched();
    d["pid"] = int(getpid());
    if (!app.launched()) return d;
    UIViewController* top = frontPage();
    d["page"] = class_getName(object_getClass(top));
    d["title"] = top ? textOrNull(top->title()) : Json(nullptr);
    Json stack = Json::array();
    for (UIViewController* vc : frontStack()) stack.push_back(class_getName(object_getClass(vc)));
    d["stack"] = stack;
    // Only what the root navigation controller itself presents; pages presented further up appear
    // in "stack".
    UIViewController* presented = app.navigationController()->presentedViewController();
    d["presented"] = presented ? Json(class_getName(object_getClass(presented))) : Json(nullptr);
    Json rows = Json::array();
    // A settings list is described by its specifiers, a plain table by its cells. A front page
    // that is neither leaves an empty array, not null.
    if (PSListController* page = frontList())
        for (PSSpecifier* s : rowsOf(page)) rows.push_back(rowJson(page, s));
    else if (UITableView* table = tableOf(top))
        for (NSIndexPath* ip : tableRows(table)) rows.push_back(cellRowJson(table, ip));
    d["rows"] = rows;
    d["alert"] = alertJson();
    d["picker"] = pickerJson();
    d["composer"] = composerJson();
    return d;
}

namespace {

// What this process holds: its live objects and its resident set, from the kernel.
Json memoryDump() {
    // Stays -1 when the status file cannot be opened or has no such line.
    long rssKB = -1;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        // A line that does not start with VmRSS: leaves rssKB untouched. The blank in the format
        // matches any run of spaces or tabs, so "VmRSS:    5120 kB" gives 5120.
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "VmRSS: %ld kB", &rssKB) == 1) break;
        fclose(f);
    }
    return {{"objects", objc::liveObjects()}, {"rssKB", rssKB}};
}

}  // namespace

// This process's own names are answered during the loop and the rest are gathered for a single
// call to the library. The result keeps insertion order, so asking for "x settings", with x a
// library name, gives settings first.
Json dumpNames(const std::vector<std::string>& names, bool presentation) {
    Json out = Json::object();
    std::vector<std::string> library;
    for (const auto& n : names) {
        if (n == "settings")
            out[n] = settingsDump();
        else if (n == "openedURLs")
            out[n] = UIApplication::openedURLs();
        else if (n == "accessibility")
            out[n] = hosts::accessibilityJson();
        else if (n == "settingsMemory")
            out[n] = memoryDump();
        else
            library.push_back(n);
    }
    // Own names can thus be dumped without the library loaded, and libraryNames is never given an
    // empty list.
    if (library.empty()) return out;
    Json lib = libraryNames(library, presentation);
    for (const auto& n : library) {
        // One name absent from the library's answer refuses the whole request; the names already
        // answered are dropped with it.
        if (!lib.contains(n)) fail("unknown name \"" + n + "\"");
        out[n] = lib[n];
    }
    return out;
}

}  // namespace settingsapp
