// Fixture for the game shell's screens: the game started by its own start-up (window, cursor,
// fonts, controller, settings, title art and menus) and an off-screen canvas that frames are drawn
// into through the game's render procedure.
#pragma once

#include "support/modules_display.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameShellTest : public ModulesDisplayTest
{
  protected:
    void SetUp() override { start(nullptr); }
    void TearDown() override { stop(); }

    // Starts the game on this settings file text (none at all when null).
    void start(const char *settings);
    void stop();

    // One frame of the current state, drawn over a cleared canvas; its pixels.
    std::vector<uint32_t> frame();
    // One frame saved as NAME.png in the test's home, read back by OCR as one text.
    std::string read_screen(const char *name);
    // Pixels of the rectangle [x0, x1) x [y0, y1) for which match is true.
    static int count(const std::vector<uint32_t> &pixels, int x0, int y0, int x1, int y1,
                     const std::function<bool(uint32_t)> &match);
};

// Near-white, pure-yellow and any visibly lit pixel of a frame.
bool game_white(uint32_t rgba);
bool game_yellow(uint32_t rgba);
bool game_lit(uint32_t rgba);
