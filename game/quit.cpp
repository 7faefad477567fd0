// The ending signals, noted for the next tick: the settings are saved and the loop ends as on "Exit
// to OS", which a handler itself could not safely do.
#include "game/quit.h"

#include <csignal>
#include <initializer_list>

namespace
{

volatile sig_atomic_t signalled = 0;

void note(int)
{
    signalled = 1;
}

} // namespace

void quit_watch_signals()
{
    signalled = 0;
    struct sigaction action = {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool quit_signalled()
{
    return signalled != 0;
}
