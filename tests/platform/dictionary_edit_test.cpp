// A dictionary written back through the nodes it was read from must give the very XML that
// making every node again gives, whatever was changed between the read and the write.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Foundation.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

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

// Applies the change to a dictionary read the plain way and to one read for an edit, and
// compares what each writes.
void expectSameXML(const std::string& xml, const std::function<void(NSMutableDictionary*)>& change,
                   const std::string& what) {
    objc::AutoreleasePool pool;
    auto* plain = dynamic_cast<NSMutableDictionary*>(plist::parse(bytesOf(xml)));
    ASSERT_NE(plain, nullptr);
    change(plain);
    plist::DictionaryEdit edit(bytesOf(xml));
    ASSERT_NE(edit.dictionary(), nullptr);
    change(edit.dictionary());
    const std::string expected = plist::toXML(plain);
    EXPECT_EQ(edit.toXML(), expected) << what;
    EXPECT_EQ(edit.toXML(), expected) << what << ", written a second time";
}

TEST(DictionaryEdit, WritesWhatMakingEveryNodeAgainWrites) {
    const std::string xml = plist::toXML(sample());
    const std::vector<std::pair<std::string, std::function<void(NSMutableDictionary*)>>> changes = {
        {"nothing", [](NSMutableDictionary*) {}},
        {"a value set anew", [](NSMutableDictionary* d) { d->setObject(NSSTR("Light"), "blur"); }},
        {"the same value set again", [](NSMutableDictionary* d) { d->setObject(NSSTR("Dark"), "blur"); }},
        {"a new key", [](NSMutableDictionary* d) { d->setObject(NSNumber::numberWithBool(true), "new"); }},
        {"a key removed", [](NSMutableDictionary* d) { d->removeObjectForKey("alpha"); }},
        {"the first and last keys removed",
         [](NSMutableDictionary* d) {
             d->removeObjectForKey("enable");
             d->removeObjectForKey("data");
         }},
        {"a key removed and set again, which moves it to the end",
         [](NSMutableDictionary* d) {
             d->removeObjectForKey("blur");
             d->setObject(NSSTR("Dark"), "blur");
         }},
        {"an array changed inside",
         [](NSMutableDictionary* d) {
             dynamic_cast<NSMutableArray*>(d->objectForKey("list"))->addObject(NSSTR("three"));
         }},
        {"a dictionary changed inside",
         [](NSMutableDictionary* d) {
             dynamic_cast<NSMutableDictionary*>(d->objectForKey("inner"))->setObject(NSSTR("y"), "k2");
         }},
        {"a value of another type",
         [](NSMutableDictionary* d) { d->setObject(NSNumber::numberWithInt(7), "enable"); }},
        {"everything removed",
         [](NSMutableDictionary* d) {
             for (const std::string& k : std::vector<std::string>(d->keys())) d->removeObjectForKey(k);
         }},
    };
    for (const auto& [what, change] : changes) expectSameXML(xml, change, what);
}

TEST(DictionaryEdit, RandomEditsOfASettingsFile) {
    std::mt19937 rng(6);
    for (int round = 0; round < 40; ++round) {
        auto* d = NSMutableDictionary::dictionary();
        const int keys = int(rng() % 700);  // past the size where libplist starts a hash table
        for (int i = 0; i < keys; ++i)
            d->setObject(NSNumber::numberWithBool(rng() % 2), "k" + std::to_string(i));
        const std::string xml = plist::toXML(d);
        std::vector<std::tuple<int, int, int>> steps;  // what, which key, value
        for (int n = int(rng() % 12); n > 0; --n)
            steps.emplace_back(int(rng() % 3), int(rng() % (keys + 5)), int(rng() % 3));
        expectSameXML(
            xml,
            [&](NSMutableDictionary* e) {
                for (auto [what, key, value] : steps) {
                    const std::string k = "k" + std::to_string(key);
                    if (what == 0)
                        e->removeObjectForKey(k);
                    else if (value == 2)
                        e->setObject(NSSTR("text"), k);
                    else
                        e->setObject(NSNumber::numberWithBool(value == 1), k);
                }
            },
            "round " + std::to_string(round));
    }
}

TEST(DictionaryEdit, NoDictionaryInTheBytes) {
    EXPECT_EQ(plist::DictionaryEdit(bytesOf(plist::toXML(NSSTR("a string")))).dictionary(), nullptr);
    EXPECT_EQ(plist::DictionaryEdit(bytesOf("not a property list")).dictionary(), nullptr);
    plist::DictionaryEdit none(bytesOf("<plist><dict>"));
    EXPECT_EQ(none.dictionary(), nullptr);
    EXPECT_EQ(none.toXML(), "");
}

}  // namespace
