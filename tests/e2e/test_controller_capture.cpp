// Interactive capture with real X input: the framework's window under Xvfb receives key presses and
// clicks from xdotool while ovx_bind_controller waits for them.
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/shell_x11.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct ControllerDeleter {
    void operator()(OVX_CONTROLLER *c) const { ovx_destroy_controller(c); }
};
using ControllerPtr = std::unique_ptr<OVX_CONTROLLER, ControllerDeleter>;

class ControllerCapture : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ovx_initialize("Capture Test", 640, 480, 60.0, nullptr, nullptr,
                                   OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE | OVX_FLAG_JOYSTICK, nullptr));
        ASSERT_NE(ovx_display, nullptr);
        window = std::to_string(shell_x11_window_of(ovx_display));
        ASSERT_EQ(shell_run({"xdotool", "search", "--sync", "--name", "^Capture Test$"}), 0);
        ASSERT_EQ(shell_run({"xdotool", "windowfocus", "--sync", window}), 0);
        ASSERT_EQ(shell_run({"xdotool", "mousemove", "--window", window, "320", "240"}), 0);
        controller.reset(ovx_create_controller(8));
        ASSERT_TRUE(controller);
    }
    void TearDown() override
    {
        controller.reset();
        ovx_finish();
    }

    // Runs the capture of binding `index` while xdotool repeats `input` (the capture's own queue
    // exists only once it has started, so a single early press could be missed).
    bool capture(int index, std::vector<std::string> input)
    {
        std::atomic<bool> done{false};
        std::thread user([&] {
            while (!done) {
                shell_run(input);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        bool result = ovx_bind_controller(controller.get(), index);
        done = true;
        user.join();
        return result;
    }

    // Lets the framework's own handler see what arrived meanwhile. No timer runs here, so each
    // read by hand ends its tick with ovx_input_seen, as the loop does after logic.
    void settle()
    {
        for (int i = 0; i < 20; i++) {
            al_rest(0.01);
            ovx_process_events(false);
        }
    }

    std::string window;
    ControllerPtr controller;
};

// A key replaces the type and the code but keeps the rest of what was there, even an inverted axis's
// flags; its name becomes the key's name, and the binding reads the key.
TEST_F(ControllerCapture, KeyPressIsBound)
{
    OVX_CONTROLLER_BINDING &b = controller->binding[2];
    b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
    b.flags = OVX_CONTROLLER_FLAG_AXIS_NEGATIVE | OVX_CONTROLLER_FLAG_AXIS_INVERT;
    b.stick = 1;
    ASSERT_TRUE(capture(2, {"xdotool", "key", "q"}));
    EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_KEY);
    EXPECT_EQ(b.button, ALLEGRO_KEY_Q);
    EXPECT_EQ(b.flags, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE | OVX_CONTROLLER_FLAG_AXIS_INVERT);
    EXPECT_EQ(b.stick, 1);
    EXPECT_STREQ(ovx_get_controller_binding_name(controller.get(), 2), al_keycode_to_name(ALLEGRO_KEY_Q));
    EXPECT_STREQ(ovx_get_controller_name(controller.get(), 2), "Keyboard");
    EXPECT_EQ(controller->device_name, nullptr);

    settle();
    ASSERT_EQ(shell_run({"xdotool", "keydown", "q"}), 0);
    settle();
    ovx_read_controller(controller.get());
    ovx_input_seen();
    EXPECT_TRUE(controller->state[2].down);
    ASSERT_EQ(shell_run({"xdotool", "keyup", "q"}), 0);
    settle();
    ovx_read_controller(controller.get());
    EXPECT_FALSE(controller->state[2].down);
}

TEST_F(ControllerCapture, EscapeCancelsAndKeepsTheBinding)
{
    OVX_CONTROLLER_BINDING &b = controller->binding[5];
    b.button = ALLEGRO_KEY_LCTRL;
    b.sub_type = 3;
    OVX_CONTROLLER_BINDING before = b;
    EXPECT_FALSE(capture(5, {"xdotool", "key", "Escape"}));
    EXPECT_EQ(0, std::memcmp(&before, &b, sizeof(b)));
}

// A click binds the mouse button by Allegro's numbering (X's right button 3 is Allegro's 2), and the
// bound action then follows the framework's mouse-button table.
TEST_F(ControllerCapture, ClickBindsTheMouseButtonAndReadsIt)
{
    ASSERT_TRUE(capture(7, {"xdotool", "click", "3"}));
    OVX_CONTROLLER_BINDING &b = controller->binding[7];
    EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_MOUSE_BUTTON);
    EXPECT_EQ(b.button, 2);
    EXPECT_STREQ(ovx_get_controller_binding_name(controller.get(), 7), "Button 2");
    EXPECT_STREQ(ovx_get_controller_name(controller.get(), 7), "Mouse");

    settle();
    ASSERT_EQ(shell_run({"xdotool", "mousedown", "3"}), 0);
    settle();
    ovx_read_controller(controller.get());
    ovx_update_controller(controller.get());
    ovx_input_seen();
    EXPECT_TRUE(controller->state[7].pressed);
    ASSERT_EQ(shell_run({"xdotool", "mouseup", "3"}), 0);
    settle();
    ovx_read_controller(controller.get());
    ovx_update_controller(controller.get());
    EXPECT_TRUE(controller->state[7].released);
}

} // namespace
