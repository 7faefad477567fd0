// Controls configuration.
#include "game/controls.h"

// Holds three global analog values, each starting at zero.
int32_t analog_type = 0;
int32_t analog_state = 0;
float analog_max = 0.0f;
