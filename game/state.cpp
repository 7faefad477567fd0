// The top-level state machine.
#include "game/state.h"

int32_t state = STATE_TITLE_IN;
int32_t state_ticks = 0;
bool mouse_disabled = false;
bool click = false;
CINEMA *cinema = nullptr;
CINEMA *ending_cinema = nullptr;
