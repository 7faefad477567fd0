// Shared by the drawing benchmarks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/record/headless.h"
#include <sys/wait.h>
#include <unistd.h>

// Mesa's rasteriser reads its thread count when the first context is made, so the one-thread
// figures take a new process: runs this program again with LP_NUM_THREADS=0 and "--one-thread",
// unless the caller set LP_NUM_THREADS itself. Returns the first failing status of the two runs.
inline int bench_rerun_with_one_rasteriser_thread(const char *program, int status)
{
    fflush(stdout);
    if (getenv("LP_NUM_THREADS"))
        return status;
    pid_t child = fork();
    if (child == 0) {
        setenv("LP_NUM_THREADS", "0", 1);
        execl("/proc/self/exe", program, "--one-thread", static_cast<char *>(nullptr));
        _exit(127);
    }
    int child_status = 0;
    if (child < 0 || waitpid(child, &child_status, 0) < 0)
        return 1;
    return status != 0 ? status : WEXITSTATUS(child_status);
}

// The headless game, from the build's data: where its figures go, or null (one line on standard
// error) when it cannot start.
inline FILE *bench_headless_start(const char *program)
{
    std::string reason = "the build directory cannot be entered";
    if (chdir(VEXMOOR_BUILD_DIR) != 0 || !headless_start(&reason)) {
        fprintf(stderr, "%s: %s\n", program, reason.c_str());
        return nullptr;
    }
    return headless_output();
}
