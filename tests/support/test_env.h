// Test environment shared by every test executable.
#pragma once

#include <string>

// Creates a temporary home and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME at it.
void test_env_setup();
// Removes the temporary home and everything below it.
void test_env_teardown();
// The temporary home of this run.
const std::string &test_env_home();
// A new empty directory below the temporary home.
std::string test_env_make_dir(const char *prefix);

// Where the build tree (with data/, the game and the leaderboard service) and the sources are.
inline std::string test_build_dir()
{
    return VEXMOOR_BUILD_DIR;
}
inline std::string test_source_dir()
{
    return VEXMOOR_SOURCE_DIR;
}
