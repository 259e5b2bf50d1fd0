// Another user of the machine who can write in a folder where a root run writes plants links
// at the temporary names of each writer (and, for a file at a path the person names, at that
// path), leading to a file of root's: the writes never go through them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "device/installer/Package.h"
#include "device/sim/Gif.h"
#include "device/sim/PngText.h"
#include "device/sim/Recorder.h"
#include "device/springboard/Art.h"
#include "device/springboard/Library.h"
#include "device/springboard/Scanner.h"
#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Foundation.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/render/Render.h"
#include "tests/support/JpegBytes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool have(const char* program) {
    return system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A command run as the unprivileged user "nobody", or "" when this machine cannot.
std::string asNobody() {
    if (geteuid() != 0) return "";
    if (have("runuser")) return "runuser -u nobody -- ";
    if (have("setpriv")) return "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
    return "";
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

struct Writer {
    const char* what;
    std::string devicePath;  // the file written
    // Its temporary names, as they are and as they were, in the file's folder.
    std::function<std::vector<std::string>(const std::string& name)> temporaryNames;
    std::function<bool()> write;
    // A file at a path the person names: a link planted at that path itself is replaced, not
    // written through.
    bool atPersonsPath = false;
    std::function<void()> prepare = [] {};  // what is there before the write
};

std::vector<std::string> tmpDotPid(const std::string& name) {
    return {name + ".tmp." + std::to_string(getpid())};
}

// The host path of a file at a path the person names: its folder mapped, the name as it is
// (which may be a link by now).
std::string personsPath(const std::string& devicePath) {
    const fs::path p(devicePath);
    return device::hostPath(p.parent_path().string()) + "/" + p.filename().string();
}

// A song with an embedded cover, for the scanner.
std::string songWithCover(const std::string& folder) {
    std::ofstream(folder + "/cover.jpg", std::ios::binary)
        << mdtest::jpegBytes(24, 24, {200, 40, 40}, mdtest::Jpeg::Baseline);
    const std::string song = folder + "/music/song.mp3";
    fs::create_directories(folder + "/music");
    const std::string ffmpeg =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 -i '" + folder +
        "/cover.jpg' -map 0:a -map 1:v -c:v copy -id3v2_version 3 "
        "-disposition:v attached_pic -metadata title=Song '" +
        song + "'";
    return system(ffmpeg.c_str()) == 0 ? folder + "/music" : "";
}

// The device path of the cover the scanner writes for the music: found by a scan elsewhere.
std::string coverPathOf(const std::string& music) {
    TempDir scratch("melodeck-links-scan");
    device::setRoot(scratch.path());
    springboard::scanFolder(music, device::hostPath(medialibrary::kLibraryPath));
    const fs::path artwork = fs::path(medialibrary::kLibraryPath).parent_path() / "Artwork";
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(device::hostPath(artwork.string()), ec))
        return (artwork / f.path().filename()).string();
    return "";
}

TEST(PlantedLinks, NoWriterWritesThroughALinkAtItsTemporaryName) {
    const std::string nobody = asNobody();
    if (nobody.empty()) GTEST_SKIP() << "planting links as another user needs root and runuser or setpriv";
    const std::string pid = std::to_string(getpid());
    const std::string kOutside = "root's own file\n";
    auto* values = NSMutableDictionary::dictionary();
    values->setObject(NSNumber::numberWithBool(true), "enabled");
    TempDir media("melodeck-links-media"), cache("melodeck-links-cache");
    const std::string music = songWithCover(media.path());
    ASSERT_FALSE(music.empty()) << "ffmpeg could not make a song with a cover";
    const std::string cover = coverPathOf(music);
    ASSERT_FALSE(cover.empty()) << "the scanner wrote no cover";
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    const render::Frame picture(8, 8, 1);
    const std::string kSnapshot = "/var/mobile/Media/Pictures/snapshot.png";

    const Writer writers[] = {
        {"the preferences writer", "/var/mobile/Library/Preferences/com.melodeck.prefs.plist", tmpDotPid,
         [&] {
             return plist::updateDictionaryFile("/var/mobile/Library/Preferences/com.melodeck.prefs.plist",
                                                [](NSMutableDictionary* d) {
                                                    d->setObject(NSNumber::numberWithBool(true), "enabled");
                                                }) == plist::Update::Written;
         }},
        {"a settings page's file", "/var/mobile/Library/Preferences/com.melodeck.page.plist", tmpDotPid,
         [&] {
             return values->writeToFile(NSSTR("/var/mobile/Library/Preferences/com.melodeck.page.plist"),
                                        true);
         }},
        {"the pid file", supervisor::kHomeScreenPidFile,
         [&](const std::string& n) {
             return std::vector<std::string>{n + ".tmp" + pid, n + ".tmp." + pid};
         },
         [] {
             supervisor::writePidFile(supervisor::kHomeScreenPidFile);
             return true;
         }},
        {"the library copy", medialibrary::kLibraryPath, tmpDotPid,
         [] {
             springboard::LibraryEntry song;
             song.title = "Song";
             return springboard::writeLibrary(device::hostPath(medialibrary::kLibraryPath), {song});
         }},
        {"a picture", "/var/mobile/Library/SpringBoard/HomeBackground.png",
         [&](const std::string& n) {
             return std::vector<std::string>{n + "." + pid + ".tmp", n + ".tmp." + pid};
         },
         [] {
             return springboard::art::writeWallpaper(
                 device::hostPath("/var/mobile/Library/SpringBoard/HomeBackground.png"), 16, 16);
         }},
        {"the installer", "/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib",
         [](const std::string& n) { return std::vector<std::string>{n + ".dpkg-new"}; },
         [] {
             installer::installPackage(MELODECK_PACKAGE, device::root());
             return true;
         },
         false, [] { installer::installPackage(MELODECK_PACKAGE, device::root()); }},
        {"a cover the scanner writes", cover, tmpDotPid,
         [&] { return springboard::scanFolder(music, device::hostPath(medialibrary::kLibraryPath)).ok; }},
        {"a cached picture put in place", "/var/mobile/Library/SpringBoard/LockBackground.png", tmpDotPid,
         [] {
             return springboard::art::placeCached(
                 "wallpaper-links", device::hostPath("/var/mobile/Library/SpringBoard/LockBackground.png"),
                 [](const std::string& p) { return springboard::art::writeWallpaper(p, 16, 16); });
         }},
        {"the simulator's snapshot", kSnapshot, tmpDotPid,
         [&] { return picture.writePNG(personsPath(kSnapshot)); }, true},
        {"the simulator's name in a snapshot", kSnapshot, tmpDotPid,
         [&] { return sim::addPngText(device::hostPath(kSnapshot), "Software", "melodeck-sim"); }, false,
         [&] { picture.writePNG(device::hostPath(kSnapshot)); }},
        {"the simulator's animation", "/var/mobile/Media/Pictures/run.gif", tmpDotPid,
         [&] {
             sim::GifRecorder gif;
             gif.add(picture, 0.5);
             return gif.write(personsPath("/var/mobile/Media/Pictures/run.gif"), nullptr);
         },
         true},
        {"a window's recording", "/var/mobile/Media/session.txt", tmpDotPid,
         [] {
             sim::Recorder recording(personsPath("/var/mobile/Media/session.txt"));
             recording.line("home", 1.5);
             return recording.close();
         },
         true},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        TempDir rootDir("melodeck-links"), elsewhere("melodeck-links-outside");
        device::setRoot(rootDir.path());
        const fs::path target = device::hostPath(w.devicePath);
        fs::create_directories(target.parent_path());
        w.prepare();
        // The other user can reach the folder and write in it (no sticky bit: the kernel's own
        // guard for links in shared folders would hide a write through one).
        for (fs::path p = target.parent_path(); p.string().size() >= rootDir.path().size();
             p = p.parent_path())
            fs::permissions(p, fs::perms(0755), fs::perm_options::add);
        fs::permissions(target.parent_path(), fs::perms(0777));
        const fs::path outside = fs::path(elsewhere.path()) / "secret";
        std::ofstream(outside) << kOutside;
        const std::string name = target.filename().string();
        std::vector<std::string> planted = w.temporaryNames(name);
        if (w.atPersonsPath) planted.push_back(name);
        for (const std::string& n : planted) {
            const fs::path at = target.parent_path() / n;
            ASSERT_EQ(
                system((nobody + "ln -s " + quoted(outside.string()) + " " + quoted(at.string())).c_str()), 0)
                << at;
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(at)));
        }

        EXPECT_TRUE(w.write());
        EXPECT_EQ(readAll(outside), kOutside) << "written through a planted link";
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << target << " is no regular file";
        EXPECT_NE(readAll(target), kOutside);
    }
}

}  // namespace

namespace {

// The cache of drawn pictures is used only when its folders are this user's alone; one whose
// folder is a link another user planted, that others can write in, or that another user owns
// is left alone with one log line, and the picture is drawn in place.
TEST(PictureCache, IsUsedOnlyWhenItsFoldersAreOursAlone) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& cache, const fs::path& elsewhere)> plant;
        const char* why;  // "" when the cache is used
    } cases[] = {
        {"a fresh cache", [](const fs::path&, const fs::path&) {}, ""},
        {"a link to another folder",
         [](const fs::path& cache, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, cache / "melodeck");
             // Where the cache used to be, whoever had made it.
             fs::create_directory_symlink(elsewhere, cache / ("melodeck-" + std::to_string(geteuid())));
         },
         "it is a link"},
        {"a folder others can write in",
         [](const fs::path& cache, const fs::path&) {
             fs::create_directories(cache / "melodeck/art-2");
             fs::permissions(cache / "melodeck/art-2", fs::perms(0777));
             fs::create_directories(cache / ("melodeck-" + std::to_string(geteuid())) / "art-2");
             fs::permissions(cache / ("melodeck-" + std::to_string(geteuid())), fs::perms(0777));
         },
         "others can write in it"},
        {"a folder of another user",
         [](const fs::path& cache, const fs::path&) {
             fs::create_directories(cache / "melodeck");
             fs::permissions(cache / "melodeck", fs::perms(0700));
             if (chown((cache / "melodeck").c_str(), 65534, 65534) != 0) fs::remove(cache / "melodeck");
         },
         "it belongs to uid 65534"},
    };
    const char* given = getenv("TMPDIR");
    const std::optional<std::string> tmpdir = given ? std::optional<std::string>(given) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.why).find("uid") != std::string::npos && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": needs root to give a folder to another user\n";
            continue;
        }
        if (tmpdir)
            setenv("TMPDIR", tmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        TempDir cache("melodeck-cache"), elsewhere("melodeck-cache-elsewhere"),
            rootDir("melodeck-cache-root");
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        setenv("TMPDIR", cache.path().c_str(), 1);
        device::setRoot(rootDir.path());
        c.plant(cache.path(), elsewhere.path());

        const std::string picture = device::hostPath("/var/mobile/Library/SpringBoard/HomeBackground.png");
        fs::create_directories(fs::path(picture).parent_path());
        EXPECT_TRUE(springboard::art::placeCached("wallpaper-test", picture, [](const std::string& p) {
            return springboard::art::writeWallpaper(p, 16, 16);
        }));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(picture)));
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "the cache was used through a planted link";
        const std::string log = readAll(fs::path(rootDir.path()) / "var/log/syslog");
        const fs::path folder = fs::path(cache.path()) / "melodeck/art-2";
        if (*c.why) {
            EXPECT_NE(log.find("is not private (" + std::string(c.why) + ")"), std::string::npos) << log;
        } else {
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            std::error_code ec;
            EXPECT_FALSE(fs::is_empty(folder, ec) || ec) << "the picture was not cached";
            EXPECT_EQ(log.find("picture cache"), std::string::npos) << log;
        }
    }
    unsetenv("XDG_CACHE_HOME");
    if (tmpdir)
        setenv("TMPDIR", tmpdir->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
