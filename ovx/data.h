// The read-only data directory: the search ovx_initialize makes for the directory that holds
// data/ovx.dat, and the one line that says what is missing when the search fails.
#pragma once

// Looks, in order, in $<PACKAGE>_DATA when it is set (and then nowhere else), the working
// directory, the executable's directory, the data directory relative to the executable and the
// configured install data directory. The first that holds data/ovx.dat becomes the working
// directory, provided every file the marker lists is there too. True when the data was found
// complete; a failed search changes nothing.
bool ovx_find_data_directory(const char *package);
// Null after a successful search; else one line naming every place tried, or the missing file.
const char *ovx_data_error();
// The install's data directory relative to the executable, and the configured one: the last two
// places searched.
const char *ovx_data_relative_directory();
const char *ovx_data_install_directory();
