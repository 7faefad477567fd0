// Shots and spirits: every shot's flight and hits, every point scored, spirits and the multiplier.
#include "game/play/projectile.h"

#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/play/render.h"
#include "ovx/animation.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "ovx/sound.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

// Moves shots and spirits, tests them for hits and applies what follows. Each tick
// projectile_logic files the active enemies into a grid, runs the player's shots against it, then
// runs the enemy shots against the player. A killed demon or archdemon yields points and a spirit,
// and collected spirits raise session.multiplier, which scales all later points. The grid is
// filled once per tick and not updated as enemies die, so each hit test checks the active flag
// again. A collision box has to be moved to its entity's new position before it is tested.
constexpr int32_t SCORE_TEXT_LIFE = 30;
constexpr int32_t SPIRIT_LIFE = 120;
constexpr int32_t MAX_MULTIPLIER = 10;
constexpr int32_t ORB_SHIELD_FIRST = 1;
constexpr int32_t ORB_SHIELD_LAST = 32;

// Both the score and the floating text use the multiplied amount: 25 points at multiplier 4 add
// and show 100.
void add_points(int32_t points, float text_x, float text_y)
{
    int32_t gained = points * session.multiplier;
    session.score += gained;
    char text[16];
    snprintf(text, sizeof text, "%d", gained);
    generate_text_particle(text, SCORE_TEXT_LIFE, text_x, text_y);
}

// A demon or an archdemon hit by a player shot.
void destroy_enemy(ENTITY &e)
{
    bool demon = e.type == ENEMY_TYPE_DEMON;
    e.active = false;
    generate_death_particles(demon ? 4 : 6, e.x, e.y);
    add_points(demon ? 25 : 100, e.x + 16.0f, e.y);
    // The spirit drifts on at half the enemy's velocity; it is silently left out when no powerup
    // slot is free.
    generate_powerup(0, e.x + 8.0f, e.y + 8.0f, e.vx * 0.5f, e.vy * 0.5f);
    ovx_play_sample(sample[SAMPLE_HIT], 1.0f, ovx_get_sound_position(player[0].x, player[0].y, e.x, e.y),
                    1.0f);
}

void destroy_dark_orb(ENTITY &orb)
{
    ovx_play_sample(sample[SAMPLE_ORB_DIE], 1.0f, 0.0f, 1.0f);
    orb.active = false;
    generate_death_particles(9, orb.x, orb.y);
    add_points(10000, orb.x + 32.0f, orb.y);
    // The shield segments are expected in these fixed slots. They go without points, and each slot
    // gives a burst whether or not it was still active.
    for (int i = ORB_SHIELD_FIRST; i <= ORB_SHIELD_LAST; i++) {
        enemy[i].active = false;
        generate_death_particles(10, enemy[i].x, enemy[i].y);
    }
    // Player shots run before enemy shots in projectile_logic, so clearing these here means none
    // can hit the player in the tick the orb dies.
    for (ENTITY &s : enemy_shot)
        s.active = false;
}

void hit_enemy(ENTITY &shot, ENTITY &e)
{
    switch (e.type) {
    case ENEMY_TYPE_DEMON:
    case ENEMY_TYPE_ARCHDEMON:
        shot.active = false;
        destroy_enemy(e);
        break;
    case ENEMY_TYPE_DARK_ORB:
        shot.active = false;
        // count is the number of hits left. The hit that takes it from 1 to 0 destroys the orb; at
        // 0 or below a shot is still used up but changes nothing.
        if (e.count > 0) {
            e.timer = 30;
            if (--e.count == 0)
                destroy_dark_orb(e);
        }
        break;
    case ENEMY_TYPE_ORB_SHIELD:
        // An open segment lets shots through, each one shortening its open time.
        if (e.timer != 0) {
            e.timer--;
        } else {
            // A closed segment stops the shot and opens for 30, the same timer that passing shots
            // then shorten.
            shot.active = false;
            e.timer = 30;
        }
        break;
    default:
        break;
    }
}

// No enemy box reaches further than 52 pixels from its sprite's corner towards a shot's box, so
// anything further away cannot overlap and its box need not be looked at.
bool near_enough(const ENTITY &s, const ENTITY &e)
{
    // Phrased as a negation so that a coordinate that is not a number passes, since its
    // comparisons are false, and the box test decides.
    return !(fabsf(e.x - s.x) > 64.0f || fabsf(e.y - s.y) > 64.0f);
}

bool outside_arena(const ENTITY &s)
{
    return s.x < -16.0f || s.x > 640.0f || s.y < -16.0f || s.y > 480.0f;
}

// The active enemies by 32-pixel cell, as sets of their slots. A shot looks only at the slots in
// the cells its reach touches, in slot order, so that it hits what a scan of every enemy would and
// in the same order. Enemies and shots off the grid fall into its edge cells.
constexpr float CELL = 32.0f, GRID_LEFT = -192.0f, GRID_TOP = -192.0f;
// The grid spans x from -192 to 832 and y from -192 to 672, well beyond the 640 by 480 arena. Each
// cell holds one bit per enemy slot, in whole 64-bit words.
constexpr int GRID_W = 32, GRID_H = 27, SLOT_WORDS = MAX_ENEMIES / 64;
static_assert(MAX_ENEMIES % 64 == 0);
struct ENEMY_GRID {
    uint64_t cell[GRID_H][GRID_W][SLOT_WORDS];
    bool scan_all; // a position that is not a number fits no cell
};
ENEMY_GRID grid;

// Cell number along one axis, clamped to 0 and n - 1: x 100 gives 292 / 32, so column 9. The upper
// limit is compared as a float because converting an out-of-range float to int is undefined; a
// value that is not a number gives 0.
int grid_index(float v, float origin, int n)
{
    float c = std::floor((v - origin) / CELL);
    if (!(c > 0.0f))
        return 0;
    return c >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(c);
}

void fill_enemy_grid()
{
    // This also clears scan_all, so one bad position affects a single tick.
    memset(&grid, 0, sizeof grid);
    for (int i = 0; i < MAX_ENEMIES; i++) {
        const ENTITY &e = enemy[i];
        if (!e.active)
            continue;
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            grid.scan_all = true;
        uint64_t *slots = grid.cell[grid_index(e.y, GRID_TOP, GRID_H)][grid_index(e.x, GRID_LEFT, GRID_W)];
        // Slot 70 becomes bit 6 of word 1. The 64-bit one is needed because shifting a plain int
        // that far is undefined.
        slots[i / 64] |= uint64_t{1} << (i % 64);
    }
}

void shoot_at(ENTITY &s, ENTITY &e)
{
    if (e.active && near_enough(s, e) && ovx_check_object_collision(s.object, e.object))
        hit_enemy(s, e);
}

void player_shot_logic(ENTITY &s)
{
    s.x += s.vx;
    s.y += s.vy;
    ovx_move_collision_object_xy(s.object, s.x, s.y);
    // A shot already used up goes on testing, so it can take out everything it overlaps this tick.
    if (grid.scan_all || !std::isfinite(s.x) || !std::isfinite(s.y)) {
        for (ENTITY &e : enemy)
            shoot_at(s, e);
    } else {
        // A pixel beyond the reach near_enough allows, against rounding.
        constexpr float REACH = 65.0f;
        // Merging the cells into one set before testing restores slot order across cells, and each
        // enemy is tested at most once per shot and tick.
        uint64_t slots[SLOT_WORDS] = {};
        // At x 100 the reach runs from 35 to 165, which is columns 7 to 11.
        int c0 = grid_index(s.x - REACH, GRID_LEFT, GRID_W), c1 = grid_index(s.x + REACH, GRID_LEFT, GRID_W);
        int r0 = grid_index(s.y - REACH, GRID_TOP, GRID_H), r1 = grid_index(s.y + REACH, GRID_TOP, GRID_H);
        for (int r = r0; r <= r1; r++) {
            for (int c = c0; c <= c1; c++) {
                for (int w = 0; w < SLOT_WORDS; w++)
                    slots[w] |= grid.cell[r][c][w];
            }
        }
        // Takes the lowest set bit, then clears it with bits & (bits - 1), so slots come out in
        // ascending order. The loop condition keeps zero away from __builtin_ctzll, whose result
        // is undefined there.
        for (int w = 0; w < SLOT_WORDS; w++) {
            for (uint64_t bits = slots[w]; bits; bits &= bits - 1)
                shoot_at(s, enemy[w * 64 + __builtin_ctzll(bits)]);
        }
    }
    if (outside_arena(s))
        s.active = false;
    s.tick++;
}

void enemy_shot_logic(ENTITY &s)
{
    s.x += s.vx;
    s.y += s.vy;
    ovx_move_collision_object_xy(s.object, s.x, s.y);
    if (player[0].active && ovx_check_object_collision(s.object, player[0].object)) {
        s.active = false;
        // This makes the player inactive, so further enemy shots in the same tick cannot take a
        // second life.
        player_lose_life();
    }
    // A shot with a nonzero timer bounces while count lasts, the limits being the arena size less
    // 16 pixels. A corner costs two bounces and may take count to -1, hence the test for above
    // zero. Once spent, the shot flies on until it is outside the arena.
    if (s.timer != 0 && s.count > 0) {
        if (s.x < 0.0f || s.x >= 624.0f) {
            s.vx = -s.vx;
            s.count--;
        }
        if (s.y < 0.0f || s.y >= 464.0f) {
            s.vy = -s.vy;
            s.count--;
        }
    } else if (outside_arena(s)) {
        s.active = false;
    }
    s.tick++;
}

void collect_spirit(ENTITY &p)
{
    ENTITY &pl = player[0];
    ovx_play_sample(sample[SAMPLE_POWERUP], 1.0f, 0.5f, 1.0f);
    for (int i = 0; i < 6; i++) {
        double d = 2.0 * PI * ovx_drand(&session.rng_state);
        double s = 2.0 + 4.0 * ovx_drand(&session.rng_state);
        int32_t life = 15 + ovx_random(&session.rng_state, 25);
        generate_particle(8, life, p.x, p.y, static_cast<float>(d), static_cast<float>(s));
    }
    // Scored before the multiplier can rise, so the spirit that raises it still counts at the old
    // value.
    add_points(10, pl.x + 16.0f, pl.y);
    // The old value is compared: starting from 0, nine spirits only count and the tenth, seeing 9,
    // raises the multiplier. At the maximum the count still restarts, without sound or text.
    if (session.multiplier_tick++ >= 9) {
        if (session.multiplier < MAX_MULTIPLIER) {
            ovx_play_sample(sample[SAMPLE_MULTIPLIER], 1.0f, 0.5f, 1.0f);
            session.multiplier++;
            char text[16];
            if (session.multiplier == MAX_MULTIPLIER) {
                ovx_play_sample(sample[SAMPLE_MAX_MULTIPLIER], 1.0f, 0.5f, 1.0f);
                snprintf(text, sizeof text, "Max");
            } else {
                snprintf(text, sizeof text, "x%d", session.multiplier);
            }
            generate_text_particle(text, SCORE_TEXT_LIFE, pl.x + 16.0f, pl.y - 16.0f);
        }
        session.multiplier_tick = 0;
    }
    p.active = false;
}

} // namespace

void projectile_logic()
{
    // Has to come before the player's shots, which would otherwise look for enemies in the cells
    // of the previous tick.
    fill_enemy_grid();
    for (ENTITY &s : player_shot) {
        if (s.active)
            player_shot_logic(s);
    }
    for (ENTITY &s : enemy_shot) {
        if (s.active)
            enemy_shot_logic(s);
    }
}

void projectile_render()
{
    for (const ENTITY &s : player_shot) {
        if (s.active && render_visible(s.x, s.y, 16.0f, 16.0f))
            ovx_draw_animation(animation[ANIMATION_PLAYER_SHOT], ovx_color_white, s.tick, s.x, s.y, 0.0f, 0);
    }
    for (const ENTITY &s : enemy_shot) {
        if (s.active && render_visible(s.x, s.y, 16.0f, 16.0f))
            ovx_draw_animation(animation[ANIMATION_ENEMY_SHOT], ovx_color_white, s.tick, s.x, s.y, 0.0f, 0);
    }
}

void generate_powerup(int32_t type, float x, float y, float vx, float vy)
{
    ENTITY *p = first_free_entity(powerup);
    if (!p)
        return;
    p->type = type;
    p->x = x;
    p->y = y;
    p->vx = vx;
    p->vy = vy;
    p->timer = SPIRIT_LIFE;
    p->active = true;
}

void powerup_logic()
{
    for (ENTITY &p : powerup) {
        if (!p.active || p.type != 0)
            continue;
        // The value before the decrement decides, so a spirit on its last tick expires without
        // being tested for pickup.
        int32_t left = p.timer--;
        p.x += p.vx;
        p.y += p.vy;
        if (left <= 1) {
            p.active = false;
        } else {
            ovx_move_collision_object_xy(p.object, p.x, p.y);
            if (player[0].active && ovx_check_object_collision(p.object, player[0].object))
                collect_spirit(p);
        }
        p.tick++;
    }
}

void powerup_render()
{
    for (const ENTITY &p : powerup) {
        if (!p.active || p.type != 0 || !render_visible(p.x, p.y, 16.0f, 16.0f))
            continue;
        // Relies on generate_powerup starting timer at SPIRIT_LIFE: with 60 ticks left the spirit
        // is drawn at half strength.
        float f = static_cast<float>(p.timer) / static_cast<float>(SPIRIT_LIFE);
        ovx_draw_animation(animation[ANIMATION_SPIRIT], al_map_rgba_f(f, f, f, f), p.tick, p.x, p.y, 0.0f, 0);
    }
}
