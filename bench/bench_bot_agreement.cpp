// How far four kinds of play agree with the bot, over 20 seeds of Eternal each: the bot itself,
// the bot with noise, idle controls, and bot play perturbed to a human's pace. The verdict "bot"
// starts at AGREEMENT_BOT_THRESHOLD, which must lie above everything not the bot's and below the
// bot with noise.
#include "bench/bench_support.h"
#include "game/play/game.h"
#include "game/record/agreement.h"
#include "game/record/bot.h"
#include "game/record/headless.h"
#include "game/record/replay.h"
#include "game/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int SEEDS = 20;

// The kinds' own randomness, apart from the game's generator, so that they change nothing else.
std::mt19937 noise;

void idle_input(PLAYER_INPUT *input)
{
    *input = PLAYER_INPUT{};
}

void shake(PLAYER_INPUT *input, double move_share, float aim)
{
    const ENTITY &p = player[0];
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (unit(noise) < move_share)
        input->held = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 15)(noise) & 15);
    float cx = p.x + 16.0f, cy = p.y + 16.0f;
    float turn = (2.0f * unit(noise) - 1.0f) * aim;
    float dx = input->x - cx, dy = input->y - cy;
    input->x = cx + dx * std::cos(turn) - dy * std::sin(turn);
    input->y = cy + dx * std::sin(turn) + dy * std::cos(turn);
}

// The bot hiding a little: a random move on one tick in ten, its aim off by up to 0.2 rad.
void noisy_bot(PLAYER_INPUT *input)
{
    bot_input(input);
    shake(input, 0.1, 0.2f);
}

// The bot at a human's pace: its answer taken every sixth tick and held meanwhile, a random move
// on one tick in four and the aim off by up to 0.4 rad.
void perturbed(PLAYER_INPUT *input)
{
    static PLAYER_INPUT held{};
    if (player[0].tick % 6 == 0)
        bot_input(&held);
    *input = held;
    shake(input, 0.25, 0.4f);
}

struct KIND {
    const char *name;
    PLAYER_INPUT_PROC source;
};

} // namespace

int main()
{
    FILE *out = bench_headless_start("bench_bot_agreement");
    if (!out)
        return 1;
    fprintf(out, "bot agreement over %d seeds of Eternal (bench_bot_agreement), threshold %.2f\n", SEEDS,
            AGREEMENT_BOT_THRESHOLD);
    fprintf(out, "%-10s %8s %8s %8s %8s %12s\n", "kind", "min", "median", "max", "mean", "judged bot");
    const KIND kinds[] = {
        {"bot", bot_input}, {"noisy bot", noisy_bot}, {"idle", idle_input}, {"perturbed", perturbed}};
    for (const KIND &kind : kinds) {
        std::vector<double> shares;
        int judged_bot = 0;
        noise.seed(7);
        for (int s = 0; s < SEEDS; s++) {
            player_input_source = kind.source;
            headless_play(GAME_MODE_ETERNAL, 1 + static_cast<uint64_t>(s) * 104729u, CONTROLLER_TYPE_MOUSE,
                          REPLAY_MAX_TICKS);
            player_input_source = nullptr;
            const REPLAY *recorded = nullptr;
            if (!replay_recorded(&recorded))
                return 1;
            REPLAY replay = *recorded;
            BOT_AGREEMENT agreement{0, 0};
            HEADLESS_RESULT result = headless_play_replay(replay, &agreement);
            if (!headless_reproduces(replay, result)) {
                fprintf(stderr, "bench_bot_agreement: a %s game did not reproduce\n", kind.name);
                return 1;
            }
            double share = agreement_share(agreement);
            shares.push_back(share);
            judged_bot += share >= AGREEMENT_BOT_THRESHOLD;
        }
        std::sort(shares.begin(), shares.end());
        double mean = 0.0;
        for (double v : shares)
            mean += v / SEEDS;
        fprintf(out, "%-10s %7.1f%% %7.1f%% %7.1f%% %7.1f%% %9d/%d\n", kind.name, 100.0 * shares.front(),
                100.0 * shares[SEEDS / 2], 100.0 * shares.back(), 100.0 * mean, judged_bot, SEEDS);
    }
    return 0;
}
