// The game's sound effects, and the jingle of the logo intro (logo.ogg).
#pragma once

#include <string>

// Writes every effect as dir/NAME.ogg.
bool sfx_write_all(const std::string &dir);
