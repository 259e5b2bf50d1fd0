// One look at a polled device path (mapped, checked beneath the root and stat'ed together)
// against the plain way: hostPath's check, then a stat of the host path. Over a table of
// layouts (links inside and outside the root, "..", missing parts, a file where a folder
// should be) and seeded random changes of them, resolved in one call and component by
// component, as on a kernel without that call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/device/DeviceRoot.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What a lookup of a path answers: refused, nothing there, or the file's identity.
std::string answerOf(bool refused, const struct stat* st) {
    // The refusal is tested first, so a caller that was refused may pass null for st.
    if (refused) return "refused";
    if (!st) return "missing";
    // Device and inode together name one file, so two answers are equal only when both lookups
    // ended at the same one. Comparing contents would not do, as different files here can hold the
    // same "x".
    return std::to_string(st->st_dev) + ":" + std::to_string(st->st_ino) +
           (S_ISDIR(st->st_mode) ? " dir" : " file");
}

std::string reference(const std::string& devicePath) {
    auto host = device::tryHostPath(devicePath);
    if (!host) return answerOf(true, nullptr);
    struct stat st;
    // A stat that fails for any reason, a missing part or a file used as a folder alike, counts as
    // "missing".
    return answerOf(false, ::stat(host->c_str(), &st) == 0 ? &st : nullptr);
}

std::string look(const std::string& devicePath) {
    device::Look l = device::lookBeneath(devicePath);
    if (!l.refused) {
        // The mapped path is compared too, because the answer alone cannot tell two routes to one
        // inode apart: through the link "in", p.plist has the same identity as under Library.
        EXPECT_EQ(*l.host, device::hostPathIn(device::root(), devicePath)) << devicePath;
    }
    return answerOf(l.refused, l.st ? &*l.st : nullptr);
}

// Several of these names exist only once a layout or a random change has made the link, and are
// looked up before that as well.
const char* const kPaths[] = {
    "/",
    "/var",
    "/var/mobile/Library/Preferences/p.plist",
    "/var/mobile/Library/Preferences/missing.plist",
    "/var/mobile/gone/p.plist",
    "/var/mobile/in/Preferences/p.plist",
    "/var/mobile/inAbsolute/Preferences/p.plist",
    "/var/mobile/out/passwd",
    "/var/mobile/outMissing/x",
    "/var/mobile/up/var/mobile/Library/Preferences/p.plist",
    "/var/mobile/climb/x",
    "/var/mobile/loop/x",
    "/var/mobile/file/x",
    "/var/mobile/dangling",
    "/var/mobile/../mobile/./Library/Preferences/p.plist",
    "/../etc/passwd",
    "relative",
};

class PathLook : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The root has to be set before host() is used, since host() reads it back from
        // device::root().
        device::setRoot(dir_.path());
        device::resolveByWalking(GetParam());
        fs::create_directories(host("/var/mobile/Library/Preferences"));
        std::ofstream(host("/var/mobile/Library/Preferences/p.plist")) << "x";
        std::ofstream(host("/var/mobile/file")) << "x";
        // With Library linked here, Preferences still exists, so a p.plist written through the
        // link lands outside the root and can really be found there.
        fs::create_directories(outside_.path() + "/Preferences");
    }
    void TearDown() override {
        // Both settings outlast the fixture, so they are put back for the tests that follow.
        device::resolveByWalking(false);
        device::setRoot("");
    }
    // Plain joining without the check of hostPath, so that a test can also write and link where
    // that check would refuse.
    std::string host(const std::string& devicePath) const { return device::root() + devicePath; }
    void link(const std::string& target, const std::string& at) const {
        std::error_code ec;
        // create_symlink throws if the name is taken. remove_all deletes a link itself and not
        // what it points to, so replacing a link to /etc leaves /etc alone.
        fs::remove_all(host(at), ec);
        fs::create_symlink(target, host(at));
    }
    void expectAllAsTheReference(const std::string& when) const {
        // The assertion leaves only this function; the calling test goes on to its next layout or
        // step.
        for (const char* p : kPaths) ASSERT_EQ(look(p), reference(p)) << p << ", " << when;
    }

    TempDir dir_{"melodeck-path-look"};
    TempDir outside_{"melodeck-path-look-outside"};
};

}  // namespace

TEST_P(PathLook, AnswersAsTheCheckAndAStatOverATableOfLayouts) {
    const std::vector<std::pair<const char*, std::function<void()>>> layouts = {
        {"plain folders", [] {}},
        {"a relative link inside", [&] { link("Library", "/var/mobile/in"); }},
        {"an absolute link inside", [&] { link(host("/var/mobile/Library"), "/var/mobile/inAbsolute"); }},
        {"an absolute link outside", [&] { link("/etc", "/var/mobile/out"); }},
        {"a link outside to nothing", [&] { link(outside_.path() + "/none", "/var/mobile/outMissing"); }},
        {"a link up to the root itself", [&] { link("../..", "/var/mobile/up"); }},
        {"a link climbing out with ..", [&] { link("../../../..", "/var/mobile/climb"); }},
        {"a link to itself", [&] { link("loop", "/var/mobile/loop"); }},
        {"a dangling link", [&] { link("nothing", "/var/mobile/dangling"); }},
        {"the file's folder become a link outside", [&] { link(outside_.path(), "/var/mobile/Library"); }},
        {"the folder back, without the file",
         [&] {
             // Library is a link at this point, which remove takes away; it would throw on a
             // folder with something in it.
             fs::remove(host("/var/mobile/Library"));
             fs::create_directories(host("/var/mobile/Library/Preferences"));
         }},
        {"the file back", [&] { std::ofstream(host("/var/mobile/Library/Preferences/p.plist")) << "y"; }},
    };
    // Layouts pile up in order. Once Library leads outside, the earlier link "in" leads there too,
    // by way of it.
    for (const auto& [name, apply] : layouts) {
        apply();
        expectAllAsTheReference(name);
    }
}

TEST_P(PathLook, RandomChangesAnswerAsTheReference) {
    // Fixed seeds repeat the same changes on each run, so the step named in a failure can be
    // reached again.
    std::mt19937 rng(GetParam() ? 11 : 7);
    const std::vector<std::function<void()>> changes = {
        [&] { link("Library", "/var/mobile/in"); },
        [&] { link("/etc", "/var/mobile/in"); },
        [&] { link(outside_.path(), "/var/mobile/Library"); },
        [&] {
            std::error_code ec;
            // Library may be a folder or a link here. Were a link left in place,
            // create_directories would follow it and nothing would come back inside the root.
            fs::remove_all(host("/var/mobile/Library"), ec);
            fs::create_directories(host("/var/mobile/Library/Preferences"));
        },
        [&] { std::ofstream(host("/var/mobile/Library/Preferences/p.plist")) << "z"; },
        [&] {
            std::error_code ec;
            fs::remove(host("/var/mobile/Library/Preferences/p.plist"), ec);
        },
        [&] { link("../../..", "/var/mobile/up"); },
        [&] { link("../..", "/var/mobile/up"); },
    };
    // Changes build on each other. From /var/mobile, "../.." ends at the root and "../../.." one
    // folder above it, so "up" swings between inside and outside.
    for (int step = 0; step < 150; ++step) {
        changes[rng() % changes.size()]();
        expectAllAsTheReference("step " + std::to_string(step));
    }
}

INSTANTIATE_TEST_SUITE_P(Resolved, PathLook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentByComponent" : "InOneCall"; });
