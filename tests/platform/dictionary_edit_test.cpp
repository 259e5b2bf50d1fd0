// A dictionary written back through the nodes it was read from must give the very XML that
// making every node again gives, whatever the file held and whatever was changed between the
// read and the write: changed on the nodes (keys set and removed) or through its objects.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Foundation.h"
#include "tests/support/BinaryPlist.h"

namespace {

// Compares two ways to the same XML: expectedXML parses the bytes into objects, changes them and
// writes them anew, while plist::DictionaryEdit keeps what it read and takes the changes either
// through dictionary() or through its own setObject. The tests feed file bytes and a change to one
// of the two expectSameXML overloads; the one taking Sets covers both routes, the one taking a
// function covers the objects alone. The last two tests check the edit directly, where the bytes
// hold no dictionary or a value cannot be written.
std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Builds a new tree at each call, so a case may change or insert one without touching another. The
// order of the keys matters: the case that removes the first and last keys relies on "enable"
// being set first and "data" last.
NSMutableDictionary* sample() {
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithBool(true), "enable");
    d->setObject(NSNumber::numberWithBool(false), "checked");
    d->setObject(NSSTR("Dark"), "blur");
    d->setObject(NSNumber::numberWithDouble(0.45), "alpha");
    d->setObject(NSNumber::numberWithInt(3), "style");
    auto* list = NSMutableArray::array();
    list->addObject(NSSTR("one"));
    list->addObject(NSNumber::numberWithInt(2));
    d->setObject(list, "list");
    auto* inner = NSMutableDictionary::dictionary();
    inner->setObject(NSSTR("x"), "k");
    d->setObject(inner, "inner");
    d->setObject(NSData::dataWithBytes("\x01\x02", 2), "data");
    return d;
}

// A change as the settings writers make it: keys set (a nil value removes), in order.
using Sets = std::vector<std::pair<std::string, id>>;

// The reference: the file read into objects, changed, every node made again.
std::string expectedXML(const std::vector<uint8_t>& bytes,
                        const std::function<void(NSMutableDictionary*)>& change) {
    // The cast gives null both for bytes that do not parse and for a root of another type. The
    // marker returned then differs from the empty string an edit writes for such bytes, so two
    // failures cannot pass as a match.
    auto* plain = dynamic_cast<NSMutableDictionary*>(plist::parse(bytes));
    if (!plain) return "(no dictionary)";
    change(plain);
    return plist::toXML(plain);
}

// The change runs twice, once on the reference tree and once on the edit's, so it must do the same
// each time and reach inner objects through the dictionary it is given. The ASSERT leaves only
// this helper; the caller goes on.
void expectSameXML(const std::vector<uint8_t>& bytes, const std::function<void(NSMutableDictionary*)>& change,
                   const std::string& what) {
    objc::AutoreleasePool pool;
    const std::string expected = expectedXML(bytes, change);
    plist::DictionaryEdit edit(bytes);
    ASSERT_NE(edit.dictionary(), nullptr) << what;
    change(edit.dictionary());
    EXPECT_EQ(edit.toXML(), expected) << what << ", through the objects";
    // Writing must leave the edit as it was, so that a second write gives the same text.
    EXPECT_EQ(edit.toXML(), expected) << what << ", through the objects, written a second time";
}

// Runs the list through the objects first, by way of the other overload, then on a fresh edit
// whose dictionary() is not called, so that the changes reach it through setObject alone. The sets
// are applied in order, which matters when a key is removed and then set again.
void expectSameXML(const std::vector<uint8_t>& bytes, const Sets& sets, const std::string& what) {
    auto apply = [&](NSMutableDictionary* d) {
        for (const auto& [key, value] : sets) d->setObject(value, key);
    };
    expectSameXML(bytes, apply, what);
    objc::AutoreleasePool pool;
    const std::string expected = expectedXML(bytes, apply);
    plist::DictionaryEdit edit(bytes);
    ASSERT_TRUE(edit.holdsDictionary()) << what;
    for (const auto& [key, value] : sets) edit.setObject(value, key);
    EXPECT_EQ(edit.toXML(), expected) << what << ", on the nodes";
    EXPECT_EQ(edit.toXML(), expected) << what << ", on the nodes, written a second time";
}

TEST(DictionaryEdit, WritesWhatMakingEveryNodeAgainWrites) {
    const std::string xml = plist::toXML(sample());
    std::vector<std::pair<std::string, Sets>> sets = {
        {"nothing", {}},
        {"a value set anew", {{"blur", NSSTR("Light")}}},
        {"the same value set again", {{"blur", NSSTR("Dark")}}},
        {"a new key", {{"new", NSNumber::numberWithBool(true)}}},
        {"a key removed", {{"alpha", nullptr}}},
        {"the first and last keys removed", {{"enable", nullptr}, {"data", nullptr}}},
        {"a key removed and set again, which moves it to the end",
         {{"blur", nullptr}, {"blur", NSSTR("Dark")}}},
        {"a value of another type", {{"enable", NSNumber::numberWithInt(7)}}},
        {"a container set", {{"enable", sample()}}},
    };
    Sets removeAll;
    for (const std::string& key : sample()->keys()) removeAll.emplace_back(key, nullptr);
    sets.emplace_back("everything removed", removeAll);
    // The case above holds its own copy of the list, so this addition affects only the next one,
    // where "checked" is the single key left.
    removeAll.emplace_back("checked", NSNumber::numberWithBool(false));
    sets.emplace_back("everything removed and one key set again", removeAll);
    for (const auto& [what, change] : sets) {
        expectSameXML(bytesOf(xml), change, what);
        expectSameXML(plist::toBinary(sample()), change, what + ", read from the binary encoding");
    }
    // Sets can only replace or remove whole values under top-level keys, so changes inside a
    // container are tested through the objects alone.
    const std::vector<std::pair<std::string, std::function<void(NSMutableDictionary*)>>> changes = {
        {"an array changed inside",
         [](NSMutableDictionary* d) {
             dynamic_cast<NSMutableArray*>(d->objectForKey("list"))->addObject(NSSTR("three"));
         }},
        {"a dictionary changed inside",
         [](NSMutableDictionary* d) {
             dynamic_cast<NSMutableDictionary*>(d->objectForKey("inner"))->setObject(NSSTR("y"), "k2");
         }},
    };
    for (const auto& [what, change] : changes) expectSameXML(bytesOf(xml), change, what);
}

// Values whose nodes, as read, write otherwise than the objects made from them do.
TEST(DictionaryEdit, ValuesTheObjectsWriteOtherwise) {
    // The value is pasted in as raw XML and may bring further keys with it:
    // "<true/><key>v</key><false/>" makes the file hold enable, v, v again and last.
    auto file = [](const std::string& value) {
        return bytesOf("<plist version=\"1.0\"><dict><key>enable</key><true/><key>v</key>" + value +
                       "<key>last</key><string>x</string></dict></plist>");
    };
    // The two large integers are 2^64 - 1 and 2^63; the second is one more than a signed 64-bit
    // integer can hold.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"an integer past the signed range", file("<integer>18446744073709551615</integer>")},
        {"an integer just past the signed range", file("<integer>9223372036854775808</integer>")},
        {"a negative integer", file("<integer>-5</integer>")},
        {"a date past the year 9999", file("<date>12000-01-01T00:00:00Z</date>")},
        {"a date", file("<date>2020-05-01T10:15:00Z</date>")},
        {"a real", file("<real>1.000000000001</real>")},
        {"a string of markup", file("<string>&lt;a &amp; b&gt;</string>")},
        {"an empty string", file("<string></string>")},
        {"data", file("<data>AAEC</data>")},
        {"an array holding such an integer", file("<array><integer>18446744073709551615</integer></array>")},
        {"a dictionary inside", file("<dict><key>a</key><dict/></dict>")},
        {"a key twice", file("<true/><key>v</key><false/>")},
    };
    bplist::Builder b;
    int enable = b.ascii("enable"), v = b.ascii("v"), yes = b.boolean(true), uid = b.uid(7);
    int when = b.date(std::numeric_limits<double>::quiet_NaN()), half = b.reserve(), no = b.boolean(false);
    // The length is given because the bytes contain zeros, at the first of which a string made
    // from a plain literal would end.
    b.set(half, std::string("\x22\x3f\x00\x00\x00", 5));  // 0.5 as a real of four bytes
    const std::vector<std::pair<std::string, std::string>> binaries = {
        {"a UID", b.bytes(b.dict({{enable, yes}, {v, uid}}))},
        {"a date that is no number", b.bytes(b.dict({{enable, yes}, {v, when}}))},
        {"a real of four bytes", b.bytes(b.dict({{enable, yes}, {v, half}}))},
        {"a key twice, in the binary encoding", b.bytes(b.dict({{v, yes}, {enable, yes}, {v, no}}))},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> all = files;
    for (const auto& [what, bytes] : binaries) all.emplace_back(what, bytesOf(bytes));
    // Each file holds "enable" and "v" and none holds "new", so the four edits leave the unusual
    // value alone, replace a neighbour, append a key and remove the value itself.
    for (const auto& [what, bytes] : all) {
        expectSameXML(bytes, Sets{}, what + ", unchanged");
        expectSameXML(bytes, Sets{{"enable", NSNumber::numberWithBool(false)}}, what + ", another key set");
        expectSameXML(bytes, Sets{{"new", NSNumber::numberWithBool(true)}}, what + ", a key added");
        expectSameXML(bytes, Sets{{"v", nullptr}}, what + ", removed");
    }
}

TEST(DictionaryEdit, RandomEditsOfASettingsFile) {
    // The fixed seed gives the same rounds at every run, so the round number in a failure is
    // enough to find it again.
    std::mt19937 rng(6);
    for (int round = 0; round < 40; ++round) {
        // Declared before sets, whose ids are plain pointers, so the values live until the round's
        // comparison is done.
        objc::AutoreleasePool pool;
        auto* d = NSMutableDictionary::dictionary();
        const int keys = int(rng() % 700);  // past the size where libplist starts a hash table
        for (int i = 0; i < keys; ++i)
            d->setObject(NSNumber::numberWithBool(rng() % 2), "k" + std::to_string(i));
        const std::string xml = plist::toXML(d);
        Sets sets;
        for (int n = int(rng() % 12); n > 0; --n) {
            // Reaches five past the last key, so some edits add a key or remove one that is
            // absent: with 10 keys, k10 to k14 are new. The 5 also keeps the divisor above zero
            // when there are no keys.
            const int what = int(rng() % 4), key = int(rng() % (keys + 5));
            // The casts give the branches one common type, which NSString and NSNumber pointers
            // lack.
            id value = what == 0   ? nullptr
                       : what == 1 ? id(NSSTR("text"))
                       : what == 2 ? id(NSNumber::numberWithInt(int(rng() % 100)))
                                   : id(NSNumber::numberWithBool(rng() % 2));
            sets.emplace_back("k" + std::to_string(key), value);
        }
        expectSameXML(bytesOf(xml), sets, "round " + std::to_string(round));
    }
}

// Bytes without a dictionary leave an edit that ignores setObject and writes an empty string.
// Empty bytes belong here too, unlike an edit constructed with no bytes at all, which starts as an
// empty dictionary and can be filled.
TEST(DictionaryEdit, NoDictionaryInTheBytes) {
    for (const std::string& bytes : {plist::toXML(NSSTR("a string")), std::string("not a property list"),
                                     std::string("<plist><dict>"), std::string()}) {
        plist::DictionaryEdit none(bytesOf(bytes));
        EXPECT_FALSE(none.holdsDictionary()) << bytes;
        EXPECT_EQ(none.dictionary(), nullptr) << bytes;
        none.setObject(NSNumber::numberWithBool(true), "checked");
        EXPECT_EQ(none.toXML(), "") << bytes;
    }
    // Of no file: an empty dictionary, written as a new one is.
    plist::DictionaryEdit empty;
    EXPECT_EQ(empty.toXML(), plist::toXML(NSDictionary::dictionary()));
    empty.setObject(NSNumber::numberWithBool(true), "checked");
    auto* one = NSMutableDictionary::dictionary();
    one->setObject(NSNumber::numberWithBool(true), "checked");
    EXPECT_EQ(empty.toXML(), plist::toXML(one));
}

TEST(DictionaryEdit, AValueThatIsNoPropertyList) {
    plist::DictionaryEdit edit(bytesOf(plist::toXML(sample())));
    edit.setObject(NSNumber::numberWithBool(true), "enable");
    // One value that cannot be written empties the whole result, the valid change to "enable"
    // included, rather than dropping just its own key.
    edit.setObject(NSObject::class_(), "odd");  // no property-list type
    EXPECT_EQ(edit.toXML(), "");
}

}  // namespace
