// Display options.
#include "game/display.h"

// Gives each display type its readable name, indexed by type.
const char *display_type_name[DISPLAY_TYPES] = {"Small Window", "Medium Window", "Large Window", "Full Screen"};
