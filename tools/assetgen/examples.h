// The data of the framework's example games (examples/), each written into its own data folder
// with the framework's own writers, marker last.
#pragma once

#include <string>

// Tileset, two-layer tilemap, collision tilemap, the player's animations and the menu font sheet.
bool example_write_platformer(const std::string &data_dir);
// The ship's and rocks' vector shapes, the vector font and the bitmap font the texts are laid out in.
bool example_write_rockfield(const std::string &data_dir);
