// Controllers: reading and updating states, calibration, naming, the settings format and capture of
// joystick inputs (through stand-in joysticks on Allegro's joystick event source).
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/input_joystick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{

struct ControllerDeleter {
    void operator()(OVX_CONTROLLER *c) const { ovx_destroy_controller(c); }
};
using ControllerPtr = std::unique_ptr<OVX_CONTROLLER, ControllerDeleter>;

struct ConfigDeleter {
    void operator()(ALLEGRO_CONFIG *c) const { al_destroy_config(c); }
};
using ConfigPtr = std::unique_ptr<ALLEGRO_CONFIG, ConfigDeleter>;

// Gives every test cleared input tables, joystick input as the one enabled flag and no settings.
// The framework keeps all of this in globals, so it is set up anew each time and the flags and
// settings pointer are put back afterwards.
class Controller : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Allegro must be initialised before its keyboard and joystick drivers can be installed.
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_install_keyboard());
        ASSERT_TRUE(al_install_joystick());
        std::memset(ovx_key, 0, sizeof(ovx_key));
        std::memset(ovx_mouse_button, 0, sizeof(ovx_mouse_button));
        std::memset(ovx_joystick, 0, sizeof(ovx_joystick));
        std::memset(ovx_joystick_state, 0, sizeof(ovx_joystick_state));
        saved_flags = ovx_flags;
        saved_config = ovx_config;
        ovx_flags = OVX_FLAG_JOYSTICK;
        // Without settings the joystick axis threshold takes its default, which the capture tests
        // rely on.
        ovx_config = nullptr;
    }
    void TearDown() override
    {
        input_fake_joysticks_remove();
        ovx_flags = saved_flags;
        // A test may have pointed this at a config of its own, which has already been destroyed
        // when TearDown runs, so the pointer must be replaced.
        ovx_config = saved_config;
    }

    // Hands ownership to the test. The pointer is null if the count is refused.
    static ControllerPtr make(int bindings) { return ControllerPtr(ovx_create_controller(bindings)); }

    static OVX_CONTROLLER_BINDING axis(int joystick, int stick, int axis, int flags, float min = -1.0f,
                                       float mid = 0.0f, float max = 1.0f)
    {
        // Value-initialisation zeroes the fields not set here, such as the button and the sub
        // type.
        OVX_CONTROLLER_BINDING b{};
        b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
        b.joystick = joystick;
        b.stick = stick;
        b.axis = axis;
        b.flags = flags;
        b.min = min;
        b.mid = mid;
        b.max = max;
        return b;
    }

    // Captures binding `index` while the given events arrive on the joystick event source.
    static bool capture(OVX_CONTROLLER *c, int index, std::vector<ALLEGRO_EVENT> events)
    {
        // The capture waits on the calling thread until an input arrives, so the events have to
        // come from a second one. They are captured by reference, which holds because the
        // parameter outlives the join below.
        std::thread emitter([&events] { input_emit_joystick_events(events); });
        bool result = ovx_bind_controller(c, index);
        // Must come before the return: destroying a thread that is still joinable ends the
        // program.
        emitter.join();
        return result;
    }

    uint32_t saved_flags = 0;
    ALLEGRO_CONFIG *saved_config = nullptr;
};

// The capacity is 32 bindings: 32 is accepted, while 0, 33 and a huge count give null.
TEST_F(Controller, CreateGivesZeroedKeyBindingsAndRejectsBadCounts)
{
    ControllerPtr c = make(8);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bindings, 8);
    EXPECT_EQ(c->device_name, nullptr);
    // Runs over the whole fixed array, not just the eight bindings in use, so the spare entries
    // must be zeroed too.
    for (const OVX_CONTROLLER_BINDING &b : c->binding) {
        EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_KEY);
        EXPECT_EQ(b.button, 0);
        EXPECT_EQ(b.flags, 0);
    }
    EXPECT_EQ(ovx_create_controller(0), nullptr);
    EXPECT_EQ(ovx_create_controller(33), nullptr);
    EXPECT_EQ(ovx_create_controller(1 << 30), nullptr);
    EXPECT_TRUE(make(32));
}

// Follows one key through a press, a hold and a release. Reading only fills in the raw down state;
// updating then compares it with the tick before to work out the edges, so both calls are needed
// each tick and in this order.
TEST_F(Controller, KeyHeldForThreeTicks)
{
    ControllerPtr c = make(1);
    c->binding[0].button = ALLEGRO_KEY_SPACE;
    struct Tick {
        bool key;
        bool pressed, held, released, was_held;
    };
    // The columns are key, pressed, held, released, was_held. pressed is true only in the first
    // tick of the hold, was_held trails held by one tick, and released is true only in the tick
    // after the last hold.
    const Tick ticks[] = {
        {false, false, false, false, false}, {true, true, true, false, false},
        {true, false, true, false, true},    {true, false, true, false, true},
        {false, false, false, true, true},   {false, false, false, false, false},
    };
    int n = 0;
    for (const Tick &t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(n++));
        ovx_key[ALLEGRO_KEY_SPACE] = t.key;
        ovx_read_controller(c.get());
        ovx_update_controller(c.get());
        const OVX_CONTROLLER_STATE &s = c->state[0];
        EXPECT_EQ(s.down, t.key);
        EXPECT_EQ(s.pressed, t.pressed);
        EXPECT_EQ(s.held, t.held);
        EXPECT_EQ(s.released, t.released);
        EXPECT_EQ(s.was_held, t.was_held);
    }
}

TEST_F(Controller, ClearDropsEdgesButKeepsPosition)
{
    ControllerPtr c = make(1);
    c->binding[0] = axis(0, 0, 0, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    // 0.75 is past the 0.3 threshold, so the axis counts as down and gives a position as well.
    ovx_joystick_state[0].stick[0].axis[0] = 0.75f;
    ovx_read_controller(c.get());
    ovx_update_controller(c.get());
    ASSERT_TRUE(c->state[0].pressed);
    ovx_clear_controller_state(c.get());
    const OVX_CONTROLLER_STATE &s = c->state[0];
    // Clearing must drop was_held and held along with the edges, or the next update would see the
    // input as already held.
    EXPECT_FALSE(s.down || s.held || s.pressed || s.released || s.was_held);
    EXPECT_FLOAT_EQ(s.pos, 0.75f);
    // With the state cleared, an input still held counts as a fresh press.
    ovx_read_controller(c.get());
    ovx_update_controller(c.get());
    EXPECT_TRUE(c->state[0].pressed);
}

// The position is the distance from mid divided by the range on that side, mid to max above and
// min to mid below. Raw 0.5 with mid 0.1 and max 0.9 gives 0.4 / 0.8 = 0.5.
TEST_F(Controller, AxisCalibration)
{
    struct Case {
        float min, mid, max;
        int flags;
        float raw, pos;
    };
    // Inversion comes before calibration: 0.5 becomes -0.5, which is 0.6 below mid in a range of
    // 0.9. Where the range on the side in use is zero no division takes place, so raw 0.9 with mid
    // and max at 0.4 gives 0.5.
    const Case cases[] = {
        {-1.0f, 0.0f, 1.0f, 0, -0.5f, -0.5f},
        {-0.8f, 0.1f, 0.9f, 0, 0.5f, 0.5f},
        {-0.8f, 0.1f, 0.9f, OVX_CONTROLLER_FLAG_AXIS_INVERT, 0.5f, -0.6f / 0.9f},
        {-0.8f, 0.1f, 0.9f, 0, -0.8f, -1.0f},
        {-0.8f, 0.1f, 0.9f, 0, 0.1f, 0.0f},
        // raw ignores the calibration, but not the inversion
        {-0.8f, 0.1f, 0.9f, OVX_CONTROLLER_FLAG_AXIS_RAW, 0.5f, 0.5f},
        {-0.8f, 0.1f, 0.9f, OVX_CONTROLLER_FLAG_AXIS_RAW | OVX_CONTROLLER_FLAG_AXIS_INVERT, 0.5f, -0.5f},
        // a zero range (a fresh or half-calibrated axis) gives the offset from rest, never inf or NaN
        {0.0f, 0.0f, 0.0f, 0, -0.5f, -0.5f},
        {0.0f, 0.0f, 0.0f, 0, 0.25f, 0.25f},
        {0.2f, 0.2f, 1.0f, 0, -0.3f, -0.5f},
        {-1.0f, 0.4f, 0.4f, 0, 0.9f, 0.5f},
    };
    ControllerPtr c = make(1);
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message()
                     << t.min << " " << t.mid << " " << t.max << " flags " << t.flags << " raw " << t.raw);
        // Joystick, stick and axis are all different, so swapping two of the indices would read a
        // zero and fail.
        c->binding[0] = axis(3, 2, 1, t.flags, t.min, t.mid, t.max);
        ovx_joystick_state[3].stick[2].axis[1] = t.raw;
        ovx_read_controller(c.get());
        EXPECT_TRUE(std::isfinite(c->state[0].pos));
        // The tolerance allows for float rounding in the division.
        EXPECT_NEAR(c->state[0].pos, t.pos, 1e-6);
    }
}

// An axis also acts as a button once its raw value passes 0.3 on a side named in the flags. The
// comparison has to be made in double: 0.3f widens to slightly more than 0.3 and so counts as past
// it, whereas comparing two floats would find them equal.
TEST_F(Controller, AxisThresholdsComparedInDoublePrecision)
{
    struct Case {
        int flags;
        float raw;
        bool down;
    };
    // With both direction flags set, either side counts, so 0.5 is down. INVERT changes the
    // position but not the side that triggers.
    const Case cases[] = {
        {OVX_CONTROLLER_FLAG_AXIS_NEGATIVE, -0.31f, true},
        {OVX_CONTROLLER_FLAG_AXIS_NEGATIVE, -0.29f, false},
        // -0.3f is slightly below -0.3 once widened, +0.3f slightly above +0.3
        {OVX_CONTROLLER_FLAG_AXIS_NEGATIVE, -0.3f, true},
        {OVX_CONTROLLER_FLAG_AXIS_POSITIVE, 0.3f, true},
        {OVX_CONTROLLER_FLAG_AXIS_POSITIVE, 0.29f, false},
        {OVX_CONTROLLER_FLAG_AXIS_POSITIVE, -0.9f, false},
        {OVX_CONTROLLER_FLAG_AXIS_NEGATIVE, 0.9f, false},
        // the threshold applies to the raw value, before inversion and calibration
        {OVX_CONTROLLER_FLAG_AXIS_NEGATIVE | OVX_CONTROLLER_FLAG_AXIS_INVERT, -0.31f, true},
        {OVX_CONTROLLER_FLAG_AXIS_NEGATIVE | OVX_CONTROLLER_FLAG_AXIS_POSITIVE, 0.5f, true},
    };
    ControllerPtr c = make(1);
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << t.flags << " raw " << t.raw);
        // A calibration that would move the value across the threshold must not matter.
        c->binding[0] = axis(0, 0, 2, t.flags, -0.1f, 0.0f, 0.1f);
        ovx_joystick_state[0].stick[0].axis[2] = t.raw;
        ovx_read_controller(c.get());
        EXPECT_EQ(c->state[0].down, t.down);
    }
}

// Joystick buttons are numbered from 0, mouse buttons from 1. Mouse button 1 therefore reads entry
// 0 and button 16 reads entry 15.
TEST_F(Controller, JoystickAndMouseButtonsAreRead)
{
    ControllerPtr c = make(3);
    c->binding[0].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    c->binding[0].joystick = 2;
    c->binding[0].button = 5;
    c->binding[1].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    c->binding[1].button = 1;
    c->binding[2].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    c->binding[2].button = 16;
    // A first read with everything released shows that the later hits come from the inputs set
    // below.
    ovx_read_controller(c.get());
    EXPECT_FALSE(c->state[0].down || c->state[1].down || c->state[2].down);
    // 32767 is the value Allegro gives for a fully pressed button.
    ovx_joystick_state[2].button[5] = 32767;
    ovx_mouse_button[0] = true;
    ovx_mouse_button[15] = true;
    ovx_read_controller(c.get());
    EXPECT_TRUE(c->state[0].down);
    EXPECT_TRUE(c->state[1].down);
    EXPECT_TRUE(c->state[2].down);
}

// Bindings that name inputs outside the framework's tables read as unbound, whatever set them.
TEST_F(Controller, OutOfRangeBindingsReadAsUnbound)
{
    // Every key and mouse button is set, so an index clamped into the table would read as pressed
    // and be noticed.
    std::memset(ovx_key, 1, sizeof(ovx_key));
    std::memset(ovx_mouse_button, 1, sizeof(ovx_mouse_button));
    ControllerPtr c = make(12);
    OVX_CONTROLLER_BINDING *b = c->binding;
    // Each entry lies just outside one limit: the key table, the joysticks, 16 sticks, 3 axes, 32
    // joystick buttons, and mouse buttons 1 to 16. Entry 10 has an unknown type, and entry 11 has
    // valid indices but a calibration that is not finite.
    b[0].button = ALLEGRO_KEY_MAX;
    b[1].button = -1;
    b[2] = axis(OVX_MAX_JOYSTICKS, 0, 0, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    b[3] = axis(0, 16, 0, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    b[4] = axis(0, 0, 3, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    b[5] = axis(-1, 0, 0, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    b[6].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    b[6].button = 32;
    b[7].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    b[7].joystick = 1000000;
    b[8].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    b[8].button = 0;
    b[9].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    b[9].button = 17;
    b[10].type = 42;
    b[11] = axis(0, 0, 0, OVX_CONTROLLER_FLAG_AXIS_POSITIVE, -1.0f, INFINITY, 1.0f);
    for (int i = 0; i < 12; i++) {
        // Starting from true proves that reading clears the state of an unbound entry and does not
        // just skip it.
        c->state[i].down = true;
    }
    ovx_read_controller(c.get());
    // Mouse names are built from the number alone, so even 0 and 17 get one. No joystick is
    // present, so each joystick binding is N/A, including entry 11 with its valid indices.
    const char *names[] = {"Unknown", "Unknown", "N/A",      "N/A",       "N/A",     "N/A",
                           "N/A",     "N/A",     "Button 0", "Button 17", "Unknown", "N/A"};
    for (int i = 0; i < 12; i++) {
        EXPECT_FALSE(c->state[i].down) << "binding " << i;
        EXPECT_STREQ(ovx_get_controller_binding_name(c.get(), i), names[i]) << "binding " << i;
    }
    // A count written past the capacity is treated as the capacity.
    c->bindings = 1 << 20;
    ovx_read_controller(c.get());
    ovx_update_controller(c.get());
    ovx_clear_controller_state(c.get());
}

// A name is made of what the device reports, with a sign and an (I) mark added for axes. The fake
// pad has an empty axis name and a blank button name to reach the fallbacks.
TEST_F(Controller, BindingNames)
{
    InputFakeJoystick pad;
    pad.name = "Moor Pad";
    pad.stick_names = {"Stick", "Hat"};
    pad.axis_names = {{"X", "Y"}, {"", "V"}};
    pad.button_names = {"A", "B", "  "};
    // The same pad is installed twice, so only the index in brackets tells the two apart.
    input_fake_joysticks_install({pad, pad});
    ovx_joystick[0] = input_fake_joystick_handle(0);
    ovx_joystick[1] = input_fake_joystick_handle(1);

    ControllerPtr c = make(1);
    OVX_CONTROLLER_BINDING &b = c->binding[0];
    struct Case {
        OVX_CONTROLLER_BINDING binding;
        const char *name;
        const char *device;
    };
    // The type stays 0, which is the key type.
    auto key = [](int code) {
        OVX_CONTROLLER_BINDING k{};
        k.button = code;
        return k;
    };
    auto button = [](int joystick, int index) {
        OVX_CONTROLLER_BINDING k{};
        k.type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
        k.joystick = joystick;
        k.button = index;
        return k;
    };
    OVX_CONTROLLER_BINDING mouse{};
    mouse.type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    mouse.button = 2;
    OVX_CONTROLLER_BINDING other{};
    other.type = 7;
    const Case cases[] = {
        {key(ALLEGRO_KEY_ENTER), al_keycode_to_name(ALLEGRO_KEY_ENTER), "Keyboard"},
        {mouse, "Button 2", "Mouse"},
        {button(1, 1), "B", "Moor Pad (1)"},
        {button(1, 5), "???", "Moor Pad (1)"},
        {button(0, 2), "Unknown", "Moor Pad (0)"},
        {button(4, 0), "N/A", "N/A"},
        {axis(0, 0, 1, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE), "Stick Y-", "Moor Pad (0)"},
        {axis(0, 0, 0, OVX_CONTROLLER_FLAG_AXIS_POSITIVE | OVX_CONTROLLER_FLAG_AXIS_INVERT), "Stick X+(I)",
         "Moor Pad (0)"},
        {axis(1, 1, 0, 0), "Hat ???+", "Moor Pad (1)"},
        {axis(1, 3, 1, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE),
         "??? ??"
         "?-",
         "Moor Pad (1)"},
        {axis(9, 0, 0, 0), "N/A", "N/A"},
        {other, "Unknown", ""},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        b = t.binding;
        EXPECT_STREQ(ovx_get_controller_binding_name(c.get(), 0), t.name);
        EXPECT_STREQ(ovx_get_controller_name(c.get(), 0), t.device);
    }
}

// Writes three kinds of binding, checks the text against the format, then reads it back. Checking
// both matters, since a change made to writer and reader alike would pass a round trip but no
// longer read existing settings.
TEST_F(Controller, SettingsRoundTripInTheFileFormat)
{
    ControllerPtr c = make(3);
    c->binding[0] =
        axis(1, 2, 1, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE | OVX_CONTROLLER_FLAG_AXIS_INVERT, -0.8f, 0.1f, 0.9f);
    // An axis uses neither of these two fields, yet they are stored and must survive.
    c->binding[0].sub_type = 7;
    c->binding[0].button = 3;
    c->binding[1].button = ALLEGRO_KEY_LEFT;
    c->binding[2].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    c->binding[2].button = 2;
    ConfigPtr config(al_create_config());
    ovx_write_controller_config(config.get(), "Analog Controls", c.get());

    // Tells an absent key from an empty value, which the checks below treat differently.
    auto value = [&](const char *key) {
        const char *v = al_get_config_value(config.get(), "Analog Controls", key);
        return std::string(v ? v : "<missing>");
    };
    EXPECT_EQ(value("Device Name"), "");
    EXPECT_EQ(value("Binding 0 Type"), "2");
    EXPECT_EQ(value("Binding 0 SubType"), "7");
    // NEGATIVE and INVERT combined give 9, so the flags are stored as one decimal number.
    EXPECT_EQ(value("Binding 0 Flags"), "9");
    EXPECT_EQ(value("Binding 0 Min"), "-0.800000");
    EXPECT_EQ(value("Binding 0 Mid"), "0.100000");
    EXPECT_EQ(value("Binding 0 Max"), "0.900000");
    EXPECT_EQ(value("Binding 1 Button"), std::to_string(ALLEGRO_KEY_LEFT));
    // Min, Mid and Max are written for axis bindings only.
    EXPECT_EQ(value("Binding 1 Min"), "<missing>");
    EXPECT_EQ(value("Binding 3 Type"), "<missing>");

    // The keys come binding after binding, in the order of the format.
    std::vector<std::string> keys;
    ALLEGRO_CONFIG_ENTRY *it = nullptr;
    for (const char *k = al_get_first_config_entry(config.get(), "Analog Controls", &it); k;
         k = al_get_next_config_entry(&it)) {
        keys.push_back(k);
    }
    const std::vector<std::string> expected_start = {
        "Device Name",      "Binding 0 Type",  "Binding 0 SubType", "Binding 0 Joystick",
        "Binding 0 Button", "Binding 0 Stick", "Binding 0 Axis",    "Binding 0 Flags",
        "Binding 0 Min",    "Binding 0 Mid",   "Binding 0 Max",     "Binding 1 Type"};
    ASSERT_GE(keys.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + expected_start.size()), expected_start);
    // One device name, ten keys for the axis with its three calibration values, and seven for each
    // of the other two bindings.
    EXPECT_EQ(keys.size(), 1u + 10u + 7u + 7u);

    ControllerPtr back = make(3);
    ASSERT_TRUE(ovx_read_controller_config(config.get(), "Analog Controls", back.get()));
    // Compares the whole array byte by byte, unused entries included. Six decimals are enough to
    // bring these calibration values back as identical floats.
    EXPECT_EQ(0, std::memcmp(back->binding, c->binding, sizeof(c->binding)));
    // The controller had no device name, but the empty value in the file is read as an empty
    // string, so null does not come back as null.
    ASSERT_NE(back->device_name, nullptr);
    EXPECT_STREQ(back->device_name, "");
}

// A section cut short stops at the first missing key, keeping what was read before it.
TEST_F(Controller, SectionMissingOneKey)
{
    ControllerPtr c = make(8);
    for (int i = 0; i < 8; i++) {
        c->binding[i].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
        c->binding[i].joystick = 1;
        c->binding[i].button = i + 1;
        c->binding[i].stick = 2;
        c->binding[i].axis = 1;
        c->binding[i].sub_type = 9;
        c->binding[i].flags = 4;
    }
    ConfigPtr config(al_create_config());
    ovx_write_controller_config(config.get(), "Normal Controls", c.get());
    ASSERT_TRUE(al_remove_config_key(config.get(), "Normal Controls", "Binding 3 Flags"));

    ControllerPtr back = make(8);
    // Recognisable starting values show afterwards which fields were written.
    for (int i = 0; i < 8; i++) {
        back->binding[i].button = 100 + i;
        back->binding[i].flags = 77;
    }
    EXPECT_FALSE(ovx_read_controller_config(config.get(), "Normal Controls", back.get()));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(0, std::memcmp(&back->binding[i], &c->binding[i], sizeof(OVX_CONTROLLER_BINDING))) << i;
    }
    // The flags come last among these keys, so the other six fields of binding 3 are already
    // replaced while its flags keep the 77.
    const OVX_CONTROLLER_BINDING &b3 = back->binding[3];
    EXPECT_EQ(b3.type, OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON);
    EXPECT_EQ(b3.sub_type, 9);
    EXPECT_EQ(b3.joystick, 1);
    EXPECT_EQ(b3.button, 4);
    EXPECT_EQ(b3.stick, 2);
    EXPECT_EQ(b3.axis, 1);
    EXPECT_EQ(b3.flags, 77);
    EXPECT_EQ(back->binding[4].button, 104);
}

// A user-edited section: indices outside the framework's tables make reading fall back as for a
// missing key; text that is not a number reads as 0 and still gives a working binding.
TEST_F(Controller, DamagedSectionValues)
{
    struct Case {
        const char *key;
        const char *value;
        bool ok;
    };
    // 1e999 overflows to infinity and is refused like nan, since calibration must be finite. The
    // word enter reads as key 0, which is in range, whereas 0 is refused for a mouse button
    // because those start at 1. An unknown type is accepted and reads as unbound.
    const Case cases[] = {
        {"Binding 1 Joystick", "16", false},
        {"Binding 1 Joystick", "-1", false},
        {"Binding 1 Stick", "16", false},
        {"Binding 1 Axis", "3", false},
        {"Binding 1 Axis", "99999999999999999999", false},
        {"Binding 1 Mid", "1e999", false},
        {"Binding 1 Min", "nan", false},
        {"Binding 0 Button", "227", false},
        {"Binding 0 Button", "-5", false},
        {"Binding 2 Button", "32", false},
        {"Binding 3 Button", "0", false},
        {"Binding 3 Button", "17", false},
        {"Binding 0 Button", "enter", true},
        {"Binding 1 Stick", "two", true},
        {"Binding 1 Min", "low", true},
        {"Binding 0 Type", "9", true},
    };
    // The undamaged values are all valid, some of them the highest allowed, such as joystick
    // button 31 and mouse button 16. A refusal can therefore only come from the one value
    // replaced.
    ControllerPtr c = make(4);
    c->binding[0].button = ALLEGRO_KEY_UP;
    c->binding[1] = axis(2, 1, 2, OVX_CONTROLLER_FLAG_AXIS_POSITIVE, -0.8f, 0.1f, 0.9f);
    c->binding[2].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    c->binding[2].joystick = 3;
    c->binding[2].button = 31;
    c->binding[3].type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
    c->binding[3].button = 16;
    for (const Case &t : cases) {
        SCOPED_TRACE(std::string(t.key) + " = " + t.value);
        ConfigPtr config(al_create_config());
        ovx_write_controller_config(config.get(), "Normal Controls", c.get());
        al_set_config_value(config.get(), "Normal Controls", t.key, t.value);
        ControllerPtr back = make(4);
        EXPECT_EQ(ovx_read_controller_config(config.get(), "Normal Controls", back.get()), t.ok);
        // Whatever was read, the controller can be read, updated and named.
        std::memset(ovx_key, 1, sizeof(ovx_key));
        ovx_read_controller(back.get());
        ovx_update_controller(back.get());
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(std::isfinite(back->state[i].pos));
            EXPECT_NE(ovx_get_controller_binding_name(back.get(), i), nullptr);
        }
    }
}

// Two controllers naming identical joysticks take different devices: each claims the lowest
// unclaimed one of that name, and a third finds none and keeps its stored index.
TEST_F(Controller, DeviceNameClaimsTheNextIdenticalJoystick)
{
    InputFakeJoystick a, b;
    a.name = "Claim Test Stick";
    b.name = "Claim Test Pad";
    // The pads sit at indices 1, 2 and 4, with sticks of another name at 0 and 3.
    input_fake_joysticks_install({a, b, b, a, b});

    ControllerPtr writer = make(2);
    writer->binding[0].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    // Index 7 is beyond the five devices, so it can appear in a result only if no device was
    // claimed.
    writer->binding[0].joystick = 7;
    writer->binding[1].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
    writer->binding[1].joystick = 7;
    writer->device_name = "Claim Test Pad";
    ConfigPtr config(al_create_config());
    ovx_write_controller_config(config.get(), "Player", writer.get());

    // The first three reads get the three pads in order; the fourth finds none left and keeps the
    // stored 7.
    const int expected[] = {1, 2, 4, 7};
    for (int want : expected) {
        // Each controller is destroyed before the next one is read, so a claim lasts longer than
        // the controller that made it.
        ControllerPtr c = make(2);
        // A claimed device replaces the joystick index in all bindings, not just the first.
        ASSERT_TRUE(ovx_read_controller_config(config.get(), "Player", c.get()));
        EXPECT_STREQ(c->device_name, "Claim Test Pad");
        EXPECT_EQ(c->binding[0].joystick, want);
        EXPECT_EQ(c->binding[1].joystick, want);
    }
}

// Capture of joystick inputs: the stand-in devices' states are what the capture refreshes, and the
// events arrive on Allegro's joystick event source.
TEST_F(Controller, CaptureIgnoresAnAxisRestingPastTheThreshold)
{
    InputFakeJoystick pad;
    pad.name = "Trigger Pad";
    pad.state.stick[1].axis[0] = -1.0f; // a trigger at rest
    input_fake_joysticks_install({pad});
    ControllerPtr c = make(2);
    // Filled with unusual values to show which fields a capture replaces and which it keeps.
    c->binding[1] =
        axis(5, 5, 2, OVX_CONTROLLER_FLAG_AXIS_INVERT | OVX_CONTROLLER_FLAG_AXIS_RAW, -0.5f, 0.2f, 0.7f);
    c->binding[1].button = 11;
    c->binding[1].sub_type = 4;
    ALLEGRO_JOYSTICK *id = input_fake_joystick_handle(0);
    // The events give stick, axis and value. The first two belong to the trigger, already past
    // -0.3 at rest, and 0.2 is below the threshold, so 0.6 on stick 0, axis 1 is the first to
    // count.
    ASSERT_TRUE(
        capture(c.get(), 1,
                {input_joystick_axis_event(id, 1, 0, -1.0f), input_joystick_axis_event(id, 1, 0, -0.98f),
                 input_joystick_axis_event(id, 0, 1, 0.2f), input_joystick_axis_event(id, 0, 1, 0.6f)}));
    const OVX_CONTROLLER_BINDING &b = c->binding[1];
    EXPECT_EQ(b.type, OVX_CONTROLLER_BINDING_JOYSTICK_AXIS);
    EXPECT_EQ(b.joystick, 0);
    EXPECT_EQ(b.stick, 0);
    EXPECT_EQ(b.axis, 1);
    // The flags are replaced as a whole, so INVERT and RAW are gone and only the direction is
    // left. The button, sub type and calibration checked below are kept.
    EXPECT_EQ(b.flags, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    EXPECT_EQ(b.button, 11);
    EXPECT_EQ(b.sub_type, 4);
    EXPECT_FLOAT_EQ(b.min, -0.5f);
    EXPECT_FLOAT_EQ(b.mid, 0.2f);
    EXPECT_FLOAT_EQ(b.max, 0.7f);
    // The test never filled these tables; the capture itself fetched the device and its resting
    // state.
    EXPECT_EQ(ovx_joystick[0], id);
    EXPECT_FLOAT_EQ(ovx_joystick_state[0].stick[1].axis[0], -1.0f);

    // The resting trigger can still be taken by moving it the other way.
    ASSERT_TRUE(capture(c.get(), 1, {input_joystick_axis_event(id, 1, 0, 0.5f)}));
    EXPECT_EQ(c->binding[1].stick, 1);
    EXPECT_EQ(c->binding[1].flags, OVX_CONTROLLER_FLAG_AXIS_POSITIVE);
    // -0.31 is just past the default threshold of 0.3.
    ASSERT_TRUE(capture(c.get(), 1, {input_joystick_axis_event(id, 2, 2, -0.31f)}));
    EXPECT_EQ(c->binding[1].flags, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE);
}

TEST_F(Controller, CaptureThresholdComesFromTheSettings)
{
    input_fake_joysticks_install({InputFakeJoystick{"Pad", {}, {}, {}, {}}});
    ConfigPtr config(al_create_config());
    al_set_config_value(config.get(), "OVX", "joystick_axis_threshold", "0.75");
    // The global only borrows the config, which the test continues to own.
    ovx_config = config.get();
    ControllerPtr c = make(1);
    ALLEGRO_JOYSTICK *id = input_fake_joystick_handle(0);
    // 0.7 and -0.74 would pass the default threshold but stay inside 0.75, so the capture goes on
    // until -0.8 arrives.
    ASSERT_TRUE(
        capture(c.get(), 0,
                {input_joystick_axis_event(id, 0, 0, 0.7f), input_joystick_axis_event(id, 0, 1, -0.74f),
                 input_joystick_axis_event(id, 0, 2, -0.8f)}));
    EXPECT_EQ(c->binding[0].axis, 2);
    EXPECT_EQ(c->binding[0].flags, OVX_CONTROLLER_FLAG_AXIS_NEGATIVE);
}

// The controller takes a device's name only when, after a capture, all its bindings are on that
// one joystick. The three captures go from mixed, to uniform, to mixed again.
TEST_F(Controller, CaptureJoystickButtonAndTheDeviceNameRule)
{
    InputFakeJoystick a, b;
    a.name = "First Pad";
    b.name = "Second Pad";
    input_fake_joysticks_install({a, b});
    ControllerPtr c = make(8);
    for (int i = 0; i < 8; i++) {
        c->binding[i].type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
        c->binding[i].joystick = 1;
        c->binding[i].button = i;
    }
    c->binding[7].button = ALLEGRO_KEY_A;
    c->binding[7].type = OVX_CONTROLLER_BINDING_KEY;
    ALLEGRO_JOYSTICK *first = input_fake_joystick_handle(0);
    ALLEGRO_JOYSTICK *second = input_fake_joystick_handle(1);
    // Only two devices are installed, so this handle belongs to none the framework knows. Its
    // event comes first and must be passed over.
    ALLEGRO_JOYSTICK *stranger = input_fake_joystick_handle(5);

    // One key among the bindings leaves the device name alone.
    ASSERT_TRUE(
        capture(c.get(), 3,
                {input_joystick_button_event(stranger, 0, 1), input_joystick_button_event(second, 2, 9)}));
    EXPECT_EQ(c->binding[3].type, OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON);
    EXPECT_EQ(c->binding[3].joystick, 1);
    // The stick number from the event is stored as well, although a button binding is read by its
    // button.
    EXPECT_EQ(c->binding[3].stick, 2);
    EXPECT_EQ(c->binding[3].button, 9);
    EXPECT_EQ(c->device_name, nullptr);

    // All eight on joystick 1: the controller becomes that device.
    ASSERT_TRUE(capture(c.get(), 7, {input_joystick_button_event(second, 0, 4)}));
    EXPECT_STREQ(c->device_name, "Second Pad");

    // Moving one binding to another joystick keeps the name it had.
    ASSERT_TRUE(capture(c.get(), 0, {input_joystick_axis_event(first, 0, 0, 0.9f)}));
    EXPECT_EQ(c->binding[0].joystick, 0);
    EXPECT_STREQ(c->device_name, "Second Pad");
}

TEST_F(Controller, CaptureRefusesWhatCannotBeCaptured)
{
    ControllerPtr c = make(2);
    // The limit is the controller's own count of 2, even though the array behind it is larger.
    EXPECT_FALSE(ovx_bind_controller(c.get(), 2));
    EXPECT_FALSE(ovx_bind_controller(c.get(), -1));
    // With no input device in force nothing could be captured; it returns at once, unchanged.
    ovx_flags = 0;
    c->binding[0].button = ALLEGRO_KEY_Z;
    EXPECT_FALSE(ovx_bind_controller(c.get(), 0));
    EXPECT_EQ(c->binding[0].button, ALLEGRO_KEY_Z);
}

} // namespace
