// The title screen.
#include "game/title.h"

int32_t title_flicker = 0;
bool block_buttons = false;
int32_t button_press_counter = 0;
