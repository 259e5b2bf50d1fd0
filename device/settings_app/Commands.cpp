#include "device/settings_app/Commands.h"

#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "device/settings_app/App.h"
#include "platform/foundation/Foundation.h"
#include "platform/render/Render.h"

namespace settingsapp {
namespace {

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

constexpr double kTapSeconds = 0.05;

const char* kindOf(PSSpecifier* s) {
    if (s->cellType() == PSGroupCell) return s->propertyForKey("headerCellClass") ? "header" : "group";
    switch (s->cellType()) {
        case PSSwitchCell: return "switch";
        case PSLinkListCell: return "list";
        case PSButtonCell: return "button";
        case PSEditTextCell: return "text";
        default: return "link";
    }
}

std::string textOf(id v) {
    auto* s = dynamic_cast<NSString*>(v);
    return s ? s->str() : "";
}

Json valueJson(id v) {
    if (!v) return nullptr;
    if (auto* s = dynamic_cast<NSString*>(v)) return s->str();
    if (auto* n = dynamic_cast<NSNumber*>(v)) {
        if (n->kind() == NSNumber::Kind::Bool) return n->boolValue();
        return n->doubleValue();
    }
    return v->description();
}

PSListController* topList() {
    auto* list = dynamic_cast<PSListController*>(App::shared().navigationController()->topViewController());
    if (!list) fail("the page in front is no settings list");
    return list;
}

std::vector<PSSpecifier*> rowsOf(PSListController* page) {
    std::vector<PSSpecifier*> rows;
    NSArray* list = page->specifierList();
    for (unsigned long i = 0; list && i < list->count(); ++i)
        if (auto* s = dynamic_cast<PSSpecifier*>(list->objectAtIndex(i))) rows.push_back(s);
    return rows;
}

Json rowJson(PSListController* page, PSSpecifier* s) {
    Json r = Json::object();
    r["kind"] = kindOf(s);
    r["title"] = s->name() ? Json(s->name()->str()) : Json(nullptr);
    bool setting = s->cellType() == PSSwitchCell || s->cellType() == PSLinkListCell || s->cellType() == PSEditTextCell;
    id value = setting ? s->readValue() : nullptr;
    r["value"] = valueJson(value);
    NSString* detail = s->cellType() == PSLinkListCell && value ? s->titleForValue(value) : nullptr;
    r["detail"] = detail ? Json(detail->str()) : Json(nullptr);
    std::string footer = textOf(s->propertyForKey("footerText"));
    r["footer"] = footer.empty() ? Json(nullptr) : Json(footer);
    std::string cellClass = textOf(s->propertyForKey("cellClass"));
    if (cellClass.empty()) cellClass = textOf(s->propertyForKey("headerCellClass"));
    r["cellClass"] = cellClass.empty() ? Json(nullptr) : Json(cellClass);
    PSTableCell* cell = page->cellForSpecifier(s);
    r["height"] = cell ? cell->frame().size.height : 0.0;
    auto* icon = dynamic_cast<UIImage*>(s->propertyForKey("iconImage"));
    r["icon"] = icon && !icon->fileName().empty() ? Json(icon->fileName()) : Json(nullptr);
    return r;
}

// The row a target names: row:"TITLE" (first match) or row:#N (as dumped).
PSSpecifier* findRow(PSListController* page, const std::string& target) {
    auto rows = rowsOf(page);
    if (target.rfind("#", 0) == 0) {
        char* end = nullptr;
        long n = std::strtol(target.c_str() + 1, &end, 10);
        if (target.size() < 2 || *end || n < 0 || size_t(n) >= rows.size())
            fail("there is no row " + target + ": the page has " + std::to_string(rows.size()) + " rows");
        return rows[size_t(n)];
    }
    std::string title = target.size() >= 2 && target.front() == '"' && target.back() == '"'
                            ? target.substr(1, target.size() - 2)
                            : target;
    for (PSSpecifier* s : rows)
        if (s->name() && s->name()->str() == title) return s;
    fail("no row titled \"" + title + "\" on " + class_getName(object_getClass(page)));
}

// The table's index path of a row's cell; none for rows without one.
NSIndexPath* indexPathOf(PSListController* page, PSSpecifier* s) {
    for (long sec = 0; sec < page->sectionCount(); ++sec)
        for (long r = 0; r < page->rowCount(sec); ++r) {
            NSIndexPath* ip = NSIndexPath::indexPathForRow(r, sec);
            auto* cell = dynamic_cast<PSTableCell*>(page->cellAt(ip));
            if (cell && cell->specifier() == s) return ip;
        }
    return nullptr;
}

void tapRow(const std::string& target, const std::function<void(double)>& passTime) {
    PSListController* page = topList();
    PSSpecifier* s = findRow(page, target);
    if (s->cellType() == PSSwitchCell) {
        auto* cell = dynamic_cast<PSSwitchTableCell*>(page->cellForSpecifier(s));
        if (!cell) fail("the switch row \"" + textOf(s->name()) + "\" has no switch");
        cell->control()->toggleByUser();
        passTime(kTapSeconds);
        return;
    }
    NSIndexPath* ip = indexPathOf(page, s);
    if (!ip) fail("the row \"" + textOf(s->name()) + "\" cannot be tapped");
    passTime(kTapSeconds);
    msg<void>(page, "tableView:didSelectRowAtIndexPath:", page->table(), ip);
}

void back() {
    UINavigationController* nav = App::shared().navigationController();
    if (nav->viewControllers().size() < 2) fail("the root page has no back button");
    nav->popViewControllerAnimated(true);
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

void execute(const std::string& line, const std::function<void(double)>& passTime) {
    auto w = words(line);
    if (w.empty()) return;
    if (w[0] == "back" || (w[0] == "tap" && w.size() == 2 && w[1] == "navbar:back")) return back();
    if (w[0] == "tap" && w.size() == 2 && w[1].rfind("row:", 0) == 0) return tapRow(w[1].substr(4), passTime);
    if (w[0] == "snapshot" && w.size() == 2) {
        if (!render::Renderer::shared().renderScreen().writePNG(w[1])) fail("cannot write " + w[1]);
        return;
    }
    fail("the Settings app cannot do \"" + line + "\"");
}

Json settingsDump() {
    Json d = Json::object();
    App& app = App::shared();
    d["running"] = app.launched();
    d["pid"] = int(getpid());
    if (!app.launched()) return d;
    UINavigationController* nav = app.navigationController();
    UIViewController* top = nav->topViewController();
    d["page"] = class_getName(object_getClass(top));
    d["title"] = top && top->title() ? Json(top->title()->str()) : Json(nullptr);
    Json stack = Json::array();
    for (UIViewController* vc : nav->viewControllers()) stack.push_back(class_getName(object_getClass(vc)));
    d["stack"] = stack;
    UIViewController* presented = nav->presentedViewController();
    d["presented"] = presented ? Json(class_getName(object_getClass(presented))) : Json(nullptr);
    Json rows = Json::array();
    if (auto* page = dynamic_cast<PSListController*>(top))
        for (PSSpecifier* s : rowsOf(page)) rows.push_back(rowJson(page, s));
    d["rows"] = rows;
    return d;
}

}  // namespace settingsapp
