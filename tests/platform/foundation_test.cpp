#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct TempRoot : ::testing::Test {
    TempDir tmp{"md-found"};
    std::string dir = tmp.path();
    void SetUp() override {
        device::setRoot(dir);
        fs::create_directories(dir + "/var/mobile/Library/Preferences");
    }
    void TearDown() override { device::setRoot(""); }
    std::string host(const std::string& p) { return device::hostPath(p); }
    void writeBytes(const std::string& devicePath, const std::string& bytes) {
        std::ofstream(host(devicePath), std::ios::binary) << bytes;
    }
    std::string readBytes(const std::string& devicePath) {
        std::ifstream f(host(devicePath), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

NSMutableDictionary* sample() {
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithBool(true), "zeta");
    d->setObject(NSSTR("Glove"), "alpha");
    d->setObject(NSNumber::numberWithInt(-5), "mid");
    d->setObject(NSNumber::numberWithDouble(2.5), "real");
    auto* a = NSMutableArray::array();
    a->addObject(NSSTR("één"));
    a->addObject(NSData::dataWithBytes("\x01\x02", 2));
    d->setObject(a, "list");
    return d;
}

}  // namespace

using PropertyLists = TempRoot;

TEST_F(PropertyLists, XmlAndBinaryReadEqualAndKeepOrder) {
    auto* d = sample();
    auto bin = plist::toBinary(d);
    std::string xml = plist::toXML(d);
    writeBytes("/var/mobile/a.plist", xml);
    writeBytes("/var/mobile/b.plist", std::string(bin.begin(), bin.end()));
    auto* fromXml = NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/a.plist"));
    auto* fromBin = NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/b.plist"));
    ASSERT_NE(fromXml, nullptr);
    ASSERT_NE(fromBin, nullptr);
    EXPECT_TRUE(plistEqual(fromXml, fromBin));
    EXPECT_TRUE(plistEqual(fromXml, d));
    EXPECT_EQ(static_cast<NSNumber*>(fromXml->objectForKey("mid"))->intValue(), -5);

    // A written file reads back equal, keeps the key order, and plistutil accepts it.
    ASSERT_TRUE(fromXml->writeToFile(NSSTR("/var/mobile/c.plist"), true));
    auto* back = NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/c.plist"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->keys(), (std::vector<std::string>{"zeta", "alpha", "mid", "real", "list"}));
    std::string cmd = "plistutil -i '" + host("/var/mobile/c.plist") + "' -o /dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : fs::directory_iterator(host("/var/mobile"))) files += e.is_regular_file();
    EXPECT_EQ(files, 3);
}

TEST_F(PropertyLists, BadInputIsNoDictionaryAndLeavesTheFile) {
    auto bin = plist::toBinary(sample());
    auto* arr = NSMutableArray::array();
    arr->addObject(NSSTR("x"));
    std::string arrayXml = plist::toXML(arr);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"text", "hello, this is not a list"},
        {"truncated binary", std::string(bin.begin(), bin.begin() + long(bin.size() / 2))},
        {"array root", arrayXml},
        {"truncated xml", plist::toXML(sample()).substr(0, 80)},
    };
    for (auto& c : cases) {
        writeBytes("/var/mobile/bad.plist", c.bytes);
        EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/bad.plist")), nullptr)
            << c.name;
        EXPECT_EQ(readBytes("/var/mobile/bad.plist"), c.bytes) << c.name;
    }
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/missing.plist")), nullptr);
    if (geteuid() != 0) {  // root reads everything
        writeBytes("/var/mobile/locked.plist", plist::toXML(sample()));
        chmod(host("/var/mobile/locked.plist").c_str(), 0);
        EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/locked.plist")), nullptr);
    }
    fs::create_directories(host("/var/mobile/dir.plist"));
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/var/mobile/dir.plist")), nullptr);
}

using DeviceRoot = TempRoot;

TEST_F(DeviceRoot, PathsStayUnderTheRoot) {
    EXPECT_EQ(device::hostPath("/var/mobile/x.plist"), dir + "/var/mobile/x.plist");
    EXPECT_EQ(device::hostPath("/var/../var/./mobile"), dir + "/var/mobile");
    for (const char* bad : {"/../etc/passwd", "/var/../../x", "relative/path", ""}) {
        try {
            device::hostPath(bad);
            ADD_FAILURE() << bad;
        } catch (const device::PathError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    // A link that leads outside is refused, one that stays inside is followed.
    fs::create_symlink("/etc", host("/var/mobile/out"));
    fs::create_symlink(host("/var/mobile/Library"), host("/var/mobile/in"));
    EXPECT_THROW(device::hostPath("/var/mobile/out/passwd"), device::PathError);
    EXPECT_NO_THROW(device::hostPath("/var/mobile/in/Preferences"));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(NSSTR("/var/mobile/out/passwd")));
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/../../etc/x.plist")), nullptr);
}

// A path mapped and found inside the root before is checked again: its folder may have become
// a link leading outside since.
TEST_F(DeviceRoot, AFolderThatBecomesALinkOutsideIsRefusedAtTheNextCall) {
    fs::create_directories(host("/var/mobile/Media"));
    EXPECT_NO_THROW(device::hostPath("/var/mobile/Media/passwd"));
    EXPECT_NO_THROW(device::hostPath("/var/mobile/Media/passwd"));
    fs::remove(host("/var/mobile/Media"));
    fs::create_directory_symlink("/etc", host("/var/mobile/Media"));
    EXPECT_THROW(device::hostPath("/var/mobile/Media/passwd"), device::PathError);
}

// A path asked again and again, under one root, another and back, maps under the root asked
// each time, and a path told apart from the last one by a single byte is its own.
TEST_F(DeviceRoot, APathAskedAgainMapsUnderTheRootOfEachAsk) {
    const std::string other = dir + "/other";
    fs::create_directories(other);
    const struct {
        const std::string& root;
        const char* path;
        const char* mapped;
    } asks[] = {{dir, "/a/b", "/a/b"},   {other, "/a/b", "/a/b"}, {other, "/a/b", "/a/b"},
                {other, "/a/c", "/a/c"}, {dir, "/a/./c", "/a/c"}, {dir, "/a/c", "/a/c"},
                {dir, "/a/b", "/a/b"}};
    for (const auto& a : asks) EXPECT_EQ(device::hostPathIn(a.root, a.path), a.root + a.mapped) << a.path;
}

TEST_F(DeviceRoot, LogAndDefaults) {
    device::setProcessName("SpringBoard");
    NSLog("<Melodeck> %@ and %d", NSSTR("text"), 42);
    std::string log = readBytes(kSystemLogPath);
    EXPECT_NE(log.find("SpringBoard["), std::string::npos) << log;
    EXPECT_NE(log.find("<Melodeck> text and 42\n"), std::string::npos) << log;

    auto* langs =
        static_cast<NSArray*>(NSUserDefaults::standardUserDefaults()->objectForKey("AppleLanguages"));
    ASSERT_NE(langs, nullptr);
    EXPECT_EQ(static_cast<NSString*>(langs->objectAtIndex(0))->str(), "en");
    auto* g = NSMutableDictionary::dictionary();
    auto* it = NSMutableArray::array();
    it->addObject(NSSTR("it"));
    g->setObject(it, "AppleLanguages");
    ASSERT_TRUE(g->writeToFile(NSSTR(kGlobalPreferencesPath), true));
    langs = static_cast<NSArray*>(NSUserDefaults::standardUserDefaults()->objectForKey("AppleLanguages"));
    EXPECT_EQ(static_cast<NSString*>(langs->objectAtIndex(0))->str(), "it");
}

TEST(Strings, TextOperations) {
    EXPECT_EQ(NSSTR("GLOVE Über")->lowercaseString()->str(), "glove über");
    EXPECT_EQ(NSSTR("ÉTÉ")->lowercaseString()->str(), "été");
    EXPECT_TRUE(NSSTR("love song")->containsString(NSSTR("love")));
    EXPECT_EQ(NSSTR("abc")->rangeOfString(NSSTR("x")).location, NSNotFound);
    EXPECT_TRUE(NSSTR("iPhone6,1")->hasPrefix(NSSTR("iPhone")));
    EXPECT_TRUE(NSSTR("grab@2x.png")->hasSuffix(NSSTR("@2x.png")));
    EXPECT_EQ(NSSTR("6,1")->intValue(), 6);
    EXPECT_EQ(NSSTR(",3")->intValue(), 0);
    EXPECT_EQ(NSString::stringWithFormat("%@|%@|%@|%d|%.1f|%@|100%%", NSNumber::numberWithBool(true),
                                         NSNumber::numberWithInt(12), NSNumber::numberWithDouble(0.5), 7,
                                         2.25, static_cast<NSObject*>(nullptr))
                  ->str(),
              "1|12|0.5|7|2.2|(null)|100%");
    EXPECT_EQ(NSSTR("/a/b/c.png")->lastPathComponent()->str(), "c.png");
    EXPECT_EQ(NSSTR("/a/b")->stringByAppendingPathComponent(NSSTR("c"))->str(), "/a/b/c");
    // Invalid UTF-8 survives lower-casing byte for byte.
    EXPECT_EQ(lowercaseUTF8("A\xff"
                            "B"),
              "a\xff"
              "b");
}

// Case mapping knows no locale; a byte that starts no well-formed sequence stays as it is,
// an overlong form of "/" included.
TEST(Strings, CaseMappingIsUnicodesAndKeepsInvalidBytes) {
    struct Case {
        const char *in, *lower, *upper;
    } cases[] = {
        {"GLOVE Über", "glove über", "GLOVE ÜBER"},
        {"ÉTÉ d'Amour", "été d'amour", "ÉTÉ D'AMOUR"},
        {"ΔΈΛΤΑ Любовь 東京", "δέλτα любовь 東京", "ΔΈΛΤΑ ЛЮБОВЬ 東京"},
        {"@AZ[`az{ THE QUICK BROWN FOX", "@az[`az{ the quick brown fox", "@AZ[`AZ{ THE QUICK BROWN FOX"},
        {"\xC0\xAF", "\xC0\xAF", "\xC0\xAF"},
        {"A\xE0\x80\xAF"
         "B",
         "a\xE0\x80\xAF"
         "b",
         "A\xE0\x80\xAF"
         "B"},
        {"\xED\xA0\x80Z", "\xED\xA0\x80z", "\xED\xA0\x80Z"},
        {"\xF4\x90\x80\x80x", "\xF4\x90\x80\x80x", "\xF4\x90\x80\x80X"},
        {"A\xff"
         "B\xC3",
         "a\xff"
         "b\xC3",
         "A\xff"
         "B\xC3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lowercaseUTF8(c.in), c.lower) << c.in;
        EXPECT_EQ(uppercaseUTF8(c.in), c.upper) << c.in;
    }
}

// Long runs take the word-at-a-time path: it must agree with the text mapped piece by piece.
TEST(Strings, LowerCasingLongTextAgreesWithPieceByPiece) {
    const char* const pieces[] = {"A", "z", "Q", "@", "[",  "`",        "{",   " ",
                                  "É", "ß", "Ω", "Ж", "夜", "\xC0\xAF", "\xff"};
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string text, expected;
        for (int k = int(rng() % 40); k > 0; --k) {
            const char* p = pieces[rng() % (sizeof pieces / sizeof *pieces)];
            text += p;
            expected += lowercaseUTF8(p);
        }
        EXPECT_EQ(lowercaseUTF8(text), expected) << text;
    }
}

TEST(Strings, FormatAppliesWidthAndPrecisionToText) {
    const std::string path = "/Library/Support/";
    const std::string kBroken = "\x82";  // a continuation byte with nothing before it
    struct Case {
        NSString* got;
        std::string want;
    } cases[] = {
        {NSString::stringWithFormat("[%5s|%-5s|%.2s]", "ab", "ab", "abcdef"), "[   ab|ab   |ab]"},
        {NSString::stringWithFormat("[%6.3@]", NSSTR("Melodeck")), "[   Mel]"},
        {NSString::stringWithFormat("[%-4@][%.2@]", NSSTR("été"), NSSTR("été")), "[été ][ét]"},
        // A broken part counts as one character, as it is shown as one.
        {NSString::stringWithFormat("[%.2s][%4s]", kBroken + "abc", kBroken + "x"),
         "[" + kBroken + "a][  " + kBroken + "x]"},
        {NSString::stringWithFormat("%s%s.plist", path, "com.melodeck.prefs"),
         "/Library/Support/com.melodeck.prefs.plist"},
        {NSString::stringWithFormat("item %lu: %@", 3ul, static_cast<NSObject*>(nullptr)), "item 3: (null)"},
        {NSString::stringWithFormat("%05d|%x|%c|%.3e|%s", -42, 255u, 'M', 1234.5,
                                    static_cast<const char*>(nullptr)),
         "-0042|ff|M|1.234e+03|(null)"},
        {NSString::stringWithFormat("100%%"), "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got->str(), c.want);
}

// Misuse is reported as a bad message send is, naming the format and what is wrong.
TEST(Strings, FormatReportsArgumentsThatDoNotFit) {
    auto fails = [](const std::function<void()>& f, const char* mentions) {
        try {
            f();
            ADD_FAILURE() << "no error; expected one mentioning " << mentions;
        } catch (const objc::MessageError& e) {
            EXPECT_NE(std::string(e.what()).find(mentions), std::string::npos) << e.what();
        }
    };
    fails([] { NSString::stringWithFormat("%s", NSSTR("text")); }, "argument 1 for \"%s\" is an object");
    fails([] { NSString::stringWithFormat("%@", "text"); }, "is a C string; it takes an object");
    fails([] { NSString::stringWithFormat("%d", 2.5); }, "it takes an integer");
    fails([] { NSString::stringWithFormat("%.1f", 7); }, "it takes a floating-point number");
    fails([] { NSString::stringWithFormat("%@ and %@", NSSTR("one")); }, "\"%@\" has no argument");
    fails([] { NSString::stringWithFormat("%d", 1, 2); }, "2 arguments given for 1 conversions");
    fails([] { NSString::stringWithFormat("done", NSSTR("x")); }, "format \"done\"");
    fails([] { NSString::stringWithFormat("%k", 1); }, "\"%k\" is not a conversion");
    fails([] { NSString::stringWithFormat("50%", 1); }, "\"%\" is not a conversion");
    fails([] { NSLog("<Melodeck> %@", 3); }, "it takes an object");
}

// A writer that takes the lock again straight after letting it go, over and over, still lets a
// writer of another process have its turn within its patience. (Without the turn-giving the
// other writer waited up to 0.2 s here on an idle machine, and 2 s, giving up, under load;
// with it, at most about 3 ms.)
TEST_F(TempRoot, ALockTakenInALoopLetsAnotherProcessHaveItsTurn) {
    const std::string file = "/var/mobile/Library/Preferences/shared.plist";
    using Clock = std::chrono::steady_clock;
    const pid_t loop = fork();
    ASSERT_GE(loop, 0);
    if (loop == 0) {
        const auto end = Clock::now() + std::chrono::seconds(4);
        while (Clock::now() < end) {
            FileLock held(file);
            const auto busy = Clock::now() + std::chrono::milliseconds(5);  // a read and a write
            while (Clock::now() < busy) {
            }
        }
        _exit(0);
    }
    usleep(200 * 1000);  // the loop under way
    // Both sides take turns in a loop here, so each also gives way to the other: neither may
    // end up waiting for the other for ever.
    for (int turn = 0; turn < 20; ++turn) {
        FileLock mine(file, 1.0);
        EXPECT_TRUE(mine.held()) << "turn " << turn << ": " << mine.failure();
    }
    kill(loop, SIGKILL);
    waitpid(loop, nullptr, 0);
}

// The hand-over itself, counted rather than timed: a writer that lets the lock go and takes it
// again at once, while a writer of another process waits for it, takes it only after that
// writer's turn. Without the turn-giving the waiter is still asleep when the lock is taken
// back, round after round; with it, a waiter that cannot run within the moment given up (a
// loaded machine) loses that round only.
TEST_F(TempRoot, ALockLetGoAndTakenAgainGoesToTheWaitingProcessFirst) {
    const std::string file = "/var/mobile/Library/Preferences/shared.plist";
    struct Shared {
        std::atomic<int> round{0}, turns{0};
    };
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* shared = new (mem) Shared;
    constexpr int kRounds = 20;
    using Clock = std::chrono::steady_clock;
    auto waitFor = [](const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < end) usleep(200);
        return done();
    };
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        for (int r = 0; r < kRounds; ++r) {
            while (shared->round.load() <= r) usleep(100);  // until this side holds the lock
            FileLock mine(file, 10.0);
            if (!mine.held()) _exit(1);
            shared->turns.store(r + 1);
        }
        _exit(0);
    }
    const int lockFile = open(host(file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lockFile, 0);
    auto otherWaits = [&] {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 1;  // the mark of a waiting writer
        probe.l_len = 1;
        return fcntl(lockFile, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    };
    int handedOver = 0;
    for (int r = 0; r < kRounds; ++r) {
        ASSERT_TRUE(waitFor([&] { return shared->turns.load() == r; })) << "round " << r;
        {
            FileLock first(file);
            ASSERT_TRUE(first.held()) << first.failure();
            shared->round.store(r + 1);
            ASSERT_TRUE(waitFor(otherWaits)) << "round " << r << ": the other process never waited";
        }
        FileLock again(file);
        ASSERT_TRUE(again.held()) << again.failure();
        handedOver += shared->turns.load() == r + 1;
    }
    int status = 0;
    waitpid(other, &status, 0);
    close(lockFile);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(handedOver, kRounds * 3 / 4)
        << "the waiting process had its turn first in " << handedOver << " of " << kRounds << " hand-overs";
    munmap(mem, sizeof(Shared));
}
