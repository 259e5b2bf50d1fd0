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

// A library as users have them: durations from 3 to 5 minutes, every fifth song in the cloud.
inline std::vector<springboard::LibraryEntry> mixedDeviceLibrary(size_t count) {
    std::vector<springboard::LibraryEntry> entries = deviceLibrary(count, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].duration = 180 + double(i % 120);
        entries[i].cloud = i % 5 == 0;
    }
    return entries;
}

}  // namespace mdbench
