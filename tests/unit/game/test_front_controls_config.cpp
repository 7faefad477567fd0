// Controls configuration in the real game: the control type arrows, the bindings menus and their
// names, and axis capture and calibration with stand-in joysticks, whose events reach the capture
// through Allegro's joystick event source.
#include "game/front/controls.h"
#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/input_joystick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// What the stand-in joystick reads when the capture asks for its current state.
ALLEGRO_JOYSTICK_STATE held_state;

void read_held_state(ALLEGRO_JOYSTICK *, ALLEGRO_JOYSTICK_STATE *state)
{
    *state = held_state;
}

class FrontControlsConfig : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        FrontGameTest::SetUp();
        to_title();
        select_menu(MENU_CONTROLS);
    }
    void TearDown() override
    {
        input_fake_joysticks_remove();
        controls_set_joystick_state_reader(nullptr);
        for (int j = 0; j < OVX_MAX_JOYSTICKS; j++) {
            ovx_joystick[j] = nullptr;
            ovx_joystick_state[j] = ALLEGRO_JOYSTICK_STATE{};
        }
        FrontGameTest::TearDown();
    }

    // One gamepad with two sticks of two axes; its name is long enough to overflow a menu text.
    void plug_gamepad()
    {
        InputFakeJoystick pad;
        pad.name = "Pad";
        pad.stick_names = {"Left Stick", "Right Stick"};
        pad.axis_names = {{"X", "Y"}, {"X", "Y"}};
        pad.button_names = {"A", std::string(100, 'B')};
        input_fake_joysticks_install({pad});
        held_state = ALLEGRO_JOYSTICK_STATE{};
        controls_set_joystick_state_reader(read_held_state);
        settings.controller_type = CONTROLLER_TYPE_ANALOG;
    }

    // Runs the capture of the shown menu's item that shows menu_text[slot] while the gamepad sends
    // `event` over and over, as a player's push does.
    void capture_with(int slot, ALLEGRO_EVENT event)
    {
        std::atomic<bool> done{false};
        std::thread player([&] {
            while (!done) {
                input_emit_joystick_events({event});
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        front_choose_slot(front.current_menu, slot, 0);
        done = true;
        player.join();
        ovx_process_events(true);
    }
};

// Without a joystick the arrows cycle Normal and Mouse + Keyboard only; from a touch type left steps
// down through the touch types and right goes to Normal. Each choice is stored at once.
TEST_F(FrontControlsConfig, TypeArrowsSkipDualAnalogWithoutAJoystick)
{
    ASSERT_EQ(al_get_num_joysticks(), 0);
    const struct {
        int from, left, right;
    } cases[] = {{0, 1, 1}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 3, 0}, {5, 4, 0}};
    for (const auto &c : cases) {
        for (bool left : {true, false}) {
            settings.controller_type = c.from;
            front_choose_slot(MENU_CONTROLS, MENU_TEXT_CONTROLLER_TYPE, left ? -1 : 1);
            int expected = left ? c.left : c.right;
            EXPECT_EQ(settings.controller_type, expected) << c.from << (left ? " left" : " right");
            EXPECT_STREQ(menu_text[0], controller_type_name[expected]);
            EXPECT_EQ(front_setting("Controls", "Type"), std::to_string(expected));
        }
    }
}

// A type with saved bindings takes them; one without gets the default keys.
TEST_F(FrontControlsConfig, ChosenTypeReadsItsSavedBindingsOrGetsDefaults)
{
    al_remove_config_section(ovx_config, "Normal Controls");
    al_remove_config_section(ovx_config, "Mouse Controls");
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    controller->binding[0].button = ALLEGRO_KEY_F1;
    front_choose_slot(MENU_CONTROLS, MENU_TEXT_CONTROLLER_TYPE, 1);
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_NORMAL);
    EXPECT_EQ(controller->binding[0].button, ALLEGRO_KEY_W);
    EXPECT_EQ(controller->binding[7].button, ALLEGRO_KEY_RIGHT);

    controller->binding[0].button = ALLEGRO_KEY_I;
    ovx_write_controller_config(ovx_config, "Mouse Controls", controller);
    controller->binding[0].button = ALLEGRO_KEY_F1;
    front_choose_slot(MENU_CONTROLS, MENU_TEXT_CONTROLLER_TYPE, -1);
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_MOUSE);
    EXPECT_EQ(controller->binding[0].button, ALLEGRO_KEY_I);
}

TEST_F(FrontControlsConfig, ConfigureOpensTheTypesMenuWithItsBindingNames)
{
    const struct {
        int type, opens;
        int bindings[8]; // shown in slots 1 to 8; -1: slot left alone
    } cases[] = {
        {CONTROLLER_TYPE_NORMAL, MENU_NORMAL_CONTROLS, {0, 1, 2, 3, 4, 5, 6, 7}},
        {CONTROLLER_TYPE_MOUSE, MENU_MOUSE_CONTROLS, {0, 1, 2, 3, -1, -1, -1, -1}},
        {CONTROLLER_TYPE_ANALOG, MENU_ANALOG_CONTROLS, {0, 2, 4, 6, -1, -1, -1, -1}},
        {CONTROLLER_TYPE_TOUCH + 1, MENU_CONTROLS, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (int b = 0; b < 8; b++) {
        controller->binding[b] = OVX_CONTROLLER_BINDING{};
        controller->binding[b].button = ALLEGRO_KEY_A + b;
    }
    for (const auto &c : cases) {
        for (int slot = 1; slot <= 8; slot++)
            strcpy(menu_text[slot], "untouched");
        settings.controller_type = c.type;
        select_menu(MENU_CONTROLS);
        front_choose(MENU_CONTROLS, "Configure");
        EXPECT_EQ(front.current_menu, c.opens);
        for (int slot = 1; slot <= 8; slot++) {
            int b = c.bindings[slot - 1];
            EXPECT_STREQ(menu_text[slot], b < 0 ? "untouched" : al_keycode_to_name(ALLEGRO_KEY_A + b))
                << "type " << c.type << " slot " << slot;
        }
    }
    // Autodetect without a joystick picks the mouse type, with the default keys, and opens its menu.
    select_menu(MENU_CONTROLS);
    front_choose(MENU_CONTROLS, "Autodetect");
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_MOUSE);
    EXPECT_EQ(front.current_menu, MENU_MOUSE_CONTROLS);
    EXPECT_STREQ(menu_text[1], al_keycode_to_name(ALLEGRO_KEY_W));
    EXPECT_EQ(front_setting("Controls", "Type"), "1");
}

// A name longer than a menu text is cut to 63 bytes.
TEST_F(FrontControlsConfig, LongBindingNamesAreCutToTheSlot)
{
    plug_gamepad();
    settings.controller_type = CONTROLLER_TYPE_NORMAL;
    ovx_joystick[0] = input_fake_joystick_handle(0);
    controller->binding[1] = OVX_CONTROLLER_BINDING{};
    controller->binding[1].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    controller->binding[1].button = 1;
    controls_fix_binding_texts();
    EXPECT_EQ(std::string(menu_text[2]), std::string(63, 'B'));
}

// The axis pushed up (or left) must read negative: one that reads +1 there gets the invert flag.
TEST_F(FrontControlsConfig, CapturedAxisIsInvertedWhenUpReadsPositive)
{
    plug_gamepad();
    const struct {
        int item; // the menu text its item shows
        int binding, stick, axis;
        float push;
        bool inverted;
        const char *name;
    } cases[] = {
        {MENU_TEXT_BINDING, 0, 0, 1, 1.0f, true, "Left Stick Y+(I)"},
        {MENU_TEXT_BINDING, 0, 0, 1, -1.0f, false, "Left Stick Y-"},
        {MENU_TEXT_BINDING + 3, 6, 1, 0, 0.8f, true, "Right Stick X+(I)"},
    };
    for (const auto &c : cases) {
        select_menu(MENU_ANALOG_CONTROLS);
        OVX_CONTROLLER_BINDING &b = controller->binding[c.binding];
        b = OVX_CONTROLLER_BINDING{};
        b.min = -1.0f;
        b.max = 1.0f;
        // When the game looks after the capture, the player still holds the stick there.
        held_state = ALLEGRO_JOYSTICK_STATE{};
        held_state.stick[c.stick].axis[c.axis] = c.push;
        capture_with(c.item,
                     input_joystick_axis_event(input_fake_joystick_handle(0), c.stick, c.axis, c.push));
        EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_JOYSTICK_AXIS);
        EXPECT_EQ(b.stick, c.stick);
        EXPECT_EQ(b.axis, c.axis);
        EXPECT_EQ((b.flags & OVX_CONTROLLER_FLAG_AXIS_INVERT) != 0, c.inverted) << c.push;
        EXPECT_STREQ(menu_text[c.binding / 2 + 1], c.name);
        // Calibration starts on it, reading it raw.
        EXPECT_EQ(front.current_menu, MENU_CALIBRATION);
        EXPECT_EQ(front.analog_type, c.binding / 2);
        EXPECT_EQ(front.analog_state, 0);
        EXPECT_EQ(front.analog_max, 0.0f);
        EXPECT_TRUE(b.flags & OVX_CONTROLLER_FLAG_AXIS_RAW);
    }
}

// A button on an axis item leaves the axis as it was, and its calibration still runs.
TEST_F(FrontControlsConfig, ButtonOnAnAxisItemKeepsTheAxis)
{
    plug_gamepad();
    select_menu(MENU_ANALOG_CONTROLS);
    OVX_CONTROLLER_BINDING &b = controller->binding[2];
    b = OVX_CONTROLLER_BINDING{};
    b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
    b.axis = 0;
    b.flags = OVX_CONTROLLER_FLAG_AXIS_NEGATIVE;
    b.min = -0.7f;
    capture_with(MENU_TEXT_BINDING + 1, input_joystick_button_event(input_fake_joystick_handle(0), 0, 0));
    EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_JOYSTICK_AXIS);
    EXPECT_EQ(b.axis, 0);
    EXPECT_EQ(b.min, -0.7f);
    EXPECT_EQ(b.flags, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE | OVX_CONTROLLER_FLAG_AXIS_RAW);
    EXPECT_STREQ(menu_text[2], "Left Stick X-");
    EXPECT_EQ(front.current_menu, MENU_CALIBRATION);
    EXPECT_EQ(front.analog_type, 1);
}

// Low end, high end and rest, each confirmed with "Done", as the title screen runs the steps.
TEST_F(FrontControlsConfig, CalibrationStoresTheRangeAndRestPosition)
{
    plug_gamepad();
    ovx_joystick[0] = input_fake_joystick_handle(0);
    OVX_CONTROLLER_BINDING &b = controller->binding[0];
    b = OVX_CONTROLLER_BINDING{};
    b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
    b.axis = 1;
    b.flags = OVX_CONTROLLER_FLAG_AXIS_POSITIVE | OVX_CONTROLLER_FLAG_AXIS_RAW;
    front.analog_type = 0;
    front.analog_state = 0;
    front.analog_max = 0.0f;
    select_menu(MENU_CALIBRATION);
    float &axis = ovx_joystick_state[0].stick[0].axis[1];
    const struct {
        std::vector<float> moves;
        const char *text;
    } steps[] = {
        {{-0.3f, -0.9f, -0.5f}, "Move Axis All the Way Up (-0.90)"},
        {{0.4f, 0.95f, 0.1f}, "Move Axis All the Way Down (0.95)"},
        {{0.3f, 0.02f}, "Allow Axis to Rest (0.02)"},
    };
    for (const auto &step : steps) {
        for (float v : step.moves) {
            axis = v;
            front_ticks(1);
        }
        EXPECT_STREQ(menu_text[15], step.text);
        ASSERT_EQ(front.current_menu, MENU_CALIBRATION);
        front_choose(MENU_CALIBRATION, "Done");
    }
    EXPECT_FLOAT_EQ(b.min, -0.9f);
    EXPECT_FLOAT_EQ(b.max, 0.95f);
    EXPECT_FLOAT_EQ(b.mid, 0.02f);
    EXPECT_FALSE(b.flags & OVX_CONTROLLER_FLAG_AXIS_RAW);
    EXPECT_EQ(front.current_menu, MENU_ANALOG_CONTROLS);

    // Escape during calibration goes to the main menu; the axis stays raw.
    front.analog_state = 1;
    b.flags |= OVX_CONTROLLER_FLAG_AXIS_RAW;
    select_menu(MENU_CALIBRATION);
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    front_ticks(1);
    EXPECT_EQ(front.current_menu, MENU_MAIN);
    EXPECT_TRUE(b.flags & OVX_CONTROLLER_FLAG_AXIS_RAW);
    axis = 0.5f;
    ovx_read_controller(controller);
    EXPECT_FLOAT_EQ(controller->state[0].pos, 0.5f);
}

} // namespace
