// Controls configuration: the control type, rebinding every action, and analog axis calibration.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/gui.h"

#include "game/front/detect.h"

// The control types' names, as the controls menu shows them.
extern const char *const controller_type_name[CONTROLLER_TYPES];

// The calibration globals back to their values before start-up.
// The settings section of a type's bindings, or null for a type that has none.
const char *controller_type_section(int32_t type);
// Where the axis capture reads a joystick's current state; null restores Allegro's. Replaceable
// because no gamepad can be plugged in where the tests run.
void controls_set_joystick_state_reader(void (*reader)(ALLEGRO_JOYSTICK *, ALLEGRO_JOYSTICK_STATE *));
// menu_text[0] = the name of controller_type.
void menu_fix_controller_type_text();
// SETTING_CONTROLS_TYPE = controller_type.
void menu_fix_controller_type_config();
void update_controller_menu_text();
// A binding of the controller names a joystick that is no longer connected.
bool controls_joystick_lost();
// One tick of calibration, while menu 13 is shown.
void menu_analog_logic();

int menu_proc_controller_type_left(void *data, int element, OVX_GUI *gui);
int menu_proc_controller_type_right(void *data, int element, OVX_GUI *gui);
int menu_proc_controller_configure(void *data, int element, OVX_GUI *gui);
int menu_proc_controller_autodetect(void *data, int element, OVX_GUI *gui);
int menu_proc_set_move_up(void *data, int element, OVX_GUI *gui);
int menu_proc_set_move_down(void *data, int element, OVX_GUI *gui);
int menu_proc_set_move_left(void *data, int element, OVX_GUI *gui);
int menu_proc_set_move_right(void *data, int element, OVX_GUI *gui);
int menu_proc_set_fire_up(void *data, int element, OVX_GUI *gui);
int menu_proc_set_fire_down(void *data, int element, OVX_GUI *gui);
int menu_proc_set_fire_left(void *data, int element, OVX_GUI *gui);
int menu_proc_set_fire_right(void *data, int element, OVX_GUI *gui);
int menu_proc_set_move_vertical(void *data, int element, OVX_GUI *gui);
int menu_proc_set_move_horizontal(void *data, int element, OVX_GUI *gui);
int menu_proc_set_fire_vertical(void *data, int element, OVX_GUI *gui);
int menu_proc_set_fire_horizontal(void *data, int element, OVX_GUI *gui);
int menu_proc_analog_done(void *data, int element, OVX_GUI *gui);
