// The music modules of the data directory: title.xm, game.xm and boss.xm.
#pragma once

#include <string>

// Composes the three tracks and writes them into dir.
bool music_write_all(const std::string &dir);
