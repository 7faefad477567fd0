/*
 * Gives a test process a throwaway home. Setup makes a uniquely named directory under /tmp and
 * points the environment at it, and later calls build on the stored path. Setup has to come first,
 * because that path is empty until then.
 */
#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string home;

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void set_dir_env(const char *name, const std::string &path)
{
    mkdir(path.c_str(), 0700);
    setenv(name, path.c_str(), 1);
}

} // namespace

void test_env_setup()
{
    char pattern[] = "/tmp/vexmoor-test-XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        exit(1);
    }
    home = pattern;
    set_dir_env("HOME", home);
    set_dir_env("XDG_CONFIG_HOME", home + "/config");
    set_dir_env("XDG_DATA_HOME", home + "/data");
    set_dir_env("XDG_CACHE_HOME", home + "/cache");
}

void test_env_teardown()
{
    // FTW_DEPTH visits contents before their directory, so remove() finds directories already
    // emptied; FTW_PHYS deletes symbolic links without following them.
    if (!home.empty() && !getenv("VEXMOOR_KEEP_TEST_HOME"))
        nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

const std::string &test_env_home()
{
    return home;
}

std::string test_env_make_dir(const char *prefix)
{
    std::string pattern = home + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}
