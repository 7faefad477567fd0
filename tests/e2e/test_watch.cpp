// The replay watcher in the real game under Xvfb, driven by real keys: every recorded game ends
// where its header says at every speed; each speed advances that many ticks per drawn frame; a
// pause stops the game's clock and its picture; the bar follows the ticks played; Escape, whatever
// the speed or pause, goes back to where watching started. The real binary shows the speed and the
// pause on screen, as OCR reads them.
#include "game/front/state.h"
#include "game/front/watch.h"
#include "game/play/game.h"
#include "game/record/replay.h"
#include "ovx/ovx.h"
#include "support/core_bitmaps.h"
#include "support/front_game.h"
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const char *const RECORDED[] = {"story-keys.vxr", "story-easy-bot.vxr", "eternal-analog.vxr"};

REPLAY recorded(const char *name)
{
    REPLAY r;
    std::string reason;
    const std::string path = std::string(VEXMOOR_SOURCE_DIR) + "/tests/replays/" + name;
    EXPECT_TRUE(replay_load(path.c_str(), &r, &reason)) << path << ": " << reason;
    return r;
}

// The key that chooses each of WATCH_SPEEDS.
const char *const SPEED_KEY[] = {"1", "2", "3", "4"};
static_assert(std::size(SPEED_KEY) == WATCH_SPEED_COUNT);

std::string header_result(const REPLAY &r)
{
    return "played to score " + std::to_string(r.score) + " level " + std::to_string(r.level) + " ticks " +
           std::to_string(r.ticks);
}

// The words of `texts` that OCR does not find in rows [top, bottom) of a screenshot, and what it
// read there; empty when it found them all.
std::string unread(const std::string &png, int top, int bottom, const std::vector<std::string> &texts)
{
    const std::vector<std::string> read = ocr_words(png, top, bottom);
    const std::vector<std::string> missing = ocr_missing(texts, read);
    if (missing.empty())
        return "";
    std::string text = "missing";
    for (const std::string &w : missing)
        text += " " + w;
    text += "; read";
    for (const std::string &w : read)
        text += " " + w;
    return text + " in " + png;
}

// Rows of the 640x480 window holding the replay's mark, and the legend over the bar.
constexpr int MARK_TOP = 36, MARK_BOTTOM = 76, LEGEND_TOP = 436, LEGEND_BOTTOM = 466;

class Watch : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        FrontGameTest::SetUp();
        ASSERT_FALSE(focus_game_window().empty());
        to_title();
    }

    // A real key press, seen by the game's next tick.
    static void press(const char *key)
    {
        ASSERT_EQ(shell_run({"xdotool", "key", key}), 0);
        al_rest(0.05);
        front_pump_events();
    }

    // One tick of the loop and the frame it draws; the back buffer holds it.
    static void frame()
    {
        front_ticks(1);
        ovx_render(false);
    }

    // The back buffer's pixels, kept.
    static ALLEGRO_BITMAP *picture() { return al_clone_bitmap(al_get_backbuffer(ovx_display)); }
};

TEST_F(Watch, EveryRecordedGameEndsWhereItsHeaderSaysAtEverySpeed)
{
    for (const char *name : RECORDED) {
        const REPLAY r = recorded(name);
        for (int s = 0; s < WATCH_SPEED_COUNT; s++) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(WATCH_SPEEDS[s]) + "x");
            ASSERT_TRUE(watch_replay(&r, SCREEN_REQUEST_TITLE));
            press(SPEED_KEY[s]);
            testing::internal::CaptureStdout();
            int frames = 0;
            while (front.state == STATE_WATCH && frames <= r.ticks) {
                front_ticks(1);
                frames++;
            }
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(front.state, STATE_TITLE);
            EXPECT_NE(out.find(": " + header_result(r) + "\n"), std::string::npos) << out;
            EXPECT_EQ(frames, (r.ticks + WATCH_SPEEDS[s] - 1) / WATCH_SPEEDS[s]);
        }
    }
}

// Speeds and pauses in turn in one game, each measured in ticks against drawn frames; the pause
// holds the picture still to the pixel, and the game plays on after it to its verified end.
TEST_F(Watch, EachSpeedAdvancesItsTicksPerFrameAndAPauseStopsClockAndPicture)
{
    const REPLAY r = recorded("eternal-analog.vxr");
    ASSERT_TRUE(watch_replay(&r, SCREEN_REQUEST_TITLE));
    frame();
    for (int s : {1, 2, 3, 0, 2}) {
        SCOPED_TRACE(WATCH_SPEEDS[s]);
        press(SPEED_KEY[s]);
        frame();
        const int32_t before = session.ticks_played;
        for (int i = 0; i < 30; i++)
            frame();
        EXPECT_EQ(session.ticks_played - before, 30 * WATCH_SPEEDS[s]);

        press("space");
        frame();
        const int32_t held = session.ticks_played;
        const int32_t state_ticks = session.state_ticks;
        ALLEGRO_BITMAP *first = picture();
        for (int i = 0; i < 30; i++)
            frame();
        ALLEGRO_BITMAP *later = picture();
        EXPECT_EQ(session.ticks_played, held);
        EXPECT_EQ(session.state_ticks, state_ticks);
        EXPECT_TRUE(core_same_pixels(first, later)) << "the picture moved while paused";
        press("space");
        for (int i = 0; i < 10; i++)
            frame();
        ALLEGRO_BITMAP *resumed = picture();
        EXPECT_GT(session.ticks_played, held);
        EXPECT_FALSE(core_same_pixels(later, resumed)) << "the picture did not move on after the pause";
        al_destroy_bitmap(first);
        al_destroy_bitmap(later);
        al_destroy_bitmap(resumed);
    }
    // F steps through the speeds and back to 1x.
    press("1");
    for (int s = 0; s <= WATCH_SPEED_COUNT; s++) {
        SCOPED_TRACE(s);
        const int32_t before = session.ticks_played;
        frame();
        EXPECT_EQ(session.ticks_played - before, WATCH_SPEEDS[s % WATCH_SPEED_COUNT]);
        press("f");
    }
    press("4");
    testing::internal::CaptureStdout();
    for (int i = 0; i < r.ticks && front.state == STATE_WATCH; i++)
        front_ticks(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_NE(out.find(": " + header_result(r) + "\n"), std::string::npos) << out;
}

// The bar's lit length is its full length times ticks played / ticks in the replay, read from the
// pixels of its middle row.
TEST_F(Watch, TheBarFollowsTheTicksPlayed)
{
    const REPLAY r = recorded("eternal-analog.vxr");
    ASSERT_TRUE(watch_replay(&r, SCREEN_REQUEST_TITLE));
    press("4");
    ALLEGRO_BITMAP *back = al_get_backbuffer(ovx_display);
    ASSERT_EQ(al_get_bitmap_width(back), 640);
    ASSERT_EQ(al_get_bitmap_height(back), 480);
    // The bar spans x 8 to 632 in rows 464 to 472.
    const auto lit = [&] {
        ovx_render(false);
        int n = 0;
        for (int x = 0; x < 640; x++) {
            const uint32_t p = core_pixel(back, x, 468);
            n += (p >> 24) > 200 && ((p >> 16) & 0xff) > 120 && ((p >> 8) & 0xff) < 90;
        }
        return n;
    };
    for (int32_t target : {0, r.ticks / 8, r.ticks / 3, r.ticks / 2, r.ticks - 16}) {
        SCOPED_TRACE(target);
        while (session.ticks_played < target)
            front_ticks(1);
        const double expected = 624.0 * session.ticks_played / r.ticks;
        EXPECT_NEAR(lit(), expected, 2.0);
    }
}

TEST_F(Watch, EscapeGoesBackToWhereWatchingStartedAtAnySpeedOrPaused)
{
    const REPLAY r = recorded("story-easy-bot.vxr");
    const struct {
        SCREEN_REQUEST back;
        int32_t state;
        const char *speed_key;
        bool paused;
    } cases[] = {
        {SCREEN_REQUEST_TITLE, STATE_TITLE, "1", false},
        {SCREEN_REQUEST_TITLE, STATE_TITLE, "4", true},
        {SCREEN_REQUEST_LEADERBOARD, STATE_LEADERBOARD, "3", false},
        {SCREEN_REQUEST_LEADERBOARD, STATE_LEADERBOARD, "2", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + c.speed_key + (c.paused ? " paused" : ""));
        const int32_t mode = session.game_mode;
        ASSERT_TRUE(watch_replay(&r, c.back));
        press(c.speed_key);
        front_ticks(60);
        if (c.paused)
            press("p");
        front_ticks(2);
        ASSERT_EQ(front.state, STATE_WATCH);
        press("Escape");
        front_ticks(1);
        EXPECT_EQ(front.state, c.state);
        EXPECT_EQ(session.game_mode, mode);
        // The Escape was the watcher's: the screen it returned to does not see it as well.
        front_ticks(5);
        EXPECT_EQ(front.state, c.state);
        if (c.state == STATE_LEADERBOARD) {
            press("Escape");
            front_ticks(1);
            ASSERT_EQ(front.state, STATE_TITLE);
        }
    }
}

// The real binary watching a recorded game: the pause and 8x are on screen as OCR reads them, the
// paused picture holds still, and at 8x the game of 100 s ends long before 1x could.
TEST(WatchWindow, ThePauseAndTheSpeedAreShownAndAFastGameEndsAsVerified)
{
    const std::string file = std::string(VEXMOOR_SOURCE_DIR) + "/tests/replays/eternal-analog.vxr";
    const REPLAY r = recorded("eternal-analog.vxr");
    const std::string home = test_env_make_dir("watch-window");
    const std::string out = home + "/out.txt";
    std::filesystem::create_directories(home + "/config/ivra/Vexmoor");
    shell_write_file(home + "/config/ivra/Vexmoor/settings.ini",
                     "[Settings]\nFirst Run=false\nPlayed=true\n[Network]\nUpload=false\n"
                     "Server=http://127.0.0.1:9\n");
    const std::vector<std::string> env = shell_environment({{"HOME", home},
                                                            {"XDG_CONFIG_HOME", home + "/config"},
                                                            {"XDG_DATA_HOME", home + "/data"},
                                                            {"XDG_CACHE_HOME", home + "/cache"}});
    const auto started = std::chrono::steady_clock::now();
    const int pid = shell_spawn({test_build_dir() + "/vexmoor", "--replay", file}, out.c_str(),
                                test_build_dir().c_str(), nullptr, &env);
    ASSERT_GT(pid, 0);
    const unsigned long w = shell_x11_find_window("Vexmoor", 10.0, pid);
    ASSERT_NE(w, 0u);
    const std::string window = std::to_string(w);
    EXPECT_EQ(shell_run({"xdotool", "windowfocus", "--sync", window}), 0);
    usleep(500000);
    const auto shot = [&](const char *name) {
        const std::string path = home + "/" + name + ".png";
        EXPECT_EQ(shell_run({"import", "-window", window, path}), 0);
        return path;
    };
    const auto pixels = [&] {
        std::vector<unsigned char> rgb;
        int width = 0, height = 0;
        EXPECT_TRUE(shell_x11_snapshot(w, &rgb, &width, &height));
        return rgb;
    };

    EXPECT_EQ(shell_run({"xdotool", "key", "space"}), 0);
    usleep(500000);
    const std::vector<unsigned char> held = pixels();
    const std::string paused = shot("paused");
    usleep(1000000);
    EXPECT_TRUE(pixels() == held) << "the paused picture changed";
    EXPECT_EQ(unread(paused, MARK_TOP, MARK_BOTTOM, {"Replay - paused"}), "");
    EXPECT_EQ(unread(paused, LEGEND_TOP, LEGEND_BOTTOM, {"Space: resume", "Esc: leave"}), "");

    EXPECT_EQ(shell_run({"xdotool", "key", "space", "4"}), 0);
    usleep(500000);
    EXPECT_FALSE(pixels() == held) << "the picture did not move on";
    const std::string fast = shot("fast");
    EXPECT_EQ(unread(fast, MARK_TOP, MARK_BOTTOM, {"Replay 8x"}), "");
    EXPECT_EQ(unread(fast, LEGEND_TOP, LEGEND_BOTTOM, {"Space: pause", "F: speed"}), "");

    const std::string mark = ": played to ";
    std::string text;
    for (int i = 0; i < 600 && text.find(mark) == std::string::npos; i++) {
        usleep(100000);
        text = shell_read_file(out);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NE(text.find(": " + header_result(r) + "\n"), std::string::npos) << text;
    // 1x would take the replay's 100 s; 8x takes about 13 s and the start.
    EXPECT_LT(seconds, 40.0);
    kill(pid, SIGTERM);
    shell_wait(pid, 10.0);
}

} // namespace
