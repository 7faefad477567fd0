// The one-game lock: flock on "vexmoor-HASH.lock" in $XDG_RUNTIME_DIR (the settings folder itself
// when there is none), HASH naming the settings folder. Only the kernel's lock decides: what the
// file holds and whether it was left behind by a killed game do not matter.
#include "game/instance.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

int held = -1;

uint64_t fnv1a(const char *text)
{
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        h = (h ^ *p) * 1099511628211ull;
    return h;
}

std::string lock_path(const char *settings_folder)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    std::string folder = runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)
                             ? runtime
                             : settings_folder;
    char name[64];
    snprintf(name, sizeof name, "vexmoor-%016" PRIx64 ".lock", fnv1a(settings_folder));
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

} // namespace

bool instance_claim(const char *settings_folder)
{
    instance_release();
    if (!settings_folder || !settings_folder[0])
        return true;
    // Never follow a link, never wait on a FIFO someone put there.
    int fd = open(lock_path(settings_folder).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held = fd;
        return true;
    }
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    return !taken;
}

void instance_release()
{
    if (held >= 0)
        close(held);
    held = -1;
}
