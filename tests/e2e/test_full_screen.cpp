// The real game full screen under a window manager on a 16:9 screen of its own (an Xvfb server and
// openbox started here): the forced 4:3 aspect letter-boxes the whole picture, its absence stretches.
#include "support/shell_settings.h"
#include "support/shell_wm.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int SCREEN_W = ShellWm::SCREEN_W, SCREEN_H = ShellWm::SCREEN_H;

class FullScreen : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override
    {
        if (game > 0) {
            kill(game, SIGTERM);
            shell_wait(game, 10.0);
        }
    }

    int x(const std::vector<std::string> &args) { return server.x(args); }

    // The game started full screen, past its fade-in; the whole screen as shown, 8-bit RGB.
    std::string title_screen(bool force_aspect)
    {
        shell_write_settings("Vexmoor", std::string("[Settings]\nFirst Run=false\n[Display]\nType=3\n"
                                                    "[OVX]\nforce_fullscreen=true\nforce_aspect_ratio=") +
                                            (force_aspect ? "true" : "false") + "\n");
        game = server.spawn({test_build_dir() + "/vexmoor"}, nullptr, test_build_dir().c_str());
        EXPECT_GT(game, 0);
        bool shown = false;
        for (int i = 0; i < 100 && !shown; i++) {
            usleep(100000);
            shown = x({"xdotool", "search", "--onlyvisible", "--name", "^Vexmoor$"}) == 0;
        }
        EXPECT_TRUE(shown);
        usleep(1500000);
        EXPECT_EQ(x({"xdotool", "key", "space"}), 0);
        usleep(1500000);
        std::string path = test_env_home() + "/screen.rgb";
        EXPECT_EQ(x({"import", "-window", "root", "-depth", "8", "rgb:" + path}), 0);
        std::string rgb = shell_read_file(path);
        EXPECT_EQ(rgb.size(), static_cast<size_t>(SCREEN_W * SCREEN_H * 3));
        rgb.resize(SCREEN_W * SCREEN_H * 3);
        return rgb;
    }

    // Mean and maximum channel value over a rectangle.
    static void measure(const std::string &rgb, int x0, int y0, int w, int h, double *mean, int *max)
    {
        long sum = 0;
        *max = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int px = x0; px < x0 + w; px++)
                for (int c = 0; c < 3; c++) {
                    int v = static_cast<unsigned char>(rgb[(static_cast<size_t>(y) * SCREEN_W + px) * 3 + c]);
                    sum += v;
                    *max = std::max(*max, v);
                }
        *mean = static_cast<double>(sum) / (3.0 * w * h);
    }

    ShellWm server;
    int game = -1;
};

// The picture is 640 x 480 enlarged: 1440 x 1080 in the middle with bars of 240 when the aspect is
// kept, all 1920 x 1080 when stretched. Its four corners are lit (the moor is dark, not black); the
// bars, but for the one blended column at each edge of the enlarged picture, are black.
TEST_F(FullScreen, TheWholeArenaIsShownLetterBoxedOrStretched)
{
    const struct {
        bool force_aspect;
        int left; // first column of the picture
    } cases[] = {{true, 240}, {false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.force_aspect ? "letter-boxed" : "stretched");
        std::string rgb = title_screen(c.force_aspect);
        const int right = SCREEN_W - c.left;
        const int patch = 24;
        double mean;
        int max;
        for (int cx : {c.left, right - patch})
            for (int cy : {0, SCREEN_H - patch}) {
                measure(rgb, cx, cy, patch, patch, &mean, &max);
                EXPECT_GT(mean, 8.0) << "corner at " << cx << "," << cy;
            }
        if (c.left > 0) {
            measure(rgb, 0, 0, c.left - 2, SCREEN_H, &mean, &max);
            EXPECT_EQ(max, 0) << "left bar";
            measure(rgb, right + 2, 0, SCREEN_W - right - 2, SCREEN_H, &mean, &max);
            EXPECT_EQ(max, 0) << "right bar";
        }
        kill(game, SIGTERM);
        shell_wait(game, 10.0);
        game = -1;
    }
}

} // namespace
