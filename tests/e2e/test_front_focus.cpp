// Focus taken away during play under real X (another client's window gets the keyboard focus
// through xdotool): "Pause When Inactive" opens the pause menu, and its "No" lets play go on.
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/shell_x11.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>

namespace
{

class FrontFocus : public FrontGameTest
{
  protected:
    void SetUp() override {}
    void TearDown() override
    {
        if (other_display) {
            XDestroyWindow(other_display, other);
            XCloseDisplay(other_display);
        }
        FrontGameTest::TearDown();
    }

    // A second client's window, mapped beside the game's.
    std::string other_window()
    {
        other_display = XOpenDisplay(nullptr);
        EXPECT_NE(other_display, nullptr);
        if (!other_display)
            return "";
        other =
            XCreateSimpleWindow(other_display, DefaultRootWindow(other_display), 700, 0, 200, 200, 0, 0, 0);
        XStoreName(other_display, other, "Vexmoor Focus Thief");
        XMapWindow(other_display, other);
        XSync(other_display, False);
        return std::to_string(other);
    }

    static void run(int ticks)
    {
        for (int i = 0; i < ticks; i++) {
            al_rest(1.0 / 60.0);
            front_ticks(1);
        }
    }

    Display *other_display = nullptr;
    Window other = 0;
};

// The setting as a first run leaves it (absent), as written by the menu, and damaged.
TEST_F(FrontFocus, FocusLostDuringPlayOpensThePauseMenuUnlessSwitchedOff)
{
    const struct {
        const char *setting;
        bool pauses;
    } cases[] = {{"", true},
                 {"[Display]\nPause When Inactive=false\n", false},
                 {"[Display]\nPause When Inactive=loud\n", true}};
    const std::string thief = other_window();
    ASSERT_FALSE(thief.empty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        start(std::string("[Settings]\nFirst Run=false\n" FRONT_OFFLINE) + c.setting);
        const std::string game = focus_game_window();
        ASSERT_FALSE(game.empty());
        to_title();
        settings.upload_scores = false;
        front_choose(MENU_PLAY, "Eternal");
        for (int i = 0; i < 200 && front.state != STATE_GAME; i++)
            front_ticks(1);
        ASSERT_EQ(front.state, STATE_GAME);
        run(30);
        ASSERT_NE(session.game_state, GAME_STATE_PAUSED);
        ASSERT_EQ(shell_run({"xdotool", "windowfocus", "--sync", thief}), 0);
        run(10);
        EXPECT_EQ(front.state, STATE_GAME);
        EXPECT_EQ(session.game_state == GAME_STATE_PAUSED, c.pauses);
        if (c.pauses) {
            const OVX_GUI *pause = menu[MENU_PAUSE];
            ASSERT_NE(pause, nullptr);
            ASSERT_GE(pause->selected, 0);
            EXPECT_STREQ(pause->element[pause->selected].text, "Quit");
        }
        stop();
    }
}

} // namespace
