// The data directory's plain files: folders, the game fonts with their licences, and the marker.
#pragma once

#include <string>

// Creates a folder (and no parents); true if it exists afterwards.
bool files_make_dir(const std::string &path);
// Copies the game's fonts from the system's font packages and writes each licence beside its font.
bool files_write_fonts(const std::string &fonts_dir);
// Writes the marker that tells the framework where the data directory is, listing every file
// already written so that the framework can tell an incomplete copy.
// The first line, `title`, says whose data it is.
bool files_write_marker(const std::string &data_dir, const std::string &title);
