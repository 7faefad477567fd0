// Vexmoor's entry point.
#include "game/quit.h"
#include "game/startup.h"

#include "ovx/music.h"
#include "ovx/ovx.h"

// Runs start-up, the game and shut-down in order; a failed start still cleans up and returns -1.
int main(int argc, char **argv)
{
    if (!initialize(argc, argv)) {
        uninitialize();
        ovx_finish();
        return -1;
    }
    quit_watch_signals();
    ovx_run();
    ovx_stop_music();
    uninitialize();
    ovx_finish();
    return 0;
}
