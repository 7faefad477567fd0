// Controller detection: chooses a control layout from the connected devices and gives the game's
// controller usable default bindings for it.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/settings.h"

// Where detection learns about the joysticks in ovx_joystick; replaceable because no gamepad can be
// plugged in where the tests run.
struct DETECT_JOYSTICK_DRIVER {
    int (*get_num_joysticks)(void);
    int (*get_num_sticks)(ALLEGRO_JOYSTICK *joystick);
    int (*get_num_axes)(ALLEGRO_JOYSTICK *joystick, int stick);
    void (*get_joystick_state)(ALLEGRO_JOYSTICK *joystick, ALLEGRO_JOYSTICK_STATE *state);
};

// Null installs Allegro's joystick functions.
void detect_set_joystick_driver(const DETECT_JOYSTICK_DRIVER *driver);

// Detects (negative type) or keeps controller_type, writes its default bindings, saves the type.
void detect_controller(int32_t type);
void detect_controller_desktop(int32_t type);
// The first joystick with two analog sticks, or -1.
int32_t detect_dual_analog();
bool detect_is_dual_analog(int32_t joystick);
// The stick index of the joystick's n-th analog stick, or -1.
int32_t detect_analog_stick(int32_t joystick, int32_t n);
