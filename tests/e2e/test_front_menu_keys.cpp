// The menus under real X input (xdotool against the game's window under Xvfb): the keyboard moves
// and chooses under every control type, and a key or button held from one screen into the next
// never acts there.
#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/player.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/play_sim.h"
#include "support/shell_x11.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class FrontMenuKeys : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        FrontGameTest::SetUp();
        window = focus_game_window();
        ASSERT_FALSE(window.empty());
        // The pointer rests outside the window, so that only the keys select.
        ASSERT_EQ(shell_run({"xdotool", "mousemove", "1900", "1060"}), 0);
    }
    void TearDown() override
    {
        for (const char *key : {"Return", "Down", "space"})
            shell_run({"xdotool", "keyup", key});
        shell_run({"xdotool", "mouseup", "1"});
        FrontGameTest::TearDown();
    }

    static void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(shell_run(args), 0);
    }

    // Ticks at the game's pace, with the events that arrived.
    static void run(int ticks)
    {
        for (int i = 0; i < ticks; i++) {
            al_rest(1.0 / 60.0);
            front_ticks(1);
        }
    }

    // A tap, as `xdotool key` gives it: down and up at once; the game must still see it.
    static void tap(const char *key)
    {
        xdotool({"key", key});
        run(6);
    }

    void use(int32_t type)
    {
        settings.controller_type = type;
        detect_controller(type);
    }

    std::string window;
};

// Up/Down and W/S move, Enter and Space choose, Escape goes back, whatever the control type; with the
// Normal type the Down arrow, a fire key, moves instead of starting "View Story".
TEST_F(FrontMenuKeys, TheKeyboardDrivesTheMenusUnderEveryControlType)
{
    to_title();
    for (int32_t type : {CONTROLLER_TYPE_MOUSE, CONTROLLER_TYPE_NORMAL, CONTROLLER_TYPE_ANALOG}) {
        SCOPED_TRACE(type);
        use(type);
        select_menu(MENU_MAIN);
        run(2);
        ASSERT_EQ(selected_text(), "Play Game");
        tap("Down");
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_EQ(selected_text(), "View Story");
        tap("s");
        EXPECT_EQ(selected_text(), "Leaderboards");
        tap("Up");
        tap("w");
        EXPECT_EQ(selected_text(), "Play Game");
        // As the pointer leaves it when it moves off the items: Enter first shows the selection.
        menu[MENU_MAIN]->selected = -1;
        tap("Return");
        EXPECT_EQ(front.current_menu, MENU_MAIN);
        EXPECT_EQ(selected_text(), "Play Game");
        tap("Return");
        EXPECT_EQ(front.current_menu, MENU_PLAY);
        tap("Down");
        tap("Down");
        tap("Down");
        tap("Down");
        EXPECT_EQ(selected_text(), "Back");
        tap("space");
        EXPECT_EQ(front.current_menu, MENU_MAIN);
        tap("Return");
        tap("Escape");
        EXPECT_EQ(front.current_menu, MENU_MAIN);
        EXPECT_EQ(front.state, STATE_TITLE);
    }
}

// Left and Right change the value whose arrow is selected, in Sound Options and Display Options,
// under every control type; elsewhere in the menu they do nothing.
TEST_F(FrontMenuKeys, LeftAndRightChangeTheSelectedOptionsValue)
{
    to_title();
    for (int32_t type : {CONTROLLER_TYPE_MOUSE, CONTROLLER_TYPE_NORMAL}) {
        SCOPED_TRACE(type);
        use(type);
        settings.music_volume = settings.effects_volume = 50;
        select_menu(MENU_SOUND);
        run(2);
        ASSERT_EQ(selected_text(), "<");
        tap("Left");
        tap("Left");
        EXPECT_EQ(settings.music_volume, 30);
        tap("Right");
        EXPECT_EQ(settings.music_volume, 40);
        EXPECT_EQ(front_setting("Sound", "Music Volume"), "40");
        // On the effects line's ">", Left still takes that line's "<".
        tap("Down");
        tap("Down");
        EXPECT_EQ(selected_text(), ">");
        tap("Left");
        EXPECT_EQ(settings.effects_volume, 40);
        EXPECT_EQ(settings.music_volume, 40);
        // The selection is on the arrow taken.
        tap("Down");
        tap("Down");
        EXPECT_EQ(selected_text(), "Done");
        tap("Left");
        tap("Right");
        EXPECT_EQ(settings.effects_volume, 40);
        EXPECT_EQ(front.current_menu, MENU_SOUND);

        select_menu(MENU_DISPLAY);
        run(2);
        // The aspect's Yes and No, two lines down.
        tap("Down");
        tap("Down");
        const bool aspect = settings.force_aspect;
        tap("Right");
        EXPECT_NE(settings.force_aspect, aspect);
        tap("Left");
        EXPECT_EQ(settings.force_aspect, aspect);
    }
}

// Enter, really pressed (it also types character 13), skips the fade-in with the Normal type and
// leaves "Game" selected on the title, tapped or held; the next press chooses it.
TEST_F(FrontMenuKeys, EnterThatSkipsTheFadeInDoesNotAlsoChooseGame)
{
    use(CONTROLLER_TYPE_NORMAL);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "tapped");
        front.state = STATE_TITLE_IN;
        session.state_ticks = 30;
        select_menu(MENU_TITLE);
        if (held) {
            xdotool({"keydown", "Return"});
            run(30);
            xdotool({"keyup", "Return"});
        } else {
            xdotool({"key", "Return"});
        }
        run(20);
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_EQ(front.current_menu, MENU_TITLE);
        EXPECT_EQ(selected_text(), "Game");
    }
    tap("Return");
    EXPECT_EQ(front.current_menu, MENU_MAIN);
}

// Fire held from play through game over (the mouse button under Mouse + Keyboard, with the pointer
// on "Play Game"; the Down arrow under Normal) neither walks the main menu nor starts a game; once
// released, the menu answers again.
TEST_F(FrontMenuKeys, FireHeldThroughGameOverStartsNothing)
{
    to_title();
    const struct {
        int32_t type;
        std::vector<std::string> press, release;
    } cases[] = {
        {CONTROLLER_TYPE_MOUSE, {"mousedown", "1"}, {"mouseup", "1"}},
        {CONTROLLER_TYPE_NORMAL, {"keydown", "Down"}, {"keyup", "Down"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        use(c.type);
        settings.upload_scores = false;
        front_choose(MENU_PLAY, "Eternal");
        for (int i = 0; i < 200 && front.state != STATE_GAME; i++)
            front_ticks(1);
        ASSERT_EQ(front.state, STATE_GAME);
        xdotool({"mousemove", "--window", window, "320", "240"});
        xdotool(c.press);
        run(10);
        session.lives = 1;
        play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, player[0].x, player[0].y);
        for (int i = 0; i < 1200 && front.state == STATE_GAME; i++)
            run(1);
        ASSERT_EQ(front.state, STATE_TITLE);
        ASSERT_EQ(front.current_menu, MENU_MAIN);
        // Still held, the pointer goes onto "Play Game".
        const OVX_GUI *main_menu = menu[MENU_MAIN];
        const int item_y = main_menu->oy + main_menu->element[0].oy + 20;
        xdotool({"mousemove", "--window", window, "320", std::to_string(item_y)});
        run(60);
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_EQ(front.current_menu, MENU_MAIN);
        EXPECT_EQ(selected_text(), "Play Game");
        xdotool(c.release);
        run(6);
        xdotool({"mousemove", "1900", "1060"});
        select_menu(MENU_MAIN);
        tap("Down");
        EXPECT_EQ(selected_text(), "View Story");
    }
}

} // namespace
