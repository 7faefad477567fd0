// How far kinds of play agree with the bot, over 20 seeds each: the bot itself, the bot with
// noise, idle controls, bot play perturbed to a human's pace, and the plain styles of human hands
// (standing with fire held and the aim sweeping round, circling while firing, the window test's
// script). The verdict "bot" starts at AGREEMENT_BOT_THRESHOLD, which must lie above everything
// not the bot's and below the bot with noise.
#include "bench/bench_support.h"
#include "game/play/game.h"
#include "game/record/agreement.h"
#include "game/record/bot.h"
#include "game/record/headless.h"
#include "game/record/replay.h"
#include "game/settings.h"

#include <algorithm>
#include <climits>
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

constexpr unsigned UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;

// The pointer `reach` pixels from the player's middle at `angle`, the fire button held.
void aim_round(PLAYER_INPUT *input, double angle, float reach)
{
    const ENTITY &p = player[0];
    input->button = true;
    input->x = p.x + 16.0f + reach * static_cast<float>(std::cos(angle));
    input->y = p.y + 16.0f + reach * static_cast<float>(std::sin(angle));
}

// Standing still, fire held, the aim going round `tenths` tenths of a turn a second.
template <int tenths> void sweep(PLAYER_INPUT *input)
{
    *input = PLAYER_INPUT{};
    aim_round(input, 2.0 * PI * tenths / 10.0 * player[0].tick / 60.0, 100.0f);
}

// The move of the eight whose direction is nearest `angle`.
uint8_t toward(double angle)
{
    constexpr unsigned octant[8] = {RIGHT, DOWN | RIGHT, DOWN, DOWN | LEFT, LEFT, UP | LEFT, UP, UP | RIGHT};
    int k = static_cast<int>(std::lround(angle / (PI / 4.0)));
    return static_cast<uint8_t>(octant[(k % 8 + 8) % 8]);
}

// Running round a circle (a lap in four seconds) with fire held.
double circling(PLAYER_INPUT *input)
{
    *input = PLAYER_INPUT{};
    double heading = 2.0 * PI * player[0].tick / 240.0;
    input->held = toward(heading + PI / 2.0);
    return heading;
}

void circle_sweeping(PLAYER_INPUT *input)
{
    double heading = circling(input);
    aim_round(input, 3.0 * heading, 100.0f);
}

// The pointer on the nearest enemy where it is now, as a player's eye finds it, fire held; with
// none, the aim at `angle`.
void aim_nearest(PLAYER_INPUT *input, double angle)
{
    const ENTITY &p = player[0];
    const ENTITY *target = nullptr;
    float best = 1e9f;
    for (const ENTITY &e : enemy) {
        float d = std::hypot(e.x - p.x, e.y - p.y);
        if (e.active && d < best) {
            best = d;
            target = &e;
        }
    }
    aim_round(input, angle, 100.0f);
    if (target) {
        input->x = target->x + 16.0f;
        input->y = target->y + 16.0f;
    }
}

void circle_aiming(PLAYER_INPUT *input)
{
    aim_nearest(input, circling(input));
}

void still_aiming(PLAYER_INPUT *input)
{
    *input = PLAYER_INPUT{};
    aim_nearest(input, 0.0);
}

// The window test's hands: the pointer round a fixed circle in the middle, a step of 0.5 rad
// every tenth of a second, fire held, walking right then left a second at a time.
void window_script(PLAYER_INPUT *input)
{
    *input = PLAYER_INPUT{};
    int32_t tick = player[0].tick;
    double angle = tick / 6 * 0.5;
    input->held = static_cast<uint8_t>(tick / 60 % 2 ? LEFT : RIGHT);
    input->button = true;
    input->x = 320.0f + 150.0f * static_cast<float>(std::cos(angle));
    input->y = 240.0f + 150.0f * static_cast<float>(std::sin(angle));
}

struct KIND {
    const char *name;
    PLAYER_INPUT_PROC source;
    int32_t mode;
    int32_t ticks; // at most
};

} // namespace

int main()
{
    FILE *out = bench_headless_start("bench_bot_agreement");
    if (!out)
        return 1;
    fprintf(out, "bot agreement over %d seeds each (bench_bot_agreement), threshold %.2f\n", SEEDS,
            AGREEMENT_BOT_THRESHOLD);
    fprintf(out, "%-38s %8s %8s %8s %8s %12s %9s\n", "kind", "min", "median", "max", "mean", "judged bot",
            "fewest");
    constexpr int32_t ETERNAL = GAME_MODE_ETERNAL, EASY = GAME_MODE_STORY_EASY, WHOLE = REPLAY_MAX_TICKS;
    const KIND kinds[] = {{"bot", bot_input, ETERNAL, WHOLE},
                          {"bot, 5 s", bot_input, ETERNAL, 300},
                          {"bot, 90 s", bot_input, ETERNAL, 5400},
                          {"noisy bot", noisy_bot, ETERNAL, WHOLE},
                          {"idle", idle_input, ETERNAL, WHOLE},
                          {"perturbed", perturbed, ETERNAL, WHOLE},
                          {"still, sweeping 0.2 turns/s", sweep<2>, ETERNAL, WHOLE},
                          {"still, sweeping 1 turn/s", sweep<10>, ETERNAL, WHOLE},
                          {"still, sweeping 3 turns/s", sweep<30>, ETERNAL, WHOLE},
                          {"still, sweeping 1 turn/s, easy 6 s", sweep<10>, EASY, 360},
                          {"circling, sweeping", circle_sweeping, ETERNAL, WHOLE},
                          {"circling, aiming at the nearest", circle_aiming, ETERNAL, WHOLE},
                          {"still, aiming at the nearest", still_aiming, ETERNAL, WHOLE},
                          {"still, aiming at the nearest, easy 6 s", still_aiming, EASY, 360},
                          {"window script, easy 12 s", window_script, EASY, 720},
                          {"window script, eternal", window_script, ETERNAL, WHOLE}};
    for (const KIND &kind : kinds) {
        std::vector<double> shares;
        int judged_bot = 0;
        int32_t fewest = INT32_MAX; // ticks compared in a game
        noise.seed(7);
        for (int s = 0; s < SEEDS; s++) {
            player_input_source = kind.source;
            headless_play(kind.mode, 1 + static_cast<uint64_t>(s) * 104729u, CONTROLLER_TYPE_MOUSE,
                          kind.ticks);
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
            fewest = std::min(fewest, agreement.ticks);
            judged_bot += agreement_is_bot(agreement);
        }
        std::sort(shares.begin(), shares.end());
        double mean = 0.0;
        for (double v : shares)
            mean += v / SEEDS;
        fprintf(out, "%-38s %7.1f%% %7.1f%% %7.1f%% %7.1f%% %9d/%d %9d\n", kind.name, 100.0 * shares.front(),
                100.0 * shares[SEEDS / 2], 100.0 * shares.back(), 100.0 * mean, judged_bot, SEEDS, fewest);
    }
    return 0;
}
