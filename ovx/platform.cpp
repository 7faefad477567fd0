// Platform hooks. The desktop needs only the URL opener; the rest exist for touch-screen systems.
#include "ovx/platform.h"

#include "ovx/ovx.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

void ovx_android_support_helper() {}

void ovx_show_soft_keyboard(bool) {}

void ovx_open_edit_box() {}

void ovx_open_url(const char *url)
{
    if (!url)
        return;
    bool running = ovx_timer && al_get_timer_started(ovx_timer);
    if (running)
        al_stop_timer(ovx_timer);
    // The URL is one argument of the opener itself: no shell ever parses it.
    char opener[] = "xdg-open";
    char *argv[] = {opener, const_cast<char *>(url), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (running)
        al_start_timer(ovx_timer);
}
