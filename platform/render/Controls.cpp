#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"

namespace render {

void Renderer::Impl::drawRing(ProgressRingView* ring, Rect b) {
    double r = std::min(b.w, b.h) / 2;
    double cx = b.w / 2, cy = b.h / 2;
    double p = std::clamp(ring->presentationProgress(t), 0.0, 1.0);
    UIColor* primary = ring->primaryColor() ? ring->primaryColor() : ring->tintColor();
    UIColor* secondary = ring->secondaryColor() ? ring->secondaryColor() : primary;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The background ring is the whole track at a quarter of its colour's strength,
    // so that the progress shows even when both colours are the same.
    double bw = ring->backgroundRingWidth();
    if (bw > 0 && secondary) {
        setColor(cr, secondary, 0.25);
        cairo_set_line_width(cr, bw);
        cairo_arc(cr, cx, cy, std::max(0.0, r - bw / 2), 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    double pw = ring->progressRingWidth();
    if (pw > 0 && p > 0 && primary) {
        setColor(cr, primary);
        cairo_set_line_width(cr, pw);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, std::max(0.0, r - pw / 2), -M_PI / 2, -M_PI / 2 + 2 * M_PI * p);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    if (ring->showPercentage()) {
        std::string s = std::to_string(int(std::lround(p * 100))) + "%";
        drawText(s, {UIFont::systemFontOfSize(std::max(8.0, r / 2.5)), b.w, 1, NSTextAlignmentCenter}, b,
                 primary);
    }
}

// The rows visible at the table's drawn content offset, each cell as the data source
// gives it, then their separators. Drawn in the table's content coordinates.
void Renderer::Impl::drawRows(UITableView* table, Rect b, CGPoint o) {
    std::vector<NSIndexPath*> shown = table->indexPathsForVisibleRows();
    std::vector<UITableViewCell*> cells;
    // Only the rows on screen are measured and drawn: a long table costs what it shows.
    for (NSIndexPath* ip : shown) {
        CGRect r = table->rectForRowAtIndexPath(ip);
        UITableViewCell* cell = table->cellForRowAtIndexPath(ip);
        if (cell) {
            if (cell->superview() != table || !(cell->frame() == r)) cell->setFrame(r);
            cell->layoutSubviews();
            drawView(cell);
        }
        cells.push_back(cell);
    }
    std::vector<Separator> lines = table->style() == UITableViewStyleGrouped
                                       ? groupedSeparators(table, shown, cells)
                                       : plainSeparators(table, shown, b, o);
    if (lines.empty()) return;
    setColor(cr, table->separatorColor() ? table->separatorColor() : separatorDefault());
    double hairline = 1 / scale;
    for (const Separator& l : lines) cairo_rectangle(cr, l.x, l.y - hairline, b.w - l.x, hairline);
    cairo_fill(cr);
}

// A plain table lines every row, and its empty space below the last row as well.
std::vector<Renderer::Impl::Separator> Renderer::Impl::plainSeparators(UITableView* table,
                                                                       const std::vector<NSIndexPath*>& shown,
                                                                       Rect b, CGPoint o) {
    std::vector<Separator> lines;
    for (NSIndexPath* ip : shown) {
        CGRect r = table->rectForRowAtIndexPath(ip);
        lines.push_back({r.origin.y + r.size.height, kSeparatorInset});
    }
    UIView* header = table->tableHeaderView();
    double lastBottom = header ? header->frame().size.height : 0, lastHeight = table->rowHeight();
    long lastSection = -1;
    for (long s = 0; s < table->numberOfSections(); ++s)
        if (table->numberOfRowsInSection(s) > 0) lastSection = s;
    if (lastSection >= 0) {
        long lastRow = table->numberOfRowsInSection(lastSection) - 1;
        bool lastShown =
            !shown.empty() && shown.back()->section() == lastSection && shown.back()->row() == lastRow;
        if (lastShown || shown.empty()) {
            CGRect last = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(lastRow, lastSection));
            lastBottom = std::max(lastBottom, last.origin.y + last.size.height);
            if (last.size.height > 1) lastHeight = last.size.height;
        } else {
            lastHeight = 0;  // rows go on below the screen: no empty space to line
        }
    }
    if (lastHeight > 1)
        for (double y = lastBottom + lastHeight; y <= o.y + b.h + lastHeight; y += lastHeight)
            if (y >= o.y) lines.push_back({y, kSeparatorInset});
    return lines;
}

// A grouped table lines each group's box across the whole width at its top and bottom,
// and between its rows from where their text starts. A row off screen counts as a box
// row: its line would not show.
std::vector<Renderer::Impl::Separator> Renderer::Impl::groupedSeparators(
    UITableView* table, const std::vector<NSIndexPath*>& shown, const std::vector<UITableViewCell*>& cells) {
    std::vector<Separator> lines;
    auto box = [&](size_t i) { return cells[i] && paints(cells[i]->backgroundColor()); };
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!box(i)) continue;
        CGRect r = table->rectForRowAtIndexPath(shown[i]);
        bool first = i == 0 && shown[i]->section() == 0 && shown[i]->row() == 0;
        if (first || (i > 0 && !box(i - 1))) lines.push_back({r.origin.y, 0});
        bool nextIsBox = i + 1 < shown.size() ? box(i + 1) : !isLastRow(table, shown[i]);
        lines.push_back({r.origin.y + r.size.height, nextIsBox ? textStart(cells[i]) : 0});
    }
    return lines;
}

bool Renderer::Impl::isLastRow(UITableView* table, NSIndexPath* ip) {
    for (long s = ip->section() + 1; s < table->numberOfSections(); ++s)
        if (table->numberOfRowsInSection(s) > 0) return false;
    return ip->row() + 1 >= table->numberOfRowsInSection(ip->section());
}

// Where a row's text starts: after its icon, if it shows one.
double Renderer::Impl::textStart(UITableViewCell* cell) {
    for (UIView* s : cell->subviews())
        if (auto* iv = dynamic_cast<UIImageView*>(s); iv && !iv->isHidden() && iv->image()) {
            CGRect f = iv->frame();
            if (f.origin.x < kSeparatorInset + 1) return f.origin.x + f.size.width + kSeparatorInset;
        }
    return kSeparatorInset;
}

}  // namespace render
