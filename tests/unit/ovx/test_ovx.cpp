// The application shell without a display: key buffer and key table, mouse and touch state,
// mickeys, the queued call, the no-display loop, options and settings files, the state stack and
// the file helpers.
#include "ovx/ovx.h"
#include "support/shell_settings.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Builds a keyboard event to hand straight to ovx_event_handler, so no real keyboard or event
// queue is involved. The `= {}` zeroes the whole union first, which leaves the fields not set here
// at zero.
ALLEGRO_EVENT key_event(unsigned int type, int keycode, int unichar = 0, bool repeat = false)
{
    ALLEGRO_EVENT event = {};
    event.type = type;
    event.keyboard.keycode = keycode;
    event.keyboard.unichar = unichar;
    event.keyboard.repeat = repeat;
    return event;
}

// As key_event, for the mouse. `z` is the absolute wheel position, not a step, and `button` counts
// from 1, with 0 for events that concern no button.
ALLEGRO_EVENT mouse_event(unsigned int type, int x, int y, int z = 0, unsigned int button = 0)
{
    ALLEGRO_EVENT event = {};
    event.type = type;
    event.mouse.x = x;
    event.mouse.y = y;
    event.mouse.z = z;
    event.mouse.button = button;
    return event;
}

// Each test calls start() itself, because the callbacks, the package and any settings file have to
// be in place before ovx_initialize runs.
class ShellTest : public testing::Test
{
  protected:
    // A replacement handler may rely on a Counts that lived in the test body and is gone by now,
    // so it is taken out before the shell shuts down. Some tests have already called ovx_finish
    // themselves, so a second call in a row has to be harmless.
    void TearDown() override
    {
        ovx_set_event_handler(nullptr);
        ovx_finish();
    }

    // The framework without a display, devices or sound, ticking fast.
    void start(const char *app, OVX_PROC logic = nullptr, OVX_PROC render = nullptr, void *data = nullptr)
    {
        // The organisation and package go in before ovx_initialize, which creates the per-user
        // directories and looks for the data.
        ovx_set_package(SHELL_ORGANIZATION, package);
        // At 1000 ticks per second, twenty ticks take about 20 ms. A failed ASSERT here leaves
        // only start(), not the test that called it, so the test body goes on and reports further
        // failures.
        ASSERT_TRUE(ovx_initialize(app, 640, 480, 1000.0, logic, render, OVX_FLAG_NO_DISPLAY, data));
        EXPECT_EQ(ovx_display, nullptr);
        EXPECT_EQ(ovx_flags, OVX_FLAG_NO_DISPLAY);
    }
    // What start() names the data search after; none: no search.
    const char *package = nullptr;
};

// Works the buffer from both ends: characters go in through ovx_add_key or through KEY_CHAR events
// and come out through ovx_read_key, which returns 0 once nothing is left.
TEST_F(ShellTest, KeyBufferIsReadNewestFirstWithCaseFlags)
{
    start("KeyBuffer");
    EXPECT_EQ(ovx_read_key(0), 0);
    EXPECT_FALSE(ovx_key_pressed());
    struct {
        int32_t code;
        int flags;
        int32_t expected;
    } const cases[] = {
        {'Q', 1, 'q'}, {'q', 2, 'Q'}, {'Q', 3, 'q'}, {'q', 3, 'q'}, {'Q', 2, 'Q'}, {'q', 1, 'q'},
        {'5', 3, '5'}, {'@', 1, '@'}, {'[', 1, '['}, {'`', 2, '`'}, {'{', 2, '{'}, {0xE9, 3, 0xE9},
    };
    // Each character is read back before the next goes in, so the buffer is empty between cases.
    // Flag 1 gives lower case, flag 2 upper case, and with both lower case wins: 'q' with 3 stays
    // 'q'. The characters just outside the letter ranges ('@', '[', '`', '{') and the non-ASCII
    // 0xE9 must come back unchanged.
    for (const auto &c : cases) {
        ASSERT_TRUE(ovx_add_key(c.code));
        EXPECT_EQ(ovx_read_key(c.flags), c.expected) << c.code << " with flags " << c.flags;
    }

    // Two characters typed within one tick come back newest first.
    ALLEGRO_EVENT a = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_A, 'a');
    ALLEGRO_EVENT b = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_B, 'b');
    ovx_event_handler(&a);
    ovx_event_handler(&b);
    EXPECT_TRUE(ovx_key_pressed());
    EXPECT_EQ(ovx_read_key(0), 'b');
    EXPECT_EQ(ovx_read_key(0), 'a');
    EXPECT_EQ(ovx_read_key(0), 0);

    // Characters of -1 are not buffered; the 257th is dropped.
    ALLEGRO_EVENT none = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_LSHIFT, -1);
    ovx_event_handler(&none);
    EXPECT_FALSE(ovx_key_pressed());
    // Fills the buffer to its limit of 256 with repeating digits. The last one has i = 255, and
    // 255 % 10 = 5, so reading '5' below proves that neither the refused 'x' nor the refused 'a'
    // replaced the newest entry.
    for (int i = 0; i < OVX_MAX_KEY_BUFFER; i++)
        ASSERT_TRUE(ovx_add_key('0' + i % 10));
    EXPECT_FALSE(ovx_add_key('x'));
    ovx_event_handler(&a);
    EXPECT_EQ(ovx_key_buffer_keys, OVX_MAX_KEY_BUFFER);
    EXPECT_EQ(ovx_read_key(0), '5');
    ovx_clear_keys();
    EXPECT_FALSE(ovx_key_pressed());
}

// KEY_DOWN and KEY_UP drive the ovx_key table, while KEY_CHAR fills the character buffer and
// touches the table only when it is a repeat.
TEST_F(ShellTest, KeyTableFollowsDownRepeatAndUp)
{
    start("KeyTable");
    ALLEGRO_EVENT down = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_SPACE);
    ALLEGRO_EVENT typed = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_SPACE, ' ');
    ALLEGRO_EVENT repeat = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_SPACE, ' ', true);
    ALLEGRO_EVENT up = key_event(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_SPACE);
    ovx_event_handler(&down);
    EXPECT_TRUE(ovx_key[ALLEGRO_KEY_SPACE]);
    // The application takes the press; a plain character does not give it back, a repeat does.
    ovx_key[ALLEGRO_KEY_SPACE] = false;
    ovx_event_handler(&typed);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_SPACE]);
    for (int i = 0; i < 3; i++) {
        ovx_event_handler(&repeat);
        EXPECT_TRUE(ovx_key[ALLEGRO_KEY_SPACE]);
        ovx_key[ALLEGRO_KEY_SPACE] = false;
    }
    ovx_event_handler(&down);
    // Without this call the release would be held back until the next tick, and the check after
    // the key up would still find the key down.
    ovx_input_seen(); // a tick saw the key down
    ovx_event_handler(&up);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_SPACE]);
    // One plain character and three repeats were buffered; the down and up events added nothing.
    EXPECT_EQ(ovx_key_buffer_keys, 4);
}

// A tap or a fast click whose press and release both arrive between two ticks stays down for the
// next tick and is released after it; a press a tick has seen is released at once.
TEST_F(ShellTest, PressesReleasedBeforeATickSawThemLastOneTick)
{
    start("Latch");
    ALLEGRO_EVENT key_down = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_ENTER);
    ALLEGRO_EVENT key_up = key_event(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_ENTER);
    ALLEGRO_EVENT click = mouse_event(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, 5, 5, 0, 1);
    ALLEGRO_EVENT unclick = mouse_event(ALLEGRO_EVENT_MOUSE_BUTTON_UP, 5, 5, 0, 1);
    ovx_event_handler(&key_down);
    ovx_event_handler(&click);
    ovx_event_handler(&key_up);
    ovx_event_handler(&unclick);
    // The releases have arrived, but no tick has looked at the input since the presses, so both
    // tables still show them held. ovx_input_seen, which stands for the end of a tick here, then
    // carries out the waiting releases.
    EXPECT_TRUE(ovx_key[ALLEGRO_KEY_ENTER]);
    EXPECT_TRUE(ovx_mouse_button[0]);
    EXPECT_TRUE(ovx_touch[0].released) << "the touch record tells the release at once";
    ovx_input_seen();
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ENTER]);
    EXPECT_FALSE(ovx_mouse_button[0]);

    // Pressed again before the latched release was due: the new press holds.
    ovx_event_handler(&click);
    ovx_event_handler(&unclick);
    // The second press has to cancel the release still waiting from the first click; otherwise
    // ovx_input_seen would let go of a button that is physically held.
    ovx_event_handler(&click);
    ovx_input_seen();
    EXPECT_TRUE(ovx_mouse_button[0]);
    // The ovx_input_seen above counted as a tick seeing this press, so the release takes effect
    // immediately and leaves nothing waiting for the next call.
    ovx_event_handler(&unclick);
    EXPECT_FALSE(ovx_mouse_button[0]);
    ovx_input_seen();
    EXPECT_FALSE(ovx_mouse_button[0]);
}

// Follows one button through move, press, drag, warp and release. The pointer position and the
// wheel follow the events at any time, but touch record 0 takes a position only from the press
// until the release.
TEST_F(ShellTest, MouseButtonsActAsTouchRecordZero)
{
    start("MouseTouch");
    ALLEGRO_EVENT move = mouse_event(ALLEGRO_EVENT_MOUSE_AXES, 10, 20, 1);
    ovx_event_handler(&move);
    EXPECT_EQ(ovx_real_mouse_x, 10);
    EXPECT_EQ(ovx_real_mouse_y, 20);
    EXPECT_EQ(ovx_mouse_z, 1);
    EXPECT_FALSE(ovx_touch[0].active);
    EXPECT_EQ(ovx_touch[0].real_x, 0.0f);

    ALLEGRO_EVENT press = mouse_event(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, 30, 40, 2, 1);
    ovx_event_handler(&press);
    EXPECT_TRUE(ovx_mouse_button[0]);
    EXPECT_TRUE(ovx_touch[0].active);
    EXPECT_TRUE(ovx_touch[0].primary);
    EXPECT_EQ(ovx_touch[0].real_x, 30.0f);
    EXPECT_EQ(ovx_mouse_z, 2);

    // A held button drags touch record 0 along, warps included.
    ALLEGRO_EVENT drag = mouse_event(ALLEGRO_EVENT_MOUSE_AXES, 50, 60, 2);
    ovx_event_handler(&drag);
    EXPECT_EQ(ovx_touch[0].real_y, 60.0f);
    // The event carries a wheel value of 9, yet ovx_mouse_z must stay at 2: a warp sets the
    // position and leaves the wheel alone.
    ALLEGRO_EVENT warp = mouse_event(ALLEGRO_EVENT_MOUSE_WARPED, 70, 80, 9);
    ovx_event_handler(&warp);
    EXPECT_EQ(ovx_touch[0].real_x, 70.0f);
    EXPECT_EQ(ovx_real_mouse_x, 70);
    EXPECT_EQ(ovx_mouse_z, 2);

    ALLEGRO_EVENT release = mouse_event(ALLEGRO_EVENT_MOUSE_BUTTON_UP, 90, 100, 2, 1);
    ovx_input_seen(); // a tick saw the button down
    ovx_event_handler(&release);
    EXPECT_FALSE(ovx_mouse_button[0]);
    EXPECT_FALSE(ovx_touch[0].active);
    EXPECT_TRUE(ovx_touch[0].released);
    EXPECT_EQ(ovx_touch[0].real_y, 100.0f);
    // The `released` mark stays in the record until it is cleared, so a tick can still find a
    // touch that has already ended.
    ovx_clear_touch_data();
    EXPECT_FALSE(ovx_touch[0].released);

    // Buttons beyond the table change only the position.
    ALLEGRO_EVENT far = mouse_event(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, 1, 2, 0, OVX_MAX_MOUSE_BUTTONS + 1);
    ovx_event_handler(&far);
    EXPECT_EQ(ovx_real_mouse_x, 1);
    // Buttons count from 1 and the table from 0, so button OVX_MAX_MOUSE_BUTTONS is the last valid
    // one and lands in the last slot. The event before it, one higher, was the first out of range.
    ALLEGRO_EVENT last = mouse_event(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, 1, 2, 0, OVX_MAX_MOUSE_BUTTONS);
    ovx_event_handler(&last);
    EXPECT_TRUE(ovx_mouse_button[OVX_MAX_MOUSE_BUTTONS - 1]);

    ALLEGRO_EVENT leave = {};
    leave.type = ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY;
    ovx_event_handler(&leave);
    EXPECT_TRUE(ovx_mouse_hidden);
    leave.type = ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY;
    ovx_event_handler(&leave);
    EXPECT_FALSE(ovx_mouse_hidden);
}

TEST_F(ShellTest, TouchEventsFillTheRecordAfterTheMouse)
{
    start("Touch");
    // Touch id n goes to record n + 1, since record 0 belongs to the mouse. Id 62 therefore fills
    // record 63, the highest one checked. Ids 63 and -1 would map to 64 and 0; a missing range
    // check would show as a change in the mouse's record for -1.
    struct {
        unsigned int type;
        int id;
        float x, y;
        bool primary;
    } const steps[] = {
        {ALLEGRO_EVENT_TOUCH_BEGIN, 0, 5, 6, true},   {ALLEGRO_EVENT_TOUCH_BEGIN, 62, 7, 8, false},
        {ALLEGRO_EVENT_TOUCH_MOVE, 0, 9, 10, false},  {ALLEGRO_EVENT_TOUCH_END, 62, 11, 12, false},
        {ALLEGRO_EVENT_TOUCH_BEGIN, 63, 1, 1, false}, {ALLEGRO_EVENT_TOUCH_CANCEL, -1, 1, 1, false},
    };
    for (const auto &s : steps) {
        ALLEGRO_EVENT event = {};
        event.type = s.type;
        event.touch.id = s.id;
        event.touch.x = s.x;
        event.touch.y = s.y;
        event.touch.primary = s.primary;
        ovx_event_handler(&event);
    }
    EXPECT_TRUE(ovx_touch[1].active);
    // The move event said primary = false, so this shows that only the beginning of a touch
    // decides the flag.
    EXPECT_TRUE(ovx_touch[1].primary);
    EXPECT_EQ(ovx_touch[1].real_x, 9.0f);
    EXPECT_EQ(ovx_touch[1].real_y, 10.0f);
    EXPECT_FALSE(ovx_touch[63].active);
    EXPECT_TRUE(ovx_touch[63].released);
    EXPECT_EQ(ovx_touch[63].real_x, 11.0f);
    // Ids beyond the table touch nothing, not even the mouse's record.
    EXPECT_FALSE(ovx_touch[0].active);
    EXPECT_FALSE(ovx_touch[0].released);
}

// ovx_mouse_dx, ovx_mouse_dy and ovx_mouse_dz hold the position at the last report. A call returns
// false and leaves its outputs alone unless a move has arrived since then.
TEST_F(ShellTest, MickeysReportStoredMinusCurrentOncePerMove)
{
    start("Mickeys");
    int dx = 99, dy = 99, dz = 99;
    EXPECT_FALSE(ovx_get_mouse_mickeys(&dx, &dy, &dz));
    EXPECT_EQ(dx, 99);

    ALLEGRO_EVENT move = mouse_event(ALLEGRO_EVENT_MOUSE_AXES, 0, 0, 3);
    ovx_event_handler(&move);
    // The application's own coordinates are set by hand after the event, as the report is taken
    // from these floats and not from ovx_real_mouse_x and ovx_real_mouse_y.
    ovx_mouse_x = 10.7f;
    ovx_mouse_y = -2.5f;
    ASSERT_TRUE(ovx_get_mouse_mickeys(&dx, &dy, &dz));
    // The stored position was 0, so 0 - 10.7 = -10.7 is cut to -10, and 0 + 2.5 is cut to 2.
    // Rounding goes towards zero both ways.
    EXPECT_EQ(dx, -10);
    EXPECT_EQ(dy, 2);
    EXPECT_EQ(dz, -3);
    EXPECT_EQ(ovx_mouse_dx, 10);
    EXPECT_EQ(ovx_mouse_dy, -2);
    EXPECT_EQ(ovx_mouse_dz, 3);
    EXPECT_FALSE(ovx_get_mouse_mickeys(&dx, &dy, &dz));

    // Only the outputs asked for are written and remembered.
    ovx_event_handler(&move);
    ovx_mouse_x = 4.2f;
    ovx_mouse_y = 7.0f;
    dy = 99;
    ASSERT_TRUE(ovx_get_mouse_mickeys(&dx, nullptr, nullptr));
    // The stored value is 10, and 10 - 4.2 = 5.8 is cut to 5. The subtraction happens before the
    // cut; cutting 4.2 to 4 first would give 6. The new stored value is cut separately, to 4.
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(ovx_mouse_dx, 4);
    EXPECT_EQ(ovx_mouse_dy, -2);
    EXPECT_EQ(dy, 99);
    // A warp moves the pointer without counting as motion.
    ALLEGRO_EVENT warp = mouse_event(ALLEGRO_EVENT_MOUSE_WARPED, 5, 5);
    ovx_event_handler(&warp);
    EXPECT_FALSE(ovx_get_mouse_mickeys(&dx, &dy, &dz));
}

int queued_value;

// Copies the value through its data pointer, which proves that the pointer queued with the call
// arrives, then ends the loop. The test installs no logic callback, so nothing else in it would
// make ovx_run return.
void queued_first(void *data)
{
    queued_value = *static_cast<int *>(data);
    ovx_exit();
}

// Must not run in this test: -1 in queued_value would mean that the refused call had replaced the
// first.
void queued_second(void *)
{
    queued_value = -1;
}

TEST_F(ShellTest, QueuedCallKeepsTheFirstAndRunsBeforeTheLoopWaits)
{
    start("Queue");
    int data = 42;
    queued_value = 0;
    EXPECT_TRUE(ovx_queue_call(queued_first, &data));
    EXPECT_FALSE(ovx_queue_call(queued_second, nullptr));
    ovx_run();
    EXPECT_EQ(queued_value, 42);
    EXPECT_TRUE(ovx_quit);
    // The pending call was cleared after it ran.
    EXPECT_TRUE(ovx_queue_call(queued_second, nullptr));
}

// Tallies shared by the callbacks below. The test owns the object and passes its address to
// start(), and the shell hands it back as `data` to the logic callback and the replacement
// handler.
struct Counts {
    int ticks = 0;
    int frames = 0;
    int forwarded = 0; // timer events that reached a replacement handler
};

// Stops the loop from inside the twentieth tick. The tests expect exactly 20 afterwards, so
// ovx_run must not run another tick once ovx_quit is set, even if more timer events are waiting.
void count_tick(void *data)
{
    Counts *c = static_cast<Counts *>(data);
    if (++c->ticks == 20)
        ovx_quit = true;
}

void count_frame(void *data)
{
    static_cast<Counts *>(data)->frames++;
}

TEST_F(ShellTest, NoDisplayModeTicksWithoutRendering)
{
    Counts counts;
    start("NoDisplay", count_tick, count_frame, &counts);
    ovx_run();
    EXPECT_EQ(counts.ticks, 20);
    // A render callback was supplied, so zero frames shows that the no-display mode skips it, not
    // that there was nothing to call.
    EXPECT_EQ(counts.frames, 0);
    EXPECT_FALSE(al_get_timer_started(ovx_timer));
    EXPECT_TRUE(al_is_event_queue_empty(ovx_queue));
}

// Counts timer events and then passes each event on to ovx_event_handler, so the shell's normal
// handling still takes place behind the replacement.
void forward_counting(ALLEGRO_EVENT *event, void *data)
{
    if (event->type == ALLEGRO_EVENT_TIMER)
        static_cast<Counts *>(data)->forwarded++;
    ovx_event_handler(event);
}

TEST_F(ShellTest, ReplacementHandlerSeesEveryEventOfTheLoop)
{
    Counts counts;
    start("Replacement", count_tick, nullptr, &counts);
    ovx_set_event_handler(forward_counting);
    ovx_run();
    EXPECT_EQ(counts.ticks, 20);
    EXPECT_EQ(counts.forwarded, 20);

    // ovx_process_events dispatches what waits, or throws it away.
    // (Waiting for an event without taking it, so that at least one is there.)
    counts = Counts();
    // The timer is stopped again before the events are processed, so no new one can slip in
    // between emptying the queue and checking it.
    al_start_timer(ovx_timer);
    al_wait_for_event(ovx_queue, nullptr);
    al_stop_timer(ovx_timer);
    ovx_process_events(true);
    EXPECT_EQ(counts.forwarded, 0);
    EXPECT_TRUE(al_is_event_queue_empty(ovx_queue));
    al_start_timer(ovx_timer);
    al_wait_for_event(ovx_queue, nullptr);
    al_stop_timer(ovx_timer);
    ovx_process_events(false);
    // Several timer events may arrive before the timer stops, so the exact number is open. What
    // must hold is that there was at least one and that each forwarded event led to one tick.
    EXPECT_GT(counts.forwarded, 0);
    EXPECT_EQ(counts.forwarded, counts.ticks);
}

TEST_F(ShellTest, OptionsAreReadAsAtoiAndPersisted)
{
    // Written before start(), because the options are read during initialisation. The values cover
    // trailing text (12abc gives 12), no digits at all (x gives 0) and the highest index checked,
    // 63. Keys 64 and -1 must load without disturbing the values checked.
    shell_write_settings("Options",
                         "[Options]\nKey 0=7\nKey 3=42\nKey 5=12abc\nKey 7=x\nKey 63=-9\nKey 64=5\n"
                         "Key -1=5\n");
    start("Options");
    EXPECT_EQ(ovx_option[0], 7);
    EXPECT_EQ(ovx_option[3], 42);
    EXPECT_EQ(ovx_option[5], 12);
    EXPECT_EQ(ovx_option[7], 0);
    EXPECT_EQ(ovx_option[63], -9);
    EXPECT_EQ(ovx_option[1], 0);
    // Setting an option changes both the ovx_option array and the configuration in memory; the
    // file follows only on a save.
    ovx_set_option(9, -5);
    ovx_set_option(3, 0);
    EXPECT_EQ(ovx_option[9], -5);
    EXPECT_STREQ(al_get_config_value(ovx_config, "Options", "Key 9"), "-5");
    // Not on disk before a save.
    EXPECT_EQ(shell_read_file(shell_settings_file("Options")).find("Key 9"), std::string::npos);
    ASSERT_TRUE(ovx_save_config());
    ovx_finish();

    // A fresh start reads from disk again: option 9 was added, option 3 went from 42 to 0, and
    // option 0 survived although nobody set it.
    start("Options");
    EXPECT_EQ(ovx_option[9], -5);
    EXPECT_EQ(ovx_option[3], 0);
    EXPECT_EQ(ovx_option[0], 7);
}

TEST_F(ShellTest, BadSettingsFilesStartWithDefaults)
{
    // The length is given explicitly because the text starts with a NUL byte; without it the
    // string would be empty.
    const std::string garbage("\x00\xff\x01[\n=\x7f\x80[Options\nKey 1=\xfe\xfe\n\x00\x00", 28);
    // Allegro's own parser never returns from this one (a repeated key beyond U+10FFFF).
    const std::string endless = "Binding 0 Button\xf4\xbd\x96\x91\nBinding 0 Button\xf4\xbd\x96\x91";
    const std::string cases[] = {"", garbage, endless, "[Options]\nKey 1=99999999999999999999\nKey 2=--3\n"};
    for (const std::string &text : cases) {
        shell_write_settings("BadSettings", text);
        start("BadSettings");
        EXPECT_NE(ovx_config, nullptr);
        // Option 2 is 0 in all four cases: three never set it, and in the last one "--3" has no
        // number after its first sign.
        EXPECT_EQ(ovx_option[2], 0);
        ovx_exit();
        ovx_finish();
    }
    // A missing file is created on the first save.
    shell_remove_settings("BadSettings");
    start("BadSettings");
    ovx_set_option(4, 4);
    // No ovx_save_config call is made here, so finding the option in the file shows that ovx_exit
    // saves. The loop above therefore also writes back what was loaded from each bad file.
    ovx_exit();
    EXPECT_NE(shell_read_file(shell_settings_file("BadSettings")).find("Key 4=4"), std::string::npos);
}

// The organisation is the application's to give: without one, its folders sit straight in the
// user's settings and data directories.
TEST_F(ShellTest, StartUpCreatesThePerUserDirectoriesUnderTheGivenOrganisation)
{
    const struct {
        const char *organization, *app, *folder;
    } cases[] = {{"tests-org", "Directories", "/tests-org/Directories"},
                 {nullptr, "Unorganised", "/Unorganised"},
                 {"", "Bare", "/Bare"}};
    // A null organisation and an empty one must give the same layout, with no empty folder name
    // and no doubled slash in the path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        ovx_set_package(c.organization, nullptr);
        ASSERT_TRUE(ovx_initialize(c.app, 640, 480, 60.0, nullptr, nullptr, OVX_FLAG_NO_DISPLAY, nullptr));
        for (const char *dir : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            std::string path = std::string(getenv(dir)) + c.folder;
            ALLEGRO_FS_ENTRY *entry = al_create_fs_entry(path.c_str());
            EXPECT_TRUE(al_get_fs_entry_mode(entry) & ALLEGRO_FILEMODE_ISDIR) << path;
            al_destroy_fs_entry(entry);
        }
        EXPECT_STREQ(al_path_cstr(ovx_config_path, '/'),
                     (std::string(getenv("XDG_CONFIG_HOME")) + c.folder + "/").c_str());
        EXPECT_NE(ovx_temp_path, nullptr);
        ovx_finish();
    }
}

TEST_F(ShellTest, DataDirectorySearchKeepsAWorkingDirectoryWithTheMarker)
{
    // The working directory belongs to the whole process, so it is remembered here and restored at
    // the end for the tests that follow.
    char original[4096];
    ASSERT_NE(getcwd(original, sizeof original), nullptr);
    std::string with_marker = test_env_make_dir("with-data");
    ASSERT_EQ(mkdir((with_marker + "/data").c_str(), 0700), 0);
    shell_write_file(with_marker + "/data/ovx.dat", "");
    // Neither here nor beside the test program nor in /usr/share: not an error, nothing moves.
    std::string without = test_env_make_dir("without-data");
    for (const std::string &dir : {with_marker, without}) {
        ASSERT_EQ(chdir(dir.c_str()), 0);
        package = "datasearch";
        start("DataSearch");
        char now[4096];
        EXPECT_EQ(std::string(getcwd(now, sizeof now)), dir);
        ovx_finish();
    }
    ASSERT_EQ(chdir(original), 0);
    start("DataSearch");
}

TEST_F(ShellTest, UrlOpenerGetsTheUrlAsOneArgumentWithTheTimerHeld)
{
    // A stand-in opener that records its arguments and takes its time.
    std::string bin = test_env_make_dir("bin");
    std::string record = bin + "/args";
    // The script writes the number of its arguments and then each one on its own line. It records
    // before it sleeps, so the pause only stretches the call.
    shell_write_file(bin + "/xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + record + "\nsleep 0.3\n");
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the same variable.
    std::string path = getenv("PATH");
    setenv("PATH", (bin + ":" + path).c_str(), 1);

    start("Url");
    al_start_timer(ovx_timer);
    // The space, semicolon, `$()` and backticks all mean something to a shell. Had one interpreted
    // the URL, it would have been split or expanded, and the `touch` would have created the file
    // `owned`.
    const std::string url = "https://example.invalid/a b?x=1;touch " + bin + "/owned&y=$(id)`id`";
    int64_t before = al_get_timer_count(ovx_timer);
    ovx_open_url(url.c_str());
    int64_t after = al_get_timer_count(ovx_timer);
    setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(shell_read_file(record), "1\n" + url + "\n");
    EXPECT_NE(access((bin + "/owned").c_str(), F_OK), 0);
    // 300 ms of opener at 1000 ticks per second, but the timer was held.
    EXPECT_LT(after - before, 100);
    EXPECT_TRUE(al_get_timer_started(ovx_timer));
}

// The stack takes OVX_MAX_STATES entries; one push too many and one pop too many are both refused
// with false.
TEST_F(ShellTest, StateStackHoldsSixteen)
{
    start("States");
    int flags = al_get_new_bitmap_flags();
    for (int i = 0; i < OVX_MAX_STATES; i++)
        ASSERT_TRUE(ovx_push_state(ALLEGRO_STATE_NEW_BITMAP_PARAMETERS));
    EXPECT_FALSE(ovx_push_state(ALLEGRO_STATE_NEW_BITMAP_PARAMETERS));
    // Changed after all the pushes, so each saved state holds the original flags and popping them
    // all must bring those back.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP | ALLEGRO_NO_PRESERVE_TEXTURE);
    for (int i = 0; i < OVX_MAX_STATES; i++)
        ASSERT_TRUE(ovx_pop_state());
    EXPECT_FALSE(ovx_pop_state());
    EXPECT_EQ(al_get_new_bitmap_flags(), flags);
    EXPECT_EQ(ovx_get_joystick_number(nullptr), -1);
}

// The file helpers need Allegro but not the shell, so al_init runs once for the suite and
// ovx_initialize is not called. GoogleTest builds a new fixture for each test, so `dir` is
// requested anew each time.
class FileTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(al_init()); }
    std::string dir = test_env_make_dir("files");
};

// An entry can be created for a path that does not exist; its mode then lacks the directory bit
// and the result is false.
bool is_directory(const std::string &path)
{
    ALLEGRO_FS_ENTRY *entry = al_create_fs_entry(path.c_str());
    bool dir = al_get_fs_entry_mode(entry) & ALLEGRO_FILEMODE_ISDIR;
    al_destroy_fs_entry(entry);
    return dir;
}

TEST_F(FileTest, SetupDirectoriesCreatesMissingAncestors)
{
    ALLEGRO_PATH *nested = al_create_path_for_directory((dir + "/a/b/c/d").c_str());
    ovx_setup_directories(nested);
    EXPECT_TRUE(is_directory(dir + "/a/b/c/d"));
    ovx_setup_directories(nested); // already there
    EXPECT_TRUE(is_directory(dir + "/a/b/c/d"));
    al_destroy_path(nested);
    // A path whose last part parses as a file name still names a directory.
    ALLEGRO_PATH *named = al_create_path((dir + "/x/y").c_str());
    ovx_setup_directories(named);
    EXPECT_TRUE(is_directory(dir + "/x/y"));
    al_destroy_path(named);
}

TEST_F(FileTest, ChecksumSumsEveryByte)
{
    shell_write_file(dir + "/small", std::string("\x00\x01\xff\x80", 4));
    // 0 + 1 + 255 + 128 = 384: bytes count as unsigned. Read as signed chars, 0xff and 0x80 would
    // count as -1 and -128.
    EXPECT_EQ(ovx_checksum_file((dir + "/small").c_str()), 384u);
    shell_write_file(dir + "/large", std::string(10000, '\xff'));
    // 10000 * 255 = 2550000, well beyond 16 bits.
    EXPECT_EQ(ovx_checksum_file((dir + "/large").c_str()), 2550000u);
    shell_write_file(dir + "/empty", "");
    EXPECT_EQ(ovx_checksum_file((dir + "/empty").c_str()), 0u);
    // A missing file gives the same 0 as an empty one, so a caller cannot tell them apart by the
    // checksum.
    EXPECT_EQ(ovx_checksum_file((dir + "/missing").c_str()), 0u);
}

TEST_F(FileTest, CopyIsByteForByteAndReportsFailures)
{
    std::string bytes;
    // Steps of 7 modulo 256 pass through all 256 byte values before repeating, NUL and line ends
    // included, so a copy that treated the data as text would show.
    for (int i = 0; i < 9000; i++)
        bytes += static_cast<char>(i * 7);
    shell_write_file(dir + "/source", bytes);
    ASSERT_TRUE(ovx_copy_file((dir + "/source").c_str(), (dir + "/copy").c_str()));
    EXPECT_EQ(shell_read_file(dir + "/copy"), bytes);
    EXPECT_EQ(ovx_checksum_file((dir + "/copy").c_str()), ovx_checksum_file((dir + "/source").c_str()));
    EXPECT_FALSE(ovx_copy_file((dir + "/missing").c_str(), (dir + "/copy2").c_str()));
    EXPECT_FALSE(ovx_copy_file((dir + "/source").c_str(), (dir + "/no/such/dir/copy").c_str()));
    // A destination that refuses the bytes is a failed copy, not a short one.
    EXPECT_FALSE(ovx_copy_file((dir + "/source").c_str(), "/dev/full"));
}

TEST_F(FileTest, FilenamesInsideADirectory)
{
    ALLEGRO_PATH *path = al_create_path_for_directory(dir.c_str());
    char buffer[512] = "untouched";
    EXPECT_EQ(ovx_get_filename(path, "settings.ini", buffer, sizeof buffer), buffer);
    EXPECT_EQ(std::string(buffer), dir + "/settings.ini");
    char small[8] = "keep";
    // The buffer is returned even when the name does not fit, so the return value does not signal
    // success. The contents are left as they were, not truncated.
    EXPECT_EQ(ovx_get_filename(path, "settings.ini", small, sizeof small), small);
    EXPECT_STREQ(small, "keep");
    // Exactly one character too long for the buffer with its terminator.
    std::string full = dir + "/ab";
    // As long as the full name without its terminator, so a length check that forgot the extra
    // byte would accept it. The last byte is zeroed to keep the contents a valid string, and an
    // intact first 'z' shows that nothing was written.
    std::vector<char> exact(full.size(), 'z');
    exact.back() = '\0';
    ovx_get_filename(path, "ab", exact.data(), static_cast<int>(exact.size()));
    EXPECT_EQ(exact[0], 'z');

    ALLEGRO_FILE *out = ovx_open_file(path, "opened", "wb");
    ASSERT_NE(out, nullptr);
    al_fputs(out, "hello");
    al_fclose(out);
    EXPECT_EQ(shell_read_file(dir + "/opened"), "hello");
    EXPECT_EQ(ovx_open_file(path, "absent", "rb"), nullptr);
    al_destroy_path(path);
}

} // namespace
