// The player.
#include "game/player.h"

float touch_size = 64.0f;
