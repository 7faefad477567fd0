// The application shell with a real display under Xvfb: the settings keys at creation, the
// change path, resizes written back, close requests, option 0, the loop's tick counting and
// start-up with bad settings files.
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

// The game's request without sound (no audio device is needed here).
constexpr uint32_t REQUEST = 0x54F & ~OVX_FLAG_SOUND;

class DisplayTest : public testing::Test
{
  protected:
    void TearDown() override
    {
        ovx_set_event_handler(nullptr);
        ovx_finish();
        ovx_window_class = nullptr;
    }

    void start(const char *app, const std::string &settings, uint32_t flags = REQUEST,
               OVX_PROC logic = nullptr, OVX_PROC render = nullptr, void *data = nullptr, double rate = 60.0)
    {
        shell_write_settings(app, settings);
        ovx_set_package(SHELL_ORGANIZATION, nullptr);
        ASSERT_TRUE(ovx_initialize(app, 640, 480, rate, logic, render, flags, data));
        ASSERT_NE(ovx_display, nullptr);
    }

    static int width() { return al_get_display_width(ovx_display); }
    static int height() { return al_get_display_height(ovx_display); }
    static std::string key(const char *name)
    {
        const char *value = al_get_config_value(ovx_config, "OVX", name);
        return value ? value : "(absent)";
    }
};

TEST_F(DisplayTest, SettingsKeysAtCreation)
{
    struct {
        const char *settings;
        uint32_t request;
        uint32_t expected_bits; // of FULLSCREEN, RESIZABLE, KEEP_ASPECT and FILL
        int w, h;               // 0: full screen, whose size needs a window manager to take effect
    } const cases[] = {
        {"", REQUEST, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 640, 480},
        {"force_window=true\nforce_fullscreen=true", REQUEST | OVX_FLAG_FULLSCREEN,
         OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 640, 480},
        {"force_fullscreen=true", REQUEST, OVX_FLAG_FULLSCREEN | OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 0, 0},
        {"force_window=TRUE\nforce_fullscreen=true", REQUEST,
         OVX_FLAG_FULLSCREEN | OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 0, 0},
        {"force_aspect_ratio=false", REQUEST, OVX_FLAG_FILL, 640, 480},
        {"force_aspect_ratio=yes", REQUEST, OVX_FLAG_FILL, 640, 480},
        {"force_aspect_ratio=true", OVX_FLAG_MOUSE, OVX_FLAG_KEEP_ASPECT, 640, 480},
        {"force_letterbox=true", REQUEST, OVX_FLAG_KEEP_ASPECT, 640, 480},
        {"force_letterbox=1", REQUEST, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 640, 480},
        {"force_resizable=true", REQUEST, OVX_FLAG_RESIZABLE | OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 640,
         480},
        {"display_width=800", REQUEST, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 640, 480},
        {"display_height=600", REQUEST, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 640, 480},
        {"display_width=800\ndisplay_height=600", REQUEST, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 800, 600},
        {"display_width=900px\ndisplay_height=500.7", REQUEST, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 900,
         500},
    };
    const uint32_t watched = OVX_FLAG_FULLSCREEN | OVX_FLAG_RESIZABLE | OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        start("Keys", std::string("[OVX]\n") + c.settings + "\n", c.request);
        EXPECT_EQ(ovx_flags & watched, c.expected_bits);
        bool fullscreen = al_get_display_flags(ovx_display) & ALLEGRO_FULLSCREEN_WINDOW;
        EXPECT_EQ(fullscreen, c.w == 0);
        if (c.w) {
            EXPECT_EQ(width(), c.w);
            EXPECT_EQ(height(), c.h);
        }
        EXPECT_EQ(ovx_virtual_display_width, 640);
        EXPECT_EQ(ovx_virtual_display_height, 480);
        EXPECT_EQ(ovx_default_view->flags & watched, static_cast<int>(c.expected_bits));
        EXPECT_STREQ(ovx_window_title, "Keys");
        ovx_finish();
    }
}

TEST_F(DisplayTest, SavedWindowPositionIsUsedOnlyWhenAsked)
{
    struct {
        const char *settings;
        int x, y;
    } const cases[] = {
        {"save_window_pos=true\nwindow_pos_x=300\nwindow_pos_y=200", 300, 200},
        {"save_window_pos=false\nwindow_pos_x=300\nwindow_pos_y=200", 0, 0},
        {"save_window_pos=true\nwindow_pos_x=300", 0, 0},
        {"save_window_pos=true\nwindow_pos_x=-99999\nwindow_pos_y=200", 0, 0},
        {"save_window_pos=true\nwindow_pos_x=300\nwindow_pos_y=1080", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        start("Position", std::string("[OVX]\n") + c.settings + "\n");
        int x, y, w, h;
        ASSERT_TRUE(shell_x11_window_geometry(shell_x11_window_of(ovx_display), &x, &y, &w, &h));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        ovx_finish();
    }
}

TEST_F(DisplayTest, ResizedWindowIsWrittenBackAndReopenedAtTheNewSize)
{
    start("Resize", "", REQUEST | OVX_FLAG_RESIZABLE);
    std::string window = std::to_string(shell_x11_window_of(ovx_display));
    ASSERT_EQ(shell_run({"xdotool", "windowsize", window, "800", "500"}), 0);
    for (int i = 0; i < 300 && key("display_width") != "800"; i++) {
        al_rest(0.01);
        ovx_process_events(false);
    }
    EXPECT_EQ(key("display_width"), "800");
    EXPECT_EQ(key("display_height"), "500");
    // The default view was re-fitted: fill mode crops 800x500 top and bottom.
    EXPECT_FLOAT_EQ(ovx_default_view->scale_x, 1.25f);
    EXPECT_FLOAT_EQ(ovx_default_view->translate_y, -50.0f);
    ovx_exit();
    ovx_finish();

    start("Resize", shell_read_file(shell_settings_file("Resize")), REQUEST | OVX_FLAG_RESIZABLE);
    EXPECT_EQ(width(), 800);
    EXPECT_EQ(height(), 500);
    EXPECT_EQ(ovx_virtual_display_width, 640);
    EXPECT_EQ(ovx_virtual_display_height, 480);
}

TEST_F(DisplayTest, ChangePathResultsAndWrittenKeys)
{
    start("Change", "");
    ALLEGRO_DISPLAY *display = ovx_display;
    EXPECT_EQ(ovx_set_gfx_mode(800, 600, ovx_flags | OVX_FLAG_RESIZABLE), 2);
    EXPECT_EQ(width(), 640);
    EXPECT_EQ(key("display_width"), "(absent)");

    EXPECT_EQ(ovx_set_gfx_mode(800, 600, ovx_flags), 1);
    EXPECT_EQ(width(), 800);
    EXPECT_EQ(height(), 600);
    EXPECT_EQ(key("display_width"), "800");
    EXPECT_EQ(key("display_height"), "600");
    EXPECT_EQ(key("force_fullscreen"), "false");
    EXPECT_FLOAT_EQ(ovx_default_view->scale_x, 1.25f);

    // Into full screen the requested size is ignored; out of it the size is applied.
    EXPECT_EQ(ovx_set_gfx_mode(100, 100, ovx_flags | OVX_FLAG_FULLSCREEN), 1);
    EXPECT_TRUE(ovx_flags & OVX_FLAG_FULLSCREEN);
    EXPECT_EQ(key("force_fullscreen"), "true");
    EXPECT_TRUE(al_get_display_flags(ovx_display) & ALLEGRO_FULLSCREEN_WINDOW);
    EXPECT_EQ(key("display_width"), std::to_string(width()));
    EXPECT_EQ(ovx_set_gfx_mode(700, 500, ovx_flags & ~OVX_FLAG_FULLSCREEN), 1);
    EXPECT_FALSE(ovx_flags & OVX_FLAG_FULLSCREEN);
    EXPECT_EQ(width(), 700);
    EXPECT_EQ(height(), 500);
    EXPECT_EQ(key("force_fullscreen"), "false");
    EXPECT_EQ(ovx_display, display);

    // Result 2 is answered by destroying the display and creating it again, which re-fits the
    // existing default view to the new window.
    OVX_VIEW *view = ovx_default_view;
    al_destroy_display(ovx_display);
    ovx_display = nullptr;
    EXPECT_EQ(ovx_set_gfx_mode(640, 480, ovx_flags | OVX_FLAG_RESIZABLE), 1);
    EXPECT_TRUE(ovx_flags & OVX_FLAG_RESIZABLE);
    EXPECT_EQ(width(), 700);
    EXPECT_EQ(ovx_default_view, view);
    EXPECT_FLOAT_EQ(view->width, 700.0f);
    EXPECT_EQ(ovx_current_view, view);
}

// Ticks as the loop runs them, for a while: the window's class is looked after once a tick.
void run_ticks(int ticks)
{
    for (int i = 0; i < ticks; i++) {
        al_rest(0.01);
        ovx_process_events(false);
        ALLEGRO_EVENT tick;
        tick.type = ALLEGRO_EVENT_TIMER;
        ovx_event_handler(&tick);
    }
}

// A desktop finds the launcher of a window by the window's X class, which Allegro names after the
// executable at every change of size or full-screen state, and shows the icon the window carries.
TEST_F(DisplayTest, TheWindowKeepsItsClassAndIconThroughEveryChangeOfMode)
{
    ovx_window_class = "org.example.keeper";
    start("Class", "");
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *icon = al_create_bitmap(24, 24);
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    ASSERT_NE(icon, nullptr);
    ovx_set_window_icon(icon);
    const std::string named = "org.example.keeper org.example.keeper";
    const struct {
        const char *change;
        bool recreate;
        int width, height; // 0: no change
        uint32_t flags;
    } changes[] = {
        {"created", false, 0, 0, 0},
        {"resized", false, 800, 600, REQUEST},
        {"full screen", false, 640, 480, REQUEST | OVX_FLAG_FULLSCREEN},
        {"windowed again", false, 700, 500, REQUEST},
        {"created again", true, 640, 480, REQUEST | OVX_FLAG_RESIZABLE},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        if (c.recreate) {
            al_destroy_display(ovx_display);
            ovx_display = nullptr;
        }
        if (c.width) {
            ASSERT_EQ(ovx_set_gfx_mode(c.width, c.height, c.flags), OVX_GFX_DONE);
        }
        run_ticks(30);
        unsigned long window = shell_x11_window_of(ovx_display);
        EXPECT_EQ(shell_x11_window_class(window), named);
        int w = 0, h = 0;
        EXPECT_TRUE(shell_x11_window_icon(window, &w, &h));
        EXPECT_EQ(w, 24);
        EXPECT_EQ(h, 24);
    }
}

struct LoopCounts {
    int ticks = 0;
    int frames = 0;
    bool timed_out = false;
};

void tick_until_timeout(void *data)
{
    LoopCounts *c = static_cast<LoopCounts *>(data);
    if (++c->ticks == 600) {
        c->timed_out = true;
        ovx_quit = true;
    }
}

void send_close(void *)
{
    shell_x11_close_window(shell_x11_window_of(ovx_display));
}

TEST_F(DisplayTest, CloseRequestSavesTheSettingsAndEndsTheLoop)
{
    LoopCounts counts;
    start("Close", "[OVX]\nsave_window_pos=true\nwindow_pos_x=40\nwindow_pos_y=30\n", REQUEST,
          tick_until_timeout, nullptr, &counts);
    ovx_set_option(2, 5);
    ASSERT_TRUE(ovx_queue_call(send_close, nullptr));
    ovx_run();
    EXPECT_FALSE(counts.timed_out);
    EXPECT_TRUE(ovx_quit);
    std::string saved = shell_read_file(shell_settings_file("Close"));
    EXPECT_NE(saved.find("window_pos_x=40"), std::string::npos) << saved;
    EXPECT_NE(saved.find("window_pos_y=30"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Key 2=5"), std::string::npos) << saved;
}

// What the keyboard was when the first frame was drawn.
struct FirstFrame {
    int frames = 0;
    bool keyboard_at_first = false;
};

bool keyboard_reaches_the_loop()
{
    ALLEGRO_EVENT_SOURCE *keys = al_is_keyboard_installed() ? al_get_keyboard_event_source() : nullptr;
    return ovx_flags & OVX_FLAG_KEYBOARD && keys && al_is_event_source_registered(ovx_queue, keys);
}

void note_first_frame(void *data)
{
    FirstFrame *f = static_cast<FirstFrame *>(data);
    if (f->frames++ == 0)
        f->keyboard_at_first = keyboard_reaches_the_loop();
}

void quit_at_once(void *)
{
    ovx_quit = true;
}

// The keyboard's input method opens after the first frame (tests/e2e/test_shell_input.cpp), the
// keyboard itself is there from start-up: its flag, its events and its key names.
TEST_F(DisplayTest, TheKeyboardIsInForceFromStartUpToTheEnd)
{
    FirstFrame first;
    start("FirstFrame", "", REQUEST, quit_at_once, note_first_frame, &first);
    EXPECT_TRUE(keyboard_reaches_the_loop());
    OVX_CONTROLLER *controller = ovx_create_controller(1);
    ASSERT_NE(controller, nullptr);
    controller->binding[0].type = OVX_CONTROLLER_BINDING_KEY;
    controller->binding[0].button = ALLEGRO_KEY_A;
    // The X server's name of the key, where no keyboard would give "Unknown".
    EXPECT_STREQ(ovx_get_controller_binding_name(controller, 0), "a");
    ovx_destroy_controller(controller);
    ovx_run();
    EXPECT_GE(first.frames, 1);
    EXPECT_TRUE(first.keyboard_at_first);
    EXPECT_TRUE(keyboard_reaches_the_loop());
    // Nothing is drawn with depth or stencil, whose buffers would slow the software renderer.
    EXPECT_EQ(al_get_display_option(ovx_display, ALLEGRO_DEPTH_SIZE), 0);
    EXPECT_EQ(al_get_display_option(ovx_display, ALLEGRO_STENCIL_SIZE), 0);
}

void fill_green(void *)
{
    al_clear_to_color(al_map_rgb(0, 255, 0));
}

TEST_F(DisplayTest, OptionZeroClearsTheBarsBeforeEveryFrame)
{
    // Letter-boxed 640x360 at the screen's right edge, where no other test's window covers it (those
    // open at the origin, the real-input ones in the corner below): bars 80 pixels wide at each side.
    start("Bars",
          "[OVX]\ndisplay_width=640\ndisplay_height=360\nsave_window_pos=true\nwindow_pos_x=1280\n"
          "window_pos_y=200\n[Options]\nKey 0=1\n",
          REQUEST & ~OVX_FLAG_FILL, nullptr, fill_green);
    unsigned long window = shell_x11_window_of(ovx_display);
    struct {
        int option;
        unsigned char bar_red; // 0: cleared to black; 255: the stale red left in place
    } const cases[] = {{1, 0}, {0, 255}, {2, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        if (c.option != 1)
            ovx_set_option(0, c.option);
        // Stale content in the bars, as a previous frame could leave, and a frame being shown
        // that the new one must replace.
        al_set_clipping_rectangle(0, 0, 640, 360);
        al_clear_to_color(al_map_rgb(0, 0, 255));
        al_flip_display();
        al_clear_to_color(al_map_rgb(255, 0, 0));
        ovx_select_view(nullptr);
        ovx_render(true);
        // What the X server shows, once the frame's green picture has reached it.
        unsigned char r = 0, g = 0, b = 0;
        for (int i = 0; i < 200 && g != 255; i++) {
            al_rest(0.01);
            ASSERT_TRUE(shell_x11_pixel(window, 320, 180, &r, &g, &b));
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(g, 255);
        for (int x : {5, 75, 565, 635}) {
            ASSERT_TRUE(shell_x11_pixel(window, x, 180, &r, &g, &b));
            EXPECT_EQ(r, c.bar_red) << x;
            EXPECT_EQ(g, 0) << x;
            EXPECT_EQ(b, 0) << x;
        }
    }
}

void count_frames(void *data)
{
    static_cast<LoopCounts *>(data)->frames++;
}

TEST_F(DisplayTest, DrawingHaltStopsTicksAndFramesUntilResumed)
{
    LoopCounts counts;
    start("Halt", "", REQUEST, nullptr, count_frames, &counts);
    al_start_timer(ovx_timer);
    ovx_set_option(1, 11);
    ALLEGRO_EVENT halt = {};
    halt.type = ALLEGRO_EVENT_DISPLAY_HALT_DRAWING;
    halt.display.source = ovx_display;
    ovx_event_handler(&halt);
    EXPECT_FALSE(al_get_timer_started(ovx_timer));
    // The settings reach the disk at once, as the system may end a halted program.
    EXPECT_NE(shell_read_file(shell_settings_file("Halt")).find("Key 1=11"), std::string::npos);
    ovx_render(true);
    EXPECT_EQ(counts.frames, 0);

    ALLEGRO_EVENT resume = halt;
    resume.type = ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING;
    ovx_event_handler(&resume);
    EXPECT_TRUE(al_get_timer_started(ovx_timer));
    ovx_render(true);
    EXPECT_EQ(counts.frames, 1);
}

ALLEGRO_EVENT_SOURCE wake_source;

// On the first tick the system halts drawing; a later wake-up event ends the loop.
void halt_on_first_tick(void *data)
{
    LoopCounts *c = static_cast<LoopCounts *>(data);
    if (++c->ticks > 1)
        return;
    ALLEGRO_EVENT halt = {};
    halt.type = ALLEGRO_EVENT_DISPLAY_HALT_DRAWING;
    halt.display.source = ovx_display;
    ovx_event_handler(&halt);
    ALLEGRO_EVENT wake = {};
    wake.type = ALLEGRO_GET_EVENT_TYPE('W', 'A', 'K', 'E');
    al_emit_user_event(&wake_source, &wake, nullptr);
}

void quit_on_wake(ALLEGRO_EVENT *event, void *)
{
    if (event->type == ALLEGRO_GET_EVENT_TYPE('W', 'A', 'K', 'E'))
        ovx_quit = true;
    ovx_event_handler(event);
}

TEST_F(DisplayTest, LoopAcknowledgesAHaltAndDrawsNothingWhileHalted)
{
    LoopCounts counts;
    start("HaltLoop", "", REQUEST, halt_on_first_tick, count_frames, &counts);
    al_init_user_event_source(&wake_source);
    al_register_event_source(ovx_queue, &wake_source);
    ovx_set_event_handler(quit_on_wake);
    ovx_run();
    // Ticks already queued when the timer stopped are still run; after the frame the loop starts
    // with, nothing is drawn.
    EXPECT_GE(counts.ticks, 1);
    EXPECT_EQ(counts.frames, 1);
    al_unregister_event_source(ovx_queue, &wake_source);
    al_destroy_user_event_source(&wake_source);
}

void count_tick_then_stop(void *data)
{
    LoopCounts *c = static_cast<LoopCounts *>(data);
    if (++c->ticks == 100)
        al_stop_timer(ovx_timer);
}

// Slower than four ticks; ends the loop once the stopped timer's events are all handled.
void slow_frame(void *data)
{
    LoopCounts *c = static_cast<LoopCounts *>(data);
    c->frames++;
    usleep(16000);
    if (!al_get_timer_started(ovx_timer) && al_is_event_queue_empty(ovx_queue))
        ovx_quit = true;
}

TEST_F(DisplayTest, SlowFramesDropFramesButNeverTicks)
{
    LoopCounts counts;
    start("Slow", "", REQUEST, count_tick_then_stop, slow_frame, &counts, 250.0);
    ovx_run();
    EXPECT_GE(counts.ticks, 100);
    EXPECT_EQ(counts.ticks, al_get_timer_count(ovx_timer));
    EXPECT_LT(counts.frames * 2, counts.ticks);
    EXPECT_GT(counts.frames, 0);
}

TEST_F(DisplayTest, BadSettingsNeverStopStartUp)
{
    const std::string garbage("\x00\xff[OVX\n\x01=\x02\ndisplay_width=\xff\xfe\n[\n]\n", 33);
    const std::string cases[] = {
        "",
        garbage,
        "[OVX]\ndisplay_width=0\ndisplay_height=0\n",
        "[OVX]\ndisplay_width=999999\ndisplay_height=999999\n",
        "[OVX]\ndisplay_width=-5\ndisplay_height=abc\n",
        "[OVX]\nsave_window_pos=true\nwindow_pos_x=-99999\nwindow_pos_y=99999\n",
        "[OVX]\nforce_fullscreen=true\nreal_fullscreen=true\n",
        "[OVX]\nforce_opengl=true\nforce_resizable=true\n",
        "[Options]\nKey 0=banana\nKey 1=-2147483649\n",
    };
    for (const std::string &settings : cases) {
        SCOPED_TRACE(settings);
        start("BadDisplay", settings);
        EXPECT_GT(width(), 0);
        EXPECT_GT(height(), 0);
        EXPECT_NE(ovx_default_view, nullptr);
        ovx_render(true);
        ovx_exit();
        ovx_finish();
    }
}

TEST_F(DisplayTest, StoredSizeThatCannotBeOpenedFallsBackToTheRequestedSize)
{
    struct {
        const char *w, *h;
        int result;
    } const cases[] = {
        {"0", "0", 3},
        {"-5", "abc", 3},
        {"640", "0", 3},
        // Beyond what a window can be: not tried at all.
        {"999999", "999999", 1},
        {"800", "32767", 1},
    };
    start("Fallback", "");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        al_set_config_value(ovx_config, "OVX", "display_width", c.w);
        al_set_config_value(ovx_config, "OVX", "display_height", c.h);
        al_destroy_display(ovx_display);
        ovx_display = nullptr;
        EXPECT_EQ(ovx_set_gfx_mode(640, 480, REQUEST | OVX_FLAG_OPENGL), c.result);
        ASSERT_NE(ovx_display, nullptr);
        EXPECT_EQ(width(), 640);
        EXPECT_EQ(height(), 480);
        EXPECT_EQ((ovx_flags & OVX_FLAG_OPENGL) != 0, c.result == 1);
    }
}

TEST_F(DisplayTest, ExclusiveFullScreenIsAskedForAndFallsBackToAWindow)
{
    start("Exclusive", "[OVX]\nreal_fullscreen=true\n");
    al_destroy_display(ovx_display);
    ovx_display = nullptr;
    int result = ovx_set_gfx_mode(640, 480, ovx_flags | OVX_FLAG_FULLSCREEN);
    ASSERT_NE(ovx_display, nullptr);
    int flags = al_get_display_flags(ovx_display);
    if (result == 1) {
        // A server that can switch modes gives the exclusive kind, not the borderless window.
        EXPECT_TRUE(flags & ALLEGRO_FULLSCREEN);
        EXPECT_TRUE(ovx_flags & OVX_FLAG_FULLSCREEN);
    } else {
        // Xvfb cannot switch modes: the plain window of the fallback.
        EXPECT_EQ(result, 3);
        EXPECT_FALSE(flags & (ALLEGRO_FULLSCREEN | ALLEGRO_FULLSCREEN_WINDOW));
        EXPECT_FALSE(ovx_flags & OVX_FLAG_FULLSCREEN);
        EXPECT_EQ(width(), 640);
    }
    // In the change path the borderless kind is used whatever the key says.
    if (result == 3) {
        EXPECT_EQ(ovx_set_gfx_mode(640, 480, ovx_flags | OVX_FLAG_FULLSCREEN), 1);
        EXPECT_TRUE(al_get_display_flags(ovx_display) & ALLEGRO_FULLSCREEN_WINDOW);
    }
}

} // namespace
