// Gamepads plugged in and pulled out while the game runs, through a stand-in joystick driver whose
// devices come and go and the configuration event a real driver sends: a new pad can be chosen in
// the controls menu at once, and a pad lost during play pauses the game.
#include "game/front/controls.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/input_joystick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class FrontJoysticks : public FrontGameTest
{
  protected:
    void TearDown() override
    {
        input_fake_joysticks_remove();
        FrontGameTest::TearDown();
    }

    // The devices change, the driver says so, and the game sees the event.
    static void plug(std::vector<InputFakeJoystick> pads)
    {
        input_fake_joysticks_install(std::move(pads));
        input_emit_joystick_events({input_joystick_configuration_event()});
        front_ticks(2);
    }

    static InputFakeJoystick pad()
    {
        InputFakeJoystick p;
        p.name = "Stand-in Pad";
        p.state.stick[0].axis[0] = 0.0f;
        return p;
    }

    // The control type the controls menu's right arrow leads to from Mouse + Keyboard.
    static std::string right_of_mouse()
    {
        settings.controller_type = CONTROLLER_TYPE_MOUSE;
        front_choose_slot(MENU_CONTROLS, MENU_TEXT_CONTROLLER_TYPE, 1);
        return menu_text[MENU_TEXT_CONTROLLER_TYPE];
    }
};

TEST_F(FrontJoysticks, APadPluggedInIsOfferedAndOnePulledOutPausesPlay)
{
    to_title();
    plug({});
    EXPECT_EQ(ovx_joystick[0], nullptr);
    EXPECT_EQ(right_of_mouse(), controller_type_name[CONTROLLER_TYPE_NORMAL]);

    plug({pad()});
    EXPECT_EQ(ovx_joystick[0], input_fake_joystick_handle(0));
    EXPECT_EQ(right_of_mouse(), controller_type_name[CONTROLLER_TYPE_ANALOG]);

    // Play on the pad's sticks; pulled out, the game pauses on its next tick.
    for (int b = 0; b < 8; b += 2) {
        controller->binding[b] = OVX_CONTROLLER_BINDING{};
        controller->binding[b].type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
        controller->binding[b].joystick = 0;
        controller->binding[b].axis = b / 2 % 2;
        controller->binding[b].stick = b / 4;
    }
    settings.upload_scores = false;
    front_choose(MENU_PLAY, "Eternal");
    for (int i = 0; i < 200 && front.state != STATE_GAME; i++)
        front_ticks(1);
    ASSERT_EQ(front.state, STATE_GAME);
    front_ticks(10);
    plug({pad()});
    EXPECT_NE(session.game_state, GAME_STATE_PAUSED) << "a configuration that keeps the pad";
    plug({});
    EXPECT_EQ(front.state, STATE_GAME);
    EXPECT_EQ(session.game_state, GAME_STATE_PAUSED);
}

// Keys and the mouse need no pad: losing one leaves play alone.
TEST_F(FrontJoysticks, APadPulledOutDoesNotPauseKeyboardPlay)
{
    to_title();
    plug({pad()});
    use_normal_controls();
    settings.upload_scores = false;
    front_choose(MENU_PLAY, "Eternal");
    for (int i = 0; i < 200 && front.state != STATE_GAME; i++)
        front_ticks(1);
    ASSERT_EQ(front.state, STATE_GAME);
    plug({});
    EXPECT_NE(session.game_state, GAME_STATE_PAUSED);
}

} // namespace
