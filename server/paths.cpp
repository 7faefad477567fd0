// The service's default database path and the creation of its folder on first use.
#include "server/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Works out file locations from the environment and from the running executable, and makes the
// folders a path needs. The functions share no state, and building a path touches no disk, so a
// database file's folder has to be made before the file can be opened there.
bool paths_default_db(std::string *out)
{
    const char *data = getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char *home = getenv("HOME");
        if (!home || home[0] != '/')
            return false;
        base = std::string(home) + "/.local/share";
    }
    *out = base + "/vexmoor-leaderboard/scores.db";
    return true;
}

bool paths_make_parent(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string folder = path.substr(0, slash);
    // Starts at 1 so that the leading slash is not taken for an empty part. For "/a/b" it makes
    // "/a" at 2 and "/a/b" at 4, the end counting as a separator.
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) == 0) {
            // The umask may have taken the owner's own bits away.
            if (chmod(part.c_str(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat info;
    // EEXIST is also what mkdir gives for a plain file of that name, so the last word is whether
    // the whole folder is a directory.
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool paths_beside_program(const char *name, std::string *path)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    self[n] = '\0';
    std::string dir(self);
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return false;
    *path = dir.substr(0, slash + 1) + name;
    return true;
}
