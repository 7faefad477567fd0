// Controller detection over stand-in joysticks: the layout chosen from the devices and the default
// bindings written for it.
#include "game/front/detect.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Stands in for a joystick: the driver below reports its layout and its resting state to the
// detection.
struct FakePad {
    std::vector<int> axes; // axes of each stick
    ALLEGRO_JOYSTICK_STATE state;
};

// Kept at file level because the driver's functions capture nothing and have no other way to reach
// the pads.
std::vector<FakePad> pads;

FakePad *pad_of(ALLEGRO_JOYSTICK *handle)
{
    return reinterpret_cast<FakePad *>(handle);
}

// In order: the number of pads, the sticks of a pad, the axes of one stick, and a copy of the
// pad's current state.
const DETECT_JOYSTICK_DRIVER fake_driver = {
    [] { return static_cast<int>(pads.size()); },
    [](ALLEGRO_JOYSTICK *j) { return static_cast<int>(pad_of(j)->axes.size()); },
    [](ALLEGRO_JOYSTICK *j, int stick) { return pad_of(j)->axes[stick]; },
    [](ALLEGRO_JOYSTICK *j, ALLEGRO_JOYSTICK_STATE *state) { *state = pad_of(j)->state; },
};

class Detect : public testing::Test
{
  protected:
    void SetUp() override
    {
        controller = ovx_create_controller(8);
        ASSERT_NE(controller, nullptr);
        // Marks every binding so that an untouched one can be told apart.
        for (int b = 0; b < 8; b++) {
            // Binding 3, for example, holds mouse button 103, so an entry copied from another slot
            // is noticed too.
            controller->binding[b].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
            controller->binding[b].button = 100 + b;
        }
        memset(ovx_joystick, 0, sizeof ovx_joystick);
        detect_set_joystick_driver(&fake_driver);
    }
    void TearDown() override
    {
        // The driver and the handles go before the pads they lead to, so nothing is left pointing
        // at freed pads.
        detect_set_joystick_driver(nullptr);
        memset(ovx_joystick, 0, sizeof ovx_joystick);
        pads.clear();
        ovx_destroy_controller(controller);
        controller = nullptr;
    }
    // Plugs the pads in; each stick rests at (0.01 * (stick + 1), -0.02 * (stick + 1)).
    void plug(std::vector<std::vector<int>> sticks)
    {
        pads.clear();
        for (auto &axes : sticks) {
            FakePad pad{axes, {}};
            for (size_t s = 0; s < axes.size(); s++) {
                // Each stick and axis rests at a value of its own, stick 3 at (0.04, -0.08), so a
                // middle read from the wrong one shows up.
                pad.state.stick[s].axis[0] = 0.01f * (s + 1);
                pad.state.stick[s].axis[1] = -0.02f * (s + 1);
            }
            pads.push_back(pad);
        }
        // The addresses are taken only once all pads are in, because a growing vector moves its
        // elements and would leave earlier handles dangling.
        for (size_t i = 0; i < pads.size(); i++)
            ovx_joystick[i] = reinterpret_cast<ALLEGRO_JOYSTICK *>(&pads[i]);
    }
    void expect_key(int binding, int key)
    {
        SCOPED_TRACE(binding);
        EXPECT_EQ(controller->binding[binding].type, OVX_CONTROLLER_BINDING_KEY);
        EXPECT_EQ(controller->binding[binding].button, key);
    }
    void expect_axis(int binding, int joystick, int stick, int axis)
    {
        SCOPED_TRACE(binding);
        const OVX_CONTROLLER_BINDING &b = controller->binding[binding];
        EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_JOYSTICK_AXIS);
        EXPECT_EQ(b.joystick, joystick);
        EXPECT_EQ(b.stick, stick);
        EXPECT_EQ(b.axis, axis);
        EXPECT_FLOAT_EQ(b.min, -1.0f);
        // The middle must be where the axis rested at detection, not zero: -0.08 for axis 1 of
        // stick 3.
        EXPECT_FLOAT_EQ(b.mid, pads[joystick].state.stick[stick].axis[axis]);
        EXPECT_FLOAT_EQ(b.max, 1.0f);
    }
    void expect_untouched(int binding)
    {
        SCOPED_TRACE(binding);
        EXPECT_EQ(controller->binding[binding].type, OVX_CONTROLLER_BINDING_MOUSE_BUTTON);
        EXPECT_EQ(controller->binding[binding].button, 100 + binding);
    }
    void expect_default_keys()
    {
        // Bindings 0 to 3 take W, S, A, D and 4 to 7 the arrows, both in the order up, down, left,
        // right.
        const int keys[8] = {ALLEGRO_KEY_W,  ALLEGRO_KEY_S,    ALLEGRO_KEY_A,    ALLEGRO_KEY_D,
                             ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT};
        for (int b = 0; b < 8; b++)
            expect_key(b, keys[b]);
    }
};

TEST_F(Detect, WithoutATwinStickPadTheMouseDecides)
{
    // A stick counts as analog from two axes on, so three sticks of one axis each make no
    // twin-stick pad and the mouse flag settles the type.
    const struct {
        std::vector<std::vector<int>> pads;
        uint32_t flags;
        int32_t type;
    } cases[] = {
        {{}, OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE, CONTROLLER_TYPE_MOUSE},
        {{}, OVX_FLAG_KEYBOARD, CONTROLLER_TYPE_NORMAL},
        {{{2, 1}}, OVX_FLAG_MOUSE, CONTROLLER_TYPE_MOUSE}, // one analog stick and a trigger
        {{{1, 1, 1}}, 0, CONTROLLER_TYPE_NORMAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        plug(c.pads);
        ovx_flags = c.flags;
        // Gives every case the same starting value, so a result left by the case before cannot
        // pass for a new one.
        settings.controller_type = 2;
        // With -1 the detection picks the type itself; a type passed in is kept.
        detect_controller_desktop(-1);
        EXPECT_EQ(settings.controller_type, c.type);
        expect_default_keys();
    }
    // The flags are global and TearDown leaves them alone, so they are cleared here for the tests
    // that follow.
    ovx_flags = 0;
}

TEST_F(Detect, TheFirstPadWithTwoAnalogSticksIsTheTwinStickLayout)
{
    // Pad 0 has one analog stick; pad 1's analog sticks are its sticks 1 and 3.
    plug({{2, 1}, {1, 2, 1, 3}});
    // The second argument counts analog sticks only, and the result is the stick's index on the
    // pad; -1 means no such stick or no such pad.
    EXPECT_EQ(detect_analog_stick(1, 0), 1);
    EXPECT_EQ(detect_analog_stick(1, 1), 3);
    EXPECT_EQ(detect_analog_stick(1, 2), -1);
    EXPECT_EQ(detect_analog_stick(2, 0), -1);
    EXPECT_FALSE(detect_is_dual_analog(0));
    EXPECT_TRUE(detect_is_dual_analog(1));
    EXPECT_EQ(detect_dual_analog(), 1);

    detect_controller_desktop(-1);
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_ANALOG);
    // Each stick gives axis 1 to its first binding and axis 0 to its third. One axis covers both
    // directions from -1 to 1, so the odd bindings stay as they were.
    expect_axis(0, 1, 1, 1);
    expect_axis(2, 1, 1, 0);
    expect_axis(4, 1, 3, 1);
    expect_axis(6, 1, 3, 0);
    for (int b : {1, 3, 5, 7})
        expect_untouched(b);
}

TEST_F(Detect, AChosenTwinStickLayoutFallsBackToKeysForMissingSticks)
{
    plug({{2}});
    settings.controller_type = CONTROLLER_TYPE_ANALOG;
    detect_controller_desktop(CONTROLLER_TYPE_ANALOG);
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_ANALOG);
    expect_axis(0, 0, 0, 1);
    expect_axis(2, 0, 0, 0);
    // The pad has no second analog stick, so only that stick's two bindings become keys while the
    // first stick keeps its axes.
    expect_key(4, ALLEGRO_KEY_W);
    expect_key(6, ALLEGRO_KEY_A);

    plug({});
    detect_controller_desktop(CONTROLLER_TYPE_ANALOG);
    // With no pad at all the first stick's bindings fall back as well, to the arrows, as W and A
    // serve the second stick.
    expect_key(0, ALLEGRO_KEY_UP);
    expect_key(2, ALLEGRO_KEY_LEFT);
    for (int b : {1, 3, 5, 7})
        expect_untouched(b);
}

TEST_F(Detect, TouchLayoutsWriteNoBindings)
{
    // Two analog sticks are plugged in on purpose: left to choose, the detection would bind them,
    // so untouched bindings show that the touch type prevailed.
    plug({{2, 2}});
    for (int32_t type : {3, 4, 5}) {
        settings.controller_type = type;
        detect_controller_desktop(type);
        EXPECT_EQ(settings.controller_type, type);
        for (int b = 0; b < 8; b++)
            expect_untouched(b);
    }
}

} // namespace
