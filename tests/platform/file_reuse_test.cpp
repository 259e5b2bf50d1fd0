// What is made of a file is reused only while one stat shows the same file with the same
// contents: checked against a plain reference that reads and parses at every lookup, over a
// table of changes to the file and over seeded random sequences of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Foundation.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char* const kDevicePath = "/var/mobile/Library/Preferences/com.example.polled.plist";

std::string listOf(const std::string& value) {
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSSTR(value.c_str()), "key");
    return plist::toXML(d);
}

class FileReuse : public ::testing::Test {
protected:
    void SetUp() override {
        device::setRoot(root_.path());
        file_ = device::hostPath(kDevicePath);
        fs::create_directories(fs::path(file_).parent_path());
        put(listOf("first"));
    }
    void TearDown() override { device::setRoot(""); }

    void put(const std::string& bytes) const { std::ofstream(file_, std::ios::binary) << bytes; }
    // Writes beside and renames over, as every writer of the device does.
    void replace(const std::string& bytes) const {
        std::ofstream(file_ + ".new", std::ios::binary) << bytes;
        fs::rename(file_ + ".new", file_);
    }
    timespec modified() const {
        struct stat st {};
        ::stat(file_.c_str(), &st);
        return st.st_mtim;
    }
    void setModified(timespec t) const {
        timespec times[2] = {{0, UTIME_OMIT}, t};
        utimensat(AT_FDCWD, file_.c_str(), times, 0);
    }

    // The reference: the file read and parsed afresh.
    std::string reference() const {
        if (!fs::exists(file_)) return "(no file)";
        id v = plist::readHostFile(file_);
        return v ? v->description() : "(nil)";
    }
    std::string fast(bool* reused = nullptr) {
        objc::AutoreleasePool pool;
        bool exists = false;
        id v = plist::currentValueOfFile(NSSTR(kDevicePath), &exists);
        if (reused) *reused = v && v == last_;
        last_ = v;
        if (!exists) return "(no file)";
        return v ? v->description() : "(nil)";
    }

    TempDir root_{"melodeck-file-reuse"};
    std::string file_;
    id last_ = nullptr;
};

// Longer than the file clock's tick: a change made now carries other times than the last read saw.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

}  // namespace

// Each change follows a read that was kept; the next lookup answers as the reference does.
TEST_F(FileReuse, EveryChangeIsSeenAtTheNextLookupAndNothingElseIsRead) {
    const timespec t0 = modified();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"the same bytes written again", [&] { put(listOf("first")); }},
        {"other bytes of the same size, the time set back",
         [&] {
             put(listOf("other"));
             setModified(t0);
         }},
        {"replaced by rename, same size and time",
         [&] {
             replace(listOf("third"));
             setModified(t0);
         }},
        {"touched",
         [&] {
             setModified({t0.tv_sec + 5, 0});
         }},
        {"grown", [&] { replace(listOf("a longer value than before")); }},
        {"not a property list", [&] { put("plain text"); }},
        {"removed", [&] { fs::remove(file_); }},
        {"back again", [&] { put(listOf("back")); }},
        {"a folder in its place",
         [&] {
             fs::remove(file_);
             fs::create_directory(file_);
         }},
        {"a file again",
         [&] {
             fs::remove(file_);
             put(listOf("last"));
         }},
    };
    for (const auto& [name, apply] : changes) {
        settle();
        ASSERT_EQ(fast(), reference()) << "before: " << name;
        bool reused = false;
        fast(&reused);
        EXPECT_TRUE(reused || reference().rfind('(', 0) == 0)
            << "a still file is parsed again, before: " << name;
        apply();
        EXPECT_EQ(fast(), reference()) << name;
    }
}

// A change within the same tick of the file clock as the read before it: its times may equal
// those the read saw, so that read is never reused.
TEST_F(FileReuse, AReadRightAfterAChangeIsNotReused) {
    for (int i = 0; i < 50; ++i) {
        const std::string v = i % 2 ? "odd" : "eve";  // the same size
        put(listOf(v));
        ASSERT_EQ(fast(), reference()) << i;
    }
}

TEST_F(FileReuse, RandomChangesAnswerAsTheReference) {
    std::mt19937 rng(27);
    const timespec t0 = modified();
    for (int step = 0; step < 200; ++step) {
        const std::string v = "v" + std::to_string(rng() % 4);
        switch (rng() % 6) {
            case 0:
                put(listOf(v));
                break;
            case 1:
                replace(listOf(v));
                break;
            case 2:
                put(listOf(v));
                setModified(t0);
                break;
            case 3:
                setModified({t0.tv_sec + long(rng() % 3), 0});
                break;
            case 4:
                fs::remove(file_);
                break;
            default:
                break;
        }
        if (rng() % 8 == 0) settle();
        ASSERT_EQ(fast(), reference()) << "step " << step;
    }
}

// The generic keeper on a file of the device's: made again only when the file changed.
TEST(FileReuseKeeper, MakesOnlyForAChangedFile) {
    TempDir dir("melodeck-reused");
    const std::string file = dir.path() + "/f";
    std::ofstream(file) << "one";
    files::Reused<std::string> kept;
    int makes = 0;
    auto make = [&](const std::vector<uint8_t>& b) {
        ++makes;
        return std::string(b.begin(), b.end());
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(kept.current(file, make).value, "one");
    EXPECT_EQ(kept.current(file, make).value, "one");
    EXPECT_EQ(makes, 1);
    std::ofstream(file) << "two";
    EXPECT_EQ(kept.current(file, make).value, "two");
    EXPECT_EQ(makes, 2);
    fs::remove(file);
    EXPECT_FALSE(kept.current(file, make).exists);
    EXPECT_EQ(kept.current(file, make).value, "");
}
