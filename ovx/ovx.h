// The OVX application shell: start-up, the fixed-rate loop, the default event handler, the global
// input state, the settings file and the display mode.
#pragma once

#include <allegro5/allegro.h>
#include <cstdint>

#include "ovx/api.h"
#include "ovx/file.h"
#include "ovx/platform.h"
#include "ovx/view.h"

OVX_BEGIN_DECLS

// Flags word: a request to ovx_initialize, and in ovx_flags what really came up.
constexpr uint32_t OVX_FLAG_KEYBOARD = 0x001;
constexpr uint32_t OVX_FLAG_MOUSE = 0x002;
constexpr uint32_t OVX_FLAG_JOYSTICK = 0x004;
constexpr uint32_t OVX_FLAG_SOUND = 0x008;
constexpr uint32_t OVX_FLAG_FULLSCREEN = 0x010;
constexpr uint32_t OVX_FLAG_RESIZABLE = 0x020;
constexpr uint32_t OVX_FLAG_KEEP_ASPECT = 0x040;
constexpr uint32_t OVX_FLAG_NO_DISPLAY = 0x080;
constexpr uint32_t OVX_FLAG_TOUCH = 0x100;
constexpr uint32_t OVX_FLAG_OPENGL = 0x200;
constexpr uint32_t OVX_FLAG_FILL = 0x400; // with KEEP_ASPECT: crop to fill instead of letter-boxing

constexpr int OVX_MAX_KEY_BUFFER = 256;
constexpr int OVX_MAX_MOUSE_BUTTONS = 16;
constexpr int OVX_MAX_TOUCHES = 64; // record 0 is the mouse, record n is touch id n - 1
constexpr int OVX_MAX_JOYSTICKS = 16;
constexpr int OVX_MAX_OPTIONS = 64;
constexpr int OVX_MAX_STATES = 16;
constexpr int OVX_MAX_TITLE = 1024;

// Results of ovx_set_gfx_mode.
constexpr int OVX_GFX_FAILED = 0;
constexpr int OVX_GFX_DONE = 1;
constexpr int OVX_GFX_RECREATE = 2; // destroy the display and call again
constexpr int OVX_GFX_FALLBACK = 3; // created, but windowed without OpenGL

struct OVX_TOUCH {
    bool active;          // finger down
    bool released;        // lifted since the last ovx_clear_touch_data
    float real_x, real_y; // display pixels
    float x, y;           // default view's virtual coordinates, refreshed once per tick
    bool primary;
};

typedef void (*OVX_PROC)(void *data);
typedef void (*OVX_EVENT_PROC)(ALLEGRO_EVENT *event, void *data);

// Global input state.
extern bool ovx_key[ALLEGRO_KEY_MAX];              // true while held; clear an entry to take a press
extern int32_t ovx_key_buffer[OVX_MAX_KEY_BUFFER]; // typed characters, read newest first
extern int32_t ovx_key_buffer_keys;
extern int32_t ovx_real_mouse_x, ovx_real_mouse_y; // display pixels
extern float ovx_mouse_x, ovx_mouse_y;             // virtual, refreshed once per tick
extern int32_t ovx_mouse_z;
extern int32_t ovx_mouse_dx, ovx_mouse_dy, ovx_mouse_dz; // last position reported as mickeys
extern bool ovx_mouse_button[OVX_MAX_MOUSE_BUTTONS];     // index = Allegro button - 1
extern bool ovx_mouse_hidden;                            // pointer outside the window
extern OVX_TOUCH ovx_touch[OVX_MAX_TOUCHES];
extern ALLEGRO_JOYSTICK *ovx_joystick[OVX_MAX_JOYSTICKS];
extern ALLEGRO_JOYSTICK_STATE ovx_joystick_state[OVX_MAX_JOYSTICKS];

// Application globals.
extern uint32_t ovx_flags;
extern ALLEGRO_DISPLAY *ovx_display; // null in no-display mode
extern ALLEGRO_TIMER *ovx_timer;
extern ALLEGRO_EVENT_QUEUE *ovx_queue;
extern OVX_PROC ovx_logic_proc;
extern OVX_PROC ovx_render_proc;
extern char ovx_window_title[OVX_MAX_TITLE];
extern const char *ovx_window_class; // the window's X class, a desktop entry's id; null: the program's name
extern int32_t ovx_virtual_display_width, ovx_virtual_display_height;
extern ALLEGRO_CONFIG *ovx_config;
extern ALLEGRO_PATH *ovx_config_path, *ovx_data_path, *ovx_temp_path;
extern int32_t ovx_option[OVX_MAX_OPTIONS]; // persisted in "Options"; option 0 = 1 clears the bars
extern bool ovx_quit;
extern ALLEGRO_STATE ovx_state_stack[OVX_MAX_STATES];
extern int32_t ovx_state_stack_size;
extern ALLEGRO_COLOR ovx_color_white, ovx_color_black;

// The library's version, "MAJOR.MINOR.PATCH": OVX_VERSION as the library was built.
const char *ovx_version();
// The application's names, set before ovx_initialize: `organization` is the folder above the
// application's settings and user data folders (null or "": none), `package` names its data (the
// search of ovx_find_data_directory) and its messages (null or "": no data search). Both are
// copied and kept until the next call.
void ovx_set_package(const char *organization, const char *package);

// Start-up and shut-down. A successful ovx_initialize is paired with ovx_finish.
bool ovx_initialize(const char *name, int width, int height, double ticks_per_second, OVX_PROC logic,
                    OVX_PROC render, uint32_t flags, void *data);
void ovx_run();
// Stores the window position, saves the settings and ends the loop.
void ovx_exit();
// Destroys the timer, display and queue; does not save the settings.
void ovx_finish();
bool ovx_save_config();
void ovx_set_option(int index, int value);
// A replacement handler must pass on to ovx_event_handler every event it does not fully handle.
void ovx_set_event_handler(OVX_EVENT_PROC proc);

// Event processing and drawing.
void ovx_event_handler(ALLEGRO_EVENT *event);
// Ends a logic tick's view of the input: keys and mouse buttons released before any tick saw them
// down are released now. Each timer event calls it after logic; call it after running logic by hand.
void ovx_input_seen();
// With a window, the keyboard is installed by ovx_initialize, but its input method (the compose
// table of dead keys and compose sequences) opens after the first frame (ovx_run's first flip).
// Whatever reads typed text before that calls this, as ovx_process_events does; it re-installs
// the keyboard, whose event source is registered again with ovx_queue only.
void ovx_open_input_method();
// Takes every waiting event; dispatches them as the loop would, or throws them away.
void ovx_process_events(bool ignore);
void ovx_render(bool flip);

// Keyboard.
void ovx_clear_keys();
bool ovx_add_key(int32_t code);
// Pops the newest character, 0 if none. Flag 1: A-Z to lower case; else flag 2: a-z to upper case.
int32_t ovx_read_key(int flags);
bool ovx_key_pressed();

// Mouse and touch.
// Motion since the previous successful call; false (nothing written) if the mouse has not moved.
bool ovx_get_mouse_mickeys(int *dx, int *dy, int *dz);
// Moves the pointer to a virtual point of the current view.
void ovx_set_mouse_xy(float x, float y);
void ovx_clear_touch_data();

// Joysticks: index of the handle in ovx_joystick, -1 if none.
int ovx_get_joystick_number(ALLEGRO_JOYSTICK *joystick);

// State stack and deferred call.
bool ovx_push_state(int flags);
bool ovx_pop_state();
// Copy the whole current view record to or from the caller's buffer.
void ovx_store_state(OVX_VIEW *buffer);
void ovx_restore_state(const OVX_VIEW *buffer);
// One call run at the top of the next loop iteration; false if one is already pending.
bool ovx_queue_call(OVX_PROC proc, void *data);

// Display settings.
int ovx_set_gfx_mode(int width, int height, uint32_t flags);
// Takes the bitmap (a memory bitmap) as the icon of this and every later window; ovx_finish frees it.
void ovx_set_window_icon(ALLEGRO_BITMAP *icon);
// Re-fits the default view to the display's current size.
void ovx_handle_view_resize();
// Clips to a rectangle of the current view's virtual coordinates; w or h of 0: its visible area.
void ovx_set_clipping_rectangle(float x, float y, float w, float h);

OVX_END_DECLS
