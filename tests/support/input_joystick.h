// Stand-in joysticks for tests: no gamepad can be plugged in here, so the controller module is given
// a joystick driver of fake devices, and joystick events are put on Allegro's joystick event source
// exactly as a driver would.
#pragma once

#include "ovx/controller.h"

#include <allegro5/allegro.h>

#include <string>
#include <vector>

struct InputFakeJoystick {
    std::string name;
    ALLEGRO_JOYSTICK_STATE state{};       // what the driver reports when asked
    std::vector<std::string> stick_names; // missing entries have no name
    std::vector<std::vector<std::string>> axis_names;
    std::vector<std::string> button_names;
};

// Installs the fake devices as the controller module's joystick driver; null names count as absent.
// The handles are opaque addresses that never reach Allegro.
void input_fake_joysticks_install(std::vector<InputFakeJoystick> joysticks);
// Puts the Allegro driver back.
void input_fake_joysticks_remove();
ALLEGRO_JOYSTICK *input_fake_joystick_handle(int index);

ALLEGRO_EVENT input_joystick_axis_event(ALLEGRO_JOYSTICK *id, int stick, int axis, float pos);
ALLEGRO_EVENT input_joystick_button_event(ALLEGRO_JOYSTICK *id, int stick, int button);
// What a driver sends when a device was connected or pulled out.
ALLEGRO_EVENT input_joystick_configuration_event();

// Waits (up to ten seconds) until some queue listens to the joystick event source, then emits the
// events on it in order.
void input_emit_joystick_events(const std::vector<ALLEGRO_EVENT> &events);
