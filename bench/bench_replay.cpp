// The bot over 20 seeds per mode (median level and score, Story-Easy wins), then how fast its
// replays verify: CPU ticks per second for a typical game and for the most crowded one.
#include "bench/bench_support.h"
#include "game/front/state.h"
#include "game/play/game.h"
#include "game/record/headless.h"
#include "game/record/replay.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int SEEDS = 20;
const char *mode_name[GAME_MODES] = {"story", "story-easy", "eternal"};

// CPU time of the whole process, all threads together, so time spent waiting or preempted is left
// out. Only the difference between two calls means anything.
double cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Works on a copy, so the caller's order stays as it was. An even count gives the upper of the two
// middle values: 20 seeds pick index 10, the eleventh smallest. The vector must not be empty.
template <typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Filled by count_active, which takes no arguments and so needs a global; main zeroes it before
// each game.
long active_entities_sum = 0;

// Sums the active flags, so a shot alive for 10 ticks adds 10; dividing by the ticks gives the
// mean crowd.
void count_active()
{
    for (const ENTITY *array : {enemy, player_shot, enemy_shot})
        for (int i = 0; i < 256; i++)
            active_entities_sum += array[i].active;
}

struct GAME {
    REPLAY replay;
    double crowd; // mean active enemies and shots per tick
};

void verify_speed(const char *what, const GAME &g)
{
    // Best of three, so that a stray scheduling hiccup does not count against the logic.
    double best = 1e9;
    HEADLESS_RESULT r{};
    for (int k = 0; k < 3; k++) {
        double start = cpu_seconds();
        r = headless_play_replay(g.replay);
        best = std::min(best, cpu_seconds() - start);
    }
    double per_second = r.ticks / best;
    // The game runs at 60 ticks a second, so 20 minutes are 72000 ticks. At 72000 ticks/s this
    // prints 1200x real time and 1.00 s.
    fprintf(headless_output(),
            "verify %-8s %-10s %6d ticks, %6.1f entities/tick: %.3f s CPU, %9.0f ticks/s = %6.0fx real time, "
            "20-minute game %.2f s CPU, %s\n",
            what, mode_name[g.replay.mode], r.ticks, g.crowd, best, per_second, per_second / 60.0,
            72000.0 / per_second, headless_reproduces(g.replay, r) ? "reproduced" : "NOT REPRODUCED");
}

} // namespace

int main()
{
    FILE *out = bench_headless_start("bench_replay");
    if (!out)
        return 1;
    std::vector<GAME> games;
    fprintf(out, "bot over %d seeds per mode (bench_replay)\n", SEEDS);
    fprintf(out, "%-11s %12s %12s %10s %10s %6s\n", "mode", "median level", "median score", "min score",
            "max score", "wins");
    for (int32_t mode = 0; mode < GAME_MODES; mode++) {
        std::vector<int32_t> levels, scores;
        int wins = 0;
        for (int s = 0; s < SEEDS; s++) {
            HEADLESS_RESULT r = headless_play_bot(mode, 1 + static_cast<uint64_t>(s) * 104729u);
            const REPLAY *replay = nullptr;
            if (replay_recorded(&replay))
                games.push_back(GAME{*replay, 0.0});
            levels.push_back(r.level);
            scores.push_back(r.score);
            wins += r.won;
        }
        fprintf(out, "%-11s %12d %12d %10d %10d %3d/%d\n", mode_name[mode], median(levels), median(scores),
                *std::min_element(scores.begin(), scores.end()),
                *std::max_element(scores.begin(), scores.end()), wins, SEEDS);
    }
    fflush(out);
    // How crowded each game was, from one untimed playing.
    for (GAME &g : games) {
        active_entities_sum = 0;
        replay_play(&g.replay);
        HEADLESS_RESULT r =
            headless_play(g.replay.mode, g.replay.seed, g.replay.layout, g.replay.ticks, count_active);
        replay_play(nullptr);
        g.crowd = r.ticks ? static_cast<double>(active_entities_sum) / r.ticks : 0.0;
    }
    std::vector<GAME> story;
    for (const GAME &g : games) {
        if (g.replay.mode == GAME_MODE_STORY)
            story.push_back(g);
    }
    std::sort(story.begin(), story.end(),
              [](const GAME &a, const GAME &b) { return a.replay.ticks < b.replay.ticks; });
    const GAME &crowded = *std::max_element(games.begin(), games.end(),
                                            [](const GAME &a, const GAME &b) { return a.crowd < b.crowd; });
    const GAME &longest = *std::max_element(games.begin(), games.end(), [](const GAME &a, const GAME &b) {
        return a.replay.ticks < b.replay.ticks;
    });
    verify_speed("typical", story[story.size() / 2]);
    verify_speed("crowded", crowded);
    verify_speed("longest", longest);
    return 0;
}
