// The song table and the album table: their data sources and delegates, and the album
// overlay that slides over the artwork.
#include "core/Host.h"
#include "core/Identifiers.h"
#include "core/Methods.h"
#include "core/Preferences.h"
#include "core/State.h"
#include "panel/Accessibility.h"
#include "panel/Panel.h"

// The song table's data source and delegate; never shown.
class Musicz : public UITableView {
    OBJC_CLASS(Musicz, UITableView)
public:
    Musicz() = default;
};

// The album table's data source and delegate; never shown.
class MusicsAlbum : public UITableView {
    OBJC_CLASS(MusicsAlbum, UITableView)
public:
    MusicsAlbum() = default;
};

namespace md {

namespace {

MPMediaItem* itemAt(const NSArray* list, long row) {
    if (!list || row < 0 || static_cast<unsigned long>(row) >= list->count()) return nullptr;
    return dynamic_cast<MPMediaItem*>(list->objectAtIndex(static_cast<unsigned long>(row)));
}

long rowOf(NSIndexPath* ip) { return ip ? ip->row() : -1; }

NSString* cellText(MPMediaItem* item) {
    if (!item) return NSString::string();  // a row without an item stays blank
    if (auto* t = dynamic_cast<NSString*>(item->valueForProperty(MPMediaItemPropertyTitle))) return t;
    if (auto* a = dynamic_cast<NSString*>(item->valueForProperty(MPMediaItemPropertyArtist))) return a;
    return NSSTR("No Data");
}

UIImage* cellImage(MPMediaItem* item) {
    if (!item) return nullptr;
    UIImage* image = nullptr;
    if (auto* artwork = dynamic_cast<MPMediaItemArtwork*>(item->valueForProperty(MPMediaItemPropertyArtwork)))
        image = artwork->imageWithSize(CGSizeMake(30, 30));
    if (!image)
        image = UIImage::imageWithContentsOfFile(NSString::with(MELODECK_SUPPORT_FOLDER "empty_cover.png"));
    return image;
}

UITableViewCell* cellFor(UITableView* tv, MPMediaItem* item) {
    NSString* identifier = NSSTR("Cell");
    UITableViewCell* cell = tv ? tv->dequeueReusableCellWithIdentifier(identifier) : nullptr;
    if (!cell) cell = UITableViewCell::initWithFrame(CGRectZero, identifier);
    UILabel* label = cell->textLabel();
    label->setFont(UIFont::fontWithName("HelveticaNeue", 10.0));
    label->setTextColor(color(NSSTR("font_tint")));
    label->setNumberOfLines(4);
    label->setText(cellText(item));
    cell->imageView()->setTransform(CGAffineTransformMakeScale(0.6, 0.6));
    cell->setBackgroundColor(UIColor::clearColor());
    UIView* selected = objc::autoreleased(new UIView());
    selected->setBackgroundColor(UIColor::colorWithWhite(1.0, 0.35));
    cell->setSelectedBackgroundView(selected);
    cell->imageView()->setImage(cellImage(item));
    cell->setAccessibilityLabel(songRowLabel(item));
    return cell;
}

// Both tables refuse a row while the track-change lock is held; a row with no item behind
// it is refused too, and takes no lock.
NSIndexPath* willSelect(NSIndexPath* ip, MPMediaItem* item) {
    if (changeTrack) return nullptr;
    if (!item) return nullptr;
    changeTrack = YES;
    startTrackLock(Spring);
    return ip;
}

// Each step starts from the previous one's completion, finished or not, to the last.
void bounceStep(int step, double w, double h) {
    static constexpr double kDurations[] = {0.2, 0.15, 0.15, 0.15, 0.15};
    static constexpr double kEnds[] = {-20, 15, -10, 5, 0};
    UIView::animateWithDuration(
        kDurations[step], [=] { blurTable->setFrame(CGRectMake(kEnds[step], 0, w, h)); },
        [=](bool) {
            if (step == 4) return;
            bounceStep(step + 1, w, h);
        });
}

}  // namespace

NSArray* shownList() { return isSearching ? static_cast<NSArray*>(result) : static_cast<NSArray*>(songList); }

MPMediaItem* songTableItem(long row) {
    if (MPMediaItem* item = itemAt(shownList(), row)) return item;
    // Editing began without a reload: the table still holds the song list's rows.
    return isSearching ? itemAt(songList, row) : nullptr;
}

void playSongRow(long row) {
    if (searchBar && searchBar->isFirstResponder()) searchBar->resignFirstResponder();
    NSString* now = host::nowPlayingTitle();
    if (!now || now->length() == 0) {
        host::togglePlayPause();
        return;
    }
    MPMediaItem* item = songTableItem(row);
    if (!item || !musicPlayer) return;
    musicPlayer->setQueueWithQuery(fullList);
    musicPlayer->setNowPlayingItem(item);
    musicPlayer->prepareToPlay();
    musicPlayer->play();
}

void closeOverlay() {
    UIView::animateWithDuration(0.2, [] {
        if (!blurTable) return;
        CGRect f = blurTable->frame();
        blurTable->setFrame(CGRectMake(f.size.width, 0, f.size.width, f.size.height));
    });
}

void showTable(id self, SEL cmd) {
    if (!blurTable) return;
    CGRect f = blurTable->frame();
    if (f.origin.x == 0) {
        closeOverlay();
        return;
    }
    bounceStep(0, f.size.width, f.size.height);
}

id newMusicz() { return new Musicz(); }
id newMusicsAlbum() { return new MusicsAlbum(); }

}  // namespace md

void Musicz::objcMethods(Class c) {
    using namespace md;
    objc::addMethod(c, "scrollViewDidEndDragging:willDecelerate:", [](Musicz*, SEL, UIScrollView* sv, bool) {
        if (!sv) return;
        const double y = sv->contentOffset().y;
        const double h = searchCont ? searchCont->frame().size.height : 0;
        if (y >= h) return;  // the field is wholly scrolled away
        sv->setContentOffset(CGPointMake(0, y > h / 2 ? h : 0), true);
    });
    objc::addMethod(c, "numberOfSectionsInTableView:", [](Musicz*, SEL, UITableView*) { return 1L; });
    objc::addMethod(c, "tableView:numberOfRowsInSection:", [](Musicz*, SEL, UITableView*, long) {
        NSArray* list = shownList();
        return list ? long(list->count()) : 0L;
    });
    objc::addMethod(
        c, "tableView:canMoveRowAtIndexPath:", [](Musicz*, SEL, UITableView*, NSIndexPath*) { return NO; });
    objc::addMethod(c, "tableView:shouldIndentWhileEditingRowAtIndexPath:",
                    [](Musicz*, SEL, UITableView*, NSIndexPath*) { return NO; });
    objc::addMethod(c, "tableView:heightForRowAtIndexPath:", [](Musicz*, SEL, UITableView*, NSIndexPath*) {
        return 35.0;
    });
    objc::addMethod(c,
                    "tableView:cellForRowAtIndexPath:", [](Musicz*, SEL, UITableView* tv, NSIndexPath* ip) {
                        return cellFor(tv, songTableItem(rowOf(ip)));
                    });
    objc::addMethod(c, "tableView:indentationLevelForRowAtIndexPath:",
                    [](Musicz*, SEL, UITableView*, NSIndexPath*) { return 0L; });
    objc::addMethod(c,
                    "tableView:willSelectRowAtIndexPath:", [](Musicz*, SEL, UITableView*, NSIndexPath* ip) {
                        return willSelect(ip, songTableItem(rowOf(ip)));
                    });
    objc::addMethod(c, "tableView:didSelectRowAtIndexPath:", [](Musicz*, SEL, UITableView*, NSIndexPath* ip) {
        playSongRow(rowOf(ip));
    });
}

void MusicsAlbum::objcMethods(Class c) {
    using namespace md;
    objc::addMethod(c, "numberOfSectionsInTableView:", [](MusicsAlbum*, SEL, UITableView*) { return 1L; });
    objc::addMethod(c, "tableView:numberOfRowsInSection:", [](MusicsAlbum*, SEL, UITableView*, long) {
        return songArtist ? long(songArtist->count()) : 0L;
    });
    objc::addMethod(c, "tableView:canMoveRowAtIndexPath:", [](MusicsAlbum*, SEL, UITableView*, NSIndexPath*) {
        return NO;
    });
    objc::addMethod(c, "tableView:shouldIndentWhileEditingRowAtIndexPath:",
                    [](MusicsAlbum*, SEL, UITableView*, NSIndexPath*) { return NO; });
    objc::addMethod(
        c, "tableView:cellForRowAtIndexPath:", [](MusicsAlbum*, SEL, UITableView* tv, NSIndexPath* ip) {
            return cellFor(tv, itemAt(songArtist, rowOf(ip)));
        });
    objc::addMethod(c, "tableView:indentationLevelForRowAtIndexPath:",
                    [](MusicsAlbum*, SEL, UITableView*, NSIndexPath*) { return 0L; });
    objc::addMethod(
        c, "tableView:willSelectRowAtIndexPath:", [](MusicsAlbum*, SEL, UITableView*, NSIndexPath* ip) {
            return willSelect(ip, itemAt(songArtist, rowOf(ip)));
        });
    objc::addMethod(
        c, "tableView:didSelectRowAtIndexPath:", [](MusicsAlbum*, SEL, UITableView*, NSIndexPath* ip) {
            MPMediaItem* item = itemAt(songArtist, rowOf(ip));
            if (!item) return;
            if (!host::isPlaying()) host::togglePlayPause();
            if (musicPlayer) musicPlayer->setNowPlayingItem(item);
        });
}
