#include "panel/AlbumIndex.h"

#include <cstring>

#include "platform/mediaplayer/MediaPlayer.h"

namespace md {

AlbumIndex& AlbumIndex::songs() {
    static AlbumIndex* index = new AlbumIndex();
    return *index;
}

const std::vector<unsigned long>& AlbumIndex::positions(const NSArray* list, const NSString* album) {
    if (!list || !album) return none_;
    const std::vector<id>& items = list->items();
    const bool current =
        built_ && items.size() == items_.size() &&
        (items.empty() || std::memcmp(items.data(), items_.data(), items.size() * sizeof(id)) == 0);
    if (!current) {
        items_ = items;
        byAlbum_.clear();
        for (unsigned long k = 0; k < items_.size(); ++k) {
            auto* item = dynamic_cast<MPMediaItem*>(items_[k]);
            auto* a = item ? dynamic_cast<NSString*>(item->valueForProperty(MPMediaItemPropertyAlbumTitle))
                           : nullptr;
            if (a) byAlbum_[a->str()].push_back(k);  // a missing album equals nothing
        }
        built_ = true;
    }
    auto it = byAlbum_.find(album->str());
    return it == byAlbum_.end() ? none_ : it->second;
}

}  // namespace md
