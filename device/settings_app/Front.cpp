/*
 * Finds what is in front by walking the live controllers and views; nothing is cached, so each
 * call reflects the moment it is made. Controller lookups share presentationChain, which runs from
 * the root navigation controller upward, while alerts and pickers are sought in the windows. Where
 * several candidates exist, the one furthest along the walk wins. The results are plain pointers
 * to live objects, not copies.
 */
#include "device/settings_app/Front.h"

#include "device/settings_app/App.h"

namespace settingsapp {
namespace {

// The controllers from the window's root to the front-most presented one.
std::vector<UIViewController*> presentationChain() {
    std::vector<UIViewController*> chain;
    for (UIViewController* vc = App::shared().navigationController(); vc; vc = vc->presentedViewController())
        chain.push_back(vc);
    return chain;
}

// A view shows only if neither it nor any view above it is hidden or fully transparent.
bool shows(UIView* v) {
    for (; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0) return false;
    return true;
}

// Later subviews are drawn over earlier ones, so the last picker found wins. The view itself
// counts only when nothing inside it matched.
UIPickerView* lastPickerIn(UIView* v) {
    if (!v) return nullptr;
    UIPickerView* found = nullptr;
    for (UIView* sub : v->subviews())
        if (UIPickerView* p = lastPickerIn(sub)) found = p;
    if (!found)
        if (auto* p = dynamic_cast<UIPickerView*>(v); p && shows(p)) found = p;
    return found;
}

}  // namespace

// Asks isViewLoaded first, because asking a controller for its view would load it.
UITableView* tableOf(UIViewController* page) {
    if (auto* list = dynamic_cast<PSListController*>(page)) return list->table();
    return page && page->isViewLoaded() ? dynamic_cast<UITableView*>(page->view()) : nullptr;
}

// A composer or a sheet presented over the pages is no page: the page below it stays in front.
UIViewController* frontPage() {
    // Walks from the front back to the root. With A and B in the root stack, a presented
    // navigation controller holding table page C and a mail composer over that, the composer has
    // no table and is passed over, and C is the answer.
    auto chain = presentationChain();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto* nav = dynamic_cast<UINavigationController*>(*it);
        UIViewController* page = nav ? nav->topViewController() : *it;
        if (tableOf(page)) return page;
    }
    return App::shared().navigationController()->topViewController();
}

std::vector<UIViewController*> frontStack() {
    std::vector<UIViewController*> stack;
    UIViewController* front = frontPage();
    for (UIViewController* vc : presentationChain()) {
        auto* nav = dynamic_cast<UINavigationController*>(vc);
        // Pages of a navigation controller are listed with or without a table, a controller
        // presented on its own only with one. The example in frontPage gives A, B, C.
        for (UIViewController* page : nav ? nav->viewControllers() : std::vector<UIViewController*>{vc})
            if (nav || tableOf(page)) stack.push_back(page);
        // Stops once the front page is listed, so whatever is presented over it stays out of the
        // stack.
        if (!stack.empty() && stack.back() == front) break;
    }
    return stack;
}

PSListController* frontList() { return dynamic_cast<PSListController*>(frontPage()); }

std::vector<NSIndexPath*> tableRows(UITableView* table) {
    std::vector<NSIndexPath*> rows;
    for (long sec = 0; sec < table->numberOfSections(); ++sec)
        for (long r = 0; r < table->numberOfRowsInSection(sec); ++r)
            rows.push_back(NSIndexPath::indexPathForRow(r, sec));
    return rows;
}

std::vector<UINavigationBar*> navigationBars() {
    std::vector<UINavigationBar*> bars;
    for (UIViewController* vc : presentationChain())
        if (auto* nav = dynamic_cast<UINavigationController*>(vc)) bars.push_back(nav->navigationBar());
    return bars;
}

UIAlertView* frontAlert() {
    UIAlertView* front = nullptr;
    // Later subviews lie on top, so the last visible alert is the front one.
    for (UIView* v : UIAlertView::alertWindow()->subviews())
        if (auto* a = dynamic_cast<UIAlertView*>(v); a && a->isVisible()) front = a;
    return front;
}

UIPickerView* frontPicker() {
    UIPickerView* front = nullptr;
    // A later window's picker replaces an earlier one's, so the order of windowsByLevel decides.
    for (UIWindow* w : UIWindow::windowsByLevel())
        if (!w->isHidden())
            if (UIPickerView* p = lastPickerIn(w)) front = p;
    return front;
}

ComposeSheet* frontComposer() {
    ComposeSheet* front = nullptr;
    for (UIViewController* vc : presentationChain())
        if (auto* c = dynamic_cast<ComposeSheet*>(vc)) front = c;
    return front;
}

// Includes group specifiers as well as rows; no list gives an empty result.
std::vector<PSSpecifier*> rowsOf(PSListController* page) {
    std::vector<PSSpecifier*> rows;
    NSArray* list = page->specifierList();
    for (unsigned long i = 0; list && i < list->count(); ++i)
        if (auto* s = dynamic_cast<PSSpecifier*>(list->objectAtIndex(i))) rows.push_back(s);
    return rows;
}

// Compares specifiers by identity, cell by cell from the first section. rowJson calls it for each
// row, so 50 rows in table order take 1 + 2 + ... + 50 = 1275 cell lookups in a dump.
NSIndexPath* indexPathOf(PSListController* page, PSSpecifier* s) {
    for (long sec = 0; sec < page->sectionCount(); ++sec)
        for (long r = 0; r < page->rowCount(sec); ++r) {
            NSIndexPath* ip = NSIndexPath::indexPathForRow(r, sec);
            auto* cell = dynamic_cast<PSTableCell*>(page->cellAt(ip));
            if (cell && cell->specifier() == s) return ip;
        }
    return nullptr;
}

}  // namespace settingsapp
