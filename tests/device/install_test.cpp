/*
 * Checks what installing the built package does to a device root, a temporary folder that holds a
 * device's file tree. Tests that look at songs point the process-wide device root at that folder
 * and then reload the media library, in that order, before asking for items; the others look at
 * the files on disk. Between them they cover the library a device ends up with, links that lead
 * out of the root, and a cover cache that one device after another draws from.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "device/springboard/Library.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "tests/support/Fixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class InstallTest : public ::testing::Test {
protected:
    TempDir tmp{"melodeck-install"};
    // Built from tmp, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string root = tmp.path();
};

TEST_F(InstallTest, ANewDeviceGetsTheDemoLibraryWithTheAwkwardCasesAUserHas) {
    // The installer is told the root, but the media library takes none and goes by setRoot, so
    // both calls below must come before allItems.
    springboard::installBuiltPackage(root);
    device::setRoot(root);
    medialibrary::reload();
    NSArray* items = medialibrary::allItems();
    EXPECT_GE(items->count(), 24u);

    // Stops at the first match. The cast is unchecked and relies on the library holding nothing
    // but MPMediaItem objects.
    auto has = [&](auto pred) {
        for (id i : *items)
            if (pred(static_cast<MPMediaItem*>(i))) return true;
        return false;
    };
    // Titles and artists may be null here, which counts as no match.
    auto is = [](NSString* s, const char* t) { return s && s->str() == t; };
    auto nonASCII = [](NSString* s) {
        if (!s) return false;
        // The loop variable must be unsigned: é is the bytes C3 A9 in UTF-8, and where char is
        // signed C3 would be -61 and fail the test against 0x80.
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
        // An item needs both values to count, and the set drops repeats: an album with artists A,
        // A and B ends with two names, one with A and A with a single name.
        if (m->album && m->artist) artistsOf[m->album->str()].insert(m->artist->str());
        if (m->artist) artists.insert(m->artist->str());
    }
    EXPECT_TRUE(
        std::any_of(artistsOf.begin(), artistsOf.end(), [](auto& e) { return e.second.size() >= 2; }));
    EXPECT_GE(artistsOf.size(), 5u);
    EXPECT_GE(artists.size(), 5u);

    // Every cover there is can be shown.
    for (id i : *items) {
        if (MPMediaItemArtwork* art = static_cast<MPMediaItem*>(i)->artwork) {
            EXPECT_NE(art->imageWithSize({30, 30}), nullptr) << art->devicePath();
        }
    }
}

TEST_F(InstallTest, ALibraryAlreadyThereIsKept) {
    // The host path is worked out from root by hand, because the device root is not set until
    // after the install.
    std::string library = springboard::pathInRoot(root, medialibrary::kLibraryPath);
    springboard::LibraryEntry mine;
    mine.title = "Mine";
    ASSERT_TRUE(springboard::writeLibrary(library, {mine}));
    springboard::installBuiltPackage(root);
    device::setRoot(root);
    medialibrary::reload();
    // Has to stop the test on failure, as the next line takes the first object.
    ASSERT_EQ(medialibrary::allItems()->count(), 1u);
    EXPECT_EQ(static_cast<MPMediaItem*>(medialibrary::allItems()->objectAtIndex(0))->title->str(), "Mine");
}

// Adds one for each regular file at any depth. Folders are not counted, and links to folders are
// not entered.
size_t filesIn(const fs::path& folder) {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

// A folder of the device linked to one outside it: the install writes nothing there (the
// package is refused whole; the demo library by its paths).
TEST(InstallLinks, NothingIsWrittenOutsideTheRootThroughALink) {
    const char* linked[] = {"/Library/Application Support/Melodeck",
                            "/Library/Application Support",
                            "/var/mobile/Media",
                            "/var/mobile/Media/iTunes_Control",
                            "/Library/MobileSubstrate",
                            "/Library/PreferenceBundles/MelodeckSettings.bundle",
                            "/var"};
    for (const char* folder : linked) {
        SCOPED_TRACE(folder);
        // New folders for each case, so that a link made for one does not decide the next.
        TempDir device("melodeck-install"), outside("melodeck-outside");
        // relative_path drops the leading slash. With it, the / operator would throw away the
        // device's path and give the machine's own /var, for example.
        fs::path link = fs::path(device.path()) / fs::path(folder).relative_path();
        // Only the parent is made: the link itself must take the last name, and creating it fails
        // if something is already there.
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(outside.path(), link);
        EXPECT_ANY_THROW(springboard::installBuiltPackage(device.path()));
        // Checked besides the exception, since an install could write first and throw afterwards.
        EXPECT_EQ(filesIn(outside.path()), 0u);
    }
}

// The machine's cache of drawn covers, damaged: each device still gets whole pictures.
TEST(InstallArtCache, ATruncatedCachedCoverIsDrawnAgain) {
    TempDir a("melodeck-install"), b("melodeck-install");
    springboard::installBuiltPackage(a.path());
    std::error_code ec;
    // Must name the folder where the installer keeps its covers for this user. If it does not
    // exist, ec takes the error, the loop runs no times and the assertion on truncated fails.
    fs::path cache = fs::temp_directory_path() / ("melodeck-" + std::to_string(getuid()));
    int truncated = 0;
    for (auto& e : fs::recursive_directory_iterator(cache, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind("cover-", 0) == 0) {
            // Integer division: a cover of 4001 bytes keeps its first 2000, so the file still
            // exists under its name but lacks its end.
            fs::resize_file(e.path(), fs::file_size(e.path()) / 2);
            ++truncated;
        }
    ASSERT_GT(truncated, 0);
    springboard::installBuiltPackage(b.path());
    int covers = 0;
    for (auto& e : fs::recursive_directory_iterator(fs::path(b.path()) / "var/mobile/Media"))
        if (e.path().extension() == ".png") {
            ++covers;
            // Cairo reports a bad file through the status of the surface it returns, not through a
            // null pointer, and that surface may be destroyed like any other.
            cairo_surface_t* s = cairo_image_surface_create_from_png(e.path().c_str());
            EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << e.path();
            cairo_surface_destroy(s);
        }
    EXPECT_GT(covers, 0);
}

TEST(InstallLinks, ALibraryFileLinkedOutsideIsRefusedAndSaid) {
    TempDir device("melodeck-install"), outside("melodeck-outside");
    springboard::LibraryEntry mine;
    mine.title = "Elsewhere";
    // The target is a well-formed library with one song, so a count of 0 below comes from the link
    // and not from bad content.
    ASSERT_TRUE(springboard::writeLibrary(outside.path() + "/Library.plist", {mine}));
    fs::path library = fs::path(device.path()) / fs::path(medialibrary::kLibraryPath).relative_path();
    fs::create_directories(library.parent_path());
    fs::create_symlink(outside.path() + "/Library.plist", library);
    device::setRoot(device.path());
    medialibrary::reload();
    EXPECT_EQ(medialibrary::allItems()->count(), 0u);
    std::ifstream f(device::hostPath(kSystemLogPath));
    std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("leads outside the device root; it is not read"), std::string::npos) << log;
    device::setRoot("");
}

}  // namespace
