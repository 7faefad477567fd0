// A recorded game of each control layout played back by the real game in its window under a window
// manager, in every display type: the three window sizes, full screen stretched and letter-boxed, a
// window the manager moves while it plays (it does not resize the game's window, which is of a fixed
// size), and a window that loses the focus for a while. Each
// playback ends on the result the headless verifier reaches for the same file.
#include "game/play/game.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "support/shell_settings.h"
#include "support/shell_wm.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Ten seconds of play: long enough for demons to reach the player and shots to score.
constexpr int32_t TICKS = 600;

std::string output_of(const std::string &command)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    char line[256];
    while (p && fgets(line, sizeof line, p))
        out += line;
    if (p)
        pclose(p);
    return out;
}

// The mouse layout's game is the bot's, cut to TICKS; the keys and sticks are driven by fixed
// patterns that move, turn and fire.
std::string recorded_game(int32_t layout)
{
    const std::string dir = test_env_make_dir("layout");
    const std::string file = dir + "/game.vxr";
    REPLAY r{};
    if (layout == CONTROLLER_TYPE_MOUSE) {
        output_of(test_build_dir() + "/vexmoor --bot --headless --mode story --seed 77 --record " + file);
        std::string reason;
        EXPECT_TRUE(replay_load(file.c_str(), &r, &reason)) << reason;
        if (r.input.size() > static_cast<size_t>(TICKS))
            r.input.resize(TICKS);
    } else {
        snprintf(r.game_version, sizeof r.game_version, "%s", GAME_LOGIC_VERSION);
        r.mode = GAME_MODE_ETERNAL;
        r.layout = layout;
        r.seed = 4242;
        r.input.resize(TICKS);
        for (int t = 0; t < TICKS; t++) {
            PLAYER_INPUT &in = r.input[t];
            const int phase = t / 40;
            in.held = static_cast<uint8_t>((1u << (phase % 4)) | (0x10u << ((phase * 3 + t / 13) % 4)));
            const float a = static_cast<float>(t) * 0.05f;
            in.axis[0] = 0.8f * std::sin(a);
            in.axis[1] = 0.8f * std::cos(a * 0.7f);
            in.axis[2] = std::cos(a * 1.3f);
            in.axis[3] = std::sin(a * 1.1f);
        }
    }
    r.ticks = TICKS;
    r.score = r.level = 0;
    EXPECT_TRUE(replay_save(r, file.c_str()));
    return file;
}

// "score S level L ticks T", as the verifier plays the file.
std::string verified(const std::string &file)
{
    std::string out = output_of(test_build_dir() + "/vexmoor-verify " + file);
    return out.substr(0, out.find('\n'));
}

enum DISTURB { NONE, MOVE, FOCUS };
struct SHOWN {
    const char *name;
    int type;
    bool aspect;
    DISTURB disturb;
};

class ReplayWindow : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    struct RUN {
        int pid;
        std::string home, out;
    };

    // The game watching `file` in the display type asked for, in a settings folder of its own.
    RUN watch(const std::string &file, const SHOWN &s, bool pause_when_inactive)
    {
        RUN run{-1, test_env_make_dir("watch"), ""};
        run.out = run.home + "/out.txt";
        const std::string full = s.type == 3 ? "true" : "false";
        std::filesystem::create_directories(run.home + "/config/ivra/Vexmoor");
        shell_write_file(run.home + "/config/ivra/Vexmoor/settings.ini",
                         "[Settings]\nFirst Run=false\nPlayed=true\n[Network]\nUpload=false\n"
                         "Server=http://127.0.0.1:9\n[Display]\nType=" +
                             std::to_string(s.type) + "\nPause When Inactive=" +
                             (pause_when_inactive ? "true" : "false") + "\n[OVX]\nforce_fullscreen=" + full +
                             "\nforce_aspect_ratio=" + (s.aspect ? "true" : "false") + "\n");
        run.pid = server.spawn({test_build_dir() + "/vexmoor", "--replay", file}, run.out.c_str(),
                               test_build_dir().c_str(),
                               {{"HOME", run.home},
                                {"XDG_CONFIG_HOME", run.home + "/config"},
                                {"XDG_DATA_HOME", run.home + "/data"},
                                {"XDG_CACHE_HOME", run.home + "/cache"}});
        EXPECT_GT(run.pid, 0);
        return run;
    }

    // What the watched game printed at the end of the replay: "score S level L ticks T".
    static std::string played(RUN &run, double timeout_s)
    {
        const std::string mark = ": played to ";
        for (int i = 0; i < timeout_s * 10; i++) {
            std::string text = shell_read_file(run.out);
            size_t at = text.find(mark);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                return text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
            usleep(100000);
        }
        return "(no end after " + std::to_string(timeout_s) + " s) " + shell_read_file(run.out);
    }

    static void end(RUN &run)
    {
        if (run.pid > 0) {
            kill(run.pid, SIGTERM);
            shell_wait(run.pid, 10.0);
        }
    }

    unsigned long window_of(const RUN &run)
    {
        std::string id = test_env_make_dir("id") + "/id.txt";
        for (int i = 0; i < 100; i++) {
            shell_wait(server.spawn({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid)},
                                    id.c_str()),
                       5.0);
            unsigned long w = std::strtoul(shell_read_file(id).c_str(), nullptr, 10);
            if (w)
                return w;
            usleep(100000);
        }
        return 0;
    }

    // "Position: X,Y (screen: 0)" as xdotool reports the window on this server.
    std::string position_of(unsigned long w)
    {
        std::string file = test_env_make_dir("geometry") + "/geometry.txt";
        shell_wait(server.spawn({"xdotool", "getwindowgeometry", std::to_string(w)}, file.c_str()), 5.0);
        std::string text = shell_read_file(file);
        size_t at = text.find("Position:");
        return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
    }

    // Every display type at once, each with the focus taken by whichever window opens last: none of
    // them waits for it.
    void every_display_type(int32_t layout)
    {
        const std::string file = recorded_game(layout);
        const std::string expected = verified(file);
        ASSERT_EQ(expected.rfind("score ", 0), 0u) << expected;
        const SHOWN shown[] = {
            {"small window", 0, true, NONE},
            {"medium window", 1, true, NONE},
            {"large window", 2, true, NONE},
            {"full screen, stretched", 3, false, NONE},
            {"full screen, letter-boxed", 3, true, NONE},
            {"small window moved by the window manager", 0, true, MOVE},
        };
        std::vector<RUN> runs;
        for (const SHOWN &s : shown)
            runs.push_back(watch(file, s, false));
        if (unsigned long w = window_of(runs.back())) {
            const std::string before = position_of(w);
            EXPECT_EQ(server.x({"xdotool", "windowmove", "--sync", std::to_string(w), "900", "500"}), 0);
            usleep(1000000);
            EXPECT_EQ(server.x({"xdotool", "windowmove", "--sync", std::to_string(w), "100", "50"}), 0);
            EXPECT_NE(position_of(w), before) << "the window did not move";
        } else {
            ADD_FAILURE() << "no window to move";
        }
        for (size_t i = 0; i < runs.size(); i++) {
            SCOPED_TRACE(shown[i].name);
            EXPECT_EQ(played(runs[i], 90.0), expected);
            end(runs[i]);
        }
    }

    ShellWm server;
};

TEST_F(ReplayWindow, AKeysGamePlaysToTheVerifiersEndInEveryDisplayType)
{
    every_display_type(CONTROLLER_TYPE_NORMAL);
}

TEST_F(ReplayWindow, AMouseGamePlaysToTheVerifiersEndInEveryDisplayType)
{
    every_display_type(CONTROLLER_TYPE_MOUSE);
}

TEST_F(ReplayWindow, ASticksGamePlaysToTheVerifiersEndInEveryDisplayType)
{
    every_display_type(CONTROLLER_TYPE_ANALOG);
}

// Another window takes the focus for two seconds mid-game: the watched game waits, then plays on
// to the same end.
TEST_F(ReplayWindow, AGameWatchedThroughAFocusPauseEndsAsVerified)
{
    for (int32_t layout : {CONTROLLER_TYPE_NORMAL, CONTROLLER_TYPE_MOUSE}) {
        SCOPED_TRACE(layout);
        const std::string file = recorded_game(layout);
        const std::string expected = verified(file);
        RUN run = watch(file, {"full screen", 3, false, FOCUS}, true);
        const unsigned long w = window_of(run);
        ASSERT_NE(w, 0u);
        usleep(3000000);
        int other = server.spawn({"xmessage", "-center", "elsewhere"});
        usleep(2000000);
        kill(other, SIGTERM);
        shell_wait(other, 5.0);
        EXPECT_EQ(server.x({"xdotool", "windowactivate", std::to_string(w)}), 0);
        EXPECT_EQ(played(run, 90.0), expected);
        end(run);
    }
}

} // namespace
