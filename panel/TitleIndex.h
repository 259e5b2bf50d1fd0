// The lower-cased titles of a list laid end to end, so that one keystroke of the search is
// one scan of contiguous bytes. Rebuilt whenever the list's items are not those it was
// built from; an item's title is taken as fixed for the item's life (library items are
// read once). A query of three bytes or more is answered from where its runs of three bytes
// lie, without reading a title (or, when it extends the last query and the last matches are
// few, from those); shorter ones by one scan. The search touches no item: the matches are
// handed out held by the index's copy of the list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "panel/IndexedList.h"
#include "platform/foundation/Foundation.h"

namespace md {

class TitleIndex {
public:
    TitleIndex() = default;
    TitleIndex(const TitleIndex&) = delete;
    TitleIndex& operator=(const TitleIndex&) = delete;
    ~TitleIndex();

    // Appends to `out`, in the list's order and each at most once, every item of `list`
    // whose lower-cased title contains `loweredQuery` (non-empty).
    void search(const NSArray* list, std::string_view loweredQuery, NSMutableArray* out);
    // Builds the index of `list` now, unless it is current: called where the list changes,
    // so that the first keystroke after it only scans.
    void prepare(const NSArray* list);

    // The index of the song list, shared by the search field's handlers.
    static TitleIndex& songs();

private:
    void rebuild(const NSArray* list);
    void index(const std::vector<id>& items);
    void finishBuilding();
    void find(std::string_view q, bool narrowing);  // into lastMatches_
    void buildRuns();
    std::span<const uint32_t> placesOf(const char* run) const;
    void findByRuns(std::string_view q);
    void scanSegments(std::string_view q);
    bool narrows(std::string_view q) const;
    void narrow(std::string_view q);
    void handOut(NSMutableArray* out) const;
    std::string_view title(size_t k) const;  // item k's lower-cased title

    std::thread building_;  // the first index, while it is built aside
    bool builtOnce_ = false;
    IndexedList builtFrom_;
    Strong<NSArray> held_;  // the items it was built from
    // Copies replaced while a result still held them: let go at a later rebuild, once nothing
    // else holds them, so that no keystroke pays for freeing a whole list.
    std::vector<Strong<NSArray>> retired_;
    std::vector<size_t> ends_;  // end of each item's title in text_; a NUL follows each
    std::string text_;          // padded with NULs past `textLength_`
    size_t textLength_ = 0;
    bool titleHoldsNul_ = false;  // the joined text cannot tell titles apart then
    // Where each run of three bytes lies in the titles: `runPlaces_` from `runStart_[r]` to
    // `runStart_[r + 1]` holds (title << 8 | offset), ascending, for the run's slot r: its
    // first two bytes name a block of 256 slots in `runBlock_` (0 for none), its third the
    // slot. Titles of more than 255 bytes have no places and are read (`longTitles_`); no
    // places are kept when a title holds a NUL or the titles are too many.
    bool byRuns_ = false;
    std::vector<uint32_t> runBlock_;
    std::vector<uint32_t> runStart_;
    std::vector<uint32_t> runPlaces_;
    std::vector<uint32_t> longTitles_;
    std::vector<uint32_t> starts_;     // a search's, kept for its room
    std::string lastQuery_;            // the last search of the list as built, and
    std::vector<size_t> lastMatches_;  // the positions of what it found
};

}  // namespace md
