// The bot: each tick it tries the nine ways it could move for a few ticks ahead against where the
// threats will be, takes the safest (drawn towards spirits and the middle when nothing threatens),
// and aims, leading its shot, at the nearest enemy.
#include "game/record/bot.h"

#include "game/play/enemy.h"
#include "game/play/game.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int LOOK_AHEAD = 12; // ticks each candidate move is followed for
constexpr float NEAR = 220.0f; // threats farther than this cannot reach the player in time
constexpr unsigned UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;

struct MOVE {
    unsigned held;
    float dx, dy; // unit direction
};
constexpr float D = 0.70710678f;
constexpr MOVE moves[] = {
    {0, 0, 0},           {UP, 0, -1},         {DOWN, 0, 1},         {LEFT, -1, 0},        {RIGHT, 1, 0},
    {UP | LEFT, -D, -D}, {UP | RIGHT, D, -D}, {DOWN | LEFT, -D, D}, {DOWN | RIGHT, D, D},
};

struct THREAT {
    float x, y, vx, vy; // centre and velocity
    float reach;        // centre distance at which it hits
};

float half_size(const ENTITY &e)
{
    return e.type == ENEMY_TYPE_DARK_ORB ? 32.0f : e.type == ENEMY_TYPE_ORB_SHIELD ? 8.0f : 16.0f;
}

int gather_threats(THREAT *threats, int room, float px, float py)
{
    int n = 0;
    auto add = [&](float x, float y, float vx, float vy, float reach) {
        if (n < room && std::fabs(x - px) < NEAR && std::fabs(y - py) < NEAR)
            threats[n++] = THREAT{x, y, vx, vy, reach};
    };
    for (const ENTITY &e : enemy) {
        // The orb itself does no harm; its shield does while closed.
        if (!e.active || e.type == ENEMY_TYPE_DARK_ORB || (e.type == ENEMY_TYPE_ORB_SHIELD && e.timer > 0))
            continue;
        float h = half_size(e);
        float vx = e.type == ENEMY_TYPE_ORB_SHIELD ? 0.0f : e.vx;
        float vy = e.type == ENEMY_TYPE_ORB_SHIELD ? 0.0f : e.vy;
        add(e.x + h, e.y + h, vx, vy, e.type == ENEMY_TYPE_ORB_SHIELD ? 22.0f : 26.0f);
    }
    for (const ENTITY &s : enemy_shot) {
        if (s.active)
            add(s.x + 8.0f, s.y + 8.0f, s.vx, s.vy, 22.0f);
    }
    return n;
}

// Lower is better: closeness to threats along the path, a little to the walls, and the pull of
// the nearest spirit and of the middle.
float path_cost(const MOVE &m, float px, float py, float speed, const THREAT *threats, int n,
                const ENTITY *spirit)
{
    float cost = 0.0f;
    float x = px, y = py;
    for (int k = 1; k <= LOOK_AHEAD; k++) {
        x = std::clamp(x + m.dx * speed, 16.0f, 624.0f);
        y = std::clamp(y + m.dy * speed, 16.0f, 464.0f);
        float weight = 1.0f - static_cast<float>(k - 1) / LOOK_AHEAD;
        for (int i = 0; i < n; i++) {
            const THREAT &t = threats[i];
            float tx = t.x + t.vx * k, ty = t.y + t.vy * k;
            float d = std::hypot(tx - x, ty - y);
            if (d < t.reach)
                cost += 1000.0f * weight;
            else if (d < t.reach + 60.0f)
                cost += 40.0f * weight * (t.reach + 60.0f - d) / 60.0f;
        }
    }
    float wall = std::min(std::min(x - 16.0f, 624.0f - x), std::min(y - 16.0f, 464.0f - y));
    if (wall < 48.0f)
        cost += (48.0f - wall) * 0.5f;
    if (spirit)
        cost += 0.05f * std::hypot(spirit->x + 8.0f - x, spirit->y + 8.0f - y);
    else
        cost += 0.01f * std::hypot(320.0f - x, 260.0f - y);
    return cost;
}

const ENTITY *nearest_spirit(float px, float py)
{
    const ENTITY *best = nullptr;
    float best_d = 260.0f;
    for (const ENTITY &p : powerup) {
        if (!p.active || p.type != 0)
            continue;
        float d = std::hypot(p.x + 8.0f - px, p.y + 8.0f - py);
        if (d < best_d) {
            best_d = d;
            best = &p;
        }
    }
    return best;
}

// The nearest enemy worth shooting, where it will be when a shot could reach it, and its middle
// now (tx, ty).
bool aim_point(float px, float py, float *ax, float *ay, float *tx, float *ty)
{
    const ENTITY *target = nullptr;
    float best = 1e9f;
    for (const ENTITY &e : enemy) {
        if (!e.active || e.type == ENEMY_TYPE_ORB_SHIELD)
            continue;
        float h = half_size(e);
        float d = std::hypot(e.x + h - px, e.y + h - py);
        if (d < best) {
            best = d;
            target = &e;
        }
    }
    if (!target)
        return false;
    float h = half_size(*target);
    float lead = target->type == ENEMY_TYPE_DARK_ORB ? 0.0f : best / PLAYER_SHOT_SPEED;
    *tx = target->x + h;
    *ty = target->y + h;
    *ax = *tx + target->vx * lead;
    *ay = *ty + target->vy * lead;
    return true;
}

const MOVE &best_move(float px, float py, float speed, const THREAT *threats, int n, const ENTITY *spirit)
{
    const MOVE *best = &moves[0];
    float best_cost = 1e30f;
    for (const MOVE &m : moves) {
        float c = path_cost(m, px, py, speed, threats, n, spirit);
        if (c < best_cost) {
            best_cost = c;
            best = &m;
        }
    }
    return *best;
}

} // namespace

void bot_choose(PLAYER_INPUT *input, BOT_CHOICE *choice)
{
    const ENTITY &p = player[0];
    float px = p.x + 16.0f, py = p.y + 16.0f;
    THREAT threats[MAX_ENEMIES + MAX_ENEMY_SHOTS];
    int n = gather_threats(threats, MAX_ENEMIES + MAX_ENEMY_SHOTS, px, py);
    const ENTITY *spirit = nearest_spirit(px, py);
    const MOVE &best = best_move(px, py, p.speed, threats, n, spirit);
    *input = PLAYER_INPUT{};
    input->held = static_cast<uint8_t>(best.held);
    float tx = 0.0f, ty = 0.0f;
    input->button = aim_point(px, py, &input->x, &input->y, &tx, &ty);
    if (choice)
        *choice = BOT_CHOICE{n > 0 && &best != &best_move(px, py, p.speed, threats, 0, spirit), tx, ty};
}

void bot_input(PLAYER_INPUT *input)
{
    bot_choose(input, nullptr);
}
