/*
 * Carries out one text command on the simulated screen. A line is split into words, run chooses a
 * handler by verb and word count, and the handler finds its target in whatever page, alert, picker
 * or composer is in front at that moment. Some handlers put a finger down at a view's centre,
 * others call the control or its delegate directly, and several let time pass through the caller's
 * passTime. Whatever cannot be done ends in fail, which throws; a line that opened a link answers
 * with the app that claims it.
 */
#include "device/settings_app/Commands.h"

#include <algorithm>
#include <stdexcept>

#include "device/settings_app/App.h"
#include "device/settings_app/Front.h"
#include "device/supervisor/Accessibility.h"
#include "platform/foundation/Foundation.h"
#include "platform/render/Render.h"

namespace settingsapp {

// Callers count on this not returning: findRow, for one, ends with it in place of a return value,
// and others use a pointer right after the check that calls it.
void fail(const std::string& why) { throw std::runtime_error(why); }

namespace {

using PassTime = std::function<void(double)>;

constexpr double kTapSeconds = 0.05;

// "TEXT" without its quotes; a bare word as it is.
std::string unquoted(const std::string& w) {
    // The length check keeps a single quote character as it is; without it, that one character
    // would count as both the opening and the closing quote.
    return w.size() >= 2 && w.front() == '"' && w.back() == '"' ? w.substr(1, w.size() - 2) : w;
}

// The row a target names among the titles of a page's rows: row:"TITLE" (first match) or
// row:#N (as dumped).
size_t findRow(UIViewController* page, const std::vector<std::string>& titles, const std::string& target) {
    // Rows count from 0, so "#2" is the third row. A lone "#" needs the size check, since strtol
    // reads the empty rest as 0 without complaint. A title that itself starts with "#" can be
    // reached in quotes, as the target then starts with the quote.
    if (target.rfind('#', 0) == 0) {
        char* end = nullptr;
        long n = std::strtol(target.c_str() + 1, &end, 10);
        if (target.size() < 2 || *end || n < 0 || size_t(n) >= titles.size())
            fail("there is no row " + target + ": the page has " + std::to_string(titles.size()) + " rows");
        return size_t(n);
    }
    std::string title = unquoted(target);
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title) return i;
    fail("no row titled \"" + title + "\" on " + class_getName(object_getClass(page)));
}

// As a person scrolls a row out of the way of the bar or the bottom before touching it.
void scrollIntoView(UITableView* table, NSIndexPath* ip) {
    table->layoutIfNeeded();
    CGRect row = table->rectForRowAtIndexPath(ip);
    double top = table->contentOffset().y, height = table->bounds().size.height;
    // Moves only as far as needed. With a height of 400 and an offset of 0, a row at 380 that is
    // 44 high ends at 424, so the offset becomes 24; a row already in full view leaves it at 0.
    double y = top;
    if (row.origin.y < top) y = row.origin.y;
    if (row.origin.y + row.size.height > top + height) y = row.origin.y + row.size.height - height;
    // Content shorter than the table would give a negative limit, which std::clamp must not get as
    // its upper bound; 0 keeps such a table at its top.
    double most = std::max(0.0, table->contentSize().height - height);
    y = std::clamp(y, 0.0, most);
    if (y != top) table->setContentOffset({table->contentOffset().x, y});
    // Laid out again at the new offset, so that callers find the cells where the scroll has put
    // them.
    table->layoutIfNeeded();
}

// A real touch of the finger at the centre of a view on screen.
void touch(UIView* v, const PassTime& passTime) {
    // The frame is in screen coordinates: a view at 10,20 that is 100 wide and 40 high is touched
    // at 60,40. The finger is left alone when a finger command already holds it down.
    CGRect f = v->screenFrame();
    if (uikit::fingerIsDown(1)) fail("the finger is down already (finger up first)");
    uikit::fingerDown(1, {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
    passTime(kTapSeconds);
    uikit::fingerUp(1);
}

// A page that is a plain table: the row is selected as a finger on it selects it.
void tapTableRow(UIViewController* page, UITableView* table, const std::string& target,
                 const PassTime& passTime) {
    std::vector<NSIndexPath*> rows = tableRows(table);
    std::vector<std::string> titles;
    for (NSIndexPath* ip : rows) {
        UITableViewCell* cell = table->cellForRowAtIndexPath(ip);
        // A cell without a text label still adds an empty title, so that titles and rows stay in
        // step and the index from findRow fits both.
        titles.push_back(cell && cell->textLabel() ? textOf(cell->textLabel()->text()) : "");
    }
    NSIndexPath* ip = rows[findRow(page, titles, target)];
    scrollIntoView(table, ip);
    passTime(kTapSeconds);
    id del = table->delegate();
    // A delegate that does not answer the selection message is passed over without an error, so
    // the command then succeeds with nothing selected.
    if (uikit::answers(del, "tableView:didSelectRowAtIndexPath:"))
        msg<void>(del, "tableView:didSelectRowAtIndexPath:", table, ip);
}

// A page that is no settings list falls back to its plain table. On a settings list the kind of
// row decides: a switch is toggled through its control, a group with a header cell class gets a
// touch, and the rest is sent to the page as a table selection.
void tapRow(const std::string& target, const PassTime& passTime) {
    UIViewController* front = frontPage();
    PSListController* page = frontList();
    if (!page) {
        UITableView* table = tableOf(front);
        if (!table) fail("no settings list shows");
        return tapTableRow(front, table, target, passTime);
    }
    std::vector<PSSpecifier*> specifiers = rowsOf(page);
    std::vector<std::string> titles;
    for (PSSpecifier* row : specifiers) titles.push_back(textOf(row->name()));
    PSSpecifier* s = specifiers[findRow(page, titles, target)];
    // Looked up apart from the title, because a specifier can be listed and still have no index
    // path; such a row is refused before anything scrolls.
    NSIndexPath* ip = indexPathOf(page, s);
    if (!ip) fail("the row \"" + textOf(s->name()) + "\" cannot be tapped");
    scrollIntoView(page->table(), ip);
    if (s->cellType() == PSSwitchCell) {
        auto* cell = dynamic_cast<PSSwitchTableCell*>(page->cellForSpecifier(s));
        if (!cell) fail("the switch row \"" + textOf(s->name()) + "\" has no switch");
        cell->control()->toggleByUser();
        passTime(kTapSeconds);
        return;
    }
    // A header cell of the page's own answers the finger itself, not the table's selection.
    if (s->cellType() == PSGroupCell && s->propertyForKey("headerCellClass"))
        return touch(page->cellAt(ip), passTime);
    passTime(kTapSeconds);
    msg<void>(page, "tableView:didSelectRowAtIndexPath:", page->table(), ip);
}

// The buttons a person sees: the open alert's first (it lies above everything), then the
// bars of the front-most navigation controller and of the ones below it.
std::vector<UIButton*> visibleButtons() {
    // The order decides which button wins when two share a title, because tapButton takes the
    // first match. navigationBars lists the front-most bar last, hence the walk from the end.
    std::vector<UIButton*> out;
    if (UIAlertView* alert = frontAlert())
        for (long i = 0; i < alert->numberOfButtons(); ++i)
            if (UIButton* b = alert->buttonAtIndex(i)) out.push_back(b);
    auto bars = navigationBars();
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        for (UIButton* b : {(*it)->rightButton(), (*it)->leftButton(), (*it)->backButton()})
            if (b) out.push_back(b);
    return out;
}

void tapButton(const std::string& target, const PassTime& passTime) {
    std::string title = unquoted(target);
    std::vector<std::string> seen;
    for (UIButton* b : visibleButtons()) {
        std::string t = textOf(b->titleForState(UIControlStateNormal));
        if (t == title) return touch(b, passTime);
        // Titles passed over are collected for the message, so a failed tap tells what could have
        // been tapped. Buttons without a title are left out of it.
        if (!t.empty()) seen.push_back("\"" + t + "\"");
    }
    std::string list;
    for (const auto& s : seen) list += (list.empty() ? "" : ", ") + s;
    fail("no button titled \"" + title + "\"" + (list.empty() ? " (none shows)" : " (shown: " + list + ")"));
}

UINavigationBar* frontBar() {
    auto bars = navigationBars();
    if (bars.empty()) fail("no navigation bar shows");
    return bars.back();
}

void tapNavbar(const std::string& which, const PassTime& passTime) {
    UINavigationBar* bar = frontBar();
    // Anything but "right" means the back button; run lets only "navbar:back" and "navbar:right"
    // through to here.
    UIButton* b = which == "right" ? bar->rightButton() : bar->backButton();
    if (!b)
        fail(which == "right" ? "the navigation bar has no right button"
                              : "the root page has no back button");
    touch(b, passTime);
}

void back(const PassTime& passTime) {
    if (!frontBar()->backButton()) fail("the root page has no back button");
    tapNavbar("back", passTime);
}

void pickerSelect(const std::string& n) {
    UIPickerView* picker = frontPicker();
    if (!picker) fail("no picker shows");
    char* end = nullptr;
    long row = std::strtol(n.c_str(), &end, 10);
    long rows = picker->numberOfRowsInComponent(0);
    // An empty text has to be refused by itself, because strtol makes 0 of it and leaves no rest
    // behind. With 5 rows, 0 to 4 are taken.
    if (n.empty() || *end || row < 0 || row >= rows)
        fail("the picker has no row " + n + " (rows 0 to " + std::to_string(rows - 1) + ")");
    picker->selectRow(row, 0, true);
    id del = picker->delegate();
    // The delegate is told here because UIKit's selectRow, called from code, does not report the
    // choice as a person's spin of the wheel would. Only component 0 is handled.
    if (uikit::answers(del, "pickerView:didSelectRow:inComponent:"))
        msg<void>(del, "pickerView:didSelectRow:inComponent:", picker, row, 0L);
}

void alertButton(const std::string& title, const PassTime& passTime) {
    UIAlertView* alert = frontAlert();
    if (!alert) fail("no alert shows");
    std::string want = unquoted(title), shown;
    for (long i = 0; i < alert->numberOfButtons(); ++i) {
        std::string t = textOf(alert->buttonTitleAtIndex(i));
        // The first button with the title is clicked by its index, without a touch. Time passes
        // after the click, so what it set going can proceed before the command ends.
        if (t == want) {
            alert->clickButtonAtIndex(i);
            passTime(kTapSeconds);
            return;
        }
        shown += (shown.empty() ? "\"" : ", \"") + t + "\"";
    }
    fail("the alert has no button \"" + want + "\" (its buttons: " + shown + ")");
}

void finishComposer(const std::string& how) {
    ComposeSheet* sheet = frontComposer();
    if (!sheet) fail("no composer shows");
    if (how == "send")
        sheet->send();
    else if (how == "cancel")
        sheet->cancel();
    else
        fail("composer send or composer cancel, not \"" + how + "\"");
}

CGPoint pointOf(const std::string& w) {
    double x = 0, y = 0;
    char tail = 0;
    // The extra %c catches trailing text: "10,20" fills two values and passes, "10,20x" fills
    // three and "10" just one, so both of those are refused.
    if (sscanf(w.c_str(), "%lf,%lf%c", &x, &y, &tail) != 2) fail("bad point \"" + w + "\" (write X,Y)");
    return {x, y};
}

// The finger as the simulator sends it, one step a line.
void finger(std::vector<std::string> w) {
    int n = 1;
    // The finger's number is optional and is taken out of the words: "finger 2 down 5,5" becomes
    // "finger down 5,5" with n at 2, and the checks below see one shape. The words come by value,
    // so the caller's list stays whole.
    if (w.size() > 1 && (w[1] == "1" || w[1] == "2")) {
        n = w[1] == "2" ? 2 : 1;
        w.erase(w.begin() + 1);
    }
    const std::string which = n == 2 ? "finger 2" : "the finger";
    const std::string step = w.size() > 1 ? w[1] : "";
    if (step == "down" && w.size() == 3) {
        if (uikit::fingerIsDown(n)) fail(which + " is down already (finger up first)");
        return uikit::fingerDown(n, pointOf(w[2]));
    }
    // A "down" with a missing point or with words too many also ends here, since the branch above
    // asks for exactly three words.
    if (step != "move" && step != "up" && step != "cancel") fail("finger down X,Y, move X,Y, up or cancel");
    if (!uikit::fingerIsDown(n)) fail(which + " is not down");
    if (step == "move" && w.size() == 3) return uikit::fingerMove(n, pointOf(w[2]));
    if (step == "up") return uikit::fingerUp(n);
    if (step == "cancel") return uikit::fingerCancel(n);
    // Only a "move" without exactly one point gets this far.
    fail("finger move X,Y");
}

UITextField* focusedField() {
    auto* field = dynamic_cast<UITextField*>(UIResponder::currentFirstResponder());
    if (!field) fail("no text field has the focus (tap one first)");
    return field;
}

// Splits at spaces outside quotes and keeps the quotes, which unquoted removes later: tap
// row:"Dark Mode" gives the two words tap and row:"Dark Mode". An empty pair of quotes is still a
// word, so an empty text can be passed. A quote left open takes in the rest of the line.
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

// Where a link the line opened went: the app that claims it comes in front.
std::string openedApp(size_t urlsBefore) {
    const auto& urls = UIApplication::openedURLs();
    // An unchanged count means the line opened no link. When it opened several, the last one
    // decides.
    if (urls.size() == urlsBefore) return "";
    return UIApplication::applicationForURL(NSString::with(urls.back()));
}

// Expects at least one word, which execute makes sure of. A known verb with the wrong number of
// words or an unknown target matches no branch and falls through to the message at the end, which
// quotes the whole line.
void run(const std::vector<std::string>& w, const std::string& line, const PassTime& passTime) {
    const std::string& verb = w[0];
    const std::string arg = w.size() > 1 ? w[1] : "";
    if (verb == "back" && w.size() == 1) return back(passTime);
    if (verb == "tap" && w.size() == 2) {
        if (arg == "navbar:back" || arg == "navbar:right") return tapNavbar(arg.substr(7), passTime);
        if (arg.rfind("row:", 0) == 0) return tapRow(arg.substr(4), passTime);
        if (arg.rfind("button:", 0) == 0) return tapButton(arg.substr(7), passTime);
    }
    if (verb == "picker" && w.size() == 3 && arg == "select") return pickerSelect(w[2]);
    if (verb == "alert" && w.size() == 2) return alertButton(arg, passTime);
    if (verb == "composer" && w.size() == 2) return finishComposer(arg);
    if (verb == "finger") return finger(w);
    if (verb == "accessibility" && w.size() == 3 && w[2].rfind("label:", 0) == 0) {
        UIView* element = hosts::labelledView(unquoted(w[2].substr(6)));
        return msg<void>(element, arg == "increment" ? "accessibilityIncrement" : "accessibilityDecrement");
    }
    if (verb == "type" && w.size() == 2) return focusedField()->insertText(unquoted(arg));
    if (verb == "key" && arg == "return") return focusedField()->returnKey();
    if (verb == "key" && arg == "backspace") return focusedField()->deleteBackward();
    if (verb == "snapshot" && w.size() == 2) {
        // The picture is drawn from the screen as it is now; no time passes first, so the caller
        // has to let animations run out beforehand if they should not show.
        if (!render::Renderer::shared().renderScreen().writePNG(unquoted(arg)))
            fail("cannot write " + unquoted(arg));
        return;
    }
    fail("the Settings app cannot do \"" + line + "\"");
}

}  // namespace

std::string execute(const std::string& line, const PassTime& passTime) {
    auto w = words(line);
    if (w.empty()) return "";
    // Counted before the command runs, so that links opened while it lets time pass are noticed
    // too.
    size_t urls = UIApplication::openedURLs().size();
    run(w, line, passTime);
    return openedApp(urls);
}

}  // namespace settingsapp
