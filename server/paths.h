// Where the leaderboard service keeps its database when no --db is given.
#pragma once

#include <string>

// $XDG_DATA_HOME/vexmoor-leaderboard/scores.db, or below $HOME/.local/share when XDG_DATA_HOME is
// unset or not absolute; false when neither variable gives an absolute directory.
bool paths_default_db(std::string *out);
// Creates the folder that will hold path and its missing parents, each 0700 whatever the umask;
// folders that exist are left as they are.
bool paths_make_parent(const std::string &path);
// The path of `name` in the folder this program was started from; false when it cannot be told.
bool paths_beside_program(const char *name, std::string *path);
