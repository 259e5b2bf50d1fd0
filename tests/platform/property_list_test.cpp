// Property lists no well-behaved writer makes: NULs inside strings and keys, nesting deep
// enough to overflow a recursive parser, shared and cyclic references, values of types the
// platform has no class for, and files too large to parse at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"
#include "tests/support/BinaryPlist.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

id parse(const std::string& bytes) { return plist::parse(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

std::string text(id v) {
    auto* s = dynamic_cast<NSString*>(v);
    return s ? s->str() : "<not a string>";
}

const char* kXMLHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";

// {"k": "a<NUL>b", "title": "ok"} with the NUL where the case puts it.
struct NulCase {
    const char* name;
    std::string bytes;
    std::string key, value;  // what the file reads as: the NUL ends the string
};

std::vector<NulCase> nulCases() {
    using namespace std::string_literals;
    std::vector<NulCase> cases;
    cases.push_back(
        {"xml string",
         kXMLHead +
             "<dict><key>k</key><string>a\0b</string><key>title</key><string>ok</string></dict></plist>"s,
         "k", "a"});
    cases.push_back(
        {"xml key",
         kXMLHead +
             "<dict><key>k\0z</key><string>ab</string><key>title</key><string>ok</string></dict></plist>"s,
         "k", "ab"});
    cases.push_back(
        {"xml string ends with it",
         kXMLHead +
             "<dict><key>k</key><string>a\0</string><key>title</key><string>ok</string></dict></plist>"s,
         "k", "a"});
    {
        bplist::Builder b;
        int k = b.ascii("k"), v = b.utf16(u"a\0b"s), t = b.ascii("title"), ok = b.ascii("ok");
        cases.push_back({"binary utf-16 string", b.bytes(b.dict({{k, v}, {t, ok}})), "k", "a"});
    }
    {
        bplist::Builder b;
        int k = b.utf16(u"k\0z"s), v = b.ascii("ab"), t = b.ascii("title"), ok = b.ascii("ok");
        cases.push_back({"binary utf-16 key", b.bytes(b.dict({{k, v}, {t, ok}})), "k", "ab"});
    }
    {
        bplist::Builder b;
        int k = b.ascii("k"), v = b.ascii("a\0bcdefghijklmnopqrstuvwxyz"s), t = b.ascii("title"),
            ok = b.ascii("ok");
        cases.push_back({"binary long ascii string", b.bytes(b.dict({{k, v}, {t, ok}})), "k", "a"});
    }
    return cases;
}

}  // namespace

TEST(PropertyListInput, ANulEndsAStringOrKeyInEveryEncoding) {
    for (const NulCase& c : nulCases()) {
        auto* d = dynamic_cast<NSDictionary*>(parse(c.bytes));
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(text(d->objectForKey(c.key)), c.value) << c.name;
        EXPECT_EQ(text(d->objectForKey("title")), "ok") << c.name;
        EXPECT_EQ(d->count(), 2u) << c.name;
    }
    // Written, a string made in memory with a NUL is cut the same way.
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSString::with(std::string("a\0b", 3)), "k");
    auto* back = dynamic_cast<NSDictionary*>(parse(plist::toXML(d)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(back->objectForKey("k")), "a");
}

namespace {
// The text with a comment holding open arrays (and a ">") put before its first element.
std::string withComment(std::string xml) {
    return xml.insert(xml.find("<array>"), "<!-- <array><array> > <dict> -->");
}
}  // namespace

TEST(PropertyListInput, NestingPastTheLimitIsRefusedQuickly) {
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"xml at the limit", bplist::nestedArraysXML(plist::kMaxDepth), true},
        {"binary at the limit", bplist::nestedArrays(plist::kMaxDepth), true},
        {"xml one past", bplist::nestedArraysXML(plist::kMaxDepth + 1), false},
        {"binary one past", bplist::nestedArrays(plist::kMaxDepth + 1), false},
        {"xml 200,000 deep", bplist::nestedArraysXML(200000), false},
        {"binary 100,000 deep", bplist::nestedArrays(100000), false},
        {"binary 40,000 deep", bplist::nestedArrays(40000), false},
        // What a comment holds is no element; past it the counting goes on.
        {"xml at the limit, arrays in a comment", withComment(bplist::nestedArraysXML(plist::kMaxDepth)),
         true},
        {"xml one past, a comment before", withComment(bplist::nestedArraysXML(plist::kMaxDepth + 1)), false},
    };
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        id v = parse(c.bytes);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(v != nullptr, c.readable) << c.name;
        // Generous: only a parse that recurses or walks back up per node gets near it.
        EXPECT_LT(seconds, 1.0) << c.name;
    }
}

TEST(PropertyListInput, SharedAndCyclicReferencesAreBounded) {
    {
        // Each array holds the next one twice: 80 objects that stand for 2^80 of them.
        bplist::Builder b;
        std::vector<int> slots;
        for (int i = 0; i < 80; ++i) slots.push_back(b.reserve());
        for (int i = 0; i < 80; ++i)
            b.set(slots[size_t(i)],
                  b.arrayBytes(i + 1 < 80 ? std::vector<int>{slots[size_t(i) + 1], slots[size_t(i) + 1]}
                                          : std::vector<int>{}));
        EXPECT_EQ(parse(b.bytes(slots[0])), nullptr) << "exponential sharing";
    }
    {
        bplist::Builder b;
        int self = b.reserve();
        b.set(self, b.arrayBytes({self}));
        EXPECT_EQ(parse(b.bytes(self)), nullptr) << "an array holding itself";
    }
    {
        // Sharing within the bounds is ordinary: one key object used by every entry.
        bplist::Builder b;
        int key = b.ascii("title"), value = b.ascii("Song");
        std::vector<int> entries;
        for (int i = 0; i < 100; ++i) entries.push_back(b.dict({{key, value}}));
        auto* a = dynamic_cast<NSArray*>(parse(b.bytes(b.array(entries))));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->count(), 100u);
    }
}

TEST(PropertyListInput, UnmodelledValuesSurviveAReadModifyWrite) {
    TempDir tmp("md-plist");
    device::setRoot(tmp.path());
    bplist::Builder b;
    int u = b.ascii("u"), uid = b.uid(7), t = b.ascii("tint"), red = b.ascii("red");
    std::string bytes = b.bytes(b.dict({{u, uid}, {t, red}}));
    std::ofstream(tmp.path() + "/p.plist", std::ios::binary) << bytes;

    NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(NSSTR("/p.plist"));
    ASSERT_NE(d, nullptr) << "a UID does not make the dictionary unreadable";
    EXPECT_EQ(text(d->objectForKey("tint")), "red");
    d->setObject(NSNumber::numberWithBool(true), "checked");
    ASSERT_TRUE(d->writeToFile(NSSTR("/p.plist"), true));

    NSDictionary* back = NSDictionary::dictionaryWithContentsOfFile(NSSTR("/p.plist"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(back->objectForKey("tint")), "red");
    // XML has no UID of its own: it is written, and read back, as its {CF$UID} dictionary.
    EXPECT_EQ(d->objectForKey("u")->description(), "<UID 7>");
    EXPECT_EQ(back->objectForKey("u")->description(), "{CF$UID = 7}");
    EXPECT_EQ(plist::toXML(back), plist::toXML(d)) << "every later rewrite keeps it as it is";
    device::setRoot("");
}

TEST(PropertyListInput, FilesPastTheSizeBoundAreNotParsed) {
    TempDir tmp("md-plist");
    device::setRoot(tmp.path());
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSSTR("red"), "tint");
    std::string xml = plist::toXML(d);
    for (auto [name, size] :
         {std::pair{"/small.plist", xml.size()}, std::pair{"/large.plist", plist::kMaxFileBytes + 1}}) {
        // The large one is the small one with a hole after its end, read as NULs.
        std::ofstream(tmp.path() + name, std::ios::binary) << xml;
        fs::resize_file(tmp.path() + name, size);
    }
    EXPECT_NE(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/small.plist")), nullptr);
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR("/large.plist")), nullptr);
    device::setRoot("");
}

// A date a file holds is read exactly, shown as a date where a calendar can name it, and
// written back as a date every reader takes: a year of four digits. One that is no number, or
// beyond those years, cannot be written as it is.
TEST(PropertyListInput, DatesAreWrittenBackAsDatesEveryReaderTakes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double read, written;
        const char* xml;
        const char* shown;  // in a log line, a dump
    } cases[] = {
        {"an ordinary date", 600000000.5, 600000000.5, "2020-01-06T10:40:00Z", "2020-01-06 10:40:00 +0000"},
        {"after 2038", 3000000000.0, 3000000000.0, "2096-01-25T05:20:00Z", "2096-01-25 05:20:00 +0000"},
        {"before 1932", -3000000000.0, -3000000000.0, "1905-12-08T18:40:00Z", "1905-12-08 18:40:00 +0000"},
        {"no number", std::nan(""), 0, "2001-01-01T00:00:00Z", "<no date: nan s>"},
        {"for ever", inf, 252423993599.0, "9999-12-31T23:59:59Z", "<no date: inf s>"},
        {"before all time", -inf, -31588531200.0, "1000-01-01T00:00:00Z", "<no date: -inf s>"},
        {"past year 9999", 1e300, 252423993599.0, "9999-12-31T23:59:59Z", "<no date: 1e+300 s>"},
        {"past the calendar's years", 9e16, 252423993599.0, "9999-12-31T23:59:59Z", "<no date: 9e+16 s>"},
        {"long before them", -9e16, -31588531200.0, "1000-01-01T00:00:00Z", "<no date: -9e+16 s>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bplist::Builder b;
        int k = b.ascii("when"), d = b.date(c.read);
        auto* dict = dynamic_cast<NSDictionary*>(parse(b.bytes(b.dict({{k, d}}))));
        ASSERT_TRUE(dict);
        auto* date = dynamic_cast<NSDate*>(dict->objectForKey("when"));
        ASSERT_TRUE(date);
        if (std::isnan(c.read))
            EXPECT_TRUE(std::isnan(date->timeIntervalSinceReferenceDate()));
        else
            EXPECT_EQ(date->timeIntervalSinceReferenceDate(), c.read);
        const std::string xml = plist::toXML(dict);
        EXPECT_NE(xml.find(std::string("<date>") + c.xml + "</date>"), std::string::npos) << xml;
        auto* again = dynamic_cast<NSDictionary*>(parse(xml));
        ASSERT_TRUE(again);
        auto* back = dynamic_cast<NSDate*>(again->objectForKey("when"));
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->timeIntervalSinceReferenceDate(), c.written, 1.0);
        // A date made in code takes the same way out.
        auto* made = NSMutableDictionary::dictionary();
        made->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(c.read), "when");
        EXPECT_EQ(plist::toXML(made), xml);
        EXPECT_EQ(date->description(), c.shown);
    }
}
