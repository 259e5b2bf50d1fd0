/*
 * Checks which libraries in a device's library folder are chosen for a process, and what is
 * reported about one that cannot be loaded. The fixture tests fill the folder with pairs of .dylib
 * and .plist files and then ask the loader by bundle identifier; the last test lets a whole home
 * screen do the loading. Libraries are loaded into the test process itself, so their symbols are
 * state that the tests share.
 */
#include "device/loader/Loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/device/DeviceRoot.h"
#include "tests/support/Fixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char* kFolder = "/Library/MobileSubstrate/DynamicLibraries/";

// A device root of its own with libraries of chosen filters, for loading into this process.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        device::setRoot(root);
        fs::create_directories(device::hostPath(kFolder));
    }
    // An empty dylib or filter leaves that file out, which is how a library without a filter, or a
    // filter without a library, is made.
    void put(const std::string& name, const std::string& dylib, const std::string& filter) {
        if (!dylib.empty()) fs::copy_file(dylib, device::hostPath(std::string(kFolder) + name + ".dylib"));
        if (!filter.empty())
            std::ofstream(device::hostPath(std::string(kFolder) + name + ".plist")) << filter;
    }
    static std::string filterFor(const std::string& bundle) {
        // The identifier goes in unescaped, so it must hold no XML markup characters.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist "
               "version=\"1.0\"><dict><key>Filter</key><dict>"
               "<key>Bundles</key><array><string>" +
               bundle + "</string></array></dict></dict></plist>";
    }
    TempDir tmp{"melodeck-loader"};
    std::string root = tmp.path();
};

TEST_F(LoaderTest, OnlyLibrariesWhoseFilterNamesTheProcessAreLoaded) {
    put("Hook", HOOK_LIBRARY_PATH, filterFor("com.apple.springboard"));
    put("Other", OTHER_LIBRARY_PATH, filterFor("com.apple.Preferences"));
    put("NoFilter", OTHER_LIBRARY_PATH, "");
    put("BadFilter", OTHER_LIBRARY_PATH, "this is no property list");
    put("ListOnly", "", filterFor("com.apple.Preferences"));

    // Of the five names, Hook is for another process, NoFilter has no list, BadFilter has an
    // unreadable one and ListOnly has no library, which leaves Other.
    EXPECT_EQ(loader::librariesFor("com.apple.Preferences"),
              std::vector<std::string>{std::string(kFolder) + "Other.dylib"});
    auto loaded = loader::loadLibraries("com.apple.Preferences");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0].loaded) << loaded[0].error;
    EXPECT_NE(dlsym(RTLD_DEFAULT, "otherlibrary_loaded"), nullptr);
    // Searches the whole process, so it holds only while nothing has loaded the hook library
    // earlier in the same run. The test that does so stands further down.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "testhook_log"), nullptr)
        << "the home screen's library reached another process";
}

TEST_F(LoaderTest, ALibraryThatFailsIsLoggedWithItsReasonAndTheOthersStillLoad) {
    // Written directly because put copies an existing library; the put after it adds only the
    // filter.
    std::ofstream(device::hostPath(std::string(kFolder) + "Broken.dylib")) << "not an ELF object";
    put("Broken", "", filterFor("com.apple.Preferences"));
    put("Other", OTHER_LIBRARY_PATH, filterFor("com.apple.Preferences"));

    auto loaded = loader::loadLibraries("com.apple.Preferences");
    ASSERT_EQ(loaded.size(), 2u);
    // The failing library comes first, so the success of the second shows that loading went on
    // after the error.
    EXPECT_EQ(loaded[0].path, std::string(kFolder) + "Broken.dylib");
    EXPECT_FALSE(loaded[0].loaded);
    EXPECT_FALSE(loaded[0].error.empty());
    EXPECT_TRUE(loaded[1].loaded);

    std::ifstream log(device::hostPath(kSystemLogPath));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string(kFolder) + "Broken.dylib"), std::string::npos) << text;
    EXPECT_NE(text.find(loaded[0].error), std::string::npos) << text;
}

TEST(Loader, TheHomeScreensLibraryLoadsBeforeLaunchWithItsClassesThere) {
    springboard::FixtureOptions o;
    o.deliverables = false;
    // The only library given, so the list of loaded ones can be compared exactly.
    o.dylibs = {{HOOK_LIBRARY_PATH}};
    springboard::Fixture fx(o);
    auto* log = fx.symbol<const char*()>("testhook_log");
    ASSERT_NE(log, nullptr);
    // Its load-time code found the home screen's classes, and ran before the launch it hooks.
    EXPECT_EQ(std::string(log()).rfind("load:SpringBoard;launch;", 0), 0u) << log();
    EXPECT_EQ(fx.host().loadedLibraries(),
              std::vector<std::string>{"/Library/MobileSubstrate/DynamicLibraries/hook_library.dylib"});
}

}  // namespace
