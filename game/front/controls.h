// Controls configuration: the control type, rebinding every action, and analog axis calibration.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/gui.h"

#include "game/front/detect.h"

// The control types' names, as the controls menu shows them.
extern const char *const controller_type_name[CONTROLLER_TYPES];

// The calibration globals back to their values before start-up.
// The bindings of the type in force into its settings section, and the file written.
void controls_store_bindings();
// The settings section of a type's bindings, or null for a type that has none.
const char *controls_type_section(int32_t type);
// Where the axis capture reads a joystick's current state; null restores Allegro's. Replaceable
// because no gamepad can be plugged in where the tests run.
void controls_set_joystick_state_reader(void (*reader)(ALLEGRO_JOYSTICK *, ALLEGRO_JOYSTICK_STATE *));
// menu_text[0] = the name of controller_type.
void controls_fix_type_text();
// SETTING_CONTROLS_TYPE = controller_type.
void controls_write_type_setting();
void controls_fix_binding_texts();
// A binding of the controller names a joystick that is no longer connected.
bool controls_joystick_lost();
// One tick of calibration, while menu 13 is shown.
void controls_calibration_logic();

// The control type one step left (-1) or right (1); Dual Analog is skipped without a joystick.
void controls_step_type(int32_t step);

// Item procedures (OVX_GUI_PROC); each returns true. Binding and axis items capture the binding or
// axis that is their target.
int controls_proc_bind(void *data, int element, OVX_GUI *gui);
int controls_proc_bind_axis(void *data, int element, OVX_GUI *gui);
// Opens the bindings menu of the type in force.
int controls_proc_configure(void *data, int element, OVX_GUI *gui);
int controls_proc_autodetect(void *data, int element, OVX_GUI *gui);
// Confirms a calibration step: the low end, the high end, then the rest position.
int controls_proc_calibration_done(void *data, int element, OVX_GUI *gui);
