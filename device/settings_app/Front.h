// What a person sees in front in the Settings app: the page, the navigation bars, the
// open alert, the picker, the composer. The commands act on these and the dump shows them.
#pragma once

#include <string>
#include <vector>

#include "platform/messageui/ComposeSheet.h"
#include "platform/preferences/PSListController.h"
#include "platform/uikit/Messaging.h"
#include "platform/uikit/UIKit.h"

namespace settingsapp {

// The front-most page with rows: the top page of the front-most navigation controller
// presented (or a presented page of its own), else the navigation stack's top page.
UIViewController* frontPage();
// The controllers of the stacks from the root to the front-most page, presented ones included.
std::vector<UIViewController*> frontStack();
// The front page when it is a settings list; nil otherwise.
PSListController* frontList();
// A page's table: a settings list's, or a page that is a table; nil when it has none.
UITableView* tableOf(UIViewController* page);
// The rows of a page that is a plain table (no settings list), in order, every section.
std::vector<NSIndexPath*> tableRows(UITableView* table);
// The navigation bars showing, back to front.
std::vector<UINavigationBar*> navigationBars();
UIAlertView* frontAlert();      // nil when no alert shows
UIPickerView* frontPicker();    // the front-most picker on screen; nil when none
ComposeSheet* frontComposer();  // the presented composer or share sheet; nil when none
std::vector<PSSpecifier*> rowsOf(PSListController* page);
// The table's index path of a row's cell, header cells included; none for rows without one.
NSIndexPath* indexPathOf(PSListController* page, PSSpecifier* s);
// A text the frameworks hand out, "" for none or for what is no text.
inline std::string textOf(id v) {
    auto* s = dynamic_cast<NSString*>(v);
    return s ? s->str() : "";
}

}  // namespace settingsapp
