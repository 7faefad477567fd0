// A contact sheet of the generated images, for looking at the art.
#pragma once

#include <string>

// Draws every PNG of graphics_dir at 2x with its name, each background at game scale with
// sprites over it, and every cutscene frame of cinema_dir with its caption, into one PNG.
bool contact_sheet(const std::string &graphics_dir, const std::string &cinema_dir,
                   const std::string &out_path);
