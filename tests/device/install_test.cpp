#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstallTest : public ::testing::Test {
protected:
    TempDir tmp{"melodeck-install"};
    std::string root = tmp.path();
};

TEST_F(InstallTest, ANewDeviceGetsTheDemoLibraryWithTheAwkwardCasesAUserHas) {
    springboard::installDeliverables(root);
    device::setRoot(root);
    medialibrary::reload();
    NSArray* items = medialibrary::allItems();
    EXPECT_GE(items->count(), 24u);

    auto has = [&](auto pred) {
        for (id i : *items)
            if (pred(static_cast<MPMediaItem*>(i))) return true;
        return false;
    };
    auto is = [](NSString* s, const char* t) { return s && s->str() == t; };
    auto nonASCII = [](NSString* s) {
        if (!s) return false;
        for (unsigned char c : s->str())
            if (c >= 0x80) return true;
        return false;
    };
    EXPECT_TRUE(has([](MPMediaItem* i) { return !i->title && i->artist; })) << "no title, an artist";
    EXPECT_TRUE(has([](MPMediaItem* i) { return !i->title && !i->artist; })) << "neither";
    EXPECT_TRUE(has([](MPMediaItem* i) { return i->title && !i->artist; })) << "no artist";
    EXPECT_TRUE(has([](MPMediaItem* i) { return !i->artwork; })) << "no artwork";
    EXPECT_TRUE(has([](MPMediaItem* i) { return i->cloud; })) << "cloud";
    EXPECT_TRUE(has([&](MPMediaItem* i) { return is(i->title, "Love Song"); }));
    EXPECT_TRUE(has([&](MPMediaItem* i) { return is(i->title, "Glove"); }));
    EXPECT_TRUE(has([&](MPMediaItem* i) { return is(i->artist, "Love"); }));
    EXPECT_TRUE(has([&](MPMediaItem* i) { return nonASCII(i->title); }));

    // One album title, two artists.
    std::map<std::string, std::set<std::string>> artistsOf;
    std::set<std::string> artists;
    for (id i : *items) {
        auto* m = static_cast<MPMediaItem*>(i);
        if (m->album && m->artist) artistsOf[m->album->str()].insert(m->artist->str());
        if (m->artist) artists.insert(m->artist->str());
    }
    EXPECT_TRUE(
        std::any_of(artistsOf.begin(), artistsOf.end(), [](auto& e) { return e.second.size() >= 2; }));
    EXPECT_GE(artistsOf.size(), 5u);
    EXPECT_GE(artists.size(), 5u);

    // Every cover there is can be shown.
    for (id i : *items) {
        if (auto* art = static_cast<MPMediaItem*>(i)->artwork) {
            EXPECT_NE(art->imageWithSize({30, 30}), nullptr) << art->devicePath();
        }
    }
}

TEST_F(InstallTest, ALibraryAlreadyThereIsKept) {
    std::string library = springboard::pathInRoot(root, medialibrary::kLibraryPath);
    springboard::LibraryEntry mine;
    mine.title = "Mine";
    ASSERT_TRUE(springboard::writeLibrary(library, {mine}));
    springboard::installDeliverables(root);
    device::setRoot(root);
    medialibrary::reload();
    ASSERT_EQ(medialibrary::allItems()->count(), 1u);
    EXPECT_EQ(static_cast<MPMediaItem*>(medialibrary::allItems()->objectAtIndex(0))->title->str(), "Mine");
}

TEST_F(InstallTest, TheBuiltDeliverablesGoWhereThePackagePutsThem) {
    springboard::installDeliverables(root);
    struct Piece {
        std::string from, to;
    };
    const Piece pieces[] = {
        {springboard::builtLibraryPath(), "/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib"},
        {springboard::builtFilterListPath(), "/Library/MobileSubstrate/DynamicLibraries/Melodeck.plist"},
    };
    for (const Piece& p : pieces) {
        ASSERT_TRUE(fs::is_regular_file(p.from)) << p.from << " is not built";
        EXPECT_EQ(readFile(springboard::pathInRoot(root, p.to)), readFile(p.from)) << p.to;
    }
    // The support folder as the art build made it, file for file.
    fs::path art = fs::path(springboard::builtResourcesFolder()) / "Melodeck";
    ASSERT_TRUE(fs::is_regular_file(art / "empty_cover.png")) << art << " is not built";
    for (auto& e : fs::recursive_directory_iterator(art)) {
        if (!e.is_regular_file()) continue;
        std::string to = "/Library/Application Support/Melodeck/" + fs::relative(e.path(), art).string();
        EXPECT_EQ(readFile(springboard::pathInRoot(root, to)), readFile(e.path())) << to;
    }
    EXPECT_THROW(springboard::pathInRoot(root, "/../outside"), device::PathError);
}

}  // namespace
