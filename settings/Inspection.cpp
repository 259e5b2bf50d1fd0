// The Settings side's names in the library's inspection entry: the page the wizard and the
// card are presented on, the Apex switch's pending value, the header cell, the card, and the
// fields of the controller that ran the wizard last.
#include <iterator>
#include <string>
#include <utility>

#include "core/Inspect.h"
#include "core/State.h"
#include "settings/CreditsPage.h"
#include "settings/Pages.h"
#include "settings/RowControls.h"
#include "settings/Wizard.h"

namespace md {

namespace {

using inspect::className;
using inspect::Json;
using inspect::number;

// Answers named queries about live interface state, each through a small function that reads the
// objects at the moment of the call and returns JSON, or null when what it reads from is absent.
// The constructor at the end only registers these functions by name, so none of the objects need
// exist at load. The wizard queries all start from runner and share wizardView, which describes a
// view and merges in what is particular to its kind. The card and strip queries read subviews by
// position and so depend on the order in which settings/CreditsPage.cpp adds them.
Json whereValue() {
    auto* page = dynamic_cast<UIViewController*>(where.get());
    if (!page) return nullptr;
    return {{"class", className(page)}, {"title", page->title()}};
}

Json value1Value() {
    id v = value1;
    // A number of the Bool kind is reported as true or false, so that it can be told from 1 or 0.
    // A value that is neither number nor string, nil included, gives null.
    if (auto* n = dynamic_cast<NSNumber*>(v))
        return n->kind() == NSNumber::Kind::Bool ? Json(n->boolValue()) : number(n->doubleValue());
    if (auto* s = dynamic_cast<NSString*>(v)) return s;
    return nullptr;
}

Json headerValue() {
    HeaderCellForMelodeck* h = headerOnScreen();
    if (!h) return nullptr;
    // Asks through the selector with the cell's present width, so the answer comes from the method
    // registered with the class.
    return {{"height", number(msg<double>(h, "preferredHeightForWidth:", h->frame().size.width))},
            {"frame", h->frame()},
            {"_background", h->_background.get()},
            {"_desc", h->_desc.get()},
            {"mask", h->_desc ? h->_desc->layer()->mask() : nullptr}};
}

Json stripValue(UIView* v) {
    auto* strip = dynamic_cast<UIScrollView*>(v);
    if (!strip) return nullptr;
    Json items = Json::array();
    for (UIView* item : strip->subviews()) {
        const auto& parts = item->subviews();
        // addObjectIn adds the icon first and the title second. The size is checked before each
        // index, so an item with fewer parts yields null for the missing ones.
        auto* title = parts.size() > 1 ? dynamic_cast<UILabel*>(parts[1]) : nullptr;
        items.push_back({{"frame", inspect::frame(item)},
                         {"icon", parts.empty() ? nullptr : parts[0]},
                         {"title", title ? title->text() : nullptr}});
    }
    return {{"frame", strip->frame()},
            {"contentSize", CGRectMake(0, 0, strip->contentSize().width, strip->contentSize().height)},
            {"items", items}};
}

// The card's views in the order they were added: portrait, name, role, three lines, the
// close button, the other works, the contacts.
Json cardValue() {
    PersonCell* cell = cardOnScreen();
    const auto* parts = cell ? &cell->contr->view()->subviews() : nullptr;
    // Exactly nine, so that indices 0 to 8 below exist and mean what they should. A view added to
    // or taken from the card makes this answer null until the count and the indices are changed
    // here.
    if (!parts || parts->size() != 9) return nullptr;
    const auto& v = *parts;
    auto* close = dynamic_cast<UIButton*>(v[6]);
    return {{"portrait", v[0]},
            {"name", v[1]},
            {"role", v[2]},
            {"lines", {v[3], v[4], v[5]}},
            {"close", close},
            {"closeTitle", close ? close->titleForState(UIControlStateNormal) : nullptr},
            {"closeTitleColor", close ? close->titleLabel()->textColor() : nullptr},
            {"otherWorks", stripValue(v[7])},
            {"contacts", stripValue(v[8])}};
}

// ---- the wizard ----

// A view of the wizard: its mask when it has one, then what its kind adds.
Json wizardView(const UIView* v, Json extra = Json::object()) {
    // Accepts null, so callers can pass an optional view straight in; the mask key is present only
    // when there is a mask.
    if (!v) return nullptr;
    Json j = v;
    if (const CALayer* mask = v->layer()->mask()) j["mask"] = mask;
    j.update(extra);
    return j;
}

Json switcherValue(const Switcher* row) {
    // The row must not be null: its fields are read to build the second argument, before
    // wizardView can make its own check. pageValue ensures this by calling only after a successful
    // cast.
    return wizardView(row, {{"class", "Switcher"},
                            {"name", row->layer()->name()},
                            {"icon", wizardView(row->icon.get())},
                            {"labelFrame", inspect::frame(row->label.get())},
                            {"track", inspect::frame(row->track.get())},
                            {"knob", inspect::frame(row->knob.get())},
                            {"fill", inspect::frame(row->fill.get())},
                            {"on", row->on}});
}

Json linkerValue(const Linker* row) {
    // Needs a non-null row for the same reason as switcherValue.
    return wizardView(row, {{"class", "Linker"},
                            {"name", row->layer()->name()},
                            {"icon", wizardView(row->icon.get())},
                            {"labelFrame", inspect::frame(row->label.get())},
                            {"chevron", inspect::frame(row->chevron.get())}});
}

Json pickerValue(UIPickerView* picker) {
    // Checked here as well as in wizardView, because the row counts are read before that call
    // begins; labelValue does the same for its line count.
    if (!picker) return nullptr;
    return wizardView(picker, {{"rows", number(double(picker->numberOfRowsInComponent(0)))},
                               {"selectedRow", number(double(picker->selectedRowInComponent(0)))}});
}

Json labelValue(const UILabel* label) {
    if (!label) return nullptr;
    return wizardView(label, {{"lines", number(double(label->numberOfLines()))}});
}

// May be null, so every caller tests it before reading a field.
styleController* runner() { return wizardRunner.get(); }

long currentIndex(styleController* w) {
    UIViewController* page = w && w->_controller ? w->_controller->currentViewController() : nullptr;
    // A missing list and a page that is not in the list both end as NSNotFound, which becomes -1
    // below. Callers must therefore expect a negative index even while a page shows.
    unsigned long k = page && w->controllers ? w->controllers->indexOfObject(page) : NSNotFound;
    return k == NSNotFound ? -1 : long(k);
}

// The page on show: its label, image, picker and rows, in the order they were added.
Json pageValue() {
    styleController* w = runner();
    UIViewController* page = w && w->_controller ? w->_controller->currentViewController() : nullptr;
    if (!page) return nullptr;
    const UILabel* label = nullptr;
    const UIView* image = nullptr;
    UIPickerView* picker = nullptr;
    Json rows = Json::array();
    for (UIView* v : page->view()->subviews()) {
        // Each view is filed under the first kind it matches. Rows accumulate in subview order,
        // while of several pickers, labels or images only the last is kept, and other kinds are
        // passed over.
        if (auto* s = dynamic_cast<Switcher*>(v))
            rows.push_back(switcherValue(s));
        else if (auto* l = dynamic_cast<Linker*>(v))
            rows.push_back(linkerValue(l));
        else if (auto* pv = dynamic_cast<UIPickerView*>(v))
            picker = pv;
        else if (auto* lv = dynamic_cast<UILabel*>(v))
            label = lv;
        else if (dynamic_cast<UIImageView*>(v))
            image = v;
    }
    // The index is given as it is, -1 included, whereas wizardPages turns a negative one into
    // null.
    return {{"class", className(page)},      {"index", number(double(currentIndex(w)))},
            {"label", labelValue(label)},    {"image", wizardView(image)},
            {"picker", pickerValue(picker)}, {"rows", rows}};
}

// The hint letters by the names of their fields, in the order of HintLabels.
constexpr const char* kHintNames[] = {"first", "s", "l", "i", "d", "e", "t", "o", "s1", "e1", "t1", "u", "p"};
// Stops the build when a label is added on one side only. It compares counts, not order, so a
// swapped pair would still compile and report under the wrong names.
static_assert(std::size(kHintNames) == std::tuple_size_v<decltype(HintLabels)>);

// The index is a template argument so that each label gets its own plain function without
// parameters, which is the form registered for every other name. HintLabels holds pointers to
// members, applied here to the current runner.
template <std::size_t K>
Json hintValue() {
    styleController* w = runner();
    return wizardView(w ? (w->*HintLabels[K]).get() : nullptr);
}

template <std::size_t... K>
void addHintNames(std::index_sequence<K...>) {
    (inspect::addName(("wizard." + std::string(kHintNames[K])).c_str(), &hintValue<K>), ...);
}

Json wizardMain() {
    styleController* w = runner();
    return wizardView(w && w->main ? w->main->view() : nullptr);
}

Json wizardHello() {
    styleController* w = runner();
    return wizardView(w ? w->hello.get() : nullptr);
}

// The welcome container: the view under the pages in the wizard's own view.
Json wizardContainer() {
    styleController* w = runner();
    UIView* root = w && w->main ? w->main->view() : nullptr;
    // The first subview is the one furthest back. The emptiness check has to come before the
    // index.
    UIView* container = root && !root->subviews().empty() ? root->subviews()[0] : nullptr;
    if (!container) return nullptr;
    Json subviews = Json::array();
    for (UIView* v : container->subviews()) subviews.push_back(wizardView(v));
    return wizardView(container, {{"subviews", subviews}});
}

Json wizardPages() {
    styleController* w = runner();
    UIView* v = w && w->_controller ? w->_controller->view() : nullptr;
    const long k = currentIndex(w);
    // With no page controller the view is null and the whole answer is null, whatever the index.
    return wizardView(v, {{"index", k < 0 ? Json(nullptr) : number(double(k))}});
}

Json wizardControllers() {
    styleController* w = runner();
    NSMutableArray* list = w ? w->controllers.get() : nullptr;
    if (!list) return nullptr;
    Json classes = Json::array();
    // Listed in page order, so the index from wizard.page or wizard._controller points into this
    // list.
    for (unsigned long k = 0; k < list->count(); ++k) classes.push_back(className(list->objectAtIndex(k)));
    return {{"count", number(double(list->count()))}, {"classes", classes}};
}

Json wizardBlurs() {
    styleController* w = runner();
    NSArray* blurs = w ? w->blurs.get() : nullptr;
    if (!blurs) return nullptr;
    Json j = Json::array();
    for (unsigned long k = 0; k < blurs->count(); ++k)
        j.push_back(static_cast<NSString*>(blurs->objectAtIndex(k)));
    return j;
}

Json wizardActivatorPage() {
    styleController* w = runner();
    UIViewController* c6 = w ? w->c6.get() : nullptr;
    if (!c6) return nullptr;
    return {{"class", className(c6)},
            {"inPages", w->controllers && w->controllers->containsObject(c6)},
            {"background", c6->view()->backgroundColor()}};
}

void addWizardNames() {
    using inspect::addName;
    addName("wizard.main", &wizardMain);
    addName("wizard.hello", &wizardHello);
    // Generates the indices 0 to 12, one for each entry of kHintNames.
    addHintNames(std::make_index_sequence<std::size(kHintNames)>());
    addName("wizard.container", &wizardContainer);
    addName("wizard._controller", &wizardPages);
    addName("wizard.controllers", &wizardControllers);
    addName("wizard.blurs", &wizardBlurs);
    addName("wizard.c6", &wizardActivatorPage);
    addName("wizard.page", &pageValue);
}

}  // namespace

}  // namespace md

// Runs at load, and the priority places it before constructors that have none, so the names are
// registered by the time those run.
__attribute__((constructor(105))) static void melodeckSettingsInspection() {
    md::inspect::addName("where", &md::whereValue);
    md::inspect::addName("value1", &md::value1Value);
    md::inspect::addName("header", &md::headerValue);
    md::inspect::addName("card", &md::cardValue);
    md::addWizardNames();
}
