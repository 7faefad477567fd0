// Rebinding from the controls menu with real X input: the game's window under Xvfb gets key presses
// from xdotool, the title screen's menu input activates a binding item, and the capture waits for the
// next key.
#include "game/front/controls.h"
#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/shell_x11.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

class FrontControls : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        FrontGameTest::SetUp();
        window = focus_game_window();
        ASSERT_FALSE(window.empty());
        to_title();
        use_normal_controls();
        select_menu(MENU_CONTROLS);
        front_choose(MENU_CONTROLS, "Configure");
        ASSERT_EQ(front.current_menu, MENU_NORMAL_CONTROLS);
    }
    void TearDown() override
    {
        for (const char *key : {"Return", "q", "s"})
            shell_run({"xdotool", "keyup", key});
        FrontGameTest::TearDown();
    }

    static void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(shell_run(args), 0);
    }

    // Runs ticks (with the events that arrived) until `done` or about five seconds have passed.
    template <typename F> static void tick_until(F done)
    {
        for (int i = 0; i < 250 && !done(); i++) {
            al_rest(0.02);
            front_ticks(1);
        }
    }

    // A key held until `done`, as a player's press lasts over several ticks, then released.
    template <typename F> static void hold(const char *key, int keycode, F done)
    {
        xdotool({"keydown", key});
        tick_until(done);
        xdotool({"keyup", key});
        // The game must see the key up before it can see the next press.
        tick_until([&] { return !ovx_key[keycode]; });
    }

    // Presses that each move the selection.
    static void press(const char *key, int keycode, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            std::string before = selected_text();
            hold(key, keycode, [&] { return selected_text() != before; });
        }
    }

    std::string window;
};

// Enter on "Move Up" starts the capture; Q, pressed while it waits, becomes the binding, the item shows
// its name, the menus keep answering the keys afterwards, and "Done" stores the binding.
TEST_F(FrontControls, RebindingAKeyFromTheMenu)
{
    ASSERT_EQ(selected_text(), std::string(menu_text[1]));
    ASSERT_STREQ(menu_text[1], al_keycode_to_name(ALLEGRO_KEY_W));

    std::atomic<bool> captured{false};
    std::thread player([&] {
        // Released while the capture waits, then the new key, until the game has taken it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shell_run({"xdotool", "keyup", "Return"});
        while (!captured) {
            shell_run({"xdotool", "key", "q"});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    xdotool({"keydown", "Return"});
    tick_until([] { return controller->binding[0].button == ALLEGRO_KEY_Q; });
    captured = true;
    player.join();

    EXPECT_EQ(controller->binding[0].type, OVX_CONTROLLER_BINDING_KEY);
    EXPECT_EQ(controller->binding[0].button, ALLEGRO_KEY_Q);
    EXPECT_STREQ(menu_text[1], al_keycode_to_name(ALLEGRO_KEY_Q));
    EXPECT_EQ(front.current_menu, MENU_NORMAL_CONTROLS);

    // Q now moves up; S still moves down.
    front_ticks(5);
    press("q", ALLEGRO_KEY_Q);
    EXPECT_EQ(selected_text(), "Done");
    press("s", ALLEGRO_KEY_S, 2);
    EXPECT_EQ(selected_text(), std::string(menu_text[2]));

    select_menu(MENU_NORMAL_CONTROLS);
    ovx_select_previous_gui_element(menu[MENU_NORMAL_CONTROLS]);
    ASSERT_EQ(selected_text(), "Done");
    hold("Escape", ALLEGRO_KEY_ESCAPE, [] { return front.current_menu != MENU_NORMAL_CONTROLS; });
    EXPECT_EQ(front.current_menu, MENU_CONTROLS);
    EXPECT_EQ(front_setting("Normal Controls", "Binding 0 Button"), std::to_string(ALLEGRO_KEY_Q));
    EXPECT_EQ(front_setting("Normal Controls", "Binding 0 Type"), "0");
}

// "Fire Up" bound to Enter while Enter stays held: the item is not activated again until Enter has
// been released, and then Enter activates it as before.
TEST_F(FrontControls, FireBoundToHeldEnterDoesNotActivateAgain)
{
    // Down the left column and on to the top of the right one.
    press("s", ALLEGRO_KEY_S, 4);
    ASSERT_EQ(selected_text(), std::string(menu_text[5]));

    std::atomic<bool> captured{false}, rescued{false};
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shell_run({"xdotool", "keyup", "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shell_run({"xdotool", "keydown", "Return"});
        // Should the item be activated again, its capture would wait here; Escape ends it.
        for (int i = 0; i < 40 && !captured; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!captured) {
            rescued = true;
            shell_run({"xdotool", "key", "Escape"});
        }
    });
    xdotool({"keydown", "Return"});
    tick_until([] { return controller->binding[4].button == ALLEGRO_KEY_ENTER; });
    ASSERT_EQ(controller->binding[4].button, ALLEGRO_KEY_ENTER);
    for (int i = 0; i < 30; i++) {
        al_rest(0.01);
        front_ticks(1);
    }
    captured = true;
    player.join();
    EXPECT_FALSE(rescued);
    EXPECT_STREQ(menu_text[5], al_keycode_to_name(ALLEGRO_KEY_ENTER));

    xdotool({"keyup", "Return"});
    tick_until([] { return !ovx_key[ALLEGRO_KEY_ENTER]; });
    EXPECT_EQ(front.current_menu, MENU_NORMAL_CONTROLS);
    EXPECT_EQ(selected_text(), std::string(menu_text[5]));
}

} // namespace
