// vexmoor-verify: plays a replay again without a display and says whether it reproduces the
// score and level its header claims.
#include "game/play/game.h"
#include "game/record/headless.h"

#include <cstdio>
#include <cstring>

namespace
{

// Command line handling leads to loading one replay file, playing it again through the headless
// functions and comparing the outcome with the header's claims. Each stage that fails ends the
// program with its own exit status and message. Results go to standard output, wrong usage and
// start-up failure to standard error. The order matters: messages sent with plain printf have to
// come before headless_start, which silences standard output.
constexpr const char *VERSION_TEXT = "vexmoor-verify %s\n"
                                     "Copyright (C) 2026 Ivra\n"
                                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                                     "This is free software: you are free to change and redistribute it.\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\n";

void print_help()
{
    printf("Usage: vexmoor-verify [--bot-agreement] FILE\n"
           "Plays the Vexmoor replay FILE again without a window and prints\n"
           "'score S level L ticks T' for the game it plays.\n"
           "\n"
           "  --bot-agreement  then print 'bot A of T': on A of the T ticks compared the\n"
           "                   controls did what the built-in bot would have done\n"
           "  --help      print this help and exit\n"
           "  --version   print the version and licence and exit\n"
           "\n"
           "Exit status: 0 when the replay reproduces the score, level and length its header\n"
           "claims; 1 when it does not ('mismatch: ...' on standard output); 2 for a file that\n"
           "cannot be read as a replay ('damaged: ...') or bad arguments; 4 for a replay of a\n"
           "logic version this program does not play ('other-version: ...').\n"
           "\n"
           "Full documentation: man 6 vexmoor-verify\n");
}

} // namespace

int main(int argc, char **argv)
{
    const char *file = nullptr;
    bool agreement = false;
    // Arguments act in order: --help or --version ends the run as soon as it is reached, while a
    // bad argument before it wins.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--bot-agreement")) {
            agreement = true;
            continue;
        }
        if (!strcmp(argv[i], "--help")) {
            print_help();
            return 0;
        }
        if (!strcmp(argv[i], "--version")) {
            printf(VERSION_TEXT, VEXMOOR_VERSION);
            return 0;
        }
        // Refuses unknown options, a lone "-" and a second file alike.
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
    // Any logic version is accepted here, so a sound file from another version gets status 4 below
    // instead of being called damaged.
    if (!replay_load(file, &replay, &reason, true)) {
        printf("damaged: %s\n", reason.c_str());
        return 2;
    }
    if (!replay_logic_known(replay)) {
        printf("other-version: recorded by logic version %s, this program plays %s\n", replay.game_version,
               GAME_LOGIC_VERSION);
        return 4;
    }
    if (!headless_start(&reason)) {
        fprintf(stderr, "vexmoor-verify: %s\n", reason.c_str());
        return 3;
    }
    BOT_AGREEMENT bot{0, 0};
    // Null turns the comparison with the bot off; otherwise bot collects the agreed and compared
    // ticks.
    HEADLESS_RESULT result = headless_play_replay(replay, agreement ? &bot : nullptr);
    // From here on only this stream reaches the original standard output.
    FILE *out = headless_output();
    fprintf(out, "%s\n", headless_result_line(result).c_str());
    if (agreement)
        fprintf(out, "bot %d of %d\n", bot.agreed, bot.ticks);
    // Tested after the result line is printed, so a mismatch shows both the score played and the
    // score claimed.
    if (!headless_reproduces(replay, result)) {
        fprintf(out, "mismatch: the replay claims score %d level %d ticks %d\n", replay.score, replay.level,
                replay.ticks);
        return 1;
    }
    return 0;
}
