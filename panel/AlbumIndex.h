// The song list's positions by album title, so that a refresh visits only the songs of the
// playing album. Rebuilt whenever the list's items are not those it was built from; an
// item's album title is taken as fixed for the item's life (library items are read once).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "panel/IndexedList.h"
#include "platform/foundation/Foundation.h"

namespace md {

class AlbumIndex {
public:
    // The positions in `list`, ascending, of the items whose album title equals `album`.
    const std::vector<unsigned long>& positions(const NSArray* list, const NSString* album);

    // The index of the song list, used by the refresh.
    static AlbumIndex& songs();

private:
    std::unordered_map<std::string, std::vector<unsigned long>> byAlbum_;
    std::vector<unsigned long> none_;
    IndexedList builtFrom_;
};

}  // namespace md
