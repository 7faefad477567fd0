// The data directory's plain files: folders, the game font with its licence, and the marker.
#pragma once

#include <string>

// Creates a folder (and no parents); true if it exists afterwards.
bool files_make_dir(const std::string &path);
// Copies the game font from the system's font package and writes its licence beside it.
bool files_write_font(const std::string &fonts_dir);
// Writes the marker that tells the framework where the data directory is, listing every file
// already written so that the framework can tell an incomplete copy.
bool files_write_marker(const std::string &data_dir);
