/// @file
/// The read-only data directory: the search ovx_initialize makes for the directory that holds
/// data/ovx.dat, and the one line that says what is missing when the search fails.
#pragma once

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Looks, in order, in $<PACKAGE>_DATA when it is set (and then nowhere else), the working
/// directory, the executable's directory, the data directory relative to the executable and the
/// configured install data directory. The first that holds data/ovx.dat becomes the working
/// directory, provided every file the marker lists is there too. True when the data was found
/// complete; a failed search changes nothing.
bool ovx_find_data_directory(const char *package);
/// Null after a successful search; else one line naming every place tried, or the missing file.
const char *ovx_data_error();
/// Where an install keeps the application's data: relative to the executable, and absolute. Null or
/// "" for either restores its default for the package, "../share/PACKAGE" and the framework's own
/// install data directory followed by "/PACKAGE". Both are copied and kept until the next call.
void ovx_set_data_directories(const char *from_executable, const char *installed);
/// The second last place the search for `package` looks at, relative to the executable; valid until
/// the next call.
const char *ovx_data_relative_directory(const char *package);
/// The last place the search for `package` looks at; valid until the next call.
const char *ovx_data_install_directory(const char *package);

OVX_END_DECLS
