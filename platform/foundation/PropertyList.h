// Property lists through libplist: any encoding read, XML written, writes atomic.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/objc.h"

class NSData;
class NSMutableDictionary;
class NSString;
namespace device {
class TemporaryFile;
}

namespace plist {

// What is parsed at all: larger files, and nesting deeper than this, are refused before the
// parser sees them (it recurses, and a deep binary list costs it quadratic time). `nodes`: the
// objects a binary list may expand to: its objects can be shared, and the parser copies each
// use, so a small file could otherwise stand for an exponential tree.
struct Limits {
    size_t bytes;
    uint64_t nodes;
};
// Preferences and every other property list.
constexpr Limits kFileLimits{32u << 20, 4u << 20};
// The music library, the one list that grows with what a person has: room for a million songs
// and some more (a million take 230 to 350 MB of XML, by how long their paths are, and up to
// 13 million objects), and no more, since a parse holds several times the file's size.
constexpr Limits kLibraryLimits{size_t(512) << 20, 16u << 20};
constexpr size_t kMaxFileBytes = kFileLimits.bytes;
constexpr int kMaxDepth = 512;

// Parses a property list of any encoding; nil when the bytes are not one. A NUL ends a
// string or a key, in every encoding, as it does when a string is written.
id parse(const std::vector<uint8_t>& bytes, Limits limits = kFileLimits);
// Reads a host file; nil when it is missing, unreadable, too large or not a property list.
id readHostFile(const std::string& hostPath, Limits limits = kFileLimits);
// libplist's own tree of a host file's property list, for a reader that takes only what it
// needs of a large list (the music library) rather than an object for every value. The file's
// bytes are gone before it is handed out. Empty when `readHostFile` would answer nil.
using Tree = std::unique_ptr<void, void (*)(void*)>;
Tree readHostTree(const std::string& hostPath, Limits limits);
// XML text of a value; empty when the value cannot be a property list.
std::string toXML(const NSObject* value);
std::vector<uint8_t> toBinary(const NSObject* value);
// A dictionary read for a read-modify-write, kept as libplist's nodes it was parsed into. A
// change that only sets and removes keys is made on the nodes (the value set becomes a node,
// nothing else an object); `dictionary()` makes the objects of the whole dictionary for a
// change that needs them, and writing it back then makes nodes only for the values set anew
// (and for every container, which may have changed inside). Either way the XML is what
// toXML() of the dictionary as objects would give.
class DictionaryEdit {
public:
    DictionaryEdit();  // of an empty dictionary
    explicit DictionaryEdit(const std::vector<uint8_t>& bytes, Limits limits = kFileLimits);
    ~DictionaryEdit();
    DictionaryEdit(const DictionaryEdit&) = delete;
    DictionaryEdit& operator=(const DictionaryEdit&) = delete;
    // Whether the bytes hold a dictionary.
    bool holdsDictionary() const { return root_ != nullptr; }
    // The dictionary as objects, made at the first call; nil when the bytes hold none.
    NSMutableDictionary* dictionary();
    // As NSMutableDictionary's: a nil value removes the key.
    void setObject(id value, const std::string& key);
    void setObject(id value, const NSString* key);
    void removeObjectForKey(const std::string& key) { setObject(nullptr, key); }
    // XML of the dictionary as it is now; empty when it cannot be a property list.
    std::string toXML();

private:
    struct Read {
        std::string key;
        Strong<NSObject> value;
        bool remake;  // written through the objects even when unchanged (see toXML)
    };
    std::string nodesXML();
    std::string objectsXML();

    void* root_ = nullptr;  // libplist's node of the dictionary
    bool binary_ = false;   // read from the binary encoding
    bool unwritable_ = false;
    NSMutableDictionary* dictionary_ = nullptr;
    Strong<NSObject> held_;   // the dictionary
    std::vector<Read> read_;  // in the nodes' order
};
// Writes XML to a host file through a temporary file in the same folder (device::TemporaryFile,
// its folder resolved beneath `beneath` when given) and a rename. `replace`, when given, moves
// the written temporary file (its argument) over the file in place of the plain rename, and
// answers whether it did; NO abandons the write.
bool writeHostFileAtomically(const std::string& hostPath, const NSObject* value,
                             const std::function<bool(device::TemporaryFile&)>& replace = {},
                             const std::string& beneath = "");
// The same with the XML made already.
bool writeHostXMLAtomically(const std::string& hostPath, const std::string& xml,
                            const std::function<bool(device::TemporaryFile&)>& replace = {},
                            const std::string& beneath = "");
// The property list in the file at a device path as the file is now: what the last parse
// made is answered again while one stat shows the same file with the same contents (device,
// inode, size, modification and change times), so a file polled ten times a second costs a
// stat while it stays the same. `exists`: whether anything is at the path.
id currentValueOfFile(const NSString* devicePath, bool* exists);
// Whether another live process has its temporary file of such a write beside the file: it
// is in the middle of writing it and about to rename it over.
bool otherWriterActive(const std::string& hostPath);

}  // namespace plist

// A value of a property-list type that has no class here (a UID, ...), kept as it was read so
// that a read-modify-write of the file carries it through unchanged.
class PLOpaqueValue : public NSObject {
    OBJC_CLASS(PLOpaqueValue, NSObject)
public:
    PLOpaqueValue() = default;
    explicit PLOpaqueValue(void* node) : node_(node) {}
    ~PLOpaqueValue() override;
    const void* node() const { return node_; }  // libplist's node
    std::string description() const override;

private:
    void* node_ = nullptr;
};

class NSPropertyListSerialization : public NSObject {
    OBJC_CLASS(NSPropertyListSerialization, NSObject)
public:
    // The property list the bytes hold; nil when they hold none.
    static id propertyListWithData(const NSData* data);
};
