// The Settings side's names in the library's inspection entry: the page the wizard and the
// card are presented on, the Apex switch's pending value, the header cell and the card.
#include <string>

#include "core/Inspect.h"
#include "core/State.h"
#include "settings/CreditsPage.h"
#include "settings/Pages.h"

namespace md {

namespace {

using namespace inspect;

void key(std::string& out, const char* k, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += k;
    out += "\":";
}

void whereValue(std::string& out) {
    auto* page = dynamic_cast<UIViewController*>(where.get());
    if (!page) { out += "null"; return; }
    out += '{';
    key(out, "class", true);
    out += '"';
    out += class_getName(object_getClass(page));
    out += '"';
    key(out, "title");
    text(out, page->title());
    out += '}';
}

void value1Value(std::string& out) {
    id v = value1;
    if (auto* n = dynamic_cast<NSNumber*>(v)) {
        if (n->kind() == NSNumber::Kind::Bool) out += n->boolValue() ? "true" : "false";
        else number(out, n->doubleValue());
    } else if (auto* s = dynamic_cast<NSString*>(v)) {
        text(out, s);
    } else {
        out += "null";
    }
}

void maskValue(std::string& out, const CALayer* mask) {
    if (!mask) { out += "null"; return; }
    out += '{';
    key(out, "frame", true);
    inspect::rect(out, mask->frame());
    key(out, "animations");
    out += '[';
    bool first = true;
    for (const std::string& k : mask->animationKeys()) {
        if (!first) out += ',';
        first = false;
        out += '"' + k + '"';
    }
    out += "]}";
}

void headerValue(std::string& out) {
    HeaderCellForMelodeck* h = headerOnScreen();
    if (!h) { out += "null"; return; }
    out += '{';
    key(out, "height", true);
    number(out, msg<double>(h, "preferredHeightForWidth:", h->frame().size.width));
    key(out, "frame");
    inspect::rect(out, h->frame());
    key(out, "_background");
    view(out, h->_background);
    key(out, "_desc");
    view(out, h->_desc);
    key(out, "mask");
    maskValue(out, h->_desc ? h->_desc->layer()->mask() : nullptr);
    out += '}';
}

void stripValue(std::string& out, UIView* v) {
    auto* strip = dynamic_cast<UIScrollView*>(v);
    if (!strip) { out += "null"; return; }
    out += '{';
    key(out, "frame", true);
    inspect::rect(out, strip->frame());
    key(out, "contentSize");
    inspect::rect(out, CGRectMake(0, 0, strip->contentSize().width, strip->contentSize().height));
    key(out, "items");
    out += '[';
    bool first = true;
    for (UIView* item : strip->subviews()) {
        if (!first) out += ',';
        first = false;
        const auto& parts = item->subviews();
        auto* title = parts.size() > 1 ? dynamic_cast<UILabel*>(parts[1]) : nullptr;
        out += '{';
        key(out, "frame", true);
        inspect::rect(out, item->frame());
        key(out, "icon");
        view(out, parts.empty() ? nullptr : parts[0]);
        key(out, "title");
        text(out, title ? title->text() : nullptr);
        out += '}';
    }
    out += "]}";
}

// The card's views in the order they were added: portrait, name, role, three lines, the
// close button, the other works, the contacts.
void cardValue(std::string& out) {
    PersonCell* cell = cardOnScreen();
    const auto* parts = cell ? &cell->contr->view()->subviews() : nullptr;
    if (!parts || parts->size() != 9) { out += "null"; return; }
    const auto& v = *parts;
    out += '{';
    key(out, "portrait", true);
    view(out, v[0]);
    key(out, "name");
    view(out, v[1]);
    key(out, "role");
    view(out, v[2]);
    key(out, "lines");
    out += '[';
    view(out, v[3]); out += ',';
    view(out, v[4]); out += ',';
    view(out, v[5]);
    out += ']';
    auto* close = dynamic_cast<UIButton*>(v[6]);
    key(out, "close");
    view(out, close);
    key(out, "closeTitle");
    text(out, close ? close->titleForState(UIControlStateNormal) : nullptr);
    key(out, "closeTitleColor");
    color(out, close ? close->titleLabel()->textColor() : nullptr);
    key(out, "otherWorks");
    stripValue(out, v[7]);
    key(out, "contacts");
    stripValue(out, v[8]);
    out += '}';
}

}  // namespace

}  // namespace md

__attribute__((constructor(105))) static void melodeckSettingsInspection() {
    md::inspect::addName("where", &md::whereValue);
    md::inspect::addName("value1", &md::value1Value);
    md::inspect::addName("header", &md::headerValue);
    md::inspect::addName("card", &md::cardValue);
}
