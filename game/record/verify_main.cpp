// vexmoor-verify: plays a replay again without a display and says whether it reproduces the
// score and level its header claims.
#include "game/record/headless.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr const char *VERSION_TEXT = "vexmoor-verify %s\n"
                                     "Copyright (C) 2026 Ivra\n"
                                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                                     "This is free software: you are free to change and redistribute it.\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\n";

void print_help()
{
    printf("Usage: vexmoor-verify FILE\n"
           "Plays the Vexmoor replay FILE again without a window and prints\n"
           "'score S level L ticks T' for the game it plays.\n"
           "\n"
           "  --help      print this help and exit\n"
           "  --version   print the version and licence and exit\n"
           "\n"
           "Exit status: 0 when the replay reproduces the score, level and length its header\n"
           "claims; 1 when it does not ('mismatch: ...' on standard output); 2 for a file that\n"
           "cannot be read as a replay of this version ('damaged: ...') or bad arguments.\n"
           "\n"
           "Full documentation: man 6 vexmoor-verify\n");
}

} // namespace

int main(int argc, char **argv)
{
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help")) {
            print_help();
            return 0;
        }
        if (!strcmp(argv[i], "--version")) {
            printf(VERSION_TEXT, VEXMOOR_VERSION);
            return 0;
        }
        if (argv[i][0] == '-' || file) {
            fprintf(stderr, "vexmoor-verify: unexpected argument '%s'; try 'vexmoor-verify --help'\n",
                    argv[i]);
            return 2;
        }
        file = argv[i];
    }
    if (!file) {
        fprintf(stderr, "vexmoor-verify: no replay given; try 'vexmoor-verify --help'\n");
        return 2;
    }
    REPLAY replay;
    std::string reason;
    if (!replay_load(file, &replay, &reason)) {
        printf("damaged: %s\n", reason.c_str());
        return 2;
    }
    if (!headless_start(&reason)) {
        fprintf(stderr, "vexmoor-verify: %s\n", reason.c_str());
        return 3;
    }
    HEADLESS_RESULT result = headless_play_replay(replay);
    FILE *out = headless_output();
    fprintf(out, "%s\n", headless_result_line(result).c_str());
    if (!headless_reproduces(replay, result)) {
        fprintf(out, "mismatch: the replay claims score %d level %d ticks %d\n", replay.score, replay.level,
                replay.ticks);
        return 1;
    }
    return 0;
}
