// Controllers: abstract inputs (move up, fire left, an analog axis) bound to keys, joystick buttons,
// joystick axis directions or mouse buttons, read once per tick into device-independent states.
#pragma once

#include <allegro5/allegro.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

constexpr int OVX_CONTROLLER_MAX_BINDINGS = 32;

constexpr int OVX_CONTROLLER_BINDING_KEY = 0;
constexpr int OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON = 1;
constexpr int OVX_CONTROLLER_BINDING_JOYSTICK_AXIS = 2;
constexpr int OVX_CONTROLLER_BINDING_MOUSE_BUTTON = 3;

constexpr int OVX_CONTROLLER_FLAG_AXIS_NEGATIVE = 0x01;
constexpr int OVX_CONTROLLER_FLAG_AXIS_POSITIVE = 0x02;
constexpr int OVX_CONTROLLER_FLAG_AXIS_INVERT = 0x08;
constexpr int OVX_CONTROLLER_FLAG_AXIS_RAW = 0x10;

struct OVX_CONTROLLER_BINDING {
    int type;
    int sub_type; // stored and persisted, never interpreted
    int button;   // key code, joystick button, or mouse button counted from 1
    int joystick; // index into ovx_joystick
    int stick;
    int axis;
    float min, mid, max; // calibrated axis values: full low, rest, full high
    int flags;
};

struct OVX_CONTROLLER_STATE {
    float pos;     // analog position of an axis binding
    bool was_held; // held as of the update before the last
    bool down;     // raw input as of the last read
    bool held;
    bool pressed;  // true for one update at the down edge
    bool released; // true for one update at the up edge
};

struct OVX_CONTROLLER {
    OVX_CONTROLLER_BINDING binding[OVX_CONTROLLER_MAX_BINDINGS];
    OVX_CONTROLLER_STATE state[OVX_CONTROLLER_MAX_BINDINGS];
    int bindings;
    const char *device_name; // not owned: points into the settings object or at the driver's name
};

// Where joystick descriptions come from; the default is the Allegro joystick driver. Replaceable so
// that the name rules can be exercised where no gamepad can be plugged in.
struct OVX_CONTROLLER_JOYSTICK_DRIVER {
    int (*get_num_joysticks)(void);
    ALLEGRO_JOYSTICK *(*get_joystick)(int index);
    void (*get_joystick_state)(ALLEGRO_JOYSTICK *joystick, ALLEGRO_JOYSTICK_STATE *state);
    const char *(*get_joystick_name)(ALLEGRO_JOYSTICK *joystick);
    const char *(*get_joystick_stick_name)(ALLEGRO_JOYSTICK *joystick, int stick);
    const char *(*get_joystick_axis_name)(ALLEGRO_JOYSTICK *joystick, int stick, int axis);
    const char *(*get_joystick_button_name)(ALLEGRO_JOYSTICK *joystick, int button);
};

// Results of the naming operations; each call overwrites the previous result.
extern char ovx_controller_return_name[256];
extern char ovx_binding_return_name[256];

// Null installs the Allegro joystick driver.
void ovx_set_controller_joystick_driver(const OVX_CONTROLLER_JOYSTICK_DRIVER *driver);

// After a joystick was connected or pulled out: the driver's devices are listed again in
// ovx_joystick, the slots beyond them null.
void ovx_reconfigure_joysticks();

// bindings: 1 to OVX_CONTROLLER_MAX_BINDINGS; null outside that range or when memory runs out.
OVX_CONTROLLER *ovx_create_controller(int bindings);
void ovx_destroy_controller(OVX_CONTROLLER *controller);

const char *ovx_get_controller_name(OVX_CONTROLLER *controller, int binding);
const char *ovx_get_controller_binding_name(OVX_CONTROLLER *controller, int binding);

// The settings object is saved to disk by the framework, not here.
void ovx_write_controller_config(ALLEGRO_CONFIG *config, const char *section, OVX_CONTROLLER *controller);
// False when a key is missing or a binding names an input outside the framework's tables; the
// caller then sets up fresh bindings. device_name may point into config afterwards.
bool ovx_read_controller_config(ALLEGRO_CONFIG *config, const char *section, OVX_CONTROLLER *controller);

// Blocks until the user gives an input and binds it; false when cancelled with Escape, or at once
// when no keyboard, mouse or joystick is in force. The caller stops its logic timer around the call.
bool ovx_bind_controller(OVX_CONTROLLER *controller, int binding);

// Per tick: read, then update, then look at the states.
void ovx_read_controller(OVX_CONTROLLER *controller);
void ovx_update_controller(OVX_CONTROLLER *controller);
void ovx_clear_controller_state(OVX_CONTROLLER *controller);

OVX_END_DECLS
