// Scrubbing on the progress ring with a real finger: the ring follows the finger around, the
// times show beside it, and the player seeks where the finger lets go.
#include <vector>

#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/ring/ProgressRingView.h"
#include "tests/presentation/Journey.h"

namespace {

using namespace journey;

class Scrub : public PanelJourney {
protected:
    Scrub() : PanelJourney(withLongSongs()) {}
    // Two songs of 200 s, so that half the ring is 1:40.
    static springboard::FixtureOptions withLongSongs() {
        springboard::FixtureOptions o = options();
        o.library = std::vector<springboard::LibraryEntry>{
            {"Two Hundred", "Marta Vance", "Long Ones", 200.0, false, ""},
            {"Second", "Marta Vance", "Long Ones", 200.0, false, ""}};
        return o;
    }
    void SetUp() override {
        PanelJourney::SetUp();
        presentFromIcon();
    }
    static MPMusicPlayerController* player() { return MPMusicPlayerController::iPodMusicPlayer(); }
    static void playFirst() {
        player()->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
        player()->setNowPlayingItem(
            static_cast<MPMediaItem*>(md_global<NSArray*>("songList")->objectAtIndex(0)));
        player()->play();
        msg<void>(spring(), "infoMusic");
    }
    static double progress() { return static_cast<ProgressRingView*>(view("ring"))->progress(); }
    static std::string shown(const char* name) {
        auto* label = dynamic_cast<UILabel*>(md_view(name));
        return label && label->superview() && label->text() ? label->text()->str() : "<none>";
    }
    // A point on the ring's band, `turn` of the way round clockwise from 12 o'clock.
    static CGPoint onRing(double turn, double radiusShare = 0.88) {
        const CGPoint c = centerOf(view("ring"));
        const double r = view("ring")->frame().size.width / 2 * radiusShare, a = 2 * M_PI * turn;
        return {c.x + r * std::sin(a), c.y - r * std::cos(a)};
    }
    // Down at `from`, along the ring in small steps to `to` (turns, either way), and held there.
    static void dragAround(double from, double to, double radiusShare = 0.88) {
        uikit::fingerDown(onRing(from, radiusShare));
        wait(kStep);
        const int steps = 30;
        for (int i = 1; i <= steps; ++i) {
            uikit::fingerMove(onRing(from + (to - from) * i / steps, radiusShare));
            wait(kStep);
        }
    }
};

TEST_F(Scrub, HalfWayRoundSeeksToTheMiddleShowingTheTimesAndKeepsPlaying) {
    playFirst();
    ASSERT_EQ(player()->playbackState(), MPMusicPlaybackStatePlaying);
    dragAround(0, 0.5);
    EXPECT_NEAR(progress(), 0.5, 1e-9);
    EXPECT_EQ(shown("scrubElapsed"), "1:40");
    EXPECT_EQ(shown("scrubRemaining"), "-1:40");
    // The refresh, due while the finger is down, leaves the ring under the finger.
    wait(md_global<float>("time_wait") * 2);
    EXPECT_NEAR(progress(), 0.5, 1e-9);
    uikit::fingerUp();
    wait(kStep);
    EXPECT_NEAR(player()->currentPlaybackTime(), 100, 1);
    EXPECT_EQ(player()->playbackState(), MPMusicPlaybackStatePlaying);
    EXPECT_EQ(shown("scrubElapsed"), "<none>");
    EXPECT_EQ(shown("scrubRemaining"), "<none>");
}

TEST_F(Scrub, TheTimesLieBetweenTheRingAndTheButtons) {
    playFirst();
    dragAround(0, 0.25);
    const CGRect e = md_view("scrubElapsed")->screenFrame(), r = md_view("scrubRemaining")->screenFrame();
    const CGRect back = view("back")->screenFrame(), play = view("play")->screenFrame(),
                 next = view("next")->screenFrame();
    EXPECT_GE(e.origin.x, back.origin.x + back.size.width);
    EXPECT_LE(e.origin.x + e.size.width, play.origin.x);
    EXPECT_GE(r.origin.x, play.origin.x + play.size.width);
    EXPECT_LE(r.origin.x + r.size.width, next.origin.x);
    uikit::fingerUp();
}

TEST_F(Scrub, AcrossTwelveOClockTheRingStopsAtItsStart) {
    playFirst();
    dragAround(0.2, -0.1);  // anticlockwise over the top
    EXPECT_EQ(progress(), 0);
    EXPECT_EQ(shown("scrubElapsed"), "0:00");
    EXPECT_EQ(shown("scrubRemaining"), "-3:20");
    uikit::fingerUp();
    wait(kStep);
    EXPECT_NEAR(player()->currentPlaybackTime(), 0, 0.1);
}

TEST_F(Scrub, TapsStillToggleAndWhatIsNotAScrubSeeksNothing) {
    playFirst();
    wait(1);
    const double before = player()->currentPlaybackTime();
    struct Case {
        const char* what;
        bool playing;  // before the gesture
        double radiusShare;
        bool drag;
        long after;
    };
    const Case cases[] = {
        {"a tap on the play button", true, 0, false, MPMusicPlaybackStatePaused},
        {"a tap on the ring's band", false, 0.88, false, MPMusicPlaybackStatePlaying},
        {"a drag that starts on the play button", true, 0.3, true, MPMusicPlaybackStatePlaying},
        {"a drag on the band with nothing playing", false, 0.88, true, MPMusicPlaybackStatePaused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.playing)
            player()->play();
        else
            player()->pause();
        msg<void>(spring(), "infoMusic");
        const double at = player()->currentPlaybackTime();
        if (c.drag) {
            dragAround(0, 0.5, c.radiusShare);
            EXPECT_EQ(shown("scrubElapsed"), "<none>");
            uikit::fingerUp();
        } else {
            tapAt(onRing(0.3, c.radiusShare));
        }
        wait(kStep);
        EXPECT_EQ(player()->playbackState(), c.after);
        // Only the gesture's own half second of playing, no seek to the middle.
        EXPECT_NEAR(player()->currentPlaybackTime(), at, 0.6);
        wait(0.5);  // past the track-change lock
    }
    EXPECT_LT(player()->currentPlaybackTime(), before + 5);
}

}  // namespace
