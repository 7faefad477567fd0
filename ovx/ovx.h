/// @file
/// The OVX application shell: start-up, the fixed-rate loop, the default event handler, the global
/// input state, the settings file and the display mode.
#pragma once

#include <allegro5/allegro.h>
#include <cstdint>

#include "ovx/api.h"
#include "ovx/file.h"
#include "ovx/platform.h"
#include "ovx/view.h"

OVX_BEGIN_DECLS

// Flags word: a request to ovx_initialize, and in ovx_flags what really came up.
/// Flag: the keyboard.
constexpr uint32_t OVX_FLAG_KEYBOARD = 0x001;
/// Flag: the mouse.
constexpr uint32_t OVX_FLAG_MOUSE = 0x002;
/// Flag: joysticks.
constexpr uint32_t OVX_FLAG_JOYSTICK = 0x004;
/// Flag: sound (the default mixer and its voices).
constexpr uint32_t OVX_FLAG_SOUND = 0x008;
/// Flag: a full-screen window.
constexpr uint32_t OVX_FLAG_FULLSCREEN = 0x010;
/// Flag: a window the user can resize.
constexpr uint32_t OVX_FLAG_RESIZABLE = 0x020;
/// Flag: the virtual area keeps its aspect ratio in the window (letter-boxed, or cropped with OVX_FLAG_FILL).
constexpr uint32_t OVX_FLAG_KEEP_ASPECT = 0x040;
/// Flag: no window at all (headless).
constexpr uint32_t OVX_FLAG_NO_DISPLAY = 0x080;
/// Flag: touch input.
constexpr uint32_t OVX_FLAG_TOUCH = 0x100;
/// Flag: an OpenGL display.
constexpr uint32_t OVX_FLAG_OPENGL = 0x200;
constexpr uint32_t OVX_FLAG_FILL = 0x400; ///< with KEEP_ASPECT: crop to fill instead of letter-boxing

/// Size of the typed-character buffer.
constexpr int OVX_MAX_KEY_BUFFER = 256;
/// Mouse buttons tracked.
constexpr int OVX_MAX_MOUSE_BUTTONS = 16;
constexpr int OVX_MAX_TOUCHES = 64; ///< record 0 is the mouse, record n is touch id n - 1
/// Joysticks tracked.
constexpr int OVX_MAX_JOYSTICKS = 16;
/// Options persisted in the settings section "Options".
constexpr int OVX_MAX_OPTIONS = 64;
/// Depth of the state stack.
constexpr int OVX_MAX_STATES = 16;
/// Size of the window-title buffer, terminator included.
constexpr int OVX_MAX_TITLE = 1024;

/// Results of ovx_set_gfx_mode.
constexpr int OVX_GFX_FAILED = 0;
/// ovx_set_gfx_mode result: the change was made in place.
constexpr int OVX_GFX_DONE = 1;
constexpr int OVX_GFX_RECREATE = 2; ///< destroy the display and call again
constexpr int OVX_GFX_FALLBACK = 3; ///< created, but windowed without OpenGL

/// One finger (or, as record 0, the mouse) in virtual and display coordinates.
struct OVX_TOUCH {
    bool active;   ///< finger down
    bool released; ///< lifted since the last ovx_clear_touch_data
    float real_x;  ///< display pixels
    float real_y;  ///< display pixels
    float x;       ///< default view's virtual coordinates, refreshed once per tick
    float y;       ///< default view's virtual coordinates, refreshed once per tick
    bool primary;  ///< the first finger down of the touches now active
};

/// A logic or render procedure; `data` is what ovx_initialize was given.
typedef void (*OVX_PROC)(void *data);
/// An event handler installed with ovx_set_event_handler.
typedef void (*OVX_EVENT_PROC)(ALLEGRO_EVENT *event, void *data);

// Global input state.
extern bool ovx_key[ALLEGRO_KEY_MAX];              ///< true while held; clear an entry to take a press
extern int32_t ovx_key_buffer[OVX_MAX_KEY_BUFFER]; ///< typed characters, read newest first
/// characters in ovx_key_buffer
extern int32_t ovx_key_buffer_keys;
extern int32_t ovx_real_mouse_x; ///< display pixels
extern int32_t ovx_real_mouse_y; ///< display pixels
extern float ovx_mouse_x;        ///< virtual, refreshed once per tick
extern float ovx_mouse_y;        ///< virtual, refreshed once per tick
/// the wheel's position
extern int32_t ovx_mouse_z;
extern int32_t ovx_mouse_dx;                         ///< last position reported as mickeys
extern int32_t ovx_mouse_dy;                         ///< last position reported as mickeys
extern int32_t ovx_mouse_dz;                         ///< last position reported as mickeys
extern bool ovx_mouse_button[OVX_MAX_MOUSE_BUTTONS]; ///< index = Allegro button - 1
extern bool ovx_mouse_hidden;                        ///< pointer outside the window
/// the touches; record 0 is the mouse
extern OVX_TOUCH ovx_touch[OVX_MAX_TOUCHES];
/// the joysticks found, null beyond them
extern ALLEGRO_JOYSTICK *ovx_joystick[OVX_MAX_JOYSTICKS];
/// each joystick's state as of the last tick
extern ALLEGRO_JOYSTICK_STATE ovx_joystick_state[OVX_MAX_JOYSTICKS];

// Application globals.
/// What is in force: the OVX_FLAG_* bits that came up (see ovx_initialize).
extern uint32_t ovx_flags;
extern ALLEGRO_DISPLAY *ovx_display; ///< null in no-display mode
/// the logic timer, one tick an event
extern ALLEGRO_TIMER *ovx_timer;
/// the one event queue the loop waits on
extern ALLEGRO_EVENT_QUEUE *ovx_queue;
/// called once a tick
extern OVX_PROC ovx_logic_proc;
/// called when there is time to draw
extern OVX_PROC ovx_render_proc;
/// the window's title
extern char ovx_window_title[OVX_MAX_TITLE];
extern const char *ovx_window_class; ///< the window's X class, a desktop entry's id; null: the program's name
/// the virtual resolution's width
extern int32_t ovx_virtual_display_width;
/// the virtual resolution's height
extern int32_t ovx_virtual_display_height;
/// the settings, loaded from settings.ini at start-up
extern ALLEGRO_CONFIG *ovx_config;
/// the per-user settings folder
extern ALLEGRO_PATH *ovx_config_path;
/// the per-user data folder
extern ALLEGRO_PATH *ovx_data_path;
/// the system's folder for temporary files
extern ALLEGRO_PATH *ovx_temp_path;
extern int32_t ovx_option[OVX_MAX_OPTIONS]; ///< persisted in "Options"; option 0 = 1 clears the bars
/// ends ovx_run when set
extern bool ovx_quit;
/// the states ovx_push_state saved
extern ALLEGRO_STATE ovx_state_stack[OVX_MAX_STATES];
/// states saved on the stack
extern int32_t ovx_state_stack_size;
/// opaque white
extern ALLEGRO_COLOR ovx_color_white;
/// opaque black
extern ALLEGRO_COLOR ovx_color_black;

/// The library's version, "MAJOR.MINOR.PATCH": OVX_VERSION as the library was built.
const char *ovx_version();
/// The application's names, set before ovx_initialize: `organization` is the folder above the
/// application's settings and user data folders (null or "": none), `package` names its data (the
/// search of ovx_find_data_directory) and its messages (null or "": no data search). Both are
/// copied and kept until the next call.
void ovx_set_package(const char *organization, const char *package);

/// Start-up and shut-down. A successful ovx_initialize is paired with ovx_finish.
bool ovx_initialize(const char *name, int width, int height, double ticks_per_second, OVX_PROC logic,
                    OVX_PROC render, uint32_t flags, void *data);
/// The loop: ticks, frames and events until ovx_quit is set; draws the first frame before the first tick.
void ovx_run();
/// Stores the window position, saves the settings and ends the loop.
void ovx_exit();
/// Destroys the timer, display and queue; does not save the settings.
void ovx_finish();
/// Saves the settings file now; false when it cannot be written.
bool ovx_save_config();
/// Sets an option (saved in "Options" with the settings); nothing for an index outside OVX_MAX_OPTIONS.
void ovx_set_option(int index, int value);
/// A replacement handler must pass on to ovx_event_handler every event it does not fully handle.
void ovx_set_event_handler(OVX_EVENT_PROC proc);

/// Event processing and drawing.
void ovx_event_handler(ALLEGRO_EVENT *event);
/// Ends a logic tick's view of the input: keys and mouse buttons released before any tick saw them
/// down are released now. Each timer event calls it after logic; call it after running logic by hand.
void ovx_input_seen();
/// With a window, the keyboard is installed by ovx_initialize, but its input method (the compose
/// table of dead keys and compose sequences) opens after the first frame (ovx_run's first flip).
/// Whatever reads typed text before that calls this, as ovx_process_events does; it re-installs
/// the keyboard, whose event source is registered again with ovx_queue only.
void ovx_open_input_method();
/// Takes every waiting event; dispatches them as the loop would, or throws them away.
void ovx_process_events(bool ignore);
/// Draws a frame with the render procedure; `flip` shows it.
void ovx_render(bool flip);

// Keyboard.
/// Empties the typed-character buffer.
void ovx_clear_keys();
/// Adds a character to the typed-character buffer; false when it is full.
bool ovx_add_key(int32_t code);
/// Pops the newest character, 0 if none. Flag 1: A-Z to lower case; else flag 2: a-z to upper case.
int32_t ovx_read_key(int flags);
/// Whether a typed character waits in the buffer.
bool ovx_key_pressed();

// Mouse and touch.

/// Motion since the previous successful call; false (nothing written) if the mouse has not moved.
bool ovx_get_mouse_mickeys(int *dx, int *dy, int *dz);
/// Moves the pointer to a virtual point of the current view.
void ovx_set_mouse_xy(float x, float y);
/// Forgets every touch: none active, none released.
void ovx_clear_touch_data();

/// Joysticks: index of the handle in ovx_joystick, -1 if none.
int ovx_get_joystick_number(ALLEGRO_JOYSTICK *joystick);

// State stack and deferred call.
/// Saves Allegro's state of the given ALLEGRO_STATE_* flags; false when OVX_MAX_STATES are saved.
bool ovx_push_state(int flags);
/// Restores the state last pushed; false when the stack is empty.
bool ovx_pop_state();
/// Copies the whole current view record into the caller's buffer.
void ovx_store_state(OVX_VIEW *buffer);
/// Copies the caller's buffer back into the current view.
void ovx_restore_state(const OVX_VIEW *buffer);
/// One call run at the top of the next loop iteration; false if one is already pending.
bool ovx_queue_call(OVX_PROC proc, void *data);

// Display settings.
/// Creates the window (the settings keys of section "OVX" overriding the request), or changes the one
/// there to width x height as the flags say; OVX_GFX_* tells how it went.
int ovx_set_gfx_mode(int width, int height, uint32_t flags);
/// Takes the bitmap (a memory bitmap) as the icon of this and every later window; ovx_finish frees it.
void ovx_set_window_icon(ALLEGRO_BITMAP *icon);
/// Re-fits the default view to the display's current size.
void ovx_handle_view_resize();
/// Clips to a rectangle of the current view's virtual coordinates; w or h of 0: its visible area.
void ovx_set_clipping_rectangle(float x, float y, float w, float h);

OVX_END_DECLS
