// Real X input into the framework's window, and the game binary's start, close and banner.
#include "ovx/ovx.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

// A 640x360 window in the screen's far corner, clear of the windows other tests open at the origin.
const char *const CORNER_WINDOW = "[OVX]\nsave_window_pos=true\nwindow_pos_x=1260\nwindow_pos_y=700\ndisplay_"
                                  "width=640\ndisplay_height=360\n";

// Shared through the data pointer: the test fills in the target, watch_pointer records the virtual
// position and counts ticks, and the test reads both after the loop.
struct Pointer {
    int window_x, window_y; // where the pointer is sent, in window pixels
    float virtual_x = 0, virtual_y = 0;
    int ticks = 0;
};

void move_pointer(void *data)
{
    Pointer *p = static_cast<Pointer *>(data);
    int x, y, w, h;
    // A failed ASSERT returns from this callback only, so the test carries on and the loop is then
    // ended by the tick limit in watch_pointer.
    ASSERT_TRUE(shell_x11_window_geometry(shell_x11_window_of(ovx_display), &x, &y, &w, &h));
    // xdotool takes screen coordinates, hence the window's origin is added: with the window at
    // 1260,700, pixel 155,150 is sent to 1415,850.
    EXPECT_EQ(
        shell_run({"xdotool", "mousemove", std::to_string(x + p->window_x), std::to_string(y + p->window_y)}),
        0);
}

// Ends the loop on the first tick that sees the pointer where it was sent (or after 5 s).
void watch_pointer(void *data)
{
    Pointer *p = static_cast<Pointer *>(data);
    if (ovx_real_mouse_x == p->window_x && ovx_real_mouse_y == p->window_y) {
        p->virtual_x = ovx_mouse_x;
        p->virtual_y = ovx_mouse_y;
        ovx_quit = true;
    }
    // Counted even on the tick that saw the pointer, so an arrival on tick 300 itself still counts
    // as a timeout in the tests' check for fewer than 300.
    if (++p->ticks == 300)
        ovx_quit = true;
}

TEST(ShellInput, PointerAtAWindowPixelArrivesAsTheVirtualCoordinate)
{
    // The 640x480 virtual screen is shown in a 640x360 window. Keeping the aspect scales by 0.75
    // and leaves 80 pixels free at each side, so 155,150 gives (155 - 80) / 0.75 = 100 and 150 /
    // 0.75 = 200. With FILL the scale is 1 and 60 rows are cut off at the top and bottom, so y 140
    // gives 200 and 359 gives 419. With neither flag each axis scales on its own: y 180 / 0.75 =
    // 240.
    struct {
        uint32_t flags;
        int window_x, window_y;
        float virtual_x, virtual_y;
    } const cases[] = {
        {OVX_FLAG_KEEP_ASPECT, 80, 0, 0, 0},
        {OVX_FLAG_KEEP_ASPECT, 155, 150, 100, 200},
        {OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 100, 140, 100, 200},
        {OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 639, 359, 639, 419},
        {0, 320, 180, 320, 240},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " at " << c.window_x << "," << c.window_y);
        // A new Pointer for each case, so ticks starts at 0 and no position is carried over from
        // the case before.
        Pointer p{c.window_x, c.window_y};
        shell_write_settings("Pointer", CORNER_WINDOW);
        ovx_set_package(SHELL_ORGANIZATION, nullptr);
        ASSERT_TRUE(
            ovx_initialize("Pointer", 640, 480, 60.0, watch_pointer, nullptr, OVX_FLAG_MOUSE | c.flags, &p));
        ASSERT_TRUE(ovx_queue_call(move_pointer, &p));
        ovx_run();
        EXPECT_LT(p.ticks, 300) << "the pointer never arrived";
        EXPECT_FLOAT_EQ(p.virtual_x, c.virtual_x);
        EXPECT_FLOAT_EQ(p.virtual_y, c.virtual_y);
        ovx_finish();
    }
}

void warp_pointer(void *)
{
    ovx_set_mouse_xy(100, 200);
}

TEST(ShellInput, PointerPlacedAtAVirtualPointLandsOnItsWindowPixel)
{
    // The pixel that virtual 100,200 must land on: 80 + 100 * 0.75 = 155 and 200 * 0.75 = 150.
    // watch_pointer accepts no other pixel, so a wrong conversion shows up as a timeout.
    Pointer p{155, 150};
    shell_write_settings("Warp", CORNER_WINDOW);
    ovx_set_package(SHELL_ORGANIZATION, nullptr);
    ASSERT_TRUE(ovx_initialize("Warp", 640, 480, 60.0, watch_pointer, nullptr,
                               OVX_FLAG_MOUSE | OVX_FLAG_KEEP_ASPECT, &p));
    ASSERT_TRUE(ovx_queue_call(warp_pointer, nullptr));
    ovx_run();
    EXPECT_LT(p.ticks, 300) << "the pointer never arrived";
    EXPECT_FLOAT_EQ(p.virtual_x, 100.0f);
    EXPECT_FLOAT_EQ(p.virtual_y, 200.0f);
    ovx_finish();
}

struct Typing {
    int ticks = 0;
};

void type_keys(void *)
{
    int x, y, w, h;
    ASSERT_TRUE(shell_x11_window_geometry(shell_x11_window_of(ovx_display), &x, &y, &w, &h));
    // Keyboard focus follows the pointer on a server without a window manager.
    shell_run({"xdotool", "mousemove", std::to_string(x + 320), std::to_string(y + 180)});
    shell_run({"xdotool", "type", "--delay", "20", "xQ"});
}

// Ends the loop once two characters are buffered and every key is up again (or after 5 s).
void wait_for_two_characters(void *data)
{
    Typing *t = static_cast<Typing *>(data);
    bool held = false;
    for (bool down : ovx_key)
        held = held || down;
    // The tick is counted only while the first condition fails, so success leaves ticks below 300
    // and a timeout leaves it at exactly 300.
    if ((ovx_key_buffer_keys >= 2 && !held) || ++t->ticks == 300)
        ovx_quit = true;
}

TEST(ShellInput, TypedCharactersAreReadNewestFirst)
{
    Typing typing;
    shell_write_settings("Typing", CORNER_WINDOW);
    ovx_set_package(SHELL_ORGANIZATION, nullptr);
    ASSERT_TRUE(ovx_initialize("Typing", 640, 480, 60.0, wait_for_two_characters, nullptr,
                               OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE, &typing));
    ASSERT_TRUE(ovx_queue_call(type_keys, nullptr));
    ovx_run();
    EXPECT_LT(typing.ticks, 300) << "the keys never arrived, or one never came up";
    EXPECT_EQ(ovx_read_key(1), 'q');
    EXPECT_EQ(ovx_read_key(2), 'X');
    EXPECT_EQ(ovx_read_key(0), 0);
    // Typing the capital takes Shift. The loop ends early only with no key down, so this holds
    // only if the release was seen as well as the press.
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_LSHIFT]);
    ovx_finish();
}

// Sends "ab" to the window, in which the test's compose table makes them one "Z".
void type_a_b(void *)
{
    int x, y, w, h;
    ASSERT_TRUE(shell_x11_window_geometry(shell_x11_window_of(ovx_display), &x, &y, &w, &h));
    shell_run({"xdotool", "mousemove", std::to_string(x + 320), std::to_string(y + 180)});
    shell_run({"xdotool", "type", "--delay", "20", "ab"});
}

// One character is enough here, because the composed pair arrives as a single one. If the table
// were not in force, a plain letter would end the wait and fail the test's check for "Z".
void wait_for_one_character(void *data)
{
    Typing *t = static_cast<Typing *>(data);
    bool held = false;
    for (bool down : ovx_key)
        held = held || down;
    if ((ovx_key_buffer_keys >= 1 && !held) || ++t->ticks == 300)
        ovx_quit = true;
}

// The keyboard types from start-up on; its input method, whose compose table would delay the first
// frame, opens with the user's table from the first frame on.
TEST(ShellInput, TheComposeTableIsInForceFromTheFirstFrame)
{
    const std::string compose = test_env_home() + "/Compose";
    shell_write_file(compose, "<a> <b> : \"Z\"\n");
    // Set before ovx_initialize, since Xlib looks the variable up when it loads the compose table
    // for an input method; set later, it could be missed.
    setenv("XCOMPOSEFILE", compose.c_str(), 1);
    Typing typing;
    shell_write_settings("Compose", CORNER_WINDOW);
    ovx_set_package(SHELL_ORGANIZATION, nullptr);
    ASSERT_TRUE(ovx_initialize("Compose", 640, 480, 60.0, wait_for_one_character, nullptr,
                               OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE, &typing));
    ASSERT_TRUE(ovx_flags & OVX_FLAG_KEYBOARD);
    // Before the loop, its events taken by hand.
    type_a_b(nullptr);
    // Each pass handles one event or gives up after 0.05 s, so the wait is bounded at about 5 s,
    // and is shorter when other events use up passes.
    for (int i = 0; i < 100 && ovx_key_buffer_keys < 2; i++) {
        ALLEGRO_EVENT event;
        if (al_wait_for_event_timed(ovx_queue, &event, 0.05))
            ovx_event_handler(&event);
    }
    // Two plain letters, newest first, show that the table is not yet in force before the loop
    // runs.
    EXPECT_EQ(ovx_read_key(0), 'b');
    EXPECT_EQ(ovx_read_key(0), 'a');
    // wait_for_one_character goes by the buffer's count, so a leftover character could end the
    // loop before the composed one arrives.
    ovx_clear_keys();

    ASSERT_TRUE(ovx_queue_call(type_a_b, nullptr));
    ovx_run();
    EXPECT_LT(typing.ticks, 300) << "nothing was typed, or a key never came up";
    EXPECT_EQ(ovx_read_key(0), 'Z');
    // Nothing may be left behind the "Z": the two letters must be replaced by it, not delivered
    // along with it.
    EXPECT_EQ(ovx_read_key(0), 0);
    ovx_finish();
    // The environment belongs to the whole process, so tests run later in it would otherwise
    // inherit this table.
    unsetenv("XCOMPOSEFILE");
}

class GameBinary : public testing::Test
{
  protected:
    std::string game = test_build_dir() + "/vexmoor";
    std::string settings = shell_settings_file("Vexmoor");
};

TEST_F(GameBinary, VersionBanner)
{
    std::string out = test_env_home() + "/banner.txt";
    EXPECT_EQ(shell_wait(shell_spawn({game, "-v"}, out.c_str()), 10.0), 0);
    std::string banner = shell_read_file(out);
    EXPECT_EQ(banner.rfind("Vexmoor ", 0), 0u) << banner;
    // The first newline must be the last character, which means exactly one line. Empty output
    // would pass here, as npos equals size() - 1 for size 0, but it fails the prefix check above.
    EXPECT_EQ(banner.find('\n'), banner.size() - 1) << banner;
}

TEST_F(GameBinary, ClosingTheWindowSavesTheSettingsAndExits)
{
    // The explicit length of 27 is needed because the first byte is zero: built from the bare
    // literal, the string would end there and be empty.
    const std::string garbage("\x00\xff[OVX\n\x01=\x02\ndisplay_width=\xfe\n", 27);
    // Valid lines placed after the damage. The window is 480 high here, so y 580 gives the same
    // bottom edge, 1060, as 700 + 360 in CORNER_WINDOW.
    const std::string corner = "[OVX]\nsave_window_pos=true\nwindow_pos_x=1260\nwindow_pos_y=580\n";
    for (const std::string &start_settings : {std::string(), garbage + corner}) {
        SCOPED_TRACE(start_settings.empty() ? "no settings file" : "a damaged settings file");
        if (start_settings.empty())
            shell_remove_settings("Vexmoor");
        else
            shell_write_settings("Vexmoor", start_settings);
        int pid = shell_spawn({game});
        ASSERT_GT(pid, 0);
        unsigned long window = shell_x11_find_window("Vexmoor", 10.0, pid);
        ASSERT_NE(window, 0u);
        int x, y, w, h;
        ASSERT_TRUE(shell_x11_window_geometry(window, &x, &y, &w, &h));
        // The size must be 640x480 in both rounds, so the unreadable display_width in the damaged
        // file may not change it.
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        // The window is mapped before the framework listens to it; give start-up time to finish.
        usleep(300000);
        ASSERT_TRUE(shell_x11_close_window(window));
        EXPECT_EQ(shell_wait(pid, 10.0), 0);
        // Read only after the process has ended, so that whatever it writes while closing is in
        // the file.
        std::string saved = shell_read_file(settings);
        EXPECT_NE(saved.find("window_pos_x="), std::string::npos) << saved;
        EXPECT_NE(saved.find("window_pos_y="), std::string::npos) << saved;
    }
}

TEST_F(GameBinary, StartedElsewhereItFindsTheDataBesideItself)
{
    std::string elsewhere = test_env_make_dir("elsewhere");
    int pid = shell_spawn({game}, nullptr, elsewhere.c_str());
    ASSERT_GT(pid, 0);
    unsigned long window = shell_x11_find_window("Vexmoor", 10.0, pid);
    ASSERT_NE(window, 0u);
    usleep(300000);
    char cwd[4096];
    // The link exists only while the process runs, so it is read before the window is closed.
    // readlink adds no terminating zero, hence the byte held back here and the one written below.
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    cwd[n] = '\0';
    char build[4096];
    // The kernel reports the directory with symbolic links resolved, so the build path is resolved
    // too; otherwise a build directory reached through a link would compare as different.
    ASSERT_NE(realpath(test_build_dir().c_str(), build), nullptr);
    EXPECT_STREQ(cwd, build);
    shell_x11_close_window(window);
    EXPECT_EQ(shell_wait(pid, 10.0), 0);
}

} // namespace
