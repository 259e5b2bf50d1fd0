// The generated songs as a device music library, for the benchmarks that launch a home screen.
#pragma once

#include "bench/panel/Library.h"
#include "device/springboard/Library.h"

namespace mdbench {

inline std::vector<springboard::LibraryEntry> deviceLibrary(size_t count, double duration) {
    std::vector<springboard::LibraryEntry> entries;
    for (const Song& s : generateSongs(count)) {
        springboard::LibraryEntry e;
        e.title = s.title;
        e.artist = s.artist;
        e.album = s.album;
        e.duration = duration;
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace mdbench
