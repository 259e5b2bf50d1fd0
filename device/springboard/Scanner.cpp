#include "device/springboard/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sched.h>
#include <sys/stat.h>
#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <unordered_map>

#include "device/audio/Decodable.h"
#include "device/springboard/Library.h"
#include "device/springboard/ScannerStream.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/runtime/objc.h"
#include "platform/uikit/Jpeg.h"

namespace fs = std::filesystem;

namespace springboard {
namespace {

const std::set<std::string>& audioExtensions() {
    static const std::set<std::string> e = {".mp3", ".m4a", ".m4b",  ".mp4", ".aac", ".flac",
                                            ".ogg", ".oga", ".opus", ".wav", ".aif", ".aiff",
                                            ".wv",  ".ape", ".mpc",  ".wma"};
    return e;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// TagLib reports damaged files on standard error; the scanner says it once, its own way.
class Quiet : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

std::optional<std::string> text(const TagLib::String& s) {
    if (s.isEmpty()) return std::nullopt;
    return s.to8Bit(true);
}

TagLib::ByteVector pictureOf(TagLib::ID3v2::Tag* tag) {
    if (!tag) return {};
    const auto& frames = tag->frameListMap()["APIC"];
    TagLib::ByteVector any;
    for (auto* f : frames)
        if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f)) {
            if (p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) return p->picture();
            if (any.isEmpty()) any = p->picture();
        }
    return any;
}

TagLib::ByteVector pictureOf(const TagLib::List<TagLib::FLAC::Picture*>& list) {
    TagLib::ByteVector any;
    for (auto* p : list) {
        if (p->type() == TagLib::FLAC::Picture::FrontCover) return p->data();
        if (any.isEmpty()) any = p->data();
    }
    return any;
}

// The embedded cover of a file, in whatever image format it was stored.
TagLib::ByteVector coverOf(TagLib::File* file) {
    if (auto* f = dynamic_cast<TagLib::MPEG::File*>(file)) return pictureOf(f->ID3v2Tag());
    if (auto* f = dynamic_cast<TagLib::FLAC::File*>(file)) return pictureOf(f->pictureList());
    if (auto* f = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (!f->tag() || !f->tag()->contains("covr")) return {};
        auto covers = f->tag()->item("covr").toCoverArtList();
        return covers.isEmpty() ? TagLib::ByteVector() : covers.front().data();
    }
    if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return f->tag() ? pictureOf(f->tag()->pictureList()) : TagLib::ByteVector();
    if (auto* f = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return f->tag() ? pictureOf(f->tag()->pictureList()) : TagLib::ByteVector();
    if (auto* f = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) return pictureOf(f->ID3v2Tag());
    if (auto* f = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) return pictureOf(f->tag());
    return {};
}

// The caps of the audio stream inside a container, as the tag library read it: what the
// decoder must take. "" where the container's first bytes tell already (or nobody knows).
std::string codecOf(TagLib::File* file) {
    if (dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) return "audio/x-vorbis";
    if (dynamic_cast<TagLib::Ogg::Opus::File*>(file)) return "audio/x-opus";
    if (dynamic_cast<TagLib::Ogg::FLAC::File*>(file)) return "audio/x-flac";
    if (dynamic_cast<TagLib::Ogg::Speex::File*>(file)) return "audio/x-speex";
    if (dynamic_cast<TagLib::ASF::File*>(file)) return "audio/x-wma";
    if (auto* f = dynamic_cast<TagLib::MP4::File*>(file)) {
        const auto* p = f->audioProperties();
        if (p && p->codec() == TagLib::MP4::Properties::AAC) return "audio/mpeg, mpegversion=(int)4";
        if (p && p->codec() == TagLib::MP4::Properties::ALAC) return "audio/x-alac";
    }
    return "";
}

uint64_t fnv1a(const std::vector<uint8_t>& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

constexpr uint32_t kCoverSide = 600;  // the most pixels a side of a written cover has

// A cover the device reads as it is (a PNG or JPEG that decodes whole) and no larger than a
// written cover: kept in the form it came in, as most are, which spares decoding and encoding.
const char* keptExtension(const std::vector<uint8_t>& b) {
    uint32_t w = 0, h = 0;
    if (!uikit::pictureSize(b, w, h) || std::max(w, h) > kCoverSide || !uikit::pictureReadable(b))
        return nullptr;
    return uikit::isJPEG(b) ? ".jpg" : ".png";
}

// Any other cover decoded and encoded as a PNG, at most kCoverSide pixels a side; nothing when
// it cannot be read.
std::optional<std::string> asPNG(const std::vector<uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* err = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &err);
    if (err) g_clear_error(&err);
    ok = gdk_pixbuf_loader_close(loader, &err) && ok;
    if (err) g_clear_error(&err);
    GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<std::string> result;
    if (pb) {
        int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        double k = std::min(1.0, double(kCoverSide) / std::max(w, h));
        GdkPixbuf* scaled = k < 1 ? gdk_pixbuf_scale_simple(pb, std::max(1, int(w * k)),
                                                            std::max(1, int(h * k)), GDK_INTERP_BILINEAR)
                                  : GDK_PIXBUF(g_object_ref(pb));
        gchar* png = nullptr;
        gsize size = 0;
        if (gdk_pixbuf_save_to_buffer(scaled, &png, &size, "png", &err, nullptr)) result.emplace(png, size);
        g_free(png);
        if (err) g_clear_error(&err);
        g_object_unref(scaled);
    }
    g_object_unref(loader);
    return result;
}

// What stands for a file's contents between scans, without reading it: its inode, size,
// modification and change times (a copy kept with its times is still a new inode; a change
// with the times set back still moves the change time). Not the device: it may be numbered
// anew at the next mount.
bool sameFile(const files::Identity& a, const files::Identity& b) {
    auto at = [](const timespec& t) { return std::pair(t.tv_sec, t.tv_nsec); };
    return a.inode == b.inode && a.size == b.size && at(a.modified) == at(b.modified) &&
           at(a.changed) == at(b.changed);
}

std::optional<files::Identity> identityFrom(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 6) return std::nullopt;
    for (const auto& v : j)
        if (!v.is_number_integer()) return std::nullopt;
    files::Identity id;
    id.inode = j[0].get<uint64_t>();
    id.size = j[1].get<int64_t>();
    id.modified = {time_t(j[2].get<int64_t>()), long(j[3].get<int64_t>())};
    id.changed = {time_t(j[4].get<int64_t>()), long(j[5].get<int64_t>())};
    id.regular = true;
    return id;
}

// The record a scan keeps beside the library it wrote (a file of its own, so that the library
// stays as MediaPlayer reads it): the identity of each song's file when it was read, and of
// the library file itself, so that a library that anyone else wrote voids the record.
fs::path recordPath(const std::string& libraryPath) {
    return fs::path(libraryPath).replace_extension(".scan.json");
}

// The library as the last scan left it: its entries, and by file those a re-scan may take
// as they are while the file's identity is the recorded one.
struct LastScan {
    std::vector<LibraryEntry> entries;
    std::string record;  // as it was read
    std::unordered_map<std::string, std::pair<const LibraryEntry*, files::Identity>> byFile;

    static LastScan of(const std::string& libraryPath) {
        LastScan last;
        last.entries = readLibrary(libraryPath).value_or(std::vector<LibraryEntry>{});
        const auto library = files::identityOf(libraryPath);
        std::ifstream in(recordPath(libraryPath), std::ios::binary);
        last.record.assign(std::istreambuf_iterator<char>(in), {});
        const nlohmann::json record = nlohmann::json::parse(last.record, nullptr, false);
        if (!library || record.is_discarded() || !record.is_object() || !record.contains("files") ||
            !record["files"].is_object())
            return last;
        const auto recorded = record.contains("library") ? identityFrom(record["library"]) : std::nullopt;
        if (!recorded || !sameFile(*recorded, *library)) return last;
        const auto& filesIn = record["files"];
        for (const LibraryEntry& e : last.entries) {
            auto it = filesIn.find(e.file);
            if (it == filesIn.end()) continue;
            if (auto id = identityFrom(*it)) last.byFile.emplace(e.file, std::pair(&e, *id));
        }
        return last;
    }

    // The entry of the last scan for a file that is as it was then, its cover still in place.
    const LibraryEntry* unchanged(const std::string& file, const files::Identity& now,
                                  const fs::path& libraryFolder) const {
        auto it = byFile.find(file);
        if (it == byFile.end() || !sameFile(it->second.second, now)) return nullptr;
        const LibraryEntry* e = it->second.first;
        std::error_code ec;
        if (!e->artwork.empty() && !fs::is_regular_file(libraryFolder / e->artwork, ec)) return nullptr;
        return e;
    }
};

// The record's text, written here rather than through a JSON tree (a tree of it took longer
// than the library file's). A name that is not UTF-8 cannot be a JSON text: such a file is
// left out and read again by every scan.
std::string recordText(const std::vector<std::pair<std::string, files::Identity>>& ids,
                       const files::Identity& library) {
    std::string out = "{\"files\":{";
    auto add = [&out](const files::Identity& id) {
        char number[24];
        out += '[';
        out.append(number, std::to_chars(number, number + sizeof number, uint64_t(id.inode)).ptr);
        for (const long long field :
             {(long long)id.size, (long long)id.modified.tv_sec, (long long)id.modified.tv_nsec,
              (long long)id.changed.tv_sec, (long long)id.changed.tv_nsec}) {
            out += ',';
            out.append(number, std::to_chars(number, number + sizeof number, field).ptr);
        }
        out += ']';
    };
    bool first = true;
    for (const auto& [file, id] : ids) {
        if (!g_utf8_validate(file.data(), gssize(file.size()), nullptr)) continue;
        out += first ? "\"" : ",\"";
        first = false;
        for (unsigned char c : file) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
        out += "\":";
        add(id);
    }
    out += "},\"library\":";
    add(library);
    return out + "}";
}

// Written without a flush to the disk: a record lost or torn by a crash reads as none (or as
// one for another library), and the next scan reads every file again.
void writeRecord(const std::string& libraryPath,
                 const std::vector<std::pair<std::string, files::Identity>>& ids, const std::string& before) {
    const auto library = files::identityOf(libraryPath);
    if (!library) return;
    const std::string text = recordText(ids, *library);
    if (text == before) return;
    auto tmp = device::TemporaryFile::beside(recordPath(libraryPath).string());
    if (!tmp || !tmp->write(text)) return;
    if (renameat(tmp->folder().fd(), tmp->name().c_str(), tmp->folder().fd(), tmp->targetName().c_str()) == 0)
        tmp->release();
}

// A folder's entries flushed to the disk: the renames made in it last over a crash.
bool syncFolder(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// How many files are read at once: the cores this process may run on, up to eight.
size_t readers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : int(std::thread::hardware_concurrency());
    return size_t(std::clamp(cores, 1, 8));
}

// Covers are written by the readers as they find them, each to a temporary file; a picture
// reaches its name only once its bytes are on the disk, and the library names it only once
// the names are, so that a crash leaves neither a torn cover nor a library naming a missing
// one. Flushers wait for the disk meanwhile, many at once (a flush takes milliseconds of the
// disk whatever its size, and flushes waited for together are written together). The same
// picture in several songs is one file.
class CoverStore {
public:
    explicit CoverStore(const fs::path& libraryFolder) : folder_(libraryFolder / "Artwork") {}
    ~CoverStore() { finish(); }

    // The key of the picture, by which nameOf() names it; the first song with it writes it.
    uint64_t add(const std::vector<uint8_t>& bytes) {
        const uint64_t key = fnv1a(bytes);
        {
            std::lock_guard lock(m_);
            if (!names_.try_emplace(key).second) return key;
        }
        std::optional<device::TemporaryFile> tmp;
        std::string rel = stage(bytes, key, tmp);
        std::unique_lock lock(m_);
        if (!tmp) {
            names_[key] = rel;
            return key;
        }
        room_.wait(lock, [&] { return staged_.size() < kHeld; });  // each holds open files
        staged_.push_back({key, std::move(rel), std::move(*tmp)});
        if (flushers_.size() < kFlushers) flushers_.emplace_back([this] { flush(); });
        work_.notify_one();
        return key;
    }

    // Waits for every cover to be in place; false when one placed cannot be made to last.
    bool finish() {
        {
            std::lock_guard lock(m_);
            closing_ = true;
        }
        work_.notify_all();
        flushers_.clear();  // joins them
        return !placed_ || synced_ || (synced_ = syncFolder(folder_));
    }

    // The picture's path relative to the library's folder; "" when it could not be written.
    const std::string& nameOf(uint64_t key) const { return names_.at(key); }

private:
    struct Staged {
        uint64_t key;
        std::string rel;
        device::TemporaryFile file;
    };
    static constexpr size_t kFlushers = 16, kHeld = 256;

    // The picture in the form it is kept in, written to a temporary file beside its name (or
    // none needed: the same picture is there from before). Its name, or "" when unreadable.
    std::string stage(const std::vector<uint8_t>& bytes, uint64_t key,
                      std::optional<device::TemporaryFile>& tmp) {
        const char* kept = keptExtension(bytes);
        char name[32];
        snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(key), kept ? kept : ".png");
        std::error_code ec;
        if (fs::is_regular_file(folder_ / name, ec)) return std::string("Artwork/") + name;
        std::optional<std::string> png;
        if (!kept && !(png = asPNG(bytes))) return "";
        fs::create_directories(folder_, ec);
        const std::string_view data =
            png ? std::string_view(*png)
                : std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (auto t = device::TemporaryFile::beside((folder_ / name).string())) tmp.emplace(std::move(*t));
        if (!tmp || !tmp->write(data)) {
            tmp.reset();
            return "";
        }
        return std::string("Artwork/") + name;
    }

    void flush() {
        std::unique_lock lock(m_);
        for (;;) {
            work_.wait(lock, [&] { return !staged_.empty() || closing_; });
            if (staged_.empty()) return;
            Staged s = std::move(staged_.back());
            staged_.pop_back();
            room_.notify_one();
            lock.unlock();
            const bool ok = s.file.commit();  // flushed, then renamed
            lock.lock();
            names_[s.key] = ok ? s.rel : "";
            placed_ |= ok;
        }
    }

    const fs::path folder_;
    std::mutex m_;
    std::condition_variable work_, room_;
    std::unordered_map<uint64_t, std::string> names_;
    std::vector<Staged> staged_;
    bool closing_ = false, placed_ = false, synced_ = false;
    std::vector<std::jthread> flushers_;  // last: they go first
};

// An audio file found: its path as found under the folder named (as it is reported), and as
// the library names it (absolute, without "." or "..").
struct AudioFile {
    std::string path, file;
};

// One audio file as the scan found it: its entry (none when skipped, with why), the key of
// its cover, and the identity it was read at (none when it changed too lately to vouch for).
struct Slot {
    std::optional<LibraryEntry> entry;
    std::string why;
    std::optional<uint64_t> cover;
    std::optional<files::Identity> identity;
    bool unchanged = false;
};

Slot readFile(const AudioFile& found, const LastScan& last, const fs::path& libraryFolder,
              CoverStore& covers) {
    Slot s;
    const std::string& path = found.path;
    const std::string& file = found.file;
    // Taken before the read: a change while it reads shows at the next scan.
    const auto id = files::identityOf(path);
    if (id && files::settledAtRead(*id)) s.identity = id;
    if (const LibraryEntry* e = id ? last.unchanged(file, *id, libraryFolder) : nullptr) {
        s.entry = *e;
        s.unchanged = true;
        return s;
    }
    ScanStream stream(path);
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid()) {
        s.why = "not a readable audio file";
    } else if (!ref.audioProperties() || ref.audioProperties()->lengthInMilliseconds() <= 0) {
        s.why = "no audio found in it";
    } else if (auto undecodable = audio::whyUndecodable(stream.fd(), codecOf(ref.file()))) {
        s.why = *undecodable;
    }
    if (!s.why.empty()) return s;
    LibraryEntry& e = s.entry.emplace();
    if (TagLib::Tag* tag = ref.tag()) {
        e.title = text(tag->title());
        e.artist = text(tag->artist());
        e.album = text(tag->album());
    }
    if (!e.title)
        e.title = fs::path(path).stem().string();  // as the phone's library does for an untagged file
    e.duration = ref.audioProperties()->lengthInMilliseconds() / 1000.0;
    e.file = file;
    const TagLib::ByteVector cover = coverOf(ref.file());
    if (!cover.isEmpty()) s.cover = covers.add(std::vector<uint8_t>(cover.begin(), cover.end()));
    return s;
}

// Every file read by as many readers as there are cores; `done` hears of each in path order,
// on the calling thread, as soon as it and those before it are read.
std::vector<Slot> readAll(const std::vector<AudioFile>& files, const LastScan& last,
                          const fs::path& libraryFolder, CoverStore& covers,
                          const std::function<void(size_t, const Slot&)>& done) {
    std::vector<Slot> slots(files.size());
    std::vector<char> ready(files.size());
    std::mutex m;
    std::condition_variable readyOne;
    std::atomic<size_t> next{0};
    std::vector<std::jthread> workers(std::min(readers(), files.size()));
    for (auto& w : workers)
        w = std::jthread([&] {
            for (size_t i; (i = next++) < files.size();) {
                Slot s = readFile(files[i], last, libraryFolder, covers);
                std::lock_guard lock(m);
                slots[i] = std::move(s);
                ready[i] = true;
                readyOne.notify_one();
            }
        });
    for (size_t i = 0; i < files.size(); ++i) {
        std::unique_lock lock(m);
        readyOne.wait(lock, [&] { return ready[i] != 0; });
        lock.unlock();
        done(i, slots[i]);
    }
    return slots;
}

bool isAudio(const char* name) {
    const char* dot = strrchr(name, '.');
    return dot && dot != name && audioExtensions().count(lower(dot));
}

// One folder's entries, as the standard library's recursive walk takes them: a link to a file
// followed, one to a folder not (but the folder named may be one), folders that cannot be read
// passed over. Its audio files go to `found`, its folders to `folders`; each path is its
// folder's and the entry's name joined, without the standard library's parsing of every path
// it makes. A folder is opened only when it is listed: a music folder may hold more folders
// than a process may have files open.
struct FolderToList {
    std::string path, file;
    bool named = false;  // the folder the scan was given
};

void list(const FolderToList& folder, std::vector<AudioFile>& found, std::vector<FolderToList>& folders) {
    const int fd =
        open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.named ? 0 : O_NOFOLLOW));
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        return;
    }
    const std::string sep = folder.path.ends_with('/') ? "" : "/";
    while (const dirent* d = readdir(dir)) {
        const char* name = d->d_name;
        if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
        unsigned type = d->d_type;
        struct stat st;
        if (type == DT_UNKNOWN)
            type = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                   : S_ISDIR(st.st_mode)                            ? DT_DIR
                   : S_ISLNK(st.st_mode)                            ? DT_LNK
                   : S_ISREG(st.st_mode)                            ? DT_REG
                                                                    : DT_UNKNOWN;
        if (type == DT_DIR) {
            folders.push_back({folder.path + sep + name, folder.file + "/" + name});
            continue;
        }
        if (!isAudio(name)) continue;
        if (type == DT_LNK && (fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))) continue;
        if (type == DT_REG || type == DT_LNK)
            found.push_back({folder.path + sep + name, folder.file + "/" + name});
    }
    closedir(dir);
}

// Every audio file beneath a folder, in no set order. Folders are listed by as many threads as
// files are read by: a music folder is often a folder an album, and opening each costs more
// than all that is in it.
std::vector<AudioFile> walk(FolderToList top) {
    std::vector<AudioFile> found;
    std::vector<FolderToList> waiting{std::move(top)};
    size_t listing = 0;
    std::mutex m;
    std::condition_variable more;
    auto work = [&] {
        std::vector<AudioFile> mine;
        std::vector<FolderToList> inside;
        std::unique_lock lock(m);
        for (;;) {
            more.wait(lock, [&] { return !waiting.empty() || listing == 0; });
            if (waiting.empty()) break;
            FolderToList f = std::move(waiting.back());
            waiting.pop_back();
            ++listing;
            lock.unlock();
            list(f, mine, inside);
            lock.lock();
            --listing;
            for (FolderToList& sub : inside) waiting.push_back(std::move(sub));
            inside.clear();
            more.notify_all();
        }
        for (AudioFile& a : mine) found.push_back(std::move(a));
    };
    {
        std::vector<std::jthread> threads(readers() - 1);
        for (auto& t : threads) t = std::jthread(work);
        work();
    }
    return found;
}

// The audio files under a folder (or the one file named), in path order: name by name along
// the path, which is the order of the paths' texts with each separator below every letter
// (compared so, they sort many times faster than as paths).
std::optional<std::vector<AudioFile>> audioFilesIn(const std::string& folder) {
    std::error_code ec;
    const std::string absolute = fs::absolute(folder, ec).lexically_normal().string();
    if (fs::is_regular_file(folder, ec)) {
        return std::vector<AudioFile>{{folder, absolute}};  // one file, whatever its name
    } else if (!fs::is_directory(folder, ec)) {
        return std::nullopt;
    }
    std::vector<AudioFile> found =
        walk({folder, absolute.ends_with('/') ? absolute.substr(0, absolute.size() - 1) : absolute, true});
    std::vector<std::pair<std::string, size_t>> keys(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        keys[i] = {found[i].path, i};
        std::replace(keys[i].first.begin(), keys[i].first.end(), '/', '\0');
    }
    std::sort(keys.begin(), keys.end());
    std::vector<AudioFile> files;
    files.reserve(found.size());
    for (auto& k : keys) files.push_back(std::move(found[k.second]));
    return files;
}

// The covers a scan wrote that the library it just wrote names no more: a re-scan takes the
// old ones away. Only the scan's own names ("0123456789abcdef.png" or ".jpg") are looked at.
void removeOldCovers(const fs::path& libraryFolder, const std::vector<LibraryEntry>& entries) {
    std::error_code ec;
    std::set<std::string> kept;
    for (const auto& e : entries)
        if (!e.artwork.empty()) kept.insert(fs::path(e.artwork).filename().string());
    for (const auto& f : fs::directory_iterator(libraryFolder / "Artwork", ec)) {
        const std::string name = f.path().filename().string();
        const bool ours = name.size() == 20 && (name.ends_with(".png") || name.ends_with(".jpg")) &&
                          name.find_first_not_of("0123456789abcdef") == 16;
        if (ours && !kept.count(name)) fs::remove(f.path(), ec);
    }
}

}  // namespace

ScanResult scanFolder(const std::string& folder, const std::string& libraryPath,
                      const std::function<void(const ScanEvent&)>& progress) {
    ScanResult r;
    const auto files = audioFilesIn(folder);
    if (!files) {
        r.error = "\"" + folder + "\" is not a folder or a file";
        return r;
    }
    objc::AutoreleasePool pool;
    const fs::path libraryFolder = fs::path(libraryPath).parent_path();
    const LastScan last = LastScan::of(libraryPath);
    static Quiet quiet;
    TagLib::setDebugListener(&quiet);
    CoverStore covers(libraryFolder);
    std::vector<Slot> slots = readAll(*files, last, libraryFolder, covers, [&](size_t i, const Slot& s) {
        const std::string& p = (*files)[i].path;
        if (!s.entry) r.skipped.push_back({p, s.why});
        if (progress)
            progress({s.entry ? ScanEvent::Kind::Progress : ScanEvent::Kind::Skipped, i + 1, files->size(), p,
                      s.why});
    });
    TagLib::setDebugListener(nullptr);
    const bool coversLast = covers.finish();
    std::vector<LibraryEntry> entries;
    std::vector<std::pair<std::string, files::Identity>> ids;
    for (Slot& s : slots) {
        if (!s.entry) continue;
        if (s.cover) s.entry->artwork = covers.nameOf(*s.cover);
        if (s.identity) ids.emplace_back(s.entry->file, *s.identity);
        r.unchanged += s.unchanged;
        entries.push_back(std::move(*s.entry));
    }
    // Nothing to play is no library: the one there stays.
    if (entries.empty()) {
        r.error = files->empty() ? "no audio files in \"" + folder + "\""
                                 : "none of the audio files in \"" + folder + "\" could be read";
        return r;
    }
    if (!coversLast) {
        r.error = "cannot write the covers beside \"" + libraryPath + "\"";
        return r;
    }
    r.added = entries.size();
    std::error_code ec;
    fs::create_directories(libraryFolder, ec);
    // The library as it stands is left alone when it already says all this.
    r.ok = entries == last.entries || (writeLibrary(libraryPath, entries) && syncFolder(libraryFolder));
    if (!r.ok) {
        r.error = "cannot write the library file \"" + libraryPath + "\"";
        return r;
    }
    writeRecord(libraryPath, ids, last.record);
    removeOldCovers(libraryFolder, entries);
    return r;
}

ScanProgress::ScanProgress(std::ostream& out, bool terminal, std::string prefix)
    : out_(out), terminal_(terminal), prefix_(std::move(prefix)) {}

// Each line goes out whole, in one write: standard error writes every piece it is given.
void ScanProgress::operator()(const ScanEvent& e) {
    const char* redraw = terminal_ ? "\r\033[K" : "";
    std::string line;
    if (e.kind == ScanEvent::Kind::Skipped) {
        line = (drawn_ ? redraw : "") + prefix_ + "skipped " + e.file + ": " + e.reason + "\n";
        out_ << line;
        drawn_ = false;
        return;
    }
    const size_t width = 30;
    size_t filled = e.total ? width * e.done / e.total : width;
    std::string name = std::filesystem::path(e.file).filename().string();
    if (name.size() > 40) name = name.substr(0, 37) + "...";
    line = redraw + ("[" + std::string(filled, '#')) + std::string(width - filled, '.') + "] " +
           std::to_string(e.done) + "/" + std::to_string(e.total) + " " + name + (terminal_ ? "" : "\n");
    out_ << line << std::flush;
    drawn_ = terminal_;
}

void ScanProgress::finish() {
    if (drawn_) out_ << "\n";
    drawn_ = false;
}

}  // namespace springboard
