// Enemies: demons and archdemons streaming in from the spawn points, the dark orb with its two
// counter-rotating shield rings, enemy fire, and their drawing.
#include "game/play/enemy.h"

#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/play/render.h"
#include "ovx/animation.h"
#include "ovx/collision.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "ovx/sound.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int ORB_SLOT = 0;
constexpr int SHIELD_SEGMENTS = 32; // slots 1 to 32: the inner ring, then the outer one
constexpr int RING_SEGMENTS = 16;
constexpr float ORB_TOP = 48.0f; // where the orb's descent ends and its sweep begins

void place_at_spawn_point(ENTITY &e)
{
    int s = ovx_random(&session.rng_state, session.enemy_spawners);
    e.x = session.enemy_spawner[s][0];
    e.y = session.enemy_spawner[s][1];
}

// Heading and velocity towards the player.
void home_in(ENTITY &e)
{
    const ENTITY &p = player[0];
    e.angle = static_cast<float>(atan2(e.y - p.y, e.x - p.x) + PI);
    e.vx = cosf(e.angle) * e.speed;
    e.vy = sinf(e.angle) * e.speed;
}

// Chances are out of `out_of` per tick: Story-Easy rolls against three times the range. A new
// enemy gets its heading at once: should the player die before its first move, it must still have
// a way out of the arena, or the game would wait for it for ever.
void spawn_enemies(int out_of)
{
    if (ovx_random(&session.rng_state, out_of) < session.level.enemy_rate) {
        if (ENTITY *e = first_free_entity(enemy)) {
            place_at_spawn_point(*e);
            e->type = ENEMY_TYPE_DEMON;
            e->speed =
                static_cast<float>((session.level.enemy_speed - 2.0) * ovx_drand(&session.rng_state) + 2.0);
            home_in(*e);
            e->active = true;
        }
    }
    if (ovx_random(&session.rng_state, out_of) < session.level.archdemon_rate) {
        if (ENTITY *e = first_free_entity(enemy)) {
            place_at_spawn_point(*e);
            e->type = ENEMY_TYPE_ARCHDEMON;
            e->speed = static_cast<float>(
                ((session.level.enemy_speed - 2.0) * ovx_drand(&session.rng_state) + 2.0) * 0.5);
            e->timer = 60;
            home_in(*e);
            e->active = true;
        }
    }
}

// Steps 1 to 3 of a demon: homing (or fleeing faster along its heading while the player is
// dead), moving, and touching the player.
void chase(ENTITY &e)
{
    if (player[0].active) {
        home_in(e);
    } else {
        e.vx *= 1.01f;
        e.vy *= 1.01f;
    }
    e.x += e.vx;
    e.y += e.vy;
    ovx_move_collision_object_xy(e.object, e.x, e.y);
    if (player[0].active && ovx_check_object_collision(e.object, player[0].object)) {
        player_lose_life();
        e.active = false;
    }
}

void leave_arena(ENTITY &e)
{
    if (e.x < -34.0f || e.x > 642.0f || e.y < -34.0f || e.y > 482.0f)
        e.active = false;
}

void archdemon_logic(ENTITY &e)
{
    chase(e);
    if (e.timer > 0) {
        e.timer--;
    } else if (player[0].active && ovx_random(&session.rng_state, 1000) < session.level.archdemon_fire_rate) {
        enemy_fire_shot(false, e.x + 8.0f, e.y + 8.0f, e.angle);
        e.timer = 60;
    }
    leave_arena(e);
}

// Places one shield segment on its ring; open segments (timer above 0) do not hurt.
void shield_segment_logic(const ENTITY &orb, ENTITY &s, int index, double turn, double radius)
{
    if (s.timer > 0)
        s.timer--;
    double angle = index * (PI / 8.0) + turn * 2.0 * PI;
    s.angle = static_cast<float>(angle);
    s.x = static_cast<float>(orb.x + 32.0 + radius * cos(angle) - 8.0);
    s.y = static_cast<float>(orb.y + 32.0 + radius * sin(angle) - 8.0);
    ovx_move_collision_object_xy(s.object, s.x, s.y);
    if (s.timer == 0 && player[0].active && ovx_check_object_collision(s.object, player[0].object)) {
        player_lose_life();
        s.timer = 30;
    }
}

void dark_orb_logic(ENTITY &orb)
{
    if (orb.y < ORB_TOP) {
        orb.y += 0.5f;
    } else if (orb.angle < 0.0f) {
        orb.vx = std::max(orb.vx - 0.1f, -4.0f);
        orb.x += orb.vx;
        if (orb.x < 240.0f)
            orb.angle = -orb.angle;
    } else {
        orb.vx = std::min(orb.vx + 0.1f, 4.0f);
        orb.x += orb.vx;
        if (orb.x > 336.0f)
            orb.angle = -orb.angle;
    }
    ovx_move_collision_object_xy(orb.object, orb.x, orb.y);
    if (orb.timer > 0)
        orb.timer--;
    const ENTITY &p = player[0];
    int period = session.game_mode == GAME_MODE_STORY ? 60 : 90;
    if (orb.tick % period == 0 && p.active && orb.y >= ORB_TOP) {
        double aim = atan2((orb.y + 32.0) - (p.y + 16.0), (orb.x + 32.0) - (p.x + 16.0)) + PI;
        enemy_fire_shot(true, orb.x + 24.0f, orb.y + 24.0f, static_cast<float>(aim));
    }
    // The segments follow the orb whatever their own active flag says.
    double turn = static_cast<float>(orb.tick) / 240.0;
    for (int i = 0; i < RING_SEGMENTS; i++)
        shield_segment_logic(orb, enemy[1 + i], i, turn, 96.0);
    for (int k = RING_SEGMENTS; k < SHIELD_SEGMENTS; k++)
        shield_segment_logic(orb, enemy[1 + k], k, -turn, 128.0);
}

// Whether any of the sprite or its shadow can be seen: a rotated sprite reaches up to 7 pixels
// beyond its square, its shadow 4 more.
bool on_screen(const ENTITY &e)
{
    float size = e.type == ENEMY_TYPE_DARK_ORB ? 64.0f : e.type == ENEMY_TYPE_ORB_SHIELD ? 16.0f : 32.0f;
    return render_visible(e.x - 8.0f, e.y - 8.0f, size + 20.0f, size + 20.0f);
}

} // namespace

void enemy_spawn_logic_normal()
{
    spawn_enemies(1000);
}

void enemy_spawn_logic_easy()
{
    spawn_enemies(3000);
}

void enemy_spawn_dark_orb()
{
    ENTITY &orb = enemy[ORB_SLOT];
    orb.type = ENEMY_TYPE_DARK_ORB;
    orb.x = 288.0f;
    orb.y = -192.0f;
    orb.vx = -1.5f;
    orb.angle = -1.0f;
    orb.tick = 0;
    orb.timer = 0;
    orb.count = 160;
    orb.active = true;
    ovx_recreate_collision_object(orb.object, 12.0f, 12.0f, 40.0f, 40.0f, 32, 32, 0);
    for (int i = 1; i <= SHIELD_SEGMENTS; i++) {
        enemy[i].type = ENEMY_TYPE_ORB_SHIELD;
        enemy[i].active = true;
        ovx_recreate_collision_object(enemy[i].object, 0.0f, 0.0f, 16.0f, 16.0f, 32, 32, 0);
    }
}

void enemy_logic()
{
    for (ENTITY &e : enemy) {
        if (!e.active)
            continue;
        switch (e.type) {
        case ENEMY_TYPE_DEMON:
            chase(e);
            leave_arena(e);
            break;
        case ENEMY_TYPE_ARCHDEMON:
            archdemon_logic(e);
            break;
        case ENEMY_TYPE_DARK_ORB:
            dark_orb_logic(e);
            break;
        default:
            break;
        }
        if (e.active)
            e.tick++;
    }
}

void enemy_fire_shot(bool bounce, float x, float y, float angle)
{
    ENTITY *s = first_free_entity(enemy_shot);
    if (!s)
        return;
    ovx_play_sample(sample[SAMPLE_ENEMY_SHOOT], 1.0f, ovx_get_sound_position(player[0].x, player[0].y, x, y),
                    1.0f);
    s->x = x;
    s->y = y;
    s->angle = angle;
    s->vx = cosf(angle) * 6.0f;
    s->vy = sinf(angle) * 6.0f;
    s->timer = bounce ? 1 : 0;
    s->count = 3;
    generate_muzzle_particles(1, x + 4.0f, y + 4.0f, angle, 8.0);
    s->active = true;
}

int32_t enemy_count()
{
    int32_t n = 0;
    if (enemy[ORB_SLOT].type == ENEMY_TYPE_DARK_ORB) {
        for (const ENTITY &s : enemy_shot)
            n += s.active;
        return n;
    }
    for (const ENTITY &e : enemy)
        n += e.active;
    return n;
}

void enemy_render_shadow()
{
    ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
    for (const ENTITY &e : enemy) {
        if (!e.active || !on_screen(e))
            continue;
        if (e.type == ENEMY_TYPE_DEMON || e.type == ENEMY_TYPE_ARCHDEMON) {
            OVX_ANIMATION *ap = animation[e.type == ENEMY_TYPE_DEMON ? ANIMATION_DEMON : ANIMATION_ARCHDEMON];
            ovx_draw_rotated_animation(ap, shadow, e.tick, 16.0f, 16.0f, e.x + 20.0f, e.y + 20.0f, 0.0f,
                                       e.angle, 0);
        } else if (e.type == ENEMY_TYPE_DARK_ORB) {
            ovx_draw_animation(animation[ANIMATION_DARK_ORB], shadow, e.tick, e.x + 4.0f, e.y + 4.0f, 0.0f,
                               0);
        }
    }
}

void enemy_render()
{
    for (const ENTITY &e : enemy) {
        if (!e.active || !on_screen(e))
            continue;
        switch (e.type) {
        case ENEMY_TYPE_DEMON:
        case ENEMY_TYPE_ARCHDEMON: {
            OVX_ANIMATION *ap = animation[e.type == ENEMY_TYPE_DEMON ? ANIMATION_DEMON : ANIMATION_ARCHDEMON];
            ovx_draw_rotated_animation(ap, ovx_color_white, e.tick, 16.0f, 16.0f, e.x + 16.0f, e.y + 16.0f,
                                       0.0f, e.angle, 0);
            break;
        }
        case ENEMY_TYPE_DARK_ORB:
            ovx_draw_animation(animation[ANIMATION_DARK_ORB],
                               al_map_rgba_f(static_cast<float>(e.timer) / 30.0f, 0.0f, 0.0f, 1.0f), e.tick,
                               e.x, e.y, 0.0f, 0);
            break;
        case ENEMY_TYPE_ORB_SHIELD: {
            float f = e.timer > 0 ? 0.5f : 1.0f;
            ovx_draw_rotated_animation(animation[ANIMATION_ORB_SHIELD], al_map_rgba_f(f, f, f, f), e.tick,
                                       8.0f, 8.0f, e.x + 12.0f, e.y + 12.0f, 0.0f, e.angle, 0);
            break;
        }
        default:
            break;
        }
    }
}
