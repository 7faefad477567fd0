// Fixture for the game shell's screens.
#include "support/game_shell.h"

#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/settings.h"
#include "game/startup.h"
#include "ivranet/leaderboard.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/test_env.h"

#include <cstring>

// The game's own start-up opens the window, so the base class's SetUp() is not called; only its
// canvas is made here. A failed assertion leaves this function at once, with canvas still null if
// it came before the bitmap.
void GameShellTest::start(const char *settings)
{
    if (settings)
        shell_write_settings("Vexmoor", settings);
    else
        shell_remove_settings("Vexmoor");
    char name[] = "vexmoor";
    char *argv[] = {name, nullptr};
    ASSERT_TRUE(initialize(1, argv));
    ASSERT_NE(ovx_display, nullptr);
    canvas = al_create_bitmap(WIDTH, HEIGHT);
    ASSERT_NE(canvas, nullptr);
}

void GameShellTest::stop()
{
    // Start-up may have failed before a display existed, and then there is nothing to take down.
    if (!ovx_display)
        return;
    ovx_stop_music();
    menus_exit();
    uninitialize();
    ModulesDisplayTest::TearDown();
    canvas = nullptr;
}

std::vector<uint32_t> GameShellTest::frame()
{
    // Clearing also makes the canvas the drawing target, so it has to come before render(). The
    // black is opaque, unlike clear()'s default.
    clear(al_map_rgba(0, 0, 0, 255));
    render(nullptr);
    return pixels();
}

int GameShellTest::count(const std::vector<uint32_t> &pixels, int x0, int y0, int x1, int y1,
                         const std::function<bool(uint32_t)> &match)
{
    int n = 0;
    // The upper bounds are exclusive: x0 = 10, x1 = 12 covers columns 10 and 11. The rectangle
    // must lie within the canvas, as the index is not checked; column 5 of row 2 is 2 * 640 + 5 =
    // 1285.
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += match(pixels[y * WIDTH + x]);
    return n;
}

bool game_white(uint32_t rgba)
{
    // Red is the top byte and alpha, the lowest, is ignored. Each channel must exceed 220, so
    // 0xDCDCDCFF just misses.
    return (rgba >> 24 & 0xff) > 220 && (rgba >> 16 & 0xff) > 220 && (rgba >> 8 & 0xff) > 220;
}

bool game_yellow(uint32_t rgba)
{
    return (rgba >> 24 & 0xff) > 220 && (rgba >> 16 & 0xff) > 220 && (rgba >> 8 & 0xff) < 60;
}

bool game_lit(uint32_t rgba)
{
    // Sums the channels, so one strong colour is enough: 0x000079FF gives 121 and counts,
    // 0x282828FF gives 120 and does not.
    return (rgba >> 24 & 0xff) + (rgba >> 16 & 0xff) + (rgba >> 8 & 0xff) > 120;
}

std::string GameShellTest::read_screen(const char *name)
{
    // Called for what it leaves on the canvas; the returned pixels are not needed.
    frame();
    std::string path = test_env_home() + "/" + name + ".png";
    EXPECT_TRUE(al_save_bitmap(path.c_str(), canvas));
    std::string text;
    // Words are joined by single spaces with one at the end, whatever the gaps or line breaks on
    // the screen, so a phrase can be searched for across lines.
    for (const std::string &w : ocr_words(path))
        text += w + " ";
    return text;
}
