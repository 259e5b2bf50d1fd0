// The Settings side's names in the library's inspection entry: the page the wizard and the
// card are presented on, the Apex switch's pending value, the header cell, the card, and the
// fields of the controller that ran the wizard last.
#include <string>

#include "core/Inspect.h"
#include "core/State.h"
#include "settings/CreditsPage.h"
#include "settings/Pages.h"
#include "settings/RowControls.h"
#include "settings/Wizard.h"

namespace md {

namespace {

using namespace inspect;

void key(std::string& out, const char* k, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += k;
    out += "\":";
}

void className(std::string& out, id o) { out += jsonQuote(class_getName(object_getClass(o))); }

void whereValue(std::string& out) {
    auto* page = dynamic_cast<UIViewController*>(where.get());
    if (!page) {
        out += "null";
        return;
    }
    out += '{';
    key(out, "class", true);
    className(out, page);
    key(out, "title");
    text(out, page->title());
    out += '}';
}

void value1Value(std::string& out) {
    id v = value1;
    if (auto* n = dynamic_cast<NSNumber*>(v)) {
        if (n->kind() == NSNumber::Kind::Bool)
            out += n->boolValue() ? "true" : "false";
        else
            number(out, n->doubleValue());
    } else if (auto* s = dynamic_cast<NSString*>(v)) {
        text(out, s);
    } else {
        out += "null";
    }
}

void maskValue(std::string& out, const CALayer* mask) {
    if (!mask) {
        out += "null";
        return;
    }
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
    if (!h) {
        out += "null";
        return;
    }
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
    if (!strip) {
        out += "null";
        return;
    }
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
        inspect::frame(out, item);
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
    if (!parts || parts->size() != 9) {
        out += "null";
        return;
    }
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
    view(out, v[3]);
    out += ',';
    view(out, v[4]);
    out += ',';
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

// ---- the wizard ----

template <class Extra>
void viewWith(std::string& out, const UIView* v, Extra extra) {
    if (!v) {
        out += "null";
        return;
    }
    view(out, v);
    out.pop_back();
    if (const CALayer* mask = v->layer()->mask()) {
        key(out, "mask");
        maskValue(out, mask);
    }
    extra(out);
    out += '}';
}

void wizardView(std::string& out, const UIView* v) {
    viewWith(out, v, [](std::string&) {});
}

void frameOf(std::string& out, const char* k, const UIView* v) {
    key(out, k);
    inspect::frame(out, v);
}

void switcherValue(std::string& out, const Switcher* row) {
    viewWith(out, row, [row](std::string& o) {
        key(o, "class");
        o += "\"Switcher\"";
        key(o, "name");
        text(o, NSSTR(row->layer()->name().c_str()));
        key(o, "icon");
        wizardView(o, row->icon);
        frameOf(o, "labelFrame", row->label);
        frameOf(o, "track", row->track);
        frameOf(o, "knob", row->knob);
        frameOf(o, "fill", row->fill);
        key(o, "on");
        o += row->on ? "true" : "false";
    });
}

void linkerValue(std::string& out, const Linker* row) {
    viewWith(out, row, [row](std::string& o) {
        key(o, "class");
        o += "\"Linker\"";
        key(o, "name");
        text(o, NSSTR(row->layer()->name().c_str()));
        key(o, "icon");
        wizardView(o, row->icon);
        frameOf(o, "labelFrame", row->label);
        frameOf(o, "chevron", row->chevron);
    });
}

void pickerValue(std::string& out, UIPickerView* picker) {
    viewWith(out, picker, [picker](std::string& o) {
        key(o, "rows");
        number(o, double(picker->numberOfRowsInComponent(0)));
        key(o, "selectedRow");
        number(o, double(picker->selectedRowInComponent(0)));
    });
}

void labelValue(std::string& out, const UILabel* label) {
    viewWith(out, label, [label](std::string& o) {
        key(o, "lines");
        number(o, double(label->numberOfLines()));
    });
}

styleController* runner() { return wizardRunner.get(); }

long currentIndex(styleController* w) {
    UIViewController* page = w && w->_controller ? w->_controller->currentViewController() : nullptr;
    unsigned long k = page && w->controllers ? w->controllers->indexOfObject(page) : NSNotFound;
    return k == NSNotFound ? -1 : long(k);
}

// The page on show: its label, image, picker and rows, in the order they were added.
void pageValue(std::string& out) {
    styleController* w = runner();
    UIViewController* page = w && w->_controller ? w->_controller->currentViewController() : nullptr;
    if (!page) {
        out += "null";
        return;
    }
    out += '{';
    key(out, "class", true);
    className(out, page);
    key(out, "index");
    number(out, double(currentIndex(w)));
    const UIView *label = nullptr, *image = nullptr;
    UIPickerView* picker = nullptr;
    std::string rows;
    for (UIView* v : page->view()->subviews()) {
        if (auto* s = dynamic_cast<Switcher*>(v)) {
            if (!rows.empty()) rows += ',';
            switcherValue(rows, s);
        } else if (auto* l = dynamic_cast<Linker*>(v)) {
            if (!rows.empty()) rows += ',';
            linkerValue(rows, l);
        } else if (auto* pv = dynamic_cast<UIPickerView*>(v)) {
            picker = pv;
        } else if (dynamic_cast<UILabel*>(v)) {
            label = v;
        } else if (dynamic_cast<UIImageView*>(v)) {
            image = v;
        }
    }
    key(out, "label");
    if (label)
        labelValue(out, static_cast<const UILabel*>(label));
    else
        out += "null";
    key(out, "image");
    wizardView(out, image);
    key(out, "picker");
    if (picker)
        pickerValue(out, picker);
    else
        out += "null";
    key(out, "rows");
    out += '[' + rows + "]}";
}

template <HintField F>
void hintValue(std::string& out) {
    styleController* w = runner();
    wizardView(out, w ? (w->*F).get() : nullptr);
}

void wizardMain(std::string& out) {
    styleController* w = runner();
    wizardView(out, w && w->main ? w->main->view() : nullptr);
}

void wizardHello(std::string& out) {
    styleController* w = runner();
    wizardView(out, w ? w->hello.get() : nullptr);
}

// The welcome container: the view under the pages in the wizard's own view.
void wizardContainer(std::string& out) {
    styleController* w = runner();
    UIView* root = w && w->main ? w->main->view() : nullptr;
    UIView* container = root && !root->subviews().empty() ? root->subviews()[0] : nullptr;
    viewWith(out, container, [container](std::string& o) {
        key(o, "subviews");
        o += '[';
        bool first = true;
        for (UIView* v : container->subviews()) {
            if (!first) o += ',';
            first = false;
            wizardView(o, v);
        }
        o += ']';
    });
}

void wizardPages(std::string& out) {
    styleController* w = runner();
    UIView* v = w && w->_controller ? w->_controller->view() : nullptr;
    viewWith(out, v, [w](std::string& o) {
        key(o, "index");
        long k = currentIndex(w);
        if (k < 0)
            o += "null";
        else
            number(o, double(k));
    });
}

void wizardControllers(std::string& out) {
    styleController* w = runner();
    NSMutableArray* list = w ? w->controllers.get() : nullptr;
    if (!list) {
        out += "null";
        return;
    }
    out += '{';
    key(out, "count", true);
    number(out, double(list->count()));
    key(out, "classes");
    out += '[';
    for (unsigned long k = 0; k < list->count(); ++k) {
        if (k) out += ',';
        className(out, list->objectAtIndex(k));
    }
    out += "]}";
}

void wizardBlurs(std::string& out) {
    styleController* w = runner();
    NSArray* blurs = w ? w->blurs.get() : nullptr;
    if (!blurs) {
        out += "null";
        return;
    }
    out += '[';
    for (unsigned long k = 0; k < blurs->count(); ++k) {
        if (k) out += ',';
        text(out, static_cast<NSString*>(blurs->objectAtIndex(k)));
    }
    out += ']';
}

void wizardActivatorPage(std::string& out) {
    styleController* w = runner();
    UIViewController* c6 = w ? w->c6.get() : nullptr;
    if (!c6) {
        out += "null";
        return;
    }
    out += '{';
    key(out, "class", true);
    className(out, c6);
    key(out, "inPages");
    out += w->controllers && w->controllers->containsObject(c6) ? "true" : "false";
    key(out, "background");
    color(out, c6->view()->backgroundColor());
    out += '}';
}

void addWizardNames() {
    addName("wizard.main", &wizardMain);
    addName("wizard.hello", &wizardHello);
    const std::pair<const char*, Writer> hints[] = {{"wizard.first", &hintValue<&styleController::first>},
                                                    {"wizard.s", &hintValue<&styleController::s>},
                                                    {"wizard.l", &hintValue<&styleController::l>},
                                                    {"wizard.i", &hintValue<&styleController::i>},
                                                    {"wizard.d", &hintValue<&styleController::d>},
                                                    {"wizard.e", &hintValue<&styleController::e>},
                                                    {"wizard.t", &hintValue<&styleController::t>},
                                                    {"wizard.o", &hintValue<&styleController::o>},
                                                    {"wizard.s1", &hintValue<&styleController::s1>},
                                                    {"wizard.e1", &hintValue<&styleController::e1>},
                                                    {"wizard.t1", &hintValue<&styleController::t1>},
                                                    {"wizard.u", &hintValue<&styleController::u>},
                                                    {"wizard.p", &hintValue<&styleController::p>}};
    for (auto [name, write] : hints) addName(name, write);
    addName("wizard.container", &wizardContainer);
    addName("wizard._controller", &wizardPages);
    addName("wizard.controllers", &wizardControllers);
    addName("wizard.blurs", &wizardBlurs);
    addName("wizard.c6", &wizardActivatorPage);
    addName("wizard.page", &pageValue);
}

}  // namespace

}  // namespace md

__attribute__((constructor(105))) static void melodeckSettingsInspection() {
    md::inspect::addName("where", &md::whereValue);
    md::inspect::addName("value1", &md::value1Value);
    md::inspect::addName("header", &md::headerValue);
    md::inspect::addName("card", &md::cardValue);
    md::addWizardNames();
}
