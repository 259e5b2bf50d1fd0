// melodeck-sim as a user runs it: scripts, the tour, the window without a display.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/sim/PngText.h"
#include "tests/support/JpegBytes.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
    bool groupGone = false;  // nothing of the run's process group was left running
    std::string leftOver;    // otherwise, what was: "pid (name) state" per process
    bool hung = false;       // ended by the test after its time limit
};

// The processes of a group as /proc shows them, for a message.
std::string groupMembers(pid_t group) {
    std::string out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(e.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        if (rest >> state >> parent >> pgrp && pgrp == group)
            out += stat.substr(0, close + 1) + " " + state + "\n";
    }
    return out;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "melodeck-sim-test-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the simulator in its own process group with `input` on standard input.
    Result sim(const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {}) {
        fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
        std::ofstream(in, std::ios::binary) << input;
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fi, 0), dup2(fo, 1), dup2(fe, 2);
            for (const auto& e : env) putenv(strdup(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(MELODECK_SIM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(MELODECK_SIM, argv.data());
            _exit(127);
        }
        Result r;
        int status = 0;
        // A run that outlives its limit is a hang: it is ended and reported as one.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                r.hung = true;
                break;
            }
            usleep(10000);
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The sanitizers' symbolizer, a child of the run that it leaves to init as it exits,
        // takes a moment to go; what the run left running stays.
        auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!(r.groupGone = kill(-pid, 0) != 0 && errno == ESRCH) &&
               std::chrono::steady_clock::now() < drained)
            usleep(10000);
        if (!r.groupGone) {
            r.leftOver = groupMembers(pid);
            kill(-pid, SIGKILL);
        }
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    Result script(const std::string& text) {
        return sim({"run", "-", "--device-root", (dir / "device").string()}, text);
    }

    fs::path dir;
    int limitSeconds = 90;
};

// Reads a PNG snapshot.
struct Picture {
    explicit Picture(const fs::path& p) : s(cairo_image_surface_create_from_png(p.c_str())) {}
    ~Picture() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    uint32_t at(int x, int y) const {
        cairo_surface_flush(s);
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 size_t(y) * cairo_image_surface_get_stride(s))[x];
    }
    // Mean absolute channel difference over a rectangle of pixels.
    double difference(const Picture& o, int x0, int y0, int x1, int y1) const {
        double sum = 0;
        long n = 0;
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 2) {
                uint32_t a = at(x, y), b = o.at(x, y);
                for (int sh = 0; sh < 24; sh += 8) sum += std::abs(int(a >> sh & 0xff) - int(b >> sh & 0xff));
                ++n;
            }
        return n ? sum / (3.0 * n) : 0;
    }
    cairo_surface_t* s;
};

TEST_F(SimTest, HelpAndVersionAndUsageErrors) {
    Result r = sim({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"run", "SCRIPT", "tour", "window", "scan", "FOLDER", "--zoom",
                             "expect [--presentation] NAME[.FIELD]", "dump [--presentation]", "--record",
                             "control-centre [close]", "F1"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    r = sim({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("melodeck-sim ", 0), 0u);
    // Every bad word, value or combination is a usage error (status 2) naming it.
    struct Case {
        std::vector<std::string> args;
        const char* says;
        int status = 2;
    };
    const Case cases[] = {
        {{}, "A subcommand is required"},
        {{"fly"}, "unknown command \"fly\""},
        {{"run"}, "SCRIPT is required"},
        {{"run", "x", "y"}, "not expected: y"},
        {{"run", "x", "--colour", "red"}, "not expected: --colour red"},
        {{"run", "-", "--zoom", "9", "--seconds", "-4"}, "--zoom"},
        {{"run", "-", "--seconds", "3"}, "--seconds"},
        {{"tour", "--gif", "a.gif"}, "--gif"},
        {{"scan"}, "FOLDER is required"},
        {{"window", "--seconds"}, "--seconds"},
        {{"window", "--seconds", "-4"}, "--seconds: Value -4 not in range"},
        {{"window", "--seconds", "nan"}, "--seconds: not a finite number"},
        {{"window", "--seconds", "1e12"}, "--seconds: Value 1e12 not in range"},
        {{"window", "--zoom", "9"}, "--zoom: Value 9 not in range 1 to 4"},
        {{"window", "--zoom", "1e20"}, "--zoom"},
        {{"window", "--zoom", "2.5"}, "--zoom"},
        {{"window", "--keep-root=maybe"}, "--keep-root"},
        {{"run", (fs::temp_directory_path() / "no-such-script").string()}, "cannot read the script", 1},
    };
    for (const Case& c : cases) {
        r = sim(c.args);
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// A bad line fails the run with its number and the problem, before or while it runs, and
// leaves nothing running.
TEST_F(SimTest, BadScriptsFailAtTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"launch\nwait 1\nfly away\n", 3, "unknown command \"fly\""},
        {"launch\nwait 0.5s\n", 2, "bad number \"0.5s\""},
        {"pref enable true\nlaunch\ntap icon:com.example.Nothing\n", 3,
         "unknown icon \"com.example.Nothing\""},
        {"launch\nwait 1\ntap view:nothingHere\n", 3, "unknown view \"nothingHere\""},
        {"launch\n\nplay 999\n", 3, "there is no item 999"},
        {"launch\ntype \"hello\"\n", 2, "no text field has the focus"},
        {"launch\nexpect isShow == true\n", 2, "isShow == true does not hold: isShow is false"},
        {"launch\nexpect nosuchname == 1\n", 2, "unknown name \"nosuchname\""},
        {"launch\nexpect art.frame.q == 1\n", 2, "has no field \"q\""},
        {"launch\nfinger up\n", 2, "the finger is not down"},
        {"launch\nopen com.example.Nothing\n", 2, "unknown app"},
        {"library folder /no/such/folder\nlaunch\n", 1, "is not a folder"},
        {"launch\ntap 5000,5000\n", 2, "the point 5000,5000 is off the screen (iphone5s: 320 x 568 points"},
        {"profile iphone4\nlaunch\ndrag 10,500 to 10,300\n", 3, "off the screen (iphone4: 320 x 480"},
        {"launch\nfinger down -1,10\n", 2, "the point -1,10 is off the screen"},
        // Host files are checked as the script is read: the dump before them never runs.
        {"launch\ndump isShow\nprefs-file write /nonexistent\n", 3,
         "\"/nonexistent\" is not a readable file"},
        {"launch\ndump isShow\nsupport put Play.png /nonexistent.png\n", 3, "is not a readable file"},
        {"library file /nonexistent.plist\nlaunch\n", 1, "is not a readable file"},
        {"launch\ndump isShow\nprefs-file write /\n", 3, "\"/\" is not a readable file"},
    };
    for (const Case& c : cases) {
        Result r = script(c.script);
        EXPECT_EQ(r.status, 1) << c.script << r.err;
        if (std::string(c.script).find("dump isShow\n") != std::string::npos) {
            EXPECT_EQ(r.out.find("isShow"), std::string::npos) << "nothing ran: " << r.out;
        }
        std::string want = "line " + std::to_string(c.line) + ": ";
        EXPECT_NE(r.err.find(want), std::string::npos) << c.script << " → " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.script << " → " << r.err;
        EXPECT_TRUE(r.groupGone) << c.script << "\n" << r.leftOver;
    }
}

// No script holds the run for ever: every time and count is bounded and checked before
// anything runs, and a message shows a bad word escaped and cut.
TEST_F(SimTest, BadScriptsNeverHang) {
    limitSeconds = 20;
    const std::string huge(60000, 'x');
    struct Case {
        std::string script;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"launch\nwait 1e12\n", 2, "the seconds must be at most 3600 seconds"},
        {"launch\nwait 1e308\n", 2, "at most 3600 seconds"},
        {"launch\nwait 3600.5\n", 2, "at most 3600 seconds"},
        {"launch\nwait inf\n", 2, "bad number \"inf\""},
        {"launch\nwait nan\n", 2, "bad number \"nan\""},
        {"launch\ndrag 10,10 by 0,100 over 1e6\n", 2, "the duration must be at most 60 seconds"},
        {"launch\nswipe 10,10 by 0,100 over 61\n", 2, "at most 60 seconds"},
        {"launch\nplay 1e300\n", 2, "the item number must be at most 1000000"},
        {"launch\nplay other \"a\" \"b\" \"c\" 1e300\n", 2, "at most 86400 seconds"},
        {"launch\ntap 1e400,1\n", 2, "bad number in"},
        {"launch\nfly\x01\x1b[2J\n", 2, "unknown command \"fly\\x01\\x1b[2J\""},
        {"launch\n" + huge + "\n", 2, "(cut; 60000 bytes)"},
        {"launch\ntype " + std::string(70000, 'y') + "\n", 2, "longer than 65536 bytes"},
        {"\xEF\xBB\xBFlaunch\nwait x\n", 2, "bad number \"x\""},
    };
    for (const Case& c : cases) {
        Result r = script(c.script);
        EXPECT_FALSE(r.hung) << c.script.substr(0, 60);
        EXPECT_EQ(r.status, 1) << c.script.substr(0, 60) << r.err.substr(0, 300);
        EXPECT_NE(r.err.find("line " + std::to_string(c.line) + ": "), std::string::npos)
            << r.err.substr(0, 300);
        EXPECT_NE(r.err.find(c.says), std::string::npos)
            << c.script.substr(0, 60) << " → " << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 1000u) << "a bad word is cut";
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "control bytes are escaped";
    }
    // A byte-order mark before the first command is the editor's, not the script's.
    Result r = script("\xEF\xBB\xBFlaunch\nexpect locked == false\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, DumpsAndExpectsReadTheSystem) {
    Result r = script(R"(pref enable true
launch
wait 1
expect isShow == false
expect art.frame.w ~= 213.33
expect art.cornerRadius == 50
expect locked == false
expect frontApp == ""
expect songList.count > 0
play 0
wait 1.5
expect nowPlaying.playing == true
dump isShow time_wait nowPlaying
lock
expect locked == true
)");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, dump;
    while (std::getline(lines, line))
        if (line.rfind("{\"t\"", 0) == 0) dump = line;
    ASSERT_FALSE(dump.empty()) << r.out;
    EXPECT_NE(dump.find("\"isShow\":false"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"time_wait\":1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"playing\":true"), std::string::npos) << dump;
}

// The preference writer takes the lock, keeps the other keys and marks the file changed;
// the home screen applies it within a tenth of a second.
TEST_F(SimTest, PrefsReachTheHomeScreen) {
    Result r = script(R"(pref enable true
pref square true
launch
wait 0.5
expect art.cornerRadius == 0
pref square false
wait 0.2
expect art.cornerRadius == 50
)");
    EXPECT_EQ(r.status, 0) << r.err;
}

// What a QA script makes happen, each checked by what the system is meant to do with it.
TEST_F(SimTest, ScriptsMakeHappenWhatTheSystemReactsTo) {
    fs::path raw = dir / "raw.plist";
    std::ofstream(raw) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>enable</key><true/><key>square</key><true/><key>checked</key><false/></dict></plist>
)";
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"something plays when the panel is built",
         "pref enable true\nplay 1\nlaunch\nwait 1.1\nexpect player.playbackState == 1\n"
         "expect player.nowPlayingItem == \"Paper Planes Over Lisbon\"\nexpect title.text == \"Paper Planes "
         "Over Lisbon\"\n"
         "expect play.image == \"Pausa.png\"\n"},
        {"the Music icon in a folder at launch: the upkeep leaves it without its drag",
         "pref enable true\nfolder com.apple.Music in\nlaunch\nwait 0.5\nexpect added == false\n"
         "folder com.apple.Music out\nwait 0.3\nexpect added == true\n"
         "expect musicIcon.gestureRecognizers.0.class == \"UIPanGestureRecognizer\"\n"},
        {"the Music icon on a page is dragged into the panel",
         "pref enable true\nplace com.apple.Music page 0 1,2\nlaunch\nwait 0.5\n"
         "expect musicIcon.frame.x == 168\nexpect musicIcon.gestureRecognizers.0.action == \"sposta:\"\n"
         "drag icon:com.apple.Music by 0,-200 over 0.4\nwait 2\nexpect isShow == true\n"},
        {"seek moves the time and seeking is a state of its own",
         "pref enable true\nlaunch\nplay 0\nseek 100\nwait 0.5\nexpect player.currentPlaybackTime ~= 100.5\n"
         "seek forward\nexpect player.playbackState == 4\nseek end\nexpect player.playbackState == 1\n"
         "play other \"T\" \"A\" \"B\" 60\nseek other 50\nwait 1\nexpect nowPlaying.elapsed ~= 51\n"},
        {"a raw write without the stamp is not applied; a stamped one is",
         "pref enable true\nlaunch\nwait 0.5\nexpect art.cornerRadius == 50\nprefs-file set square "
         "true\nwait 0.5\n"
         "expect prefsFile.square == true\nexpect prefsFile.checked == true\nexpect art.cornerRadius == 50\n"
         "prefs-file write " +
             raw.string() + "\nwait 0.5\nexpect art.cornerRadius == 0\nexpect prefsFile.checked == true\n"},
        {"a read-only preferences folder keeps the home screen running",
         "pref enable true\nprefs-file readonly on\nlaunch\nwait 1\ndump log\nwait 1\nexpect log.count == 0\n"
         "expect prefsFile.checked == false\nexpect enabled == true\nprefs-file readonly off\nwait 0.5\n"
         "expect prefsFile.checked == true\n"},
        {"a cancelled pull leaves isGrabbing as it was",
         "pref enable true\nlaunch\nwait 0.5\ngesture\nwait 1\nfinger down view:grabbers\nfinger move "
         "160,150\n"
         "wait 0.1\nfinger move 160,200\nexpect isGrabbing == true\nfinger cancel\nwait 1\nexpect isGrabbing "
         "== true\n"
         "expect isBanner == true\n"},
        {"a second finger taps next while the first holds the pull",
         "pref enable true\nlaunch\nplay 0\nwait 1.5\ngesture\nwait 1\nfinger down view:grabbers\n"
         "finger move 160,300\nwait 0.1\nfinger move 160,600\nwait 1\nfinger up\nwait 1\nfinger down "
         "view:grabbers\n"
         "finger move 160,100\nexpect isGrabbing == true\nfinger 2 down view:next\nwait 0.05\nfinger 2 up\n"
         "wait 1.5\nexpect player.nowPlayingItem != \"Paper Planes Over Lisbon\"\nexpect isGrabbing == "
         "true\nfinger up\n"},
    };
    for (const Case& c : cases) {
        Result r = script(c.script);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    }
}

// What a QA script reads, each checked against what the system is meant to show.
TEST_F(SimTest, ScriptsSeeWhatTheSystemShows) {
    const std::string present =
        "pref enable true\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-250 over 0.4\n";
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"the song table's rows as laid out, in the preferences' colours",
         "pref tint \"red\"\npref font_tint \"blue\"\n" + present +
             "wait 2.5\nexpect tableView.separatorColor.r == 1\nexpect tableView.separatorColor.b == 0\n"
             "expect tableView.cells.count >= 5\nexpect tableView.cells.0.text == \"Love Song\"\n"
             "expect tableView.cells.1.row == 1\nexpect tableView.cells.1.text == \"Paper Planes Over "
             "Lisbon\"\n"
             "expect tableView.cells.0.detailText == null\nexpect tableView.cells.0.font.name == "
             "\"HelveticaNeue\"\n"
             "expect tableView.cells.0.font.size == 10\nexpect tableView.cells.0.numberOfLines == 4\n"
             "expect tableView.cells.0.image == \"demo-01.png\"\nexpect tableView.cells.0.textColor.b == 1\n"
             "expect tableView.cells.0.textColor.r == 0\n"},
        {"the Activator listener's answers as the gesture library reads them",
         "launch\nexpect activator.title == \"Melodeck\"\nexpect activator.description == \"Present/Dimiss "
         "Melodeck\"\n"
         "expect activator.group == null\nexpect activator.icon.1 == true\nexpect activator.icon.2 == true\n"
         "expect activator.smallIcon.2 == true\nexpect activator.modes.count == 3\nexpect activator.modes ~= "
         "\"lockscreen\"\n"
         "expect activator.modes ~= \"application\"\n"},
        {"the panel unfolds out of the inset copy of the icon by its bottom edge, and folds back into it",
         present +
             "wait 0.6\nexpect genie.current.edge == \"bottom\"\nexpect genie.current.expanding == true\n"
             "expect genie.current.rect.x == 135\nexpect genie.current.rect.w == 50\nexpect "
             "genie.current.rect.h == 64\n"
             "wait 1\nexpect genie.current == null\nexpect genie.last.expanding == true\nhome\nwait 0.3\n"
             "expect genie.current.expanding == false\nexpect genie.current.rect.w == 50\nwait 2\n"
             "expect genie.current == null\nexpect isShow == false\n"},
        {"during the move up the screen shows the icon on its way, the model at its end",
         present +
             "wait 0.35\nexpect musicIcon.frame.y ~= -424.8\nexpect --presentation musicIcon.frame.y > -400\n"
             "expect --presentation musicIcon.modelFrame.y ~= -424.8\nwait 0.4\n"
             "expect --presentation musicIcon.frame.y ~= -424.8\n"},
        {"the control centre goes away animated when the panel is up, at once over the panel",
         present + "control-centre\nwait 2\nexpect isShow == true\nexpect dismissed.controlCenter.animated "
                   "== true\n"
                   "control-centre\nexpect controlCenter == false\nexpect dismissed.controlCenter.animated "
                   "== false\n"
                   "expect dismissed.controlCenter.t ~= 2.9\n"},
    };
    for (const Case& c : cases) {
        Result r = script(c.script);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    }
}

// The Music icon on a page and in the dock take their own branches: the icon offset (20, or
// the dock's top), where the present puts the icon, and whether the backdrop follows the
// finger during the collapse drag.
TEST_F(SimTest, PageAndDockIconsTakeTheirOwnBranches) {
    const std::string collapse =
        "drag icon:com.apple.Music by 0,-200 over 0.4\nwait 2.5\nexpect isShow == true\n"
        "finger down view:music\nwait 0.05\nfinger move 160,300\nwait 0.3\nexpect genie.current.edge == "
        "\"top\"\n"
        "expect genie.current.rect.x == 160\nexpect genie.current.rect.y == 568\nexpect genie.current.rect.w "
        "== 1\n"
        "finger move 160,500\nwait 0.1\n";
    const std::string home = "finger up\nwait 1\nexpect isShow == false\nexpect music.hidden == true\n";
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"on a page: offset 20, a tenth of the page's height down, the backdrop keeps its alpha",
         "pref enable true\nplace com.apple.Music page 0 1,2\nlaunch\nwait 0.5\nexpect musicIcon.frame.y == "
         "95\n" +
             collapse.substr(0, collapse.find("finger down")) +
             "expect musicIcon.frame.x == 130\nexpect musicIcon.frame.y ~= 45.2\nexpect music.frame.y ~= "
             "65.2\n" +
             collapse.substr(collapse.find("finger down")) +
             "expect --presentation cover.alpha == 1\nexpect music.frame.y == 463\nexpect musicIcon.frame.y "
             "== 443\n" +
             home +
             "expect musicIcon.frame.x == 168\nexpect musicIcon.frame.y == 95\nexpect saved.y == 95\n"},
        {"in the dock: offset the dock's top, nine tenths above it, the backdrop follows the finger",
         "pref enable true\nlaunch\nwait 0.5\n" + collapse.substr(0, collapse.find("finger down")) +
             "expect musicIcon.frame.y ~= -424.8\nexpect music.frame.y ~= 47.2\n" +
             collapse.substr(collapse.find("finger down")) +
             "expect cover.alpha ~= 0.1596\nexpect musicIcon.frame.y == -9\n" + home +
             "expect musicIcon.frame.y == 11\nexpect saved.y == 11\n"},
    };
    for (const Case& c : cases) {
        Result r = script(c.script);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    }
}

TEST_F(SimTest, TourWritesDistinctPicturesShowingThePanel) {
    fs::path out = dir / "tour";
    Result r = sim({"tour", "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(fs::absolute(out).string()), std::string::npos) << "the tour says where: " << r.out;
    std::vector<fs::path> pictures;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".png") pictures.push_back(e.path());
    std::sort(pictures.begin(), pictures.end());
    ASSERT_GE(pictures.size(), 10u);
    EXPECT_TRUE(fs::file_size(out / "tour.gif") > 10000);
    for (const fs::path& p : pictures)
        EXPECT_EQ(sim::pngText(p.string(), "Software"), "melodeck-sim " MELODECK_VERSION)
            << p << " names its maker";
    for (size_t i = 1; i < pictures.size(); ++i) {
        Picture a(pictures[i - 1]), b(pictures[i]);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(b.width(), 640);
        // Tile by tile, so that a small change (a check mark moving) counts too.
        double most = 0;
        for (int y = 0; y < 1136; y += 71)
            for (int x = 0; x < 640; x += 80) most = std::max(most, a.difference(b, x, y, x + 80, y + 71));
        EXPECT_GT(most, 0.5) << pictures[i - 1] << " and " << pictures[i] << " look the same";
    }
    // The panel: the artwork region (art, inside the container at 142 points) differs from the
    // home screen before the drag, and the whole screen is blurred over.
    Picture home(out / "01-home.png"), panel(out / "04-panel.png");
    ASSERT_TRUE(home.ok() && panel.ok());
    EXPECT_GT(panel.difference(home, 2 * 60, 2 * 160, 2 * 260, 2 * 360), 20);
    EXPECT_GT(panel.difference(home, 0, 2 * 450, 640, 2 * 560), 10) << "the backdrop covers the dock too";
}

// The README's pictures are the tour's: each names the version that made it, and the README
// says the same.
TEST(Docs, TheReadmePicturesNameTheVersionThatMadeThem) {
    std::ifstream in(SOURCE_DIR "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    for (const char* name : {"tour-04-panel.png", "tour-10-banner.png", "tour-20-style.png"}) {
        std::optional<std::string> made = sim::pngText(std::string(SOURCE_DIR "/docs/") + name, "Software");
        ASSERT_TRUE(made) << name << " names no version";
        EXPECT_NE(readme.str().find("made by `" + *made + "`"), std::string::npos) << name << ": " << *made;
    }
}

// The tour's Settings side: each step shows what its name says, in the place it is drawn.
TEST_F(SimTest, TourSettingsStepsShowWhatTheySay) {
    fs::path out = dir / "tour";
    Result r = sim({"tour", "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto pic = [&](const char* name) {
        return std::make_unique<Picture>(out / (std::string(name) + ".png"));
    };
    struct Pair {
        const char *before, *after, *what;
        int x0, y0, x1, y1;  // pixels where the change is drawn
    };
    const Pair changes[] = {
        {"12-home-again", "13-settings", "the Settings app's list over the home screen", 0, 0, 640, 1136},
        {"13-settings", "14-welcome", "the wizard's welcome page: logo and title", 0, 180, 640, 520},
        {"14-welcome", "15-question", "a question with its row", 0, 840, 640, 950},
        {"15-question", "16-activator", "the Activator page's gestures", 0, 90, 640, 600},
        {"16-activator", "17-blur-picker", "the blur picker's selected row", 250, 960, 390, 1016},
        {"17-blur-picker", "18-tutorial", "the tutorial's picture", 200, 670, 440, 900},
        {"18-tutorial", "19-root", "the root page's header", 0, 130, 640, 520},
        {"19-root", "20-style", "the style page", 0, 130, 640, 1136},
        {"22-blur-checked", "23-apex-alert", "the alert", 60, 440, 580, 700},
        {"23-apex-alert", "24-credits", "the credits' two people", 0, 200, 640, 640},
        {"24-credits", "25-card", "the developer's card", 0, 300, 640, 1136},
        {"25-card", "26-bundle", "the bundle's page", 0, 130, 640, 1136},
        {"04-panel", "27-panel-restyled", "the new tint on the artwork's ring", 100, 400, 125, 640},
        {"04-panel", "27-panel-restyled", "the new blur behind the panel", 0, 960, 640, 1136},
    };
    for (const Pair& c : changes) {
        auto a = pic(c.before), b = pic(c.after);
        ASSERT_TRUE(a->ok() && b->ok()) << c.before << " or " << c.after << " is missing";
        EXPECT_GT(b->difference(*a, c.x0, c.y0, c.x1, c.y1), 20)
            << c.what << ": " << c.before << " to " << c.after;
    }
    auto rgb = [](uint32_t v) {
        return std::array<int, 3>{int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
    };
    // The check mark moves from the wizard's "Dark" to "Ultra Dark".
    auto blue = [&](const Picture& p, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 60; ++y)
            for (int x = 560; x < 630; ++x) {
                auto c = rgb(p.at(x, y));
                n += c[2] > 200 && c[0] < 120;
            }
        return n;
    };
    auto list = pic("21-blur-list"), checked = pic("22-blur-checked");
    const int dark = 390, ultraDark = 740;
    EXPECT_GT(blue(*list, dark), 40);
    EXPECT_EQ(blue(*list, ultraDark), 0);
    EXPECT_EQ(blue(*checked, dark), 0);
    EXPECT_GT(blue(*checked, ultraDark), 40);
    // The alert dims the page around it; the style page before it was light there.
    auto style = pic("20-style"), alert = pic("23-apex-alert");
    EXPECT_GT(rgb(style->at(320, 1100))[1], 200);
    EXPECT_LT(rgb(alert->at(320, 1100))[1], 180);
    EXPECT_GT(rgb(alert->at(320, 480))[1], 240) << "the alert itself is not dimmed";
    // The cloud's switch is on: its track is the green pattern.
    auto track = rgb(pic("15-question")->at(510, 896));
    EXPECT_GT(track[1], track[0] + 40);
    // The panel's ring takes the red tint (black at the start), its backdrop the dark blur.
    auto ringBefore = rgb(pic("04-panel")->at(111, 520)),
         ringAfter = rgb(pic("27-panel-restyled")->at(111, 520));
    EXPECT_LT(ringBefore[0], 60);
    EXPECT_GT(ringAfter[0], 200);
    EXPECT_LT(ringAfter[1], 60);
    EXPECT_LT(rgb(pic("27-panel-restyled")->at(40, 1100))[1], 80) << "a dark backdrop";
}

TEST_F(SimTest, WindowRunsWithoutADisplayAndTakesADrag) {
    fs::path s = dir / "drag.txt";
    std::ofstream(s)
        << "pref enable true\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-200 over 0.5\nwait 0.5\n"
           "snapshot after-drag.png\n";
    auto start = std::chrono::steady_clock::now();
    // The window's time runs on the wall clock, its script's on the virtual one, which a slow
    // frame holds back: the bound leaves the 1.5 s script room on a loaded or sanitized build.
    Result r = sim({"window", s.string(), "--seconds", "6", "--out", dir.string(), "--device-root",
                    (dir / "device").string()},
                   "", {"SDL_VIDEODRIVER=dummy", "DISPLAY=", "MELODECK_AUDIO=off"});  // sound: tests/audio
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("F1"), std::string::npos) << "the key map is printed";
    EXPECT_TRUE(r.groupGone) << r.leftOver;
    EXPECT_GE(took, 5.5);
    EXPECT_LT(took, 30);
    Picture after(dir / "after-drag.png");
    EXPECT_TRUE(after.ok());
}

// Without a display the window says so at once, before a device boots, and fails with the
// status scripts/run.sh falls back to the tour on.
TEST_F(SimTest, WindowWithoutADisplayFailsAtOnce) {
    // putenv of a bare name takes the variable away.
    const std::vector<std::vector<std::string>> envs{
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
        {"DISPLAY=:65000", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}};
    for (const auto& env : envs) {
        auto start = std::chrono::steady_clock::now();
        Result r = sim({"window", "--device-root", (dir / "device").string()}, "", env);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 2) << env[0] << ": " << r.err;
        EXPECT_LT(took, 5) << env[0];
        EXPECT_NE(r.err.find("no display: set DISPLAY, or run the tour"), std::string::npos)
            << env[0] << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "device")) << env[0] << ": nothing boots";
        EXPECT_TRUE(r.groupGone) << r.leftOver;
    }
}

// Snapshots of a recorded window session are the replay's, byte for byte: what the window
// drew in between leaves no trace in the pictures.
TEST_F(SimTest, WindowSnapshotsReplayByteIdentical) {
    fs::path s = dir / "session.txt", rec = dir / "recorded.txt";
    std::ofstream(s)
        << "pref enable true\nplay 0\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-250 over 0.4\n"
           "wait 2\nsnapshot one.png\ntap view:next\nwait 0.6\nsnapshot two.png\n"
           "swipe 260,330 by -200,0 over 0.3\nwait 1\nsnapshot three.png\n";
    fs::create_directories(dir / "window-out");
    fs::create_directories(dir / "replay-out");
    Result window = sim({"window", s.string(), "--seconds", "20", "--record", rec.string(), "--out",
                         (dir / "window-out").string(), "--device-root", (dir / "window").string()},
                        "", {"SDL_VIDEODRIVER=dummy", "DISPLAY="});
    ASSERT_EQ(window.status, 0) << window.err;
    Result replay = sim({"run", rec.string(), "--out", (dir / "replay-out").string(), "--device-root",
                         (dir / "replay").string()});
    ASSERT_EQ(replay.status, 0) << replay.err;
    for (const char* name : {"one.png", "two.png", "three.png"}) {
        std::string a = slurp(dir / "window-out" / name), b = slurp(dir / "replay-out" / name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name << " differs from the replay's";
    }
}

// In the window a tap on the Settings icon opens the Settings app, home brings the home
// screen back, and the keys' lines (the gesture's banner here) still reach it.
TEST_F(SimTest, WindowOpensTheSettingsAppFromItsIconAndComesHome) {
    fs::path s = dir / "settings.txt";
    std::ofstream(s)
        << "pref enable true\nplay 0\nlaunch\nwait 0.5\ntap icon:com.apple.Preferences\nwait 0.5\n"
           "dump frontApp settings\nsnapshot settings.png\nhome\nwait 1\ngesture\nwait 1.2\n"
           "dump frontApp isBanner\n";
    Result r = sim({"window", s.string(), "--seconds", "6", "--out", dir.string(), "--device-root",
                    (dir / "device").string()},
                   "", {"SDL_VIDEODRIVER=dummy", "DISPLAY="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Settings icon"), std::string::npos)
        << "the key map names the Settings app: " << r.out;
    std::vector<std::string> dumps;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("{\"t\"", 0) == 0) dumps.push_back(l);
    ASSERT_EQ(dumps.size(), 2u) << r.out;
    EXPECT_NE(dumps[0].find("\"frontApp\":\"com.apple.Preferences\""), std::string::npos) << dumps[0];
    EXPECT_NE(dumps[0].find("\"title\":\"Settings\""), std::string::npos) << dumps[0];
    EXPECT_EQ(dumps[1].find("com.apple.Preferences"), std::string::npos) << dumps[1];
    EXPECT_NE(dumps[1].find("\"isBanner\":true"), std::string::npos) << dumps[1];
    Picture settings(dir / "settings.png");
    EXPECT_TRUE(settings.ok());
}

// A window session written down by --record replays on the virtual clock to the same state:
// every dump of the replay is the window's, to the last digit.
TEST_F(SimTest, WindowRecordingReplaysToTheSameState) {
    fs::path s = dir / "session.txt", rec = dir / "recorded.txt";
    std::ofstream(s)
        << "pref enable true\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-250 over 0.4\n"
           "wait 0.3\ndump --presentation musicIcon isShow\nwait 2\nswipe 260,330 by -200,0 over 0.3\n"
           "wait 1\ndrag view:tableView by 0,80 over 0.4\nwait 0.8\ntap view:searchBar\nwait 0.3\n"
           "type \"Night\"\nkey backspace\ndump isSearching result searchBar\nkey return\nwait 0.5\n"
           "tap view:next\nwait 1.5\n"
           // Everything but the log, whose lines carry the wall clock and the process id.
           "dump isShow tabled isGrabbing isSearching changeTrack saved firstPos songList result musicIcon "
           "music cover container art title artist play next tableView searchBar nowPlaying player "
           "prefsFile genie dismissed\n";
    // About 8.3 s of script; the wall-clock bound leaves it room when frames are slow.
    Result window = sim({"window", s.string(), "--seconds", "18", "--record", rec.string(), "--device-root",
                         (dir / "window").string()},
                        "", {"SDL_VIDEODRIVER=dummy", "DISPLAY="});
    ASSERT_EQ(window.status, 0) << window.err;
    std::string recorded = slurp(rec);
    for (const char* line : {"\nlaunch\n", "\ntype \"Night\"\n", "\nkey backspace\n", "\ntap view:next\n"})
        EXPECT_NE(recorded.find(line), std::string::npos) << line << " in\n" << recorded;
    EXPECT_NE(recorded.substr(recorded.rfind("\ndump ")).find("\nwait "), std::string::npos)
        << "the time up to the end is recorded";
    Result replay = sim({"run", rec.string(), "--device-root", (dir / "replay").string()});
    ASSERT_EQ(replay.status, 0) << replay.err;
    auto dumps = [](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("{\"t\"", 0) == 0) lines.push_back(l);
        return lines;
    };
    auto a = dumps(window.out), b = dumps(replay.out);
    ASSERT_EQ(a.size(), 3u) << window.out;
    EXPECT_EQ(a, b);
    EXPECT_NE(a[1].find("\"result\":[\"Night Train\""), std::string::npos) << a[1];
}

// A title in Latin-1 (or any bytes) reaches the dump as valid JSON, the broken bytes as U+FFFD.
TEST_F(SimTest, TitlesThatAreNotUtf8StillDump) {
    fs::path lib = dir / "latin1.plist";
    std::ofstream(lib, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>items</key><array><dict><key>title</key><string>Caf\xe9 \xff\xfe"
           "</string></dict></array></dict></plist>\n";
    Result r = script("pref enable true\nlibrary file " + lib.string() +
                      "\nlaunch\ndump songList\nexpect songList.0 == \"Caf\xef\xbf\xbd "
                      "\xef\xbf\xbd\xef\xbf\xbd\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"songList\":[\"Caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\"]"), std::string::npos)
        << r.out;
}

// A long wait on a terminal says how far it is in simulated time, and the dump after it
// prints whole; off a terminal nothing of it shows.
TEST_F(SimTest, ALongWaitShowsItsProgressOnATerminalOnly) {
    const fs::path file = dir / "wait.txt";
    std::ofstream(file) << "launch\nwait 5\ndump isShow\n";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string root = (dir / "pty-device").string();
        execl(MELODECK_SIM, MELODECK_SIM, "run", file.c_str(), "--device-root", root.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string seen;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_NE(seen.find("wait: 3 of 5 s (simulated)"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\033[K{\"t\":"), std::string::npos) << "the line goes before the dump: " << seen;

    Result r = sim({"run", file.string(), "--device-root", (dir / "device").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("wait:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
}

// JPEG covers in a library file are drawn as PNG ones are; a cut one is said in the log and
// drawn as no art.
TEST_F(SimTest, JpegArtworkInALibraryFileIsShownAndADamagedOneSaid) {
    fs::path lib = dir / "jpeg";
    fs::create_directories(lib);
    const std::array<uint8_t, 3> teal = {20, 160, 150};
    const std::string whole = mdtest::jpegBytes(120, 120, teal, mdtest::Jpeg::Baseline);
    const std::pair<const char*, std::string> covers[] = {
        {"cover.jpg", whole},
        {"progressive.jpg", mdtest::jpegBytes(120, 120, teal, mdtest::Jpeg::Progressive)},
        {"cmyk.jpg", mdtest::jpegBytes(120, 120, teal, mdtest::Jpeg::CMYK)},
        {"cut.jpg", whole.substr(0, whole.size() * 2 / 3)}};
    std::string items;
    for (const auto& [name, bytes] : covers) {
        std::ofstream(lib / name, std::ios::binary) << bytes;
        items += std::string("<dict><key>title</key><string>") + name +
                 "</string><key>album</key><string>A</string><key>duration</key><real>100</real>"
                 "<key>artwork</key><string>" +
                 name + "</string></dict>";
    }
    std::ofstream(lib / "Library.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
           "<dict><key>items</key><array>" +
               items + "</array></dict></plist>\n";
    std::string text = "pref enable true\nlibrary file " + (lib / "Library.plist").string() + "\nlaunch\n";
    for (int i = 0; i < 4; ++i) text += "play " + std::to_string(i) + "\nwait 1\ndump art log\n";
    Result r = script(text);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> dumps;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind('{', 0) == 0) dumps.push_back(line);
    ASSERT_EQ(dumps.size(), 4u) << r.out;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(dumps[i].find(std::string("\"image\":\"") + covers[i].first + "\""), std::string::npos)
            << dumps[i];
    EXPECT_EQ(dumps[3].find("cut.jpg\""), std::string::npos) << "no art: " << dumps[3];
    EXPECT_NE(dumps[3].find("cut.jpg is no PNG or JPEG picture that can be read"), std::string::npos)
        << dumps[3];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dumps[i].find("can be read"), std::string::npos) << dumps[i];
}

TEST_F(SimTest, LibraryFileAndScan) {
    // A library file of our own: one song, its artwork beside it.
    fs::path lib = dir / "lib";
    fs::create_directories(lib);
    std::ofstream(lib / "Library.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>items</key><array>
<dict><key>title</key><string>Only Song</string><key>artist</key><string>Someone</string>
<key>album</key><string>Alone</string><key>duration</key><real>120</real></dict>
</array></dict></plist>
)";
    Result r =
        script("library file " + (lib / "Library.plist").string() + "\nlaunch\nexpect songList.count == 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = script("library file " + (dir / "nothing.plist").string() + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    // A folder without audio files is no library: it says so and fails.
    fs::create_directories(dir / "music");
    r = sim({"scan", (dir / "music").string(), "--device-root", (dir / "scanned").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no audio files"), std::string::npos) << r.err;
    // A real audio file with its tags, scanned, then used by a run on that device root and
    // read by a script from the folder directly.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    std::string make =
        "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 -metadata title='Test Tone' "
        "-metadata artist=Lab -metadata album=Signals -y '" +
        (dir / "music" / "tone.flac").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    r = sim({"scan", (dir / "music").string(), "--device-root", (dir / "scanned").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 song "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1/1"), std::string::npos) << "a progress bar: " << r.err;
    r = sim({"run", "-", "--device-root", (dir / "scanned").string()},
            "launch\nexpect songList.count == 1\nexpect songList.0 == \"Test Tone\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = script("library folder " + (dir / "music").string() +
               "\nlaunch\nplay 0\nwait 0.5\nexpect nowPlaying.title == \"Test Tone\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// What the runs left in a temporary folder: the simulator's own roots.
std::vector<std::string> simulatorRoots(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("melodeck-sim-", 0) == 0)
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(SimTest, WhatIsNoFileIsRefusedAsAScriptOrAPackage) {
    fs::create_directories(dir / "scripts");
    Result r = sim({"run", (dir / "scripts").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the script " + (dir / "scripts").string() + " is a folder, not a file"),
              std::string::npos)
        << r.err;
    r = sim({"install", "/dev/zero", "--device-root", (dir / "device").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("/dev/zero is a character device, not a package file; nothing was installed"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "device/Library"));
}

// With no home of the user to keep a device in, a lasting root is refused rather than
// placed where any user could have made it first.
TEST_F(SimTest, NoHomeNoLastingRoot) {
    fs::create_directories(dir / "music");
    Result r = sim({"scan", (dir / "music").string()}, "", {"HOME", "XDG_DATA_HOME", "MELODECK_DEVICE_ROOT"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(
        r.err.find("no device root: give --device-root, or set MELODECK_DEVICE_ROOT, XDG_DATA_HOME or HOME"),
        std::string::npos)
        << r.err;
}

// A run stopped by a signal removes its temporary root on the way out; the roots of runs that
// could not (SIGKILL) are removed by the next run, and no other run's root is.
TEST_F(SimTest, InterruptedRunsLeaveNoTemporaryRoot) {
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    // Melodeck on: its timers keep the hosts stepping through every simulated second.
    std::string longScript = "pref enable true\nlaunch\n";
    for (int i = 0; i < 30; ++i) longScript += "wait 3600\n";
    std::ofstream(dir / "long") << longScript;
    struct Case {
        const char* what;
        int signal;
        bool wholeGroup;  // Ctrl-C reaches every process of the terminal's group
    } cases[] = {{"SIGTERM to the simulator", SIGTERM, false},
                 {"Ctrl-C", SIGINT, true},
                 {"SIGHUP to the simulator", SIGHUP, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            setenv("TMPDIR", tmp.c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            execl(MELODECK_SIM, MELODECK_SIM, "run", (dir / "long").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until the run's root is there and it has launched.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline &&
               (simulatorRoots(tmp).empty() ||
                !fs::exists(tmp / simulatorRoots(tmp).front() / "var/mobile/Library/SpringBoard")))
            usleep(20000);
        ASSERT_EQ(simulatorRoots(tmp).size(), 1u);
        usleep(300000);
        kill(c.wholeGroup ? -pid : pid, c.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_TRUE(simulatorRoots(tmp).empty()) << simulatorRoots(tmp).front();
        usleep(100000);
        EXPECT_TRUE(kill(-pid, 0) != 0 && errno == ESRCH) << groupMembers(pid);
    }

    // A killed run's root, a kept one and a running one's, as the next run finds them.
    auto makeRoot = [&](const char* name, bool lockFile) {
        fs::create_directories(tmp / name / "var");
        if (lockFile) std::ofstream(tmp / name / ".melodeck-sim-run");
    };
    makeRoot("melodeck-sim-killed", true);
    makeRoot("melodeck-sim-kept00", false);
    makeRoot("melodeck-sim-runnin", true);
    int held = open((tmp / "melodeck-sim-runnin/.melodeck-sim-run").c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Result r = sim({"run", "-"}, "launch\n", {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(simulatorRoots(tmp), (std::vector<std::string>{"melodeck-sim-kept00", "melodeck-sim-runnin"}));
    close(held);
}
