/*
 * Groups a list's positions by album title in one pass and answers later lookups from those groups
 * until the list's items change.
 */
#include "panel/AlbumIndex.h"

#include "platform/mediaplayer/MediaPlayer.h"

namespace md {

AlbumIndex& AlbumIndex::songs() {
    static AlbumIndex* index = new AlbumIndex();
    return *index;
}

const std::vector<unsigned long>& AlbumIndex::positions(const NSArray* list, const NSString* album) {
    if (!list || !album) return none_;
    if (!builtFrom_.current(list)) {
        const std::vector<id>& items = list->items();
        byAlbum_.clear();
        for (unsigned long k = 0; k < items.size(); ++k) {
            auto* item = dynamic_cast<MPMediaItem*>(items[k]);
            auto* a = item ? dynamic_cast<NSString*>(item->valueForProperty(MPMediaItemPropertyAlbumTitle))
                           : nullptr;
            if (a) byAlbum_[a->str()].push_back(k);  // a missing album equals nothing
        }
        // Recorded only after the groups are complete, so that current() vouches for a finished
        // index.
        builtFrom_.take(list);
    }
    auto it = byAlbum_.find(album->str());
    // The reference points into the index and holds only until the next rebuild clears it.
    return it == byAlbum_.end() ? none_ : it->second;
}

}  // namespace md
