// A generated library of realistic song titles, some of them not ASCII, for the panel's
// benchmarks. Deterministic: the same count gives the same songs.
#pragma once

#include <cstring>

#include <random>
#include <string>
#include <vector>

namespace mdbench {

struct Song {
    std::string title, artist, album;
};

inline std::vector<Song> generateSongs(size_t count) {
    static const char* const words[] = {
        "Love",    "Night",   "Dream",   "Heart",  "Blue",     "Fire",   "Rain",    "Summer", "Moon",
        "Light",   "Dance",   "Away",    "Home",   "Road",     "Baby",   "World",   "Time",   "Life",
        "Forever", "Tonight", "Golden",  "River",  "Stars",    "Wild",   "Street",  "Little", "Broken",
        "Sweet",   "Lonely",  "Shadow",  "Ocean",  "Paradise", "Echo",   "Été",     "Café",   "Naïve",
        "Déjà Vu", "Corazón", "Canción", "Niño",   "Über",     "Straße", "Mädchen", "Ωmega",  "Δέλτα",
        "Любовь",  "夜",      "東京",    "さくら", "Ñandú"};
    static const char* const joins[] = {"of", "the", "in", "my", "and", "de", "la", "me", "you", "to"};
    static const char* const artists[] = {"The Lanterns", "Maria Vélez", "Kōji Sato",  "Northbound",
                                          "Lena Müller",  "DJ Orbit",    "Los Amigos", "Glass Harbor",
                                          "Amélie",       "Stone Theory"};
    std::mt19937 rng(20140101u);
    const size_t nWords = sizeof words / sizeof *words, nJoins = sizeof joins / sizeof *joins;
    std::vector<Song> songs;
    songs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Song s;
        const int n = 1 + int(rng() % 4);
        for (int w = 0; w < n; ++w) {
            if (w) s.title += ' ';
            s.title += (w % 2 == 1 && rng() % 3 == 0) ? joins[rng() % nJoins] : words[rng() % nWords];
        }
        if (rng() % 8 == 0) s.title += " (Remix)";
        s.artist = artists[rng() % 10];
        s.album = std::string(words[(i / 12) % nWords]) + " " + std::to_string(i / 12);  // albums of 12
        songs.push_back(std::move(s));
    }
    return songs;
}

// The plain scan of lower-cased titles laid end to end with NULs between them: memchr for
// the query's first byte, memcmp for the rest, the next title on a match.
inline size_t baselineScan(const std::string& bytes, const char* q, size_t n) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    size_t found = 0;
    while (p < end) {
        const char* hit = static_cast<const char*>(std::memchr(p, q[0], size_t(end - p)));
        if (!hit) break;
        if (size_t(end - hit) >= n && std::memcmp(hit, q, n) == 0) {
            ++found;
            hit = static_cast<const char*>(std::memchr(hit, '\0', size_t(end - hit)));
            if (!hit) break;
        }
        p = hit + 1;
    }
    return found;
}
}  // namespace mdbench
