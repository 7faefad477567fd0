// Menu input from the keyboard, the controller and joysticks: moves of the selection and
// activation, each taken only on a press that began while the menu was being shown.
#pragma once

#include "ovx/gui.h"

// Back to the start-up values: no press seen yet.
void menu_input_reset();
// Once per logic tick, before any screen's logic: a menu not fed input in the previous tick has
// just come on screen.
void menu_input_tick();
// What is held now (keys, buttons, sticks, the mouse button) acts only after it has been released.
void menu_input_rearm();
// Up or W, Down or S, the Normal type's move bindings and the Dual Analog type's stick move the
// selection; Enter, Space or a joystick button activates it; Left and Right on either arrow of a
// value take its "<" or its ">".
void menu_input_logic(OVX_GUI *gui);
