// Display options: three window sizes or full screen, and the forced 4:3 aspect.
#pragma once

#include <cstdint>

#include "game/settings.h"

extern const char *display_type_name[DISPLAY_TYPES];

// False for a window size that monitor 0 is not strictly larger than.
bool display_type_ok(int32_t type);
// Applies display_type and force_aspect.
void initialize_video_mode();
// Rebuilds what depends on the display when it had to be re-created; false, with the game told to
// quit, when not even a plain window could be made then.
bool set_video_mode(int width, int height, uint32_t flags);
void display_fix_menu_text();

// The display type one step left (-1) or right (1), past the window sizes the monitor cannot hold.
void display_step_type(int32_t step);
// The forced 4:3 aspect and the pause when inactive turned over; the step is not looked at.
void display_toggle_aspect(int32_t step);
void display_toggle_pause_inactive(int32_t step);
