// The player on a session bus of the test's own (a dbus-daemon started and stopped here):
// what playerctl and gdbus ask becomes script lines, what plays is the player's metadata,
// and a change of song raises PropertiesChanged.
#include "device/audio/Mpris.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/SessionBus.h"

namespace {

// Drives the player from both sides: shell commands sent over D-Bus must come out of lines() as
// script text, and a published NowPlaying must come back through playerctl or a signal. One bus
// serves the whole fixture suite, while each fixture test starts its own player and first
// publishes the same playing song. The tests only collect the script lines and do not carry them
// out, so the published state stays put until a test publishes again. The last test needs no
// fixture and replaces the bus address in the process environment.
std::string run(const std::string& command) { return mdtest::commandOutput(command); }

class MprisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = new mdtest::SessionBus(); }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }
    void SetUp() override {
        std::string why;
        mpris_ = audio::Mpris::start(&why);
        // A fatal failure here makes googletest skip the test body, so no test dereferences a null
        // mpris_.
        ASSERT_TRUE(mpris_) << why;
        // State 1 reads back as "Playing" and turns play-pause into "pause"; state 2 turns it into
        // "resume".
        playing_.state = 1;
        playing_.hasItem = true;
        playing_.title = "Night Train";
        playing_.artist = "Marta Vance";
        playing_.album = "Greatest Hits";
        playing_.duration = 243;
        playing_.elapsed = 12;
        playing_.artUrl = "file:///covers/demo%2001.png";
        mpris_->publish(playing_, 0.8);
    }

    // The lines that came of the desktop's requests, waiting a moment for them.
    std::vector<std::string> linesSoon(size_t count) {
        std::vector<std::string> all;
        // Polls for about two seconds at most and leaves as soon as enough lines are in. A count
        // of 0 returns at once without asking lines(), and more than count can come back, since
        // each batch is appended whole.
        for (int i = 0; i < 200 && all.size() < count; ++i) {
            for (auto& l : mpris_->lines()) all.push_back(l);
            if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return all;
    }

    static mdtest::SessionBus* bus_;
    std::unique_ptr<audio::Mpris> mpris_;
    audio::NowPlaying playing_;
};

mdtest::SessionBus* MprisTest::bus_ = nullptr;

TEST_F(MprisTest, PlayerctlAndGdbusRequestsBecomeScriptLines) {
    struct Case {
        std::string command;
        std::string line;
    };
    const std::string call =
        "gdbus call --session --dest org.mpris.MediaPlayer2.melodeck --object-path "
        "/org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Player.";
    // Seek takes an offset in microseconds: 5000000 is 5 s, added to the 12 s elapsed gives 17,
    // while 1000000000 is 1000 s, beyond the song's 243. Each case starts from the same published
    // song, which is why Play after Pause still yields nothing.
    const Case cases[] = {
        {"playerctl -p melodeck play-pause", "pause"},
        {"playerctl -p melodeck next", "skip next"},
        {"playerctl -p melodeck previous", "skip previous"},
        {"playerctl -p melodeck position 30", "seek 30"},
        {"playerctl -p melodeck volume 0.25", "volume 0.25"},
        {call + "Seek 5000000", "seek 17"},
        {call + "Seek 1000000000", "skip next"},  // past the end
        {call + "Pause", "pause"},
        {call + "Play", ""},  // playing already
        {call + "Stop", "stop"},
    };
    for (const Case& c : cases) {
        std::string said = run(c.command);
        auto lines = linesSoon(c.line.empty() ? 0 : 1);
        if (c.line.empty()) {
            // Proving that no line comes needs a wait, or a late one would be missed here and
            // counted against the next case.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(mpris_->lines().empty()) << c.command;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.command << ": " << said;
            // A seek by an offset starts from where the song is by now.
            EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.command << ": " << lines[0];
        }
    }
    // Paused, play-pause plays on; with nothing at all, it starts the first song.
    audio::NowPlaying paused = playing_;
    paused.state = 2;
    mpris_->publish(paused, 0.8);
    run("playerctl -p melodeck play-pause");
    EXPECT_EQ(linesSoon(1), std::vector<std::string>{"resume"});
    mpris_->publish(audio::NowPlaying{}, 0.8);
    run("playerctl -p melodeck play-pause");
    EXPECT_EQ(linesSoon(1), std::vector<std::string>{"play 0"});
}

TEST_F(MprisTest, MetadataStatusPositionAndVolumeAreWhatPlays) {
    // The length is answered in microseconds, so 243 s reads 243000000, and the escaped %20 in the
    // cover's address must come through unchanged.
    EXPECT_EQ(run("playerctl -p melodeck metadata --format "
                  "'{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{mpris:artUrl}}'"),
              "Night Train|Marta Vance|Greatest Hits|243000000|file:///covers/demo%2001.png");
    EXPECT_EQ(run("playerctl -p melodeck status"), "Playing");
    EXPECT_EQ(run("playerctl -p melodeck volume"), "0.800000");
    // The position runs on from the published 12 s while the commands run, hence a range instead
    // of an exact value.
    double position = std::stod(run("playerctl -p melodeck position"));
    EXPECT_GE(position, 12);
    EXPECT_LT(position, 13);
    audio::NowPlaying stopped;
    mpris_->publish(stopped, 0.8);
    EXPECT_EQ(run("playerctl -p melodeck status"), "Stopped");
}

// Another song chosen in the panel, or a pause, reaches the desktop as a signal.
TEST_F(MprisTest, AChangeRaisesPropertiesChanged) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers signals to the context that is thread-default at the time of subscribing, so
    // this push must come first. The callback then runs only while waitFor iterates the context on
    // this thread, and seen needs no lock.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    struct Seen {
        std::vector<std::string> changed;
        std::string title;
    } seen;
    guint id = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/mpris/MediaPlayer2",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args, gpointer p) {
            auto* s = static_cast<Seen*>(p);
            // The signal carries the interface name, the changed properties and the invalidated
            // names; child 1 is the dictionary of changes.
            GVariant* changed = g_variant_get_child_value(args, 1);
            GVariantIter it;
            g_variant_iter_init(&it, changed);
            const char* key;
            GVariant* value;
            // The key is borrowed from the dictionary, but each value is a new reference that must
            // be released every round.
            while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
                s->changed.push_back(key);
                if (std::string(key) == "Metadata") {
                    const char* title = nullptr;
                    // The title points into value, so it is copied before value is released.
                    if (g_variant_lookup(value, "xesam:title", "&s", &title)) s->title = title;
                }
                g_variant_unref(value);
            }
            g_variant_unref(changed);
        },
        &seen, nullptr);
    // Gives up after about three seconds without failing; the expectation after each call decides.
    auto waitFor = [&](size_t count) {
        for (int i = 0; i < 300 && seen.changed.size() < count; ++i) {
            while (g_main_context_iteration(context, false)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // The subscription is in place once a round trip to the bus has passed.
    g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);

    audio::NowPlaying next = playing_;
    next.title = "Quiet Storm";
    next.elapsed = 0;
    mpris_->publish(next, 0.8);
    waitFor(1);
    // Elapsed went from 12 to 0 as well, yet only Metadata is announced.
    EXPECT_EQ(seen.changed, std::vector<std::string>{"Metadata"});
    EXPECT_EQ(seen.title, "Quiet Storm");

    seen.changed.clear();
    next.state = 2;
    mpris_->publish(next, 0.8);
    waitFor(1);
    EXPECT_EQ(seen.changed, std::vector<std::string>{"PlaybackStatus"});

    seen.changed.clear();
    mpris_->publish(next, 0.8);  // nothing changed: nothing said
    // With no signal to come, this runs its full time before the emptiness counts as proof.
    waitFor(1);
    EXPECT_TRUE(seen.changed.empty());

    // Unsubscribing comes before seen goes out of scope, since the callback holds its address.
    g_dbus_connection_signal_unsubscribe(bus, id);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

TEST(MprisWithoutBus, StartingSaysWhy) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/melodeck-bus", 1);
    std::string why;
    EXPECT_FALSE(audio::Mpris::start(&why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
