/// @file
/// Controllers: abstract inputs (move up, fire left, an analog axis) bound to keys, joystick buttons,
/// joystick axis directions or mouse buttons, read once per tick into device-independent states.
#pragma once

#include <allegro5/allegro.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Most bindings one controller holds.
constexpr int OVX_CONTROLLER_MAX_BINDINGS = 32;

/// Binding type: a key (`button` is its Allegro key code).
constexpr int OVX_CONTROLLER_BINDING_KEY = 0;
/// Binding type: a joystick button.
constexpr int OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON = 1;
/// Binding type: one direction of a joystick axis.
constexpr int OVX_CONTROLLER_BINDING_JOYSTICK_AXIS = 2;
/// Binding type: a mouse button.
constexpr int OVX_CONTROLLER_BINDING_MOUSE_BUTTON = 3;

/// An axis binding reads the axis's negative half.
constexpr int OVX_CONTROLLER_FLAG_AXIS_NEGATIVE = 0x01;
/// An axis binding reads the axis's positive half.
constexpr int OVX_CONTROLLER_FLAG_AXIS_POSITIVE = 0x02;
/// An axis binding's position is inverted.
constexpr int OVX_CONTROLLER_FLAG_AXIS_INVERT = 0x08;
/// An axis binding's position is read uncalibrated.
constexpr int OVX_CONTROLLER_FLAG_AXIS_RAW = 0x10;

/// One abstract input bound to a key, a joystick button or axis direction, or a mouse button.
struct OVX_CONTROLLER_BINDING {
    int type;     ///< OVX_CONTROLLER_BINDING_*
    int sub_type; ///< stored and persisted, never interpreted
    int button;   ///< key code, joystick button, or mouse button counted from 1
    int joystick; ///< index into ovx_joystick
    int stick;    ///< the joystick's stick of an axis binding
    int axis;     ///< the stick's axis of an axis binding
    float min;    ///< calibrated axis values: full low, rest, full high
    float mid;    ///< calibrated axis values: full low, rest, full high
    float max;    ///< calibrated axis values: full low, rest, full high
    int flags;    ///< OVX_CONTROLLER_FLAG_AXIS_* bits
};

/// What a binding's input is doing, as of the last read and update.
struct OVX_CONTROLLER_STATE {
    float pos;     ///< analog position of an axis binding
    bool was_held; ///< held as of the update before the last
    bool down;     ///< raw input as of the last read
    bool held;     ///< down as of the last update
    bool pressed;  ///< true for one update at the down edge
    bool released; ///< true for one update at the up edge
};

/// A controller: its bindings and their states.
struct OVX_CONTROLLER {
    OVX_CONTROLLER_BINDING binding[OVX_CONTROLLER_MAX_BINDINGS]; ///< the bindings, `bindings` of them in use
    OVX_CONTROLLER_STATE state[OVX_CONTROLLER_MAX_BINDINGS];     ///< each binding's state, same index
    int bindings;                                                ///< bindings in use
    const char *device_name; ///< not owned: points into the settings object or at the driver's name
};

/// Where joystick descriptions come from; the default is the Allegro joystick driver. Replaceable so
/// that the name rules can be exercised where no gamepad can be plugged in.
struct OVX_CONTROLLER_JOYSTICK_DRIVER {
    /// the number of joysticks
    int (*get_num_joysticks)(void);
    /// the joystick at an index
    ALLEGRO_JOYSTICK *(*get_joystick)(int index);
    /// reads a joystick's state
    void (*get_joystick_state)(ALLEGRO_JOYSTICK *joystick, ALLEGRO_JOYSTICK_STATE *state);
    /// a joystick's name
    const char *(*get_joystick_name)(ALLEGRO_JOYSTICK *joystick);
    /// a stick's name
    const char *(*get_joystick_stick_name)(ALLEGRO_JOYSTICK *joystick, int stick);
    /// an axis's name
    const char *(*get_joystick_axis_name)(ALLEGRO_JOYSTICK *joystick, int stick, int axis);
    /// a button's name
    const char *(*get_joystick_button_name)(ALLEGRO_JOYSTICK *joystick, int button);
};

/// The result of ovx_get_controller_name; each call overwrites it.
extern char ovx_controller_return_name[256];
/// The result of ovx_get_controller_binding_name; each call overwrites it.
extern char ovx_binding_return_name[256];

/// Null installs the Allegro joystick driver.
void ovx_set_controller_joystick_driver(const OVX_CONTROLLER_JOYSTICK_DRIVER *driver);

/// After a joystick was connected or pulled out: the driver's devices are listed again in
/// ovx_joystick, the slots beyond them null.
void ovx_reconfigure_joysticks();

/// bindings: 1 to OVX_CONTROLLER_MAX_BINDINGS; null outside that range or when memory runs out.
OVX_CONTROLLER *ovx_create_controller(int bindings);
/// Frees the controller; accepts null.
void ovx_destroy_controller(OVX_CONTROLLER *controller);

/// The device of a binding ("Keyboard", "Mouse" or the joystick's name); "" outside the bindings.
const char *ovx_get_controller_name(OVX_CONTROLLER *controller, int binding);
/// The input of a binding (the key's, button's or axis direction's name); "Unknown" when it has none.
const char *ovx_get_controller_binding_name(OVX_CONTROLLER *controller, int binding);

/// The settings object is saved to disk by the framework, not here.
void ovx_write_controller_config(ALLEGRO_CONFIG *config, const char *section, OVX_CONTROLLER *controller);
/// False when a key is missing or a binding names an input outside the framework's tables; the
/// caller then sets up fresh bindings. device_name may point into config afterwards.
bool ovx_read_controller_config(ALLEGRO_CONFIG *config, const char *section, OVX_CONTROLLER *controller);

/// Blocks until the user gives an input and binds it; false when cancelled with Escape, or at once
/// when no keyboard, mouse or joystick is in force. The caller stops its logic timer around the call.
bool ovx_bind_controller(OVX_CONTROLLER *controller, int binding);

/// Reads each binding's input into its state's `down` and `pos`. Per tick: read, then update, then
/// look at the states.
void ovx_read_controller(OVX_CONTROLLER *controller);
/// Turns each binding's `down` into held, pressed and released.
void ovx_update_controller(OVX_CONTROLLER *controller);
/// Clears every binding's state, as if nothing were held.
void ovx_clear_controller_state(OVX_CONTROLLER *controller);

OVX_END_DECLS
