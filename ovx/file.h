/// @file
/// File helpers: paths inside directories, byte checksums, copies, and directory creation.
#pragma once

#include <allegro5/allegro.h>
#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Opens `filename` inside `directory` (an Allegro path) with an al_fopen mode.
ALLEGRO_FILE *ovx_open_file(const ALLEGRO_PATH *directory, const char *filename, const char *mode);
/// Writes the full path into `buffer` when it fits in `size` characters (else leaves it alone);
/// returns `buffer`, or null when the directory path cannot be duplicated.
char *ovx_get_filename(const ALLEGRO_PATH *directory, const char *filename, char *buffer, int size);
/// Sum of all byte values of the file; 0 if it cannot be opened.
uint64_t ovx_checksum_file(const char *filename);
/// Byte-for-byte copy; false if either file cannot be opened or the copy is incomplete.
bool ovx_copy_file(const char *source, const char *destination);
/// Makes sure the directory exists, creating missing ancestors.
void ovx_setup_directories(const ALLEGRO_PATH *path);

/// Largest settings file that is read (settings.ini, a track's INI file).
constexpr int64_t OVX_MAX_SETTINGS_FILE_SIZE = int64_t{1} << 20;
/// Largest data file that is read.
constexpr int64_t OVX_MAX_DATA_FILE_SIZE = int64_t{64} << 20;

/// Whether `filename` is a regular file of at most `max_size` bytes. A FIFO would block its reader
/// and a device (or a link to one) may never end, so such a file, or one too large, is refused
/// with one line on standard output; a missing file is refused silently.
bool ovx_is_regular_file(const char *filename, int64_t max_size);
/// Whether `filename` may be read as a data file: under Allegro's standard file interface a regular
/// file of at most OVX_MAX_DATA_FILE_SIZE bytes; under an application's own file interface (a pack,
/// say), whatever that interface opens.
bool ovx_is_data_file(const char *filename);

/// Text floats: one length byte, then the value printed with "%f" (always with a point). Writing
/// always succeeds; reading at the end of the file gives 0.
bool ovx_fwrite_float(ALLEGRO_FILE *fp, float f);
/// The float at the file's position.
float ovx_fread_float(ALLEGRO_FILE *fp);
/// Length-prefixed strings: a signed 16-bit length, then the characters. A null string is stored
/// as length 0. True when everything was written.
bool ovx_save_string_f(ALLEGRO_FILE *fp, const char *s);
/// A new zero-terminated string (free it with al_free), or null at the end of the file, for a
/// negative length or when memory is short.
char *ovx_load_string_f(ALLEGRO_FILE *fp);
/// Size of the named file, 0 if it cannot be queried.
uint64_t ovx_file_size(const char *filename);

/// Parses settings text, or null when it is not well-formed UTF-8: Allegro's own parser can loop
/// forever on some malformed text.
ALLEGRO_CONFIG *ovx_parse_config(const char *text, size_t size);
/// Loads a settings file through the current file interface; null when it is missing, no regular
/// file, larger than OVX_MAX_SETTINGS_FILE_SIZE, cannot be read or is not well-formed UTF-8.
ALLEGRO_CONFIG *ovx_load_config_file(const char *filename);

OVX_END_DECLS

/// The named form of a loader that reads an open file: opens the data file `fn` ("rb"), calls
/// `loader(fp)` and closes the file; null when it cannot be opened or is no data file.
template <typename Loader> auto ovx_load_file(const char *fn, Loader loader) -> decltype(loader(nullptr))
{
    if (!ovx_is_data_file(fn))
        return nullptr;
    ALLEGRO_FILE *fp = al_fopen(fn, "rb");
    if (!fp)
        return nullptr;
    auto result = loader(fp);
    al_fclose(fp);
    return result;
}
/// The named form of a saver: opens `fn` ("wb"), calls `saver(fp)` and closes the file; true only
/// when the saver succeeded and the file was flushed on closing.
template <typename Saver> bool ovx_save_file(const char *fn, Saver saver)
{
    ALLEGRO_FILE *fp = al_fopen(fn, "wb");
    if (!fp)
        return false;
    bool saved = saver(fp);
    return al_fclose(fp) && saved;
}
