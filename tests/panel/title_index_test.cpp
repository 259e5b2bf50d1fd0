// The title index must answer exactly what a title-by-title scan answers, whatever the list
// holds and however it changes between keystrokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "panel/TitleIndex.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace {

MPMediaItem* song(const char* title, const char* artist = "Someone") {
    auto* item = new MPMediaItem();
    item->title = NSString::stringWithUTF8String(title);
    item->artist = NSString::stringWithUTF8String(artist);
    return item;
}

// The plain reading: each title lower-cased, searched for the lower-cased query.
std::vector<id> reference(const NSArray* list, const std::string& query) {
    std::vector<id> out;
    const std::string q = lowercaseUTF8(query);
    for (id obj : *list) {
        auto* t = dynamic_cast<NSString*>(
            static_cast<MPMediaItem*>(obj)->valueForProperty(MPMediaItemPropertyTitle));
        if (t && t->length() > 0 && lowercaseUTF8(t->str()).find(q) != std::string::npos) out.push_back(obj);
    }
    return out;
}

std::vector<id> indexed(md::TitleIndex& index, const NSArray* list, const std::string& query) {
    NSMutableArray* out = NSMutableArray::array();
    index.search(list, lowercaseUTF8(query), out);
    return out->items();
}

TEST(TitleIndex, MatchesTheTitleByTitleScan) {
    NSMutableArray* list = NSMutableArray::array();
    for (const char* t :
         {"Love Song", "Glove", "", "ÉTÉ d'amour", "naïve", "LOVELOVE love", "ab", "cd",
          "A title well past sixteen bytes that ends in love", "Ünïcödé Straße", "halo", "vex", "x love"})
        list->addObject(song(t));
    list->addObject(song(nullptr, "Love"));  // no title: never matches, even by its artist
    md::TitleIndex index;
    const std::vector<std::string> queries = {"LOVE",
                                              "love",
                                              "e",
                                              "ve s",
                                              "bc",
                                              "ov",
                                              "ÉTÉ",
                                              "été",
                                              "Ï",
                                              "STRASSE",
                                              "straße",
                                              "lo",
                                              "xyz",
                                              "x love",
                                              "A title well past "
                                              "sixteen bytes that ends in love and more",
                                              "d'",
                                              " ",
                                              "Love Song",
                                              std::string("g\0g", 3),
                                              std::string("\0", 1)};
    for (const std::string& q : queries)
        EXPECT_EQ(indexed(index, list, q), reference(list, q)) << "query " << q;
    // The cases the search field is known by.
    std::vector<id> love = indexed(index, list, "LOVE");
    ASSERT_GE(love.size(), 2u);
    EXPECT_EQ(love[0], list->objectAtIndex(0));              // Love Song
    EXPECT_EQ(love[1], list->objectAtIndex(1));              // Glove
    EXPECT_EQ(indexed(index, list, "LOVELOVE").size(), 1u);  // each item at most once
}

// Titles holding every run of three bytes of a query but not the query, the same run at many
// places, and titles around the length from which their places are not kept.
TEST(TitleIndex, TellsAQueryFromItsRunsScatteredOrFarIntoALongTitle) {
    const std::string pad(250, 'x');
    const std::vector<std::string> titles = {
        "lovXove",
        "ovelov",
        "love",
        "lolololo",
        "aaaaaaa",
        "xlovex",
        pad + "love",    // ends at byte 254: the last places kept
        pad + "xlove",   // a title of 255 bytes
        pad + "xxlove",  // 256 bytes: read rather than indexed
        pad + "lov" + std::string(60, 'y') + "love",
        std::string(300, 'a'),
        "love" + pad + "love",
    };
    NSMutableArray* list = NSMutableArray::array();
    for (const std::string& t : titles) list->addObject(song(t.c_str()));
    md::TitleIndex index;
    const std::vector<std::string> queries = {"love",
                                              "ove",
                                              "lov",
                                              "lovx",
                                              "ovel",
                                              "lolo",
                                              "lololo",
                                              "olol",
                                              "aaa",
                                              "aaaaaa",
                                              "aaaaaaaa",
                                              "xlove",
                                              "xxlove",
                                              "xxxlove",
                                              pad,
                                              pad + "x",
                                              pad + "love",
                                              pad + "xlove",
                                              pad + "xxlove",
                                              std::string(255, 'a'),
                                              std::string(256, 'a'),
                                              std::string(301, 'a'),
                                              "yyylove",
                                              "loveyyy",
                                              "ovexx"};
    for (const std::string& q : queries)
        EXPECT_EQ(indexed(index, list, q), reference(list, q)) << "query of " << q.size() << " bytes: " << q;
}

TEST(TitleIndex, FollowsEveryChangeOfTheList) {
    NSMutableArray* list = NSMutableArray::array();
    for (const char* t : {"Love Song", "Glove", "Rain", "Blue Love"}) list->addObject(song(t));
    md::TitleIndex index;
    ASSERT_EQ(indexed(index, list, "love"), reference(list, "love"));

    struct Change {
        const char* what;
        void (*apply)(NSMutableArray*);
    };
    const Change changes[] = {
        {"an item removed", [](NSMutableArray* l) { l->removeObjectAtIndex(0); }},
        {"an item added", [](NSMutableArray* l) { l->addObject(song("Lovely Day")); }},
        {"the same count, another item",
         [](NSMutableArray* l) { l->mutableItems()[1] = song("No match here"); }},
        {"reordered",
         [](NSMutableArray* l) { std::swap(l->mutableItems().front(), l->mutableItems().back()); }},
        {"emptied", [](NSMutableArray* l) { l->removeAllObjects(); }},
        {"refilled",
         [](NSMutableArray* l) {
             for (const char* t : {"glove box", "LOVE"}) l->addObject(song(t));
         }},
    };
    for (const Change& c : changes) {
        c.apply(list);
        EXPECT_EQ(indexed(index, list, "love"), reference(list, "love")) << c.what;
    }
    // Another list object of the same items answers the same.
    NSMutableArray* copy = NSMutableArray::arrayWithArray(list);
    EXPECT_EQ(indexed(index, copy, "love"), reference(copy, "love"));
}

// The first index is built aside: the list it was asked for may change, or go with its
// items, before the first keystroke.
TEST(TitleIndex, AListChangedOrGoneWhileItsFirstIndexIsBuiltAnswersAsItIsNow) {
    struct Case {
        const char* what;
        void (*change)(NSMutableArray*);
    };
    const Case cases[] = {
        {"nothing", [](NSMutableArray*) {}},
        {"an item replaced", [](NSMutableArray* l) { l->mutableItems()[3] = song("love again"); }},
        {"emptied", [](NSMutableArray* l) { l->removeAllObjects(); }},
    };
    for (const Case& c : cases) {
        std::vector<id> expected;
        md::TitleIndex index;
        {
            objc::AutoreleasePool pool;
            NSMutableArray* first = NSMutableArray::array();
            for (int i = 0; i < 2000; ++i) first->addObject(song(i % 7 ? "Glove" : "Rain"));
            index.prepare(first);  // the list and its items go with the pool
        }
        NSMutableArray* list = NSMutableArray::array();
        for (int i = 0; i < 2000; ++i) list->addObject(song(i % 5 ? "Blue Love" : "Night"));
        index.prepare(list);
        c.change(list);
        EXPECT_EQ(indexed(index, list, "love"), reference(list, "love")) << c.what;
    }
}

TEST(TitleIndex, AgreesWithTheScanOnAGeneratedLibrary) {
    const char* words[] = {"Love", "song",  "NIGHT", "the",   "été",  "Café", "naïve", "Ñandú",  "Δέλτα",
                           "日本", "dream", "o",     "Heart", "blue", "x",    "ÆON",   "straße", "ﬁre"};
    std::mt19937 rng(7);
    NSMutableArray* list = NSMutableArray::array();
    std::vector<std::string> titles;
    for (int i = 0; i < 2000; ++i) {
        std::string t;
        for (int w = 0, n = 1 + int(rng() % 5); w < n; ++w)
            t += (w ? " " : "") + std::string(words[rng() % 18]);
        titles.push_back(t);
        list->addObject(rng() % 50 == 0 ? song(nullptr) : song(t.c_str()));
    }
    md::TitleIndex index;
    for (int i = 0; i < 300; ++i) {
        const std::string& t = titles[rng() % titles.size()];
        size_t from = rng() % t.size(), len = 1 + rng() % 12;
        std::string q = t.substr(from, len);
        if (i % 3 == 0) q = uppercaseUTF8(q);
        EXPECT_EQ(indexed(index, list, q), reference(list, q)) << "query " << q;
    }
}

// Titles of many different syllables, as a large library's are: most queries of three bytes
// or more are answered from the titles holding their rarest run of three bytes, and each
// keystroke that extends a query from the fewer of those and the last matches.
TEST(TitleIndex, AgreesWithTheScanOnManyDifferentTitles) {
    const char* syllables[] = {"ka", "lo", "ve", "mi", "ré", "zu", "ñe", "to", "ß", "qua", "ïx", "de",
                               "Lo", "VE", "東", "ya", "bo", "é",  "st", "ng", "a", " ",   "o",  "ﬁ"};
    std::mt19937 rng(23);
    auto title = [&] {
        std::string t;
        for (int s = 0, n = 2 + int(rng() % 9); s < n; ++s) t += syllables[rng() % 24];
        return t;
    };
    NSMutableArray* list = NSMutableArray::array();
    std::vector<std::string> titles;
    for (int i = 0; i < 3000; ++i) {
        titles.push_back(title());
        list->addObject(rng() % 40 == 0 ? song(nullptr) : song(titles.back().c_str()));
    }
    md::TitleIndex index;
    for (int i = 0; i < 400; ++i) {
        const std::string& t = titles[rng() % titles.size()];
        const size_t from = rng() % t.size();
        std::string q = t.substr(from, 1 + rng() % 12);
        if (i % 4 == 0) q = uppercaseUTF8(q);
        if (i % 5 == 0) q += syllables[rng() % 24];  // often in no title
        ASSERT_EQ(indexed(index, list, q), reference(list, q)) << "query " << q;
        for (size_t typed = 1; i % 10 == 0 && typed <= q.size(); ++typed)  // the same, typed
            ASSERT_EQ(indexed(index, list, q.substr(0, typed)), reference(list, q.substr(0, typed)))
                << "typed " << q.substr(0, typed);
    }
}

// A query typed a character at a time, taken back, retyped and replaced, with the list
// changing now and then: each keystroke answers what the plain scan answers, whether it
// extends the last query (only the last matches are looked at) or not.
TEST(TitleIndex, EveryKeystrokeOfATypedQueryAgreesWithTheScan) {
    const char* words[] = {"Love", "song", "lOVE", "glove", "été", "ÉTÉ", "o", "lo", "Straße", "ss"};
    std::mt19937 rng(11);
    auto title = [&] {
        std::string t;
        for (int w = 0, n = 1 + int(rng() % 4); w < n; ++w)
            t += (w ? " " : "") + std::string(words[rng() % 10]);
        return t;
    };
    NSMutableArray* list = NSMutableArray::array();
    for (int i = 0; i < 400; ++i) list->addObject(song(title().c_str()));
    md::TitleIndex index;
    // Typing a piece of some title, so that most queries match something.
    std::string target = title();
    size_t from = 0, typed = 0;
    for (int step = 0; step < 3000; ++step) {
        const unsigned what = rng() % 20;
        if (what < 12) {
            typed = std::min(typed + 1, target.size() - from);  // a byte: sometimes half a character
        } else if (what < 16) {
            if (typed) --typed;
        } else if (what < 19) {
            target = title();
            from = rng() % target.size(), typed = 1;
        } else {  // the list changes, then the next byte is typed
            std::vector<id>& items = list->mutableItems();
            if (rng() % 2)
                items[rng() % items.size()] = song(title().c_str());
            else
                std::shuffle(items.begin(), items.end(), rng);
            typed = std::min(typed + 1, target.size() - from);
        }
        const std::string q = target.substr(from, typed);
        if (q.empty()) continue;
        ASSERT_EQ(indexed(index, list, q), reference(list, q)) << "step " << step << ", query " << q;
    }
}

}  // namespace

// Titles made in memory may hold a NUL, which parts titles in the joined text.
TEST(TitleIndex, TitlesHoldingANulStillMatchTitleByTitle) {
    NSMutableArray* list = NSMutableArray::array();
    for (const std::string& t : {std::string("ab\0cd", 5), std::string("xyz"), std::string("q\0\0\0cd", 6)}) {
        auto* item = new MPMediaItem();
        item->title = NSString::with(t);
        list->addObject(item);
    }
    md::TitleIndex index;
    for (std::string q : {"cd", "xy", "b", "q", "zq"}) {
        EXPECT_EQ(indexed(index, list, q), reference(list, q)) << q;
    }
}
