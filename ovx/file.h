// File helpers: paths inside directories, byte checksums, copies, and directory creation.
#pragma once

#include <allegro5/allegro.h>
#include <cstdint>

// Opens `filename` inside `directory` (an Allegro path) with an al_fopen mode.
ALLEGRO_FILE *ovx_open_file(const ALLEGRO_PATH *directory, const char *filename, const char *mode);
// Writes the full path into `buffer` when it fits in `size` characters (else leaves it alone);
// returns `buffer`, or null when the directory path cannot be duplicated.
char *ovx_get_filename(const ALLEGRO_PATH *directory, const char *filename, char *buffer, int size);
// Sum of all byte values of the file; 0 if it cannot be opened.
uint64_t ovx_checksum_file(const char *filename);
// Byte-for-byte copy; false if either file cannot be opened or the copy is incomplete.
bool ovx_copy_file(const char *source, const char *destination);
// Makes sure the directory exists, creating missing ancestors.
void ovx_setup_directories(const ALLEGRO_PATH *path);
