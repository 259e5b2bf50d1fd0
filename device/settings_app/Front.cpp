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

bool shows(UIView* v) {
    for (; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0) return false;
    return true;
}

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

PSListController* frontList() {
    auto chain = presentationChain();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto* nav = dynamic_cast<UINavigationController*>(*it);
        if (auto* list = dynamic_cast<PSListController*>(nav ? nav->topViewController() : *it)) return list;
    }
    return nullptr;
}

std::vector<UINavigationBar*> navigationBars() {
    std::vector<UINavigationBar*> bars;
    for (UIViewController* vc : presentationChain())
        if (auto* nav = dynamic_cast<UINavigationController*>(vc)) bars.push_back(nav->navigationBar());
    return bars;
}

UIAlertView* frontAlert() {
    UIAlertView* front = nullptr;
    for (UIView* v : UIAlertView::alertWindow()->subviews())
        if (auto* a = dynamic_cast<UIAlertView*>(v); a && a->isVisible()) front = a;
    return front;
}

UIPickerView* frontPicker() {
    UIPickerView* front = nullptr;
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

std::vector<PSSpecifier*> rowsOf(PSListController* page) {
    std::vector<PSSpecifier*> rows;
    NSArray* list = page->specifierList();
    for (unsigned long i = 0; list && i < list->count(); ++i)
        if (auto* s = dynamic_cast<PSSpecifier*>(list->objectAtIndex(i))) rows.push_back(s);
    return rows;
}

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
