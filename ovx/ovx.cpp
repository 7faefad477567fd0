// The OVX application shell: start-up, the main loop, the default event handler, the global input
// state, settings, the state stack and the display mode.
#include "ovx/ovx.h"

#include "ovx/atlas.h"
#include "ovx/controller.h"
#include "ovx/data.h"
#include "ovx/file.h"
#include "ovx/menu.h"
#include "ovx/music.h"
#include "ovx/resource.h"
#include "ovx/sound.h"

#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

// Runs an Allegro game from start-up to shutdown and holds the globals its logic and drawing read.
// ovx_initialize builds settings, devices, queue, display and default view; ovx_run then waits on
// one queue and hands events to the application's handler or to ovx_event_handler, which turns
// input events into the state below and timer events into logic steps. A tick only asks for a
// frame; ovx_run draws it once the queue is empty. When a display is created, the settings in
// ovx_config outrank the caller's request, and ovx_save_config puts them on disk. ovx_exit ends
// the loop and ovx_finish frees what start-up built.
bool ovx_key[ALLEGRO_KEY_MAX];
const char *ovx_window_class = nullptr;
// Used as a stack: ovx_add_key writes at index ovx_key_buffer_keys and ovx_read_key takes from
// just below it, so the count is also the next free slot.
int32_t ovx_key_buffer[OVX_MAX_KEY_BUFFER];
int32_t ovx_key_buffer_keys = 0;
int32_t ovx_real_mouse_x = 0, ovx_real_mouse_y = 0;
float ovx_mouse_x = 0.0f, ovx_mouse_y = 0.0f;
int32_t ovx_mouse_z = 0;
// These hold the position at the last ovx_get_mouse_mickeys call, not a movement; the movement is
// worked out there against the current position.
int32_t ovx_mouse_dx = 0, ovx_mouse_dy = 0, ovx_mouse_dz = 0;
bool ovx_mouse_button[OVX_MAX_MOUSE_BUTTONS];
bool ovx_mouse_hidden = false;
// Slot 0 mirrors the mouse, and a real touch with id n lives in slot n + 1, so code that reads
// touches also works with a mouse.
OVX_TOUCH ovx_touch[OVX_MAX_TOUCHES];
ALLEGRO_JOYSTICK *ovx_joystick[OVX_MAX_JOYSTICKS];
ALLEGRO_JOYSTICK_STATE ovx_joystick_state[OVX_MAX_JOYSTICKS];

// Records what is in force rather than what was asked for: a device's flag is set only after its
// installation succeeded, and create_display may set or drop the display flags according to the
// settings.
uint32_t ovx_flags = 0;
ALLEGRO_DISPLAY *ovx_display = nullptr;
ALLEGRO_TIMER *ovx_timer = nullptr;
ALLEGRO_EVENT_QUEUE *ovx_queue = nullptr;
OVX_PROC ovx_logic_proc = nullptr;
OVX_PROC ovx_render_proc = nullptr;
char ovx_window_title[OVX_MAX_TITLE];
int32_t ovx_virtual_display_width = 0, ovx_virtual_display_height = 0;
ALLEGRO_CONFIG *ovx_config = nullptr;
ALLEGRO_PATH *ovx_config_path = nullptr, *ovx_data_path = nullptr, *ovx_temp_path = nullptr;
int32_t ovx_option[OVX_MAX_OPTIONS];
bool ovx_quit = false;
ALLEGRO_STATE ovx_state_stack[OVX_MAX_STATES];
int32_t ovx_state_stack_size = 0;
ALLEGRO_COLOR ovx_color_white, ovx_color_black;

// The window's X class, kept by window_class.cpp.
void window_class_watch(ALLEGRO_DISPLAY *display, const char *name);
void window_class_keep();

namespace
{

void *ovx_user_data = nullptr;
OVX_EVENT_PROC ovx_event_handler_proc = nullptr;
char ovx_config_filename[1024];
int32_t ovx_halted = 0; // 0 running, 1 halt requested by the system, 2 halt acknowledged
// Set by the timer event and cleared by ovx_render when it flips, so several ticks in a row still
// lead to a single frame.
bool ovx_need_redraw = false;
// A single slot, filled by ovx_queue_call and emptied by ovx_run once the call has returned.
OVX_PROC ovx_queued_call_proc = nullptr;
void *ovx_queued_call_data = nullptr;
bool ovx_mouse_moved = false;
bool sound_missing = false; // requested, but no back-end came up
// The application's names (ovx_set_package); empty for none.
std::string ovx_organization_name, ovx_package_name;
// Opening the keyboard's X input method reads the locale's whole compose table, some 10 ms; with a
// window to show, the keyboard comes up at start-up with an empty table, and opens again with the
// real one once the first frame has gone out or something reads the keys.
bool input_method_due = false;

// The input method reads its compose table from $XCOMPOSEFILE before any other.
bool install_keyboard_without_compose_table()
{
    const char *user = getenv("XCOMPOSEFILE");
    // Copied because the setenv below may invalidate the pointer that getenv returned. The pointer
    // itself is afterwards only tested for null, which tells a variable that was unset from one
    // that was set but empty.
    const std::string saved = user ? user : "";
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    bool installed = al_install_keyboard();
    if (user)
        setenv("XCOMPOSEFILE", saved.c_str(), 1);
    else
        unsetenv("XCOMPOSEFILE");
    return installed;
}
ALLEGRO_BITMAP *window_icon = nullptr;

// Looks a key up in the settings' OVX section; null when the key is absent, which callers treat as
// "no preference stored".
const char *display_key(const char *key)
{
    return al_get_config_value(ovx_config, "OVX", key);
}

// A settings key counts as set only when it reads exactly "true".
bool display_key_true(const char *key)
{
    const char *value = display_key(key);
    return value && !strcmp(value, "true");
}

// Changes the settings in memory only; they reach the disk with the next ovx_save_config.
void set_display_key(const char *key, int value)
{
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    al_set_config_value(ovx_config, "OVX", key, text);
}

// Needs a live display. The size stored here is the one create_display opens the window with at
// the next start, in place of the size the application asks for.
void write_display_size()
{
    set_display_key("display_width", al_get_display_width(ovx_display));
    set_display_key("display_height", al_get_display_height(ovx_display));
}

// Runs `io` with Allegro's standard file interface, whatever the application installed.
template <typename F> auto with_standard_files(F io)
{
    // The settings are an ordinary file on disk, while the application may have installed an
    // interface that reads from somewhere else, such as an archive. The old interface is put back
    // afterwards so that the application's own loading goes on unchanged.
    const ALLEGRO_FILE_INTERFACE *saved = al_get_new_file_interface();
    al_set_standard_file_interface();
    auto result = io();
    al_set_new_file_interface(saved);
    return result;
}

// A press and its release that both arrive between two ticks (a tap, a fast click) would never be
// seen by logic, so such a release waits until a tick has run with the key or button down.
bool key_unseen[ALLEGRO_KEY_MAX], key_release_due[ALLEGRO_KEY_MAX];
bool button_unseen[OVX_MAX_MOUSE_BUTTONS], button_release_due[OVX_MAX_MOUSE_BUTTONS];
// True while at least one release is waiting, so that ovx_input_seen can skip scanning both arrays
// on the many ticks with nothing to release.
bool releases_due = false;

// A new press cancels a release still waiting from the previous one: down, up, down between two
// ticks ends with the key held, as it really is, instead of being let go by the next
// ovx_input_seen.
void press_key(int keycode)
{
    ovx_key[keycode] = true;
    key_unseen[keycode] = true;
    key_release_due[keycode] = false;
}

// With 60 ticks a second, a key that goes down and up within 5 ms usually has no tick in between:
// key_unseen is still true, so ovx_key stays true, the next tick's logic sees the key, and
// ovx_input_seen then clears it. A key held across a tick is released at once.
void release_key(int keycode)
{
    if (key_unseen[keycode])
        releases_due = key_release_due[keycode] = true;
    else
        ovx_key[keycode] = false;
}

// Also empties the joystick table, so ovx_initialize has to call it before it stores the joystick
// handles; called later, it would leave ovx_get_joystick_number unable to match an event to a
// slot.
void reset_input_state()
{
    memset(key_unseen, 0, sizeof key_unseen);
    memset(key_release_due, 0, sizeof key_release_due);
    memset(button_unseen, 0, sizeof button_unseen);
    memset(button_release_due, 0, sizeof button_release_due);
    releases_due = false;
    memset(ovx_key, 0, sizeof ovx_key);
    ovx_key_buffer_keys = 0;
    ovx_real_mouse_x = ovx_real_mouse_y = ovx_mouse_z = 0;
    ovx_mouse_x = ovx_mouse_y = 0.0f;
    ovx_mouse_dx = ovx_mouse_dy = ovx_mouse_dz = 0;
    ovx_mouse_moved = false;
    memset(ovx_mouse_button, 0, sizeof ovx_mouse_button);
    ovx_mouse_hidden = false;
    memset(ovx_touch, 0, sizeof ovx_touch);
    memset(ovx_joystick, 0, sizeof ovx_joystick);
    memset(ovx_joystick_state, 0, sizeof ovx_joystick_state);
}

// On a machine without sound devices every audio back-end that Allegro tries reports its failure on
// standard error, a dozen lines in all; ovx_run says it in one.
bool install_sound_quietly()
{
    // Text already buffered has to leave before the descriptor is switched, or it would end up in
    // /dev/null; the flush before the switch back keeps the back-ends' text from surfacing later
    // in the same way. The redirection works on the descriptor, so it holds for the whole process
    // while it lasts; ovx_initialize prints its failures to standard output, which is untouched.
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    // The order matters: samples can only be reserved once audio is installed, and the chain stops
    // at the first step that fails, so sound counts as up only when all three worked.
    bool up = al_install_audio() && al_reserve_samples(16) && al_init_acodec_addon();
    if (up)
        ovx_limit_output();
    if (saved >= 0) {
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0)
        close(null);
    return up;
}

// An absent key gives 0 and so does text that is not a number, which makes 0 the default of each
// option. The key names must match those ovx_set_option writes.
void load_options()
{
    for (int i = 0; i < OVX_MAX_OPTIONS; i++) {
        char key[16];
        snprintf(key, sizeof key, "Key %d", i);
        const char *value = al_get_config_value(ovx_config, "Options", key);
        ovx_option[i] = value ? atoi(value) : 0;
    }
}

// An application handler replaces the default one completely. If it wants the input state, ticks
// and resizes handled as usual, it has to pass those events on to ovx_event_handler itself.
void dispatch(ALLEGRO_EVENT *event)
{
    if (ovx_event_handler_proc)
        ovx_event_handler_proc(event, ovx_user_data);
    else
        ovx_event_handler(event);
}

// The event serves only as a signal; the whole state is fetched anew. A joystick without a slot in
// ovx_joystick gives -1 and is ignored.
void read_joystick(ALLEGRO_JOYSTICK *joystick)
{
    int i = ovx_get_joystick_number(joystick);
    if (i >= 0)
        al_get_joystick_state(joystick, &ovx_joystick_state[i]);
}

void set_mouse_position(const ALLEGRO_MOUSE_EVENT &mouse)
{
    ovx_real_mouse_x = mouse.x;
    ovx_real_mouse_y = mouse.y;
    ovx_mouse_z = mouse.z;
}

void set_mouse_button(const ALLEGRO_MOUSE_EVENT &mouse, bool down)
{
    // Allegro counts buttons from 1 and the arrays from 0, so button 1 uses index 0. A button
    // beyond the arrays leaves them alone but still updates the position and touch slot 0 below.
    if (mouse.button >= 1 && mouse.button <= OVX_MAX_MOUSE_BUTTONS) {
        int b = mouse.button - 1;
        if (down) {
            ovx_mouse_button[b] = button_unseen[b] = true;
            button_release_due[b] = false;
        } else if (button_unseen[b]) {
            // The press has not been through a tick yet, so the button stays down and
            // ovx_input_seen lets it go after the logic has run.
            releases_due = button_release_due[b] = true;
        } else {
            ovx_mouse_button[b] = false;
        }
    }
    set_mouse_position(mouse);
    OVX_TOUCH &t = ovx_touch[0];
    t.active = down;
    t.real_x = mouse.x;
    t.real_y = mouse.y;
    // The released mark is set here but not cleared by the next press; it stays until
    // ovx_clear_touch_data, so logic can pick it up at a later tick.
    if (down)
        t.primary = true;
    else
        t.released = true;
}

OVX_TOUCH *touch_record(const ALLEGRO_TOUCH_EVENT &touch)
{
    // The bound is one less than the array's size because slot 0 belongs to the mouse: id 0 goes
    // to slot 1, and the highest accepted id, OVX_MAX_TOUCHES - 2, to the last slot. Other ids
    // give null and their events are dropped.
    if (touch.id < 0 || touch.id >= OVX_MAX_TOUCHES - 1)
        return nullptr;
    return &ovx_touch[touch.id + 1];
}

// Larger windows overflow what the window system and the renderer can hold (some sizes abort the
// process inside the X library); such a stored size can only come from a damaged file.
constexpr int OVX_MAX_WINDOW_SIZE = 16384;

// A saved position off every monitor would open the window where nobody can see it.
bool on_a_monitor(int x, int y)
{
    for (int i = 0; i < al_get_num_video_adapters(); i++) {
        ALLEGRO_MONITOR_INFO m;
        // The far edges are exclusive: on a monitor spanning 0 to 1920, x = 1919 is inside and x =
        // 1920 already belongs to a neighbour, if there is one. Monitors left of or above the main
        // one have negative coordinates, so a negative position can be valid.
        if (al_get_monitor_info(i, &m) && x >= m.x1 && x < m.x2 && y >= m.y1 && y < m.y2)
            return true;
    }
    return false;
}

// Mesa's software rasteriser spreads each frame over a thread per core, and at this game's frame
// sizes the threads spend more time handing work over than drawing. Without a GPU render node the
// renderer is the software one, so one rasteriser thread is the default there unless the user
// chose a count; GPU drivers never read the variable.
void prefer_one_rasteriser_thread()
{
    if (getenv("LP_NUM_THREADS"))
        return;
    bool software = getenv("LIBGL_ALWAYS_SOFTWARE") != nullptr;
    if (const char *driver = getenv("GALLIUM_DRIVER"))
        software = software || !strcmp(driver, "llvmpipe") || !strcmp(driver, "softpipe");
    bool render_node = false;
    // Linux numbers render nodes from 128 upwards, and the first eight are tried. A node this user
    // may not both read and write counts as absent, since a GPU driver could not use it either.
    for (int i = 128; i < 136 && !render_node; i++) {
        char path[32];
        snprintf(path, sizeof path, "/dev/dri/renderD%d", i);
        render_node = access(path, R_OK | W_OK) == 0;
    }
    if (software || !render_node)
        setenv("LP_NUM_THREADS", "0", 0);
}

// Allegro's default way of choosing the window's pixel format asks the GL library for every one of
// its frame-buffer configurations, attribute by attribute, and the software renderer's hundreds make
// that a quarter of the window's creation; the X visuals offer the same formats for a plain window in
// far fewer calls. A choice in the user's Allegro configuration stands.
void choose_visual_by_x_visuals()
{
    // Changes Allegro's configuration in memory, and has to happen before al_create_display, which
    // reads the value while choosing the format.
    ALLEGRO_CONFIG *system = al_get_system_config();
    if (system && !al_get_config_value(system, "graphics", "config_selection"))
        al_set_config_value(system, "graphics", "config_selection", "old");
}

// The creation path: the settings keys override the request.
int create_display(int width, int height, uint32_t flags, int fullscreen_kind)
{
    al_set_new_display_option(ALLEGRO_SUPPORTED_ORIENTATIONS,
                              width > height ? ALLEGRO_DISPLAY_ORIENTATION_LANDSCAPE
                                             : ALLEGRO_DISPLAY_ORIENTATION_PORTRAIT,
                              ALLEGRO_REQUIRE);
    // Two sets of flags are built side by side: display_flags for Allegro, and ovx_flags as the
    // record that change_display and ovx_handle_view_resize consult later. They have to agree, or
    // a later mode change would start from a wrong idea of the current window.
    int display_flags = 0;
    // force_window has the last word: with it set to "true" the game opens in a window even if the
    // caller asks for full screen and force_fullscreen is also "true".
    if ((flags & OVX_FLAG_FULLSCREEN || display_key_true("force_fullscreen")) &&
        !display_key_true("force_window")) {
        ovx_flags |= OVX_FLAG_FULLSCREEN;
        display_flags |= fullscreen_kind;
    } else {
        ovx_flags &= ~OVX_FLAG_FULLSCREEN;
    }
    if (flags & OVX_FLAG_RESIZABLE) {
        ovx_flags |= OVX_FLAG_RESIZABLE;
        display_flags |= ALLEGRO_RESIZABLE;
    } else {
        ovx_flags &= ~OVX_FLAG_RESIZABLE;
    }
    if (flags & OVX_FLAG_OPENGL || display_key_true("force_opengl")) {
        ovx_flags |= OVX_FLAG_OPENGL;
        display_flags |= ALLEGRO_OPENGL;
    }
    // This key has three states: absent leaves the choice to the caller's flag, "true" turns the
    // fixed aspect ratio on, and any other value turns it off even if the caller asked for it.
    const char *aspect = display_key("force_aspect_ratio");
    bool keep_aspect = aspect ? !strcmp(aspect, "true") : (flags & OVX_FLAG_KEEP_ASPECT) != 0;
    if (keep_aspect)
        ovx_flags |= OVX_FLAG_KEEP_ASPECT;
    else
        ovx_flags &= ~OVX_FLAG_KEEP_ASPECT;
    if (flags & OVX_FLAG_FILL)
        ovx_flags |= OVX_FLAG_FILL;
    if (display_key_true("force_letterbox"))
        ovx_flags &= ~OVX_FLAG_FILL;
    al_set_new_display_flags(display_flags);
    al_set_new_display_option(ALLEGRO_VSYNC, 1, ALLEGRO_SUGGEST);
    // Nothing is drawn with depth or stencil, and a window that has them keeps the software
    // renderer off its fast path for rectangles.
    al_set_new_display_option(ALLEGRO_DEPTH_SIZE, 0, ALLEGRO_SUGGEST);
    al_set_new_display_option(ALLEGRO_STENCIL_SIZE, 0, ALLEGRO_SUGGEST);

    int window_width = width, window_height = height;
    const char *stored_width = display_key("display_width");
    const char *stored_height = display_key("display_height");
    // The stored size counts only when both halves are present and within the limit; one half
    // alone would mix a stored width with a requested height. Text that is not a number becomes 0,
    // and if no display opens at that size the fallback below tries the requested one.
    if (stored_width && stored_height && atoi(stored_width) <= OVX_MAX_WINDOW_SIZE &&
        atoi(stored_height) <= OVX_MAX_WINDOW_SIZE) {
        window_width = atoi(stored_width);
        window_height = atoi(stored_height);
    }
    bool place = false;
    int x = 0, y = 0;
    const char *stored_x = display_key("window_pos_x");
    const char *stored_y = display_key("window_pos_y");
    if (display_key_true("save_window_pos") && stored_x && stored_y &&
        on_a_monitor(atoi(stored_x), atoi(stored_y))) {
        x = atoi(stored_x);
        y = atoi(stored_y);
        al_set_new_window_position(x, y);
        place = true;
    }

    int result = OVX_GFX_DONE;
    // A buffer of a display that went is no use to the new one, which may also draw into bitmaps.
    ovx_destroy_frame_buffer();
    prefer_one_rasteriser_thread();
    choose_visual_by_x_visuals();
    ovx_display = al_create_display(window_width, window_height);
    // The second attempt drops full screen and OpenGL, the likeliest reasons for a refusal, but
    // keeps the window resizable if that was wanted. If it works, ovx_flags is corrected to match
    // and the caller learns through OVX_GFX_FALLBACK that it got less than it asked for.
    if (!ovx_display) {
        al_set_new_display_flags(ovx_flags & OVX_FLAG_RESIZABLE ? ALLEGRO_RESIZABLE : 0);
        ovx_display = al_create_display(window_width, window_height);
        // A stored size that cannot be opened must not keep the program from starting.
        if (!ovx_display && (window_width != width || window_height != height))
            ovx_display = al_create_display(width, height);
        if (!ovx_display)
            return OVX_GFX_FAILED;
        ovx_flags &= ~(OVX_FLAG_FULLSCREEN | OVX_FLAG_OPENGL);
        result = OVX_GFX_FALLBACK;
    }
    // Needs ovx_queue, which is why ovx_initialize creates the queue before it sets the graphics
    // mode.
    al_register_event_source(ovx_queue, al_get_display_event_source(ovx_display));
    // The virtual size is the one the application asked for, not the window's. With 640 by 480
    // requested and a stored window of 1280 by 960, the game still works in 640 by 480 coordinates
    // and the view does the scaling.
    ovx_virtual_display_width = width;
    ovx_virtual_display_height = height;
    al_set_window_title(ovx_display, ovx_window_title);
    window_class_watch(ovx_display, ovx_window_class);
    if (window_icon)
        al_set_display_icon(ovx_display, window_icon);
    if (place)
        al_set_window_position(ovx_display, x, y);
    // Null during start-up, where ovx_initialize makes the view after the display exists; set when
    // a display is created later, and the view must then be fitted to the new window.
    if (ovx_default_view)
        ovx_handle_view_resize();
    return result;
}

// Adapts the existing window without destroying it, so loaded bitmaps survive. OVX_GFX_RECREATE
// tells the caller that the change cannot be made on a live window. In full screen the width and
// height are not used, because the window takes the desktop's size.
int change_display(int width, int height, uint32_t flags)
{
    if ((flags & OVX_FLAG_RESIZABLE) != (ovx_flags & OVX_FLAG_RESIZABLE))
        return OVX_GFX_RECREATE;
    if (flags & OVX_FLAG_FULLSCREEN) {
        if (!(ovx_flags & OVX_FLAG_FULLSCREEN)) {
            if (!al_set_display_flag(ovx_display, ALLEGRO_FULLSCREEN_WINDOW, true))
                return OVX_GFX_RECREATE;
            ovx_flags |= OVX_FLAG_FULLSCREEN;
        }
    } else {
        if (ovx_flags & OVX_FLAG_FULLSCREEN) {
            if (!al_set_display_flag(ovx_display, ALLEGRO_FULLSCREEN_WINDOW, false))
                return OVX_GFX_RECREATE;
            ovx_flags &= ~OVX_FLAG_FULLSCREEN;
        }
        // Resizing comes after leaving full screen, since the size asked for is that of the plain
        // window.
        if (!al_resize_display(ovx_display, width, height))
            return OVX_GFX_FAILED;
    }
    ovx_handle_view_resize();
    // Stored so that the mode the player last chose comes back at the next start, where
    // create_display reads the same key.
    al_set_config_value(ovx_config, "OVX", "force_fullscreen",
                        ovx_flags & OVX_FLAG_FULLSCREEN ? "true" : "false");
    write_display_size();
    if (ovx_default_view) {
        ovx_default_view->need_update = true;
        ovx_select_view(ovx_default_view);
    }
    return OVX_GFX_DONE;
}

} // namespace

const char *ovx_version()
{
    return OVX_VERSION;
}

// Call it before ovx_initialize, which uses the organisation for the standard paths and the
// package name to look for the data directory. A null clears the name.
void ovx_set_package(const char *organization, const char *package)
{
    ovx_organization_name = organization ? organization : "";
    ovx_package_name = package ? package : "";
}

// The order of the steps is part of the contract: settings before the display, which reads them;
// the queue before the display, which registers with it; the display before the view, which takes
// its size. On false the caller should not go on to ovx_run. The timer is created here but starts
// only in ovx_run, so loading done in between causes no backlog of ticks.
bool ovx_initialize(const char *name, int width, int height, double ticks_per_second, OVX_PROC logic,
                    OVX_PROC render, uint32_t flags, void *data)
{
    ovx_flags = 0;
    ovx_quit = false;
    ovx_halted = 0;
    ovx_need_redraw = false;
    ovx_state_stack_size = 0;

    if (!al_init()) {
        printf("Could not initialize Allegro!\n");
        return false;
    }
    // Allegro builds the standard paths below from the application and organisation names, so both
    // have to be set first.
    al_set_app_name(name);
    al_set_org_name(ovx_organization_name.c_str());

    ovx_config_path = al_get_standard_path(ALLEGRO_USER_SETTINGS_PATH);
    ovx_data_path = al_get_standard_path(ALLEGRO_USER_DATA_PATH);
    ovx_temp_path = al_get_standard_path(ALLEGRO_TEMP_PATH);
    if (ovx_config_path)
        ovx_setup_directories(ovx_config_path);
    if (ovx_data_path)
        ovx_setup_directories(ovx_data_path);

    // An empty name marks that there is nowhere to save; ovx_save_config checks for it and returns
    // false.
    ovx_config_filename[0] = '\0';
    if (ovx_config_path)
        ovx_get_filename(ovx_config_path, "settings.ini", ovx_config_filename, sizeof ovx_config_filename);
    ovx_config = with_standard_files([] { return ovx_load_config_file(ovx_config_filename); });
    // A missing or unreadable settings file leaves an empty configuration rather than null, so the
    // code that reads and stores keys needs no special case on a first start.
    if (!ovx_config)
        ovx_config = al_create_config();
    load_options();

    if (!al_init_image_addon()) {
        printf("Failed to initialize image add-on!\n");
        return false;
    }
    al_init_font_addon();
    if (!al_init_ttf_addon()) {
        printf("Failed to initialize TTF add-on!\n");
        return false;
    }
    // Before the sound thread starts, which reads the environment.
    if (flags & OVX_FLAG_KEYBOARD) {
        bool window = !(flags & OVX_FLAG_NO_DISPLAY);
        if (window ? install_keyboard_without_compose_table() : al_install_keyboard())
            ovx_flags |= OVX_FLAG_KEYBOARD;
        input_method_due = window && ovx_flags & OVX_FLAG_KEYBOARD;
    }
    if (flags & OVX_FLAG_MOUSE && al_install_mouse())
        ovx_flags |= OVX_FLAG_MOUSE;
    if (flags & OVX_FLAG_JOYSTICK && al_install_joystick())
        ovx_flags |= OVX_FLAG_JOYSTICK;
    reset_input_state();
    // Allegro's X11 touch driver crashes when there is no X server to ask; without one there is no
    // video adapter either.
    if (flags & OVX_FLAG_TOUCH && al_get_num_video_adapters() > 0 && al_install_touch_input())
        ovx_flags |= OVX_FLAG_TOUCH;
    al_init_primitives_addon();

    snprintf(ovx_window_title, sizeof ovx_window_title, "%s", name);
    al_set_new_window_title(ovx_window_title);

    // The timer takes the seconds between ticks: 50 ticks a second give a period of 0.02.
    ovx_timer = al_create_timer(1.0 / ticks_per_second);
    if (!ovx_timer) {
        printf("Failed to create timer!\n");
        return false;
    }
    ovx_queue = al_create_event_queue();
    if (!ovx_queue) {
        printf("Failed to create event queue!\n");
        return false;
    }

    // Opening the sound device and creating the display take tens of milliseconds each and share
    // nothing, so with a display to make the device opens on a thread of its own meanwhile.
    bool sound_up = false;
    // The thread writes sound_up through a reference to this function's local, so the variable may
    // be read only after the join.
    std::thread sound;
    if (flags & OVX_FLAG_SOUND && !(flags & OVX_FLAG_NO_DISPLAY))
        sound = std::thread([&sound_up] { sound_up = install_sound_quietly(); });
    else if (flags & OVX_FLAG_SOUND)
        sound_up = install_sound_quietly();
    bool display_failed = false;
    if (flags & OVX_FLAG_NO_DISPLAY) {
        ovx_flags |= OVX_FLAG_NO_DISPLAY;
        ovx_virtual_display_width = width;
        ovx_virtual_display_height = height;
    } else {
        // Only a complete failure stops the start-up; a fallback display is good enough to run
        // with.
        display_failed = ovx_set_gfx_mode(width, height, flags) == OVX_GFX_FAILED;
    }
    // Has to come before the return for a failed display: destroying a std::thread that is still
    // joinable terminates the program.
    if (sound.joinable())
        sound.join();
    sound_missing = flags & OVX_FLAG_SOUND && !sound_up;
    if (sound_up)
        ovx_flags |= OVX_FLAG_SOUND;
    if (display_failed) {
        const char *name = getenv("DISPLAY");
        if (name && *name)
            printf("Failed to create display! No display could be opened on \"%s\".\n", name);
        else
            printf("Failed to create display! No display could be opened: DISPLAY is not set.\n");
        return false;
    }

    if (ovx_flags & OVX_FLAG_KEYBOARD)
        al_register_event_source(ovx_queue, al_get_keyboard_event_source());
    if (ovx_flags & OVX_FLAG_MOUSE)
        al_register_event_source(ovx_queue, al_get_mouse_event_source());
    if (ovx_flags & OVX_FLAG_JOYSTICK) {
        al_register_event_source(ovx_queue, al_get_joystick_event_source());
        int joysticks = al_get_num_joysticks();
        // Joysticks beyond OVX_MAX_JOYSTICKS get no slot, so their events are ignored by
        // read_joystick.
        for (int i = 0; i < joysticks && i < OVX_MAX_JOYSTICKS; i++)
            ovx_joystick[i] = al_get_joystick(i);
    }
    if (ovx_flags & OVX_FLAG_TOUCH)
        al_register_event_source(ovx_queue, al_get_touch_input_event_source());
    al_register_event_source(ovx_queue, al_get_timer_event_source(ovx_timer));

    if (!(ovx_flags & OVX_FLAG_NO_DISPLAY)) {
        ovx_default_view = ovx_create_view(ovx_flags, 0.0f, 0.0f, al_get_display_width(ovx_display),
                                           al_get_display_height(ovx_display), ovx_virtual_display_width / 2,
                                           ovx_virtual_display_height / 2);
        if (!ovx_default_view) {
            printf("Failed to create default view!\n");
            return false;
        }
        ovx_select_view(ovx_default_view);
    }
    ovx_color_white = al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f);
    ovx_color_black = al_map_rgba_f(0.0f, 0.0f, 0.0f, 1.0f);
    // Bitmaps created from here on by this thread are smoothed when scaled, which matters because
    // the view may enlarge or shrink the drawing to fit the window.
    al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
    al_inhibit_screensaver(true);
    ovx_logic_proc = logic;
    ovx_render_proc = render;
    ovx_user_data = data;
    if (!ovx_package_name.empty())
        ovx_find_data_directory(ovx_package_name.c_str());
    return true;
}

void ovx_run()
{
    // Said here rather than at start-up, so that a start-up that fails later prints only its reason.
    if (sound_missing)
        fprintf(stderr, "%s: no sound device could be opened; playing without sound\n",
                ovx_package_name.empty() ? ovx_window_title : ovx_package_name.c_str());
    sound_missing = false;
    al_start_timer(ovx_timer);
    // The window shows the state it starts in at once rather than after the first tick.
    ovx_render(true);
    ovx_open_input_method();
    while (!ovx_quit) {
        if (ovx_queued_call_proc) {
            // The slot is cleared only after the call returns, so a function that tries to queue
            // another call from inside itself gets false from ovx_queue_call.
            ovx_queued_call_proc(ovx_queued_call_data);
            ovx_queued_call_proc = nullptr;
            ovx_queued_call_data = nullptr;
        }
        ALLEGRO_EVENT event;
        al_wait_for_event(ovx_queue, &event);
        dispatch(&event);
        // Drawing waits until no event is left, so a slow machine drops frames instead of game
        // time: with three ticks waiting, the logic runs three times and one frame follows.
        if (ovx_need_redraw && al_is_event_queue_empty(ovx_queue))
            ovx_render(true);
        // Acknowledged here rather than in the event handler, so that the handler has already
        // released resources and saved the settings. Once acknowledged, the system may take the
        // drawing surface away, and the value 2 keeps ovx_render from calling the render procedure
        // until the resume event resets it.
        if (ovx_halted == 1) {
            al_acknowledge_drawing_halt(ovx_display);
            ovx_halted = 2;
        }
    }
    al_stop_timer(ovx_timer);
    ALLEGRO_EVENT event;
    // Leftover events are thrown away so that they cannot reach the handler if the loop is run
    // again.
    while (al_get_next_event(ovx_queue, &event)) {
    }
}

// Stores the window position on each exit, though create_display uses it only when save_window_pos
// is "true". The display must still exist at this point, so this belongs before ovx_finish. The
// loop ends when the current pass is over, not inside this call.
void ovx_exit()
{
    if (ovx_display) {
        int x, y;
        al_get_window_position(ovx_display, &x, &y);
        set_display_key("window_pos_x", x);
        set_display_key("window_pos_y", y);
    }
    ovx_save_config();
    ovx_quit = true;
}

// Frees what start-up created but does not save the settings; ovx_exit does that. The null checks
// let it run after a start-up that stopped before the timer, queue or display was made.
void ovx_finish()
{
    // Without this, a later ovx_process_events could reinstall the keyboard and register it with a
    // queue that is gone.
    input_method_due = false;
    if (ovx_timer)
        al_destroy_timer(ovx_timer);
    ovx_destroy_frame_buffer();
    window_class_watch(nullptr, nullptr);
    if (ovx_display)
        al_destroy_display(ovx_display);
    if (ovx_queue)
        al_destroy_event_queue(ovx_queue);
    // Cleared before the rest of the clean-up because later steps test ovx_display:
    // ovx_set_window_icon below would otherwise use the destroyed window.
    ovx_timer = nullptr;
    ovx_display = nullptr;
    ovx_queue = nullptr;
    ovx_stop_music();
    ovx_destroy_view(ovx_default_view);
    ovx_current_view = nullptr;
    al_destroy_config(ovx_config);
    ovx_config = nullptr;
    for (ALLEGRO_PATH **path : {&ovx_config_path, &ovx_data_path, &ovx_temp_path}) {
        al_destroy_path(*path);
        *path = nullptr;
    }
    ovx_set_window_icon(nullptr);
}

bool ovx_save_config()
{
    if (!ovx_config || !ovx_config_filename[0])
        return false;
    return with_standard_files([] {
        // Writing into a FIFO or a device would block or go nowhere; only a file is replaced.
        if (al_filename_exists(ovx_config_filename) &&
            !ovx_is_regular_file(ovx_config_filename, std::numeric_limits<int64_t>::max()))
            return false;
        // A new file beside the old one, on the disk before it is renamed over it, then the folder:
        // a kill or a power cut at any moment leaves the old settings or the new, never half.
        std::string part = std::string(ovx_config_filename) + ".part";
        bool saved = al_save_config_file(part.c_str(), ovx_config);
        // Allegro has closed the file by now, so it is opened again just for the flush; fsync
        // writes out the file's data whichever descriptor it is given, even a read-only one.
        int fd = saved ? open(part.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        saved = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        if (!saved || rename(part.c_str(), ovx_config_filename) != 0) {
            remove(part.c_str());
            return false;
        }
        std::string folder(ovx_config_filename);
        // Keeps the path up to its last slash: "/home/u/game/settings.ini" becomes
        // "/home/u/game/". Without a slash find_last_of returns npos, adding 1 wraps to 0, the
        // string is emptied, and the current directory is used instead.
        folder.erase(folder.find_last_of('/') + 1);
        int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A failure here does not change the result: the rename has already taken place and the
        // new settings are readable.
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        return true;
    });
}

// Updates the array for code that reads it now and the configuration for the next save; nothing is
// written to disk here. An index outside the array is ignored.
void ovx_set_option(int index, int value)
{
    if (index < 0 || index >= OVX_MAX_OPTIONS)
        return;
    ovx_option[index] = value;
    char key[16], text[16];
    snprintf(key, sizeof key, "Key %d", index);
    snprintf(text, sizeof text, "%d", value);
    al_set_config_value(ovx_config, "Options", key, text);
}

// Marks the end of a tick: presses up to now have been seen, and the releases held back for them
// take effect. It has to run after the logic, never before, or short taps would vanish again. An
// application handler that processes timer events without ovx_event_handler needs to call it, or
// releases would stay pending.
void ovx_input_seen()
{
    memset(key_unseen, 0, sizeof key_unseen);
    memset(button_unseen, 0, sizeof button_unseen);
    if (!releases_due)
        return;
    for (int k = 0; k < ALLEGRO_KEY_MAX; k++)
        if (key_release_due[k])
            ovx_key[k] = key_release_due[k] = false;
    for (int b = 0; b < OVX_MAX_MOUSE_BUTTONS; b++)
        if (button_release_due[b])
            ovx_mouse_button[b] = button_release_due[b] = false;
    releases_due = false;
}

// Null brings the default handler back, because dispatch tests the pointer for each event.
void ovx_set_event_handler(OVX_EVENT_PROC proc)
{
    ovx_event_handler_proc = proc;
}

void ovx_event_handler(ALLEGRO_EVENT *event)
{
    switch (event->type) {
    case ALLEGRO_EVENT_JOYSTICK_AXIS:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP:
        read_joystick(event->joystick.id);
        break;
    case ALLEGRO_EVENT_JOYSTICK_CONFIGURATION:
        ovx_reconfigure_joysticks();
        break;
    case ALLEGRO_EVENT_KEY_DOWN:
        if (event->keyboard.keycode > 0 && event->keyboard.keycode < ALLEGRO_KEY_MAX)
            press_key(event->keyboard.keycode);
        break;
    case ALLEGRO_EVENT_KEY_CHAR:
        if (event->keyboard.unichar != -1)
            ovx_add_key(event->keyboard.unichar);
        // A repeat shows that the key is still held, so its state is set again in case something
        // cleared it meanwhile. It is not marked unseen, since it is no new press.
        if (event->keyboard.repeat && event->keyboard.keycode > 0 &&
            event->keyboard.keycode < ALLEGRO_KEY_MAX)
            ovx_key[event->keyboard.keycode] = true;
        break;
    case ALLEGRO_EVENT_KEY_UP:
        if (event->keyboard.keycode > 0 && event->keyboard.keycode < ALLEGRO_KEY_MAX)
            release_key(event->keyboard.keycode);
        break;
    case ALLEGRO_EVENT_MOUSE_AXES:
        set_mouse_position(event->mouse);
        // While a mouse button is down the pointer acts as a dragging finger, so slot 0 follows
        // it; with no button down the slot keeps its last position.
        if (ovx_touch[0].active) {
            ovx_touch[0].real_x = event->mouse.x;
            ovx_touch[0].real_y = event->mouse.y;
        }
        ovx_mouse_moved = true;
        break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
        set_mouse_button(event->mouse, true);
        break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
        set_mouse_button(event->mouse, false);
        break;
    case ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY:
        ovx_mouse_hidden = false;
        break;
    case ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY:
        ovx_mouse_hidden = true;
        break;
    case ALLEGRO_EVENT_MOUSE_WARPED:
        // Unlike a real movement, a warp does not set ovx_mouse_moved, so on its own it gives
        // ovx_get_mouse_mickeys nothing to report.
        ovx_real_mouse_x = event->mouse.x;
        ovx_real_mouse_y = event->mouse.y;
        if (ovx_touch[0].active) {
            ovx_touch[0].real_x = event->mouse.x;
            ovx_touch[0].real_y = event->mouse.y;
        }
        break;
    case ALLEGRO_EVENT_TIMER:
        ovx_android_support_helper();
        window_class_keep();
        ovx_update_menus(ovx_user_data);
        if (ovx_default_view)
            ovx_select_input_view(ovx_default_view);
        if (ovx_logic_proc)
            ovx_logic_proc(ovx_user_data);
        ovx_input_seen();
        ovx_need_redraw = true;
        break;
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
        // Allegro updates the display's size only when the resize is acknowledged, so this has to
        // come first; the view and the stored size would otherwise be computed from the old
        // window.
        al_acknowledge_resize(event->display.source);
        ovx_handle_view_resize();
        write_display_size();
        break;
    case ALLEGRO_EVENT_DISPLAY_CLOSE:
        if (event->display.source == ovx_display)
            ovx_exit();
        break;
    // Resources are reloaded before the atlases are rebuilt, and on the way out the atlases go
    // first, so an atlas never outlives or precedes the resources around it.
    case ALLEGRO_EVENT_DISPLAY_FOUND:
        ovx_unload_atlases();
        ovx_unload_resources();
        ovx_reload_resources();
        ovx_rebuild_atlases();
        break;
    case ALLEGRO_EVENT_DISPLAY_HALT_DRAWING:
        // With the timer stopped no more ticks arrive, so no new frame is asked for while the
        // display is unavailable. The settings are saved now because a mobile system may end a
        // program in the background without telling it.
        al_stop_timer(ovx_timer);
        ovx_unload_atlases();
        ovx_unload_resources();
        ovx_halted = 1;
        ovx_pause_music(); // nothing without a stream
        ovx_save_config();
        break;
    case ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING:
        // Drawing, and with it the loading of bitmaps onto the display, is allowed again only
        // after this call, so it comes before the reload. The timer starts last, so that the time
        // spent reloading does not pile up as ticks.
        al_acknowledge_drawing_resume(event->display.source);
        ovx_halted = 0;
        ovx_reload_resources();
        ovx_rebuild_atlases();
        ovx_resume_music(); // nothing without a stream
        ovx_set_clipping_rectangle(0.0f, 0.0f, 0.0f, 0.0f);
        al_start_timer(ovx_timer);
        break;
    case ALLEGRO_EVENT_TOUCH_BEGIN:
        if (OVX_TOUCH *t = touch_record(event->touch)) {
            t->active = true;
            t->real_x = event->touch.x;
            t->real_y = event->touch.y;
            t->primary = event->touch.primary;
        }
        break;
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
        if (OVX_TOUCH *t = touch_record(event->touch)) {
            t->active = false;
            t->real_x = event->touch.x;
            t->real_y = event->touch.y;
            t->released = true;
        }
        break;
    case ALLEGRO_EVENT_TOUCH_MOVE:
        if (OVX_TOUCH *t = touch_record(event->touch)) {
            t->real_x = event->touch.x;
            t->real_y = event->touch.y;
        }
        break;
    case ALLEGRO_EVENT_MENU_CLICK:
        ovx_process_menu_click(static_cast<int>(event->user.data1), ovx_user_data);
        break;
    default:
        break;
    }
}

// Does its work once, at the first frame or the first ovx_process_events, whichever comes first.
// The flag is cleared before the attempt, so a failure is not retried; the keyboard is then marked
// as gone in ovx_flags.
void ovx_open_input_method()
{
    if (!input_method_due)
        return;
    input_method_due = false;
    // Installed again, the keyboard opens its input method with the user's compose table; its
    // event source comes back unregistered.
    al_uninstall_keyboard();
    if (!al_install_keyboard()) {
        ovx_flags &= ~OVX_FLAG_KEYBOARD;
        return;
    }
    al_register_event_source(ovx_queue, al_get_keyboard_event_source());
}

// Empties the queue without waiting, for code that runs its own loop outside ovx_run. With ignore
// set the events are dropped, and the input state stays as it was before the call.
void ovx_process_events(bool ignore)
{
    ovx_open_input_method();
    ALLEGRO_EVENT event;
    while (al_get_next_event(ovx_queue, &event)) {
        if (!ignore)
            dispatch(&event);
    }
}

void ovx_render(bool flip)
{
    // Remembers whether a frame buffer was really started, so that ovx_end_frame runs only as its
    // counterpart. When nothing will be drawn, because there is no render procedure or drawing is
    // halted, no buffer is started.
    bool buffered = ovx_display && ovx_render_proc && ovx_halted == 0 && ovx_begin_frame();
    if (ovx_option[0] == 1 && ovx_display) {
        // Clearing obeys the clipping rectangle, so it is opened to the whole window first;
        // otherwise the borders outside the view would keep old pixels. Selecting the current view
        // again afterwards undoes the change.
        al_set_clipping_rectangle(0, 0, al_get_display_width(ovx_display),
                                  al_get_display_height(ovx_display));
        al_clear_to_color(al_map_rgb_f(0.0f, 0.0f, 0.0f));
        ovx_select_view(ovx_current_view);
    }
    // Allegro keeps the transformation with the target bitmap, so it is applied again here in case
    // the target has changed since it was last set.
    if (al_get_target_bitmap())
        al_use_transform(&ovx_current_transform);
    if (ovx_display && ovx_render_proc && ovx_halted == 0)
        ovx_render_proc(ovx_user_data);
    if (buffered)
        ovx_end_frame();
    // Without a flip the request for a redraw stays set, so ovx_run still draws and shows a frame
    // when it gets the chance.
    if (flip) {
        if (ovx_display)
            al_flip_display();
        ovx_need_redraw = false;
    }
}

void ovx_clear_keys()
{
    ovx_key_buffer_keys = 0;
}

// A full buffer drops the new code and keeps the old ones, so an application that never reads keys
// loses only input it did not want.
bool ovx_add_key(int32_t code)
{
    if (ovx_key_buffer_keys >= OVX_MAX_KEY_BUFFER)
        return false;
    ovx_key_buffer[ovx_key_buffer_keys++] = code;
    return true;
}

// Takes the newest code first: after 'a' and then 'b' it returns 'b', then 'a', then 0 for empty.
// Flag 1 turns A to Z into lower case by adding 32, as 'Q' is 81 and 'q' 113; flag 2 does the
// reverse, and 1 wins if both are given. Other characters, accented letters included, pass
// unchanged.
int32_t ovx_read_key(int flags)
{
    if (ovx_key_buffer_keys <= 0)
        return 0;
    int32_t code = ovx_key_buffer[--ovx_key_buffer_keys];
    if (flags & 1) {
        if (code >= 'A' && code <= 'Z')
            code += 32;
    } else if (flags & 2) {
        if (code >= 'a' && code <= 'z')
            code -= 32;
    }
    return code;
}

bool ovx_key_pressed()
{
    return ovx_key_buffer_keys > 0;
}

// Reports only when the mouse has moved since the last successful call and leaves the outputs
// untouched otherwise, so callers must check the result. A null output keeps that axis's reference
// position, and its movement goes on adding up until it is asked for.
bool ovx_get_mouse_mickeys(int *dx, int *dy, int *dz)
{
    if (!ovx_mouse_moved)
        return false;
    if (dx) {
        *dx = static_cast<int>(ovx_mouse_dx - ovx_mouse_x);
        ovx_mouse_dx = static_cast<int>(ovx_mouse_x);
    }
    if (dy) {
        *dy = static_cast<int>(ovx_mouse_dy - ovx_mouse_y);
        ovx_mouse_dy = static_cast<int>(ovx_mouse_y);
    }
    if (dz) {
        *dz = ovx_mouse_dz - ovx_mouse_z;
        ovx_mouse_dz = ovx_mouse_z;
    }
    ovx_mouse_moved = false;
    return true;
}

// Takes a position in the current view's coordinates and turns it into window pixels with the
// view's transformation; fractions are cut off.
void ovx_set_mouse_xy(float x, float y)
{
    if (!ovx_display || !ovx_current_view)
        return;
    al_transform_coordinates(&ovx_current_view->transform, &x, &y);
    al_set_mouse_xy(ovx_display, static_cast<int>(x), static_cast<int>(y));
}

void ovx_clear_touch_data()
{
    for (OVX_TOUCH &t : ovx_touch) {
        t.active = false;
        t.released = false;
    }
}

// Compares handles rather than asking for an index, so the slot found is the one stored in
// ovx_joystick. Anything not found, null included, gives -1, which callers must check before
// indexing.
int ovx_get_joystick_number(ALLEGRO_JOYSTICK *joystick)
{
    if (!joystick || !al_is_joystick_installed())
        return -1;
    int joysticks = al_get_num_joysticks();
    for (int i = 0; i < joysticks && i < OVX_MAX_JOYSTICKS; i++) {
        if (ovx_joystick[i] == joystick)
            return i;
    }
    return -1;
}

// When the stack is full nothing is stored, so a caller that got false must not pop, or it would
// restore and remove somebody else's state.
bool ovx_push_state(int flags)
{
    if (ovx_state_stack_size >= OVX_MAX_STATES)
        return false;
    al_store_state(&ovx_state_stack[ovx_state_stack_size++], flags);
    return true;
}

bool ovx_pop_state()
{
    if (ovx_state_stack_size <= 0)
        return false;
    al_restore_state(&ovx_state_stack[--ovx_state_stack_size]);
    return true;
}

void ovx_store_state(OVX_VIEW *buffer)
{
    if (ovx_current_view)
        *buffer = *ovx_current_view;
}

// Writes into whichever view is current now, which need not be the one ovx_store_state copied
// from; a pair of calls should therefore run with the same view selected. The buffer must have
// been filled first, as ovx_store_state leaves it untouched when no view is current.
void ovx_restore_state(const OVX_VIEW *buffer)
{
    if (ovx_current_view)
        *ovx_current_view = *buffer;
}

// Lets code postpone work until the current event and frame are done. False means that a call is
// already waiting or running; the new one is not kept, so the caller has to try again.
bool ovx_queue_call(OVX_PROC proc, void *data)
{
    if (ovx_queued_call_proc)
        return false;
    ovx_queued_call_proc = proc;
    ovx_queued_call_data = data;
    return true;
}

// Takes ownership: the bitmap is destroyed when it is replaced or in ovx_finish, so the caller
// must not destroy it or pass the icon already in use. An icon set before the display exists is
// kept, and create_display applies it.
void ovx_set_window_icon(ALLEGRO_BITMAP *icon)
{
    if (window_icon)
        al_destroy_bitmap(window_icon);
    window_icon = icon;
    if (icon && ovx_display)
        al_set_display_icon(ovx_display, icon);
}

int ovx_set_gfx_mode(int width, int height, uint32_t flags)
{
    int fullscreen_kind =
        display_key_true("real_fullscreen") ? ALLEGRO_FULLSCREEN : ALLEGRO_FULLSCREEN_WINDOW;
    // Added before the branch so that change_display compares like with like: a window made
    // resizable by the setting would otherwise differ from a request without the flag and be
    // reported as needing re-creation.
    if (display_key_true("force_resizable"))
        flags |= OVX_FLAG_RESIZABLE;
    int result = ovx_display ? change_display(width, height, flags)
                             : create_display(width, height, flags, fullscreen_kind);
    // INT_MAX is Allegro's value for leaving the placement to the window system, so a position
    // that create_display set does not stick to windows created later.
    al_set_new_window_position(INT_MAX, INT_MAX);
    return result;
}

void ovx_handle_view_resize()
{
    if (!ovx_display || !ovx_default_view)
        return;
    // The default view is selected only for the time of the clearing; whatever view the
    // application had in use is current again at the end.
    OVX_VIEW *previous = ovx_current_view;
    int width = al_get_display_width(ovx_display);
    int height = al_get_display_height(ovx_display);
    // Halving the virtual size gives its centre: 320 and 240 for 640 by 480. It does not depend on
    // the window, so resizing leaves it in place.
    ovx_adjust_view(ovx_default_view, ovx_flags, 0.0f, 0.0f, width, height, ovx_virtual_display_width / 2,
                    ovx_virtual_display_height / 2);
    ovx_select_view(ovx_default_view);
    // Both the shown and the hidden buffer get black borders.
    al_set_clipping_rectangle(0, 0, width, height);
    al_clear_to_color(ovx_color_black);
    al_flip_display();
    al_clear_to_color(ovx_color_black);
    ovx_select_view(previous);
}

void ovx_set_clipping_rectangle(float x, float y, float w, float h)
{
    const OVX_VIEW *v = ovx_current_view;
    if (!v || !al_get_target_bitmap())
        return;
    x = x < v->left ? v->left : (x > v->right ? v->right : x);
    y = y < v->top ? v->top : (y > v->bottom ? v->bottom : y);
    float x1 = x, y1 = y, x2 = x + w, y2 = y + h;
    if ((w == 0.0f || h == 0.0f) && ovx_frame_buffered() && v == ovx_default_view) {
        // The buffer ends one pixel beyond the window, whose enlarging pass needs that pixel too.
        x1 = 0.0f;
        y1 = 0.0f;
        x2 = static_cast<float>(v->virtual_width);
        y2 = static_cast<float>(v->virtual_height);
    } else if (w == 0.0f || h == 0.0f) {
        // A width or height of 0 means the whole view, so calling with four zeros removes a
        // clipping rectangle, as the resume event does.
        x1 = v->left;
        y1 = v->top;
        x2 = v->right;
        y2 = v->bottom;
    }
    // Allegro clips in pixels of the target, so both corners are transformed and the size is taken
    // from their difference. At a scale of 2 without an offset, x 10, y 10, width 50, height 20
    // gives the corners 20, 20 and 120, 60, and so a rectangle of 100 by 40 pixels.
    al_transform_coordinates(&ovx_current_transform, &x1, &y1);
    al_transform_coordinates(&ovx_current_transform, &x2, &y2);
    al_set_clipping_rectangle(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                              static_cast<int>(y2 - y1));
}
