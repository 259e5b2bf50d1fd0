#include "device/springboard/Scanner.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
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

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <unordered_map>

#include "device/audio/Decodable.h"
#include "device/springboard/Library.h"
#include "platform/device/TemporaryFile.h"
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

// Writes the cover under the artwork folder, named by its bytes; answers its path relative to
// the library file, or "" when it cannot be read.
std::string writeCover(const std::vector<uint8_t>& bytes, const fs::path& libraryFolder) {
    if (bytes.empty()) return "";
    const char* kept = keptExtension(bytes);
    char name[32];
    snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(fnv1a(bytes)),
             kept ? kept : ".png");
    std::string rel = std::string("Artwork/") + name;
    fs::path out = libraryFolder / rel;
    std::error_code ec;
    if (fs::is_regular_file(out, ec)) return rel;  // the same picture, written before
    std::optional<std::string> png;
    if (!kept && !(png = asPNG(bytes))) return "";
    fs::create_directories(out.parent_path(), ec);
    const std::string_view data =
        png ? std::string_view(*png)
            : std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return device::writeFileAtomically(out.string(), data) ? rel : "";
}

// Covers are read and written by workers while the scan goes on through the tags: a cover
// costs as much as the tags of many files. The same picture in several songs is written once.
class CoverWriter {
public:
    explicit CoverWriter(fs::path libraryFolder) : folder_(std::move(libraryFolder)) {}
    ~CoverWriter() { stop(); }

    void add(size_t entry, const TagLib::ByteVector& cover) {
        if (cover.isEmpty()) return;
        std::vector<uint8_t> bytes(cover.begin(), cover.end());
        const uint64_t hash = fnv1a(bytes);
        std::lock_guard lock(m_);
        auto [at, isNew] = byHash_.try_emplace(hash, jobs_.size());
        uses_.emplace_back(entry, at->second);
        if (!isNew) return;
        jobs_.push_back({std::move(bytes), ""});
        if (workers_.size() < kWorkers) workers_.emplace_back([this] { work(); });
        ready_.notify_one();
    }

    // Waits for every cover and names it in the entries that have it.
    void finish(std::vector<LibraryEntry>& entries) {
        stop();
        for (auto [entry, job] : uses_) entries[entry].artwork = jobs_[job].rel;
    }

private:
    struct Job {
        std::vector<uint8_t> bytes;
        std::string rel;
    };
    static inline const size_t kWorkers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);

    void work() {
        std::unique_lock lock(m_);
        for (;;) {
            ready_.wait(lock, [&] { return next_ < jobs_.size() || closing_; });
            if (next_ == jobs_.size()) return;
            Job& job = jobs_[next_++];  // a deque: the job stays where it is while more come
            lock.unlock();
            std::string rel = writeCover(job.bytes, folder_);
            lock.lock();
            job.rel = std::move(rel);
            job.bytes = {};
        }
    }

    void stop() {
        {
            std::lock_guard lock(m_);
            closing_ = true;
        }
        ready_.notify_all();
        for (auto& t : workers_) t.join();
        workers_.clear();
    }

    const fs::path folder_;
    std::mutex m_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    size_t next_ = 0;
    bool closing_ = false;
    std::unordered_map<uint64_t, size_t> byHash_;
    std::vector<std::pair<size_t, size_t>> uses_;  // entry, job
    std::vector<std::thread> workers_;
};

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
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_regular_file(folder, ec)) {
        files.push_back(folder);  // one file, whatever its name
    } else if (!fs::is_directory(folder, ec)) {
        r.error = "\"" + folder + "\" is not a folder or a file";
        return r;
    }
    for (auto it =
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code fe;
        if (it->is_regular_file(fe) && audioExtensions().count(lower(it->path().extension().string())))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    static Quiet quiet;
    TagLib::setDebugListener(&quiet);
    const fs::path libraryFolder = fs::path(libraryPath).parent_path();
    std::vector<LibraryEntry> entries;
    CoverWriter covers(libraryFolder);
    size_t done = 0;
    for (const fs::path& p : files) {
        ++done;
        std::string why;
        TagLib::FileRef ref(p.c_str(), true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.file() || !ref.file()->isValid()) {
            why = "not a readable audio file";
        } else if (!ref.audioProperties() || ref.audioProperties()->lengthInMilliseconds() <= 0) {
            why = "no audio found in it";
        } else if (auto undecodable = audio::whyUndecodable(p.string(), codecOf(ref.file()))) {
            why = *undecodable;
        }
        if (!why.empty()) {
            r.skipped.push_back({p.string(), why});
            if (progress) progress({ScanEvent::Kind::Skipped, done, files.size(), p.string(), why});
            continue;
        }
        LibraryEntry e;
        if (TagLib::Tag* tag = ref.tag()) {
            e.title = text(tag->title());
            e.artist = text(tag->artist());
            e.album = text(tag->album());
        }
        if (!e.title) e.title = p.stem().string();  // as the phone's library does for an untagged file
        e.duration = ref.audioProperties()->lengthInMilliseconds() / 1000.0;
        e.file = fs::absolute(p).lexically_normal().string();
        covers.add(entries.size(), coverOf(ref.file()));
        entries.push_back(std::move(e));
        if (progress) progress({ScanEvent::Kind::Progress, done, files.size(), p.string(), ""});
    }
    TagLib::setDebugListener(nullptr);
    covers.finish(entries);
    // Nothing to play is no library: the one there stays.
    if (entries.empty()) {
        r.error = files.empty() ? "no audio files in \"" + folder + "\""
                                : "none of the audio files in \"" + folder + "\" could be read";
        return r;
    }
    r.added = entries.size();
    fs::create_directories(libraryFolder, ec);
    r.ok = writeLibrary(libraryPath, entries);
    if (!r.ok) r.error = "cannot write the library file \"" + libraryPath + "\"";
    if (r.ok) removeOldCovers(libraryFolder, entries);
    return r;
}

ScanProgress::ScanProgress(std::ostream& out, bool terminal, std::string prefix)
    : out_(out), terminal_(terminal), prefix_(std::move(prefix)) {}

void ScanProgress::operator()(const ScanEvent& e) {
    const char* redraw = terminal_ ? "\r\033[K" : "";
    if (e.kind == ScanEvent::Kind::Skipped) {
        out_ << (drawn_ ? redraw : "") << prefix_ << "skipped " << e.file << ": " << e.reason << "\n";
        drawn_ = false;
        return;
    }
    const size_t width = 30;
    size_t filled = e.total ? width * e.done / e.total : width;
    std::string name = std::filesystem::path(e.file).filename().string();
    if (name.size() > 40) name = name.substr(0, 37) + "...";
    out_ << redraw << "[" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << e.done
         << "/" << e.total << " " << name << (terminal_ ? "" : "\n") << std::flush;
    drawn_ = terminal_;
}

void ScanProgress::finish() {
    if (drawn_) out_ << "\n";
    drawn_ = false;
}

}  // namespace springboard
