// Whole games without a display: the framework brought up with no window and no sound, the game
// started as the title would start it, and its logic run tick after tick until it ends.
#include "game/record/headless.h"

#include "game/assets.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/player.h"
#include "game/record/bot.h"
#include "game/settings.h"
#include "ovx/data.h"
#include "ovx/ovx.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Plays whole games with no window and reduces each to its score, level, tick count and whether it
// was won. headless_start has to succeed first; it points standard output at /dev/null and keeps
// the original in `output`, where the result line goes. Bot games and replays share the loop in
// headless_play and differ in where the controls come from. The world is held in shared game
// state, so games run one after another.
FILE *output = stdout;

// Loaders report on standard output as they go; a script reading our one line must not see them.
void silence_standard_output()
{
    // Text still buffered would otherwise be flushed after the switch below and end up in
    // /dev/null.
    fflush(stdout);
    int kept = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If either descriptor is missing nothing is redirected, and output stays stdout.
    if (kept < 0 || null < 0) {
        if (kept >= 0)
            close(kept);
        if (null >= 0)
            close(null);
        return;
    }
    FILE *f = fdopen(kept, "w");
    if (!f) {
        close(kept);
        close(null);
        return;
    }
    dup2(null, STDOUT_FILENO);
    close(null);
    output = f;
}

// The mode a command-line name (story, story-easy, eternal) stands for, or -1.
int32_t headless_mode(const char *name)
{
    constexpr const char *names[GAME_MODES] = {"story", "story-easy", "eternal"};
    for (int32_t m = 0; m < GAME_MODES; m++) {
        if (name && !strcmp(name, names[m]))
            return m;
    }
    return -1;
}

} // namespace

// This is plain stdout until headless_start has run, so a caller should fetch it after that.
FILE *headless_output()
{
    return output;
}

bool headless_start(std::string *reason)
{
    silence_standard_output();
    settings_name_the_game();
    if (!ovx_initialize("Vexmoor", 640, 480, 60.0, nullptr, nullptr, OVX_FLAG_NO_DISPLAY, nullptr)) {
        *reason = "the framework could not start";
        return false;
    }
    if (const char *missing = ovx_data_error()) {
        *reason = missing;
        return false;
    }
    controller = ovx_create_controller(8);
    if (!controller) {
        *reason = "out of memory";
        return false;
    }
    settings.upload_scores = false;
    replay_keep_files = false;
    return true;
}

HEADLESS_RESULT headless_play(int32_t mode, uint64_t seed, int32_t layout, int32_t max_ticks,
                              void (*each_tick)())
{
    HEADLESS_RESULT result{};
    game_seed(mode, seed, layout);
    if (!game_init(mode))
        return result;
    replay_record_start();
    GAME_EVENT event = GAME_EVENT_NONE;
    while (result.ticks < max_ticks) {
        event = level_game_logic();
        result.ticks++;
        // The ending tick is counted but gets no each_tick call: a game over on tick 500 reports
        // 500 ticks after 499 calls.
        if (event == GAME_EVENT_OVER || event == GAME_EVENT_STORY_END)
            break;
        if (each_tick)
            each_tick();
    }
    replay_record_finish();
    game_exit();
    // A game cut off at max_ticks leaves the loop without an ending event and so counts as not
    // won.
    result.won = event == GAME_EVENT_STORY_END;
    // Score and level are read after game_exit, which therefore must leave them in place.
    result.score = session.score;
    result.level = replay_shown_level();
    return result;
}

HEADLESS_RESULT headless_play_bot(int32_t mode, uint64_t seed)
{
    player_input_source = bot_input;
    HEADLESS_RESULT result = headless_play(mode, seed, CONTROLLER_TYPE_MOUSE, REPLAY_MAX_TICKS);
    player_input_source = nullptr;
    return result;
}

// The order matters: agreement_count wraps the input source it finds, so the replay's must be
// installed first. Taking them down in reverse puts the replay's source back before
// replay_play(nullptr) ends it.
HEADLESS_RESULT headless_play_replay(const REPLAY &replay, BOT_AGREEMENT *agreement)
{
    replay_play(&replay);
    if (agreement)
        agreement_count(agreement);
    HEADLESS_RESULT result = headless_play(replay.mode, replay.seed, replay.layout, replay.ticks);
    agreement_count(nullptr);
    replay_play(nullptr);
    return result;
}

bool headless_reproduces(const REPLAY &replay, const HEADLESS_RESULT &result)
{
    return result.score == replay.score && result.level == replay.level && result.ticks == replay.ticks;
}

std::string headless_result_line(const HEADLESS_RESULT &result)
{
    // Three 32-bit numbers of at most 11 characters and 20 fixed ones make 53, well within the
    // buffer.
    char line[96];
    snprintf(line, sizeof line, "score %d level %d ticks %d", result.score, result.level, result.ticks);
    return line;
}

bool headless_game_arguments(const char *mode, const char *seed, int32_t *m, uint64_t *n)
{
    *m = headless_mode(mode);
    if (*m < 0) {
        fprintf(stderr, "vexmoor: --mode takes story, story-easy or eternal\n");
        return false;
    }
    char *end = nullptr;
    errno = 0;
    // strtoull itself would accept "-1" and wrap it to the largest value, so the first character
    // must be a digit; otherwise end stays null and the next test refuses. "12x" fails on *end,
    // and 18446744073709551616 on errno.
    unsigned long long value = seed && *seed >= '0' && *seed <= '9' ? strtoull(seed, &end, 10) : 0;
    if (!end || *end || errno) {
        fprintf(stderr, "vexmoor: --seed takes a whole number from 0 to 18446744073709551615\n");
        return false;
    }
    *n = value;
    return true;
}

// Returns 2 for bad arguments, 1 when the game or its file fails, and 0 once the result line is
// printed.
int headless_bot_command(const char *mode, const char *seed, const char *record)
{
    int32_t m;
    uint64_t n;
    if (!headless_game_arguments(mode, seed, &m, &n))
        return 2;
    // Start-up moves into the data directory: a path given relative to where the command was run
    // is made whole first.
    std::string path = record ? record : "";
    if (record && record[0] != '/') {
        char here[4096];
        if (!getcwd(here, sizeof here)) {
            fprintf(stderr, "vexmoor: cannot tell the working directory to write %s in\n", record);
            return 1;
        }
        path = std::string(here) + "/" + record;
    }
    std::string reason;
    if (!headless_start(&reason)) {
        fprintf(stderr, "vexmoor: %s\n", reason.c_str());
        return 1;
    }
    HEADLESS_RESULT result = headless_play_bot(m, n);
    const REPLAY *replay = nullptr;
    // headless_play_bot has no failure value of its own, so a missing recording is what tells that
    // no game was played.
    if (!replay_recorded(&replay)) {
        fprintf(stderr, "vexmoor: the game could not be played\n");
        return 1;
    }
    if (record && !replay_save(*replay, path.c_str())) {
        fprintf(stderr, "vexmoor: cannot write the replay to %s\n", record);
        return 1;
    }
    fprintf(output, "%s\n", headless_result_line(result).c_str());
    return 0;
}
