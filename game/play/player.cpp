// The player: four control layouts that all yield a velocity, a facing and a fire request;
// movement inside the arena, the weapon, the loss of a life, and its drawing.
#include "game/play/player.h"

#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/settings.h"
#include "ovx/animation.h"
#include "ovx/collision.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "ovx/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

float touch_size = 64.0f;
PLAYER_INPUT_PROC player_input_source = nullptr;
PLAYER_INPUT_PROC player_input_observer = nullptr;

void player_reset()
{
    touch_size = 64.0f;
    player_input_source = nullptr;
    player_input_observer = nullptr;
}

namespace
{

constexpr double SQRT_HALF = 0.7071067811865475;
constexpr int32_t FIRE_COOLDOWN = 6;
constexpr float TOUCH_BORDER = 320.0f; // left half moves, right half aims

// Binding roles within a group of four: the move group starts at binding 0, the fire group at 4.
constexpr int UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3;

// The eight direction rules, applied in order, each later match overriding earlier ones; so with
// opposite directions held right beats left and down beats up.
struct DIRECTION_RULE {
    int first, second; // roles that must both be held; second -1 for a single role
    double dx, dy;     // unit movement
    float angle;
};
constexpr DIRECTION_RULE direction_rule[] = {
    {LEFT, -1, -1.0, 0.0, static_cast<float>(PI)},
    {UP, -1, 0.0, -1.0, static_cast<float>(3.0 * PI / 2.0)},
    {RIGHT, -1, 1.0, 0.0, 0.0f},
    {DOWN, -1, 0.0, 1.0, static_cast<float>(PI / 2.0)},
    {LEFT, UP, -SQRT_HALF, -SQRT_HALF, static_cast<float>(5.0 * PI / 4.0)},
    {UP, RIGHT, SQRT_HALF, -SQRT_HALF, static_cast<float>(7.0 * PI / 4.0)},
    {LEFT, DOWN, -SQRT_HALF, SQRT_HALF, static_cast<float>(3.0 * PI / 4.0)},
    {RIGHT, DOWN, SQRT_HALF, SQRT_HALF, static_cast<float>(PI / 4.0)},
};

bool held(int binding)
{
    return controller->state[binding].held;
}

// The last matching rule of the group starting at `base`, or null.
const DIRECTION_RULE *held_direction(int base)
{
    const DIRECTION_RULE *found = nullptr;
    for (const DIRECTION_RULE &r : direction_rule) {
        if (held(base + r.first) && (r.second < 0 || held(base + r.second)))
            found = &r;
    }
    return found;
}

constexpr int AXIS_BINDING[4] = {0, 2, 4, 6};

// Puts a given input where the layouts look for it, as reading the devices would have.
void apply_input(const PLAYER_INPUT &in)
{
    OVX_CONTROLLER_STATE *s = controller->state;
    if (settings.controller_type == CONTROLLER_TYPE_ANALOG) {
        for (int i = 0; i < 4; i++)
            s[AXIS_BINDING[i]].pos = in.axis[i];
        return;
    }
    for (int i = 0; i < 8; i++)
        s[i].down = (in.held >> i) & 1;
    ovx_update_controller(controller);
    if (settings.controller_type == CONTROLLER_TYPE_MOUSE) {
        ovx_mouse_x = in.x;
        ovx_mouse_y = in.y;
        ovx_mouse_button[0] = in.button;
    }
}

PLAYER_INPUT device_input()
{
    const OVX_CONTROLLER_STATE *s = controller->state;
    ovx_read_controller(controller);
    PLAYER_INPUT in{};
    if (settings.controller_type == CONTROLLER_TYPE_ANALOG) {
        for (int i = 0; i < 4; i++)
            in.axis[i] = s[AXIS_BINDING[i]].pos;
        return in;
    }
    ovx_update_controller(controller);
    for (int i = 0; i < 8; i++)
        in.held = static_cast<uint8_t>(in.held | (s[i].held << i));
    if (settings.controller_type == CONTROLLER_TYPE_MOUSE) {
        in.x = ovx_mouse_x;
        in.y = ovx_mouse_y;
        in.button = ovx_mouse_button[0];
    }
    return in;
}

// The one place the keys, mouse and analog layouts take their controls from.
void read_controls()
{
    PLAYER_INPUT in;
    if (player_input_source) {
        in = PLAYER_INPUT{};
        player_input_source(&in);
        apply_input(in);
    } else {
        in = device_input();
    }
    if (player_input_observer)
        player_input_observer(&in);
}

// Reads the digital controls and sets the velocity and facing from the move bindings.
void move_digital()
{
    ENTITY &p = player[0];
    read_controls();
    p.vx = p.vy = 0.0f;
    if (const DIRECTION_RULE *r = held_direction(0)) {
        p.vx = static_cast<float>(p.speed * r->dx);
        p.vy = static_cast<float>(p.speed * r->dy);
        p.angle = r->angle;
    }
}

// True when the cooldown still runs; it is counted down here.
bool cooling_down()
{
    ENTITY &p = player[0];
    if (p.timer > 0) {
        p.timer--;
        return true;
    }
    return false;
}

// Deflection of a stick from 0 to 1, the first tenth counting as none; the facing follows it.
float steer(float dx, float dy, float distance)
{
    ENTITY &p = player[0];
    float m = std::min(1.0f, 1.5f * distance);
    if (m > 0.1f)
        p.angle = atan2f(dy, dx);
    else
        m = 0.0f;
    p.vx = cosf(p.angle) * p.speed * m;
    p.vy = sinf(p.angle) * p.speed * m;
    return m;
}

// Binds the first free finger on the stick's half of the screen to the stick, or follows its finger.
void track_touch_stick(TOUCH_STICK &stick, int other, bool left_half)
{
    int mine = stick.active ? stick.touch : -1;
    if (stick.active) {
        if (ovx_touch[mine].active) {
            stick.pos_x = ovx_touch[mine].x;
            stick.pos_y = ovx_touch[mine].y;
        } else {
            stick.active = false;
        }
        return;
    }
    for (int i = 0; i < OVX_MAX_TOUCHES; i++) {
        const OVX_TOUCH &t = ovx_touch[i];
        if (i == other || !t.active || (t.x < TOUCH_BORDER) != left_half)
            continue;
        stick.touch = i;
        stick.pin_x = stick.pos_x = t.x;
        stick.pin_y = stick.pos_y = t.y;
        stick.active = true;
        return;
    }
}

} // namespace

void player_logic()
{
    ENTITY &p = player[0];
    session.fire = false;
    if (!p.active)
        return;
    switch (settings.controller_type) {
    case CONTROLLER_TYPE_NORMAL:
        player_control_normal();
        break;
    case CONTROLLER_TYPE_MOUSE:
        player_control_mouse();
        break;
    case CONTROLLER_TYPE_ANALOG:
        player_control_analog();
        break;
    case CONTROLLER_TYPE_TOUCH:
    case CONTROLLER_TYPE_TOUCH + 1:
    case CONTROLLER_TYPE_TOUCH + 2:
        player_control_touch();
        break;
    default:
        break;
    }
    p.x = std::clamp(p.x + p.vx, 0.0f, 608.0f);
    p.y = std::clamp(p.y + p.vy, 0.0f, 448.0f);
    ovx_move_collision_object_xy(p.object, p.x, p.y);
    if (session.fire) {
        if (session.weapon != WEAPON_TWIN)
            player_fire_shot(session.fire_angle);
        if (session.weapon != WEAPON_SINGLE) {
            player_fire_shot(static_cast<float>(session.fire_angle - 0.2));
            player_fire_shot(static_cast<float>(session.fire_angle + 0.2));
        }
        p.timer = FIRE_COOLDOWN;
        ovx_play_sample(sample[SAMPLE_SHOOT], 0.5f, 0.5f, 1.0f);
    }
    p.tick++;
}

bool player_controls_touched()
{
    const int32_t type = settings.controller_type;
    if (type >= CONTROLLER_TYPE_TOUCH) {
        for (const OVX_TOUCH &t : ovx_touch)
            if (t.active)
                return true;
        return false;
    }
    if (!controller)
        return false;
    ovx_read_controller(controller);
    const OVX_CONTROLLER_STATE *s = controller->state;
    if (type == CONTROLLER_TYPE_ANALOG) {
        for (int binding : AXIS_BINDING)
            if (fabsf(s[binding].pos) > 0.2f)
                return true;
        return false;
    }
    const int bindings = type == CONTROLLER_TYPE_MOUSE ? 4 : 8;
    for (int i = 0; i < bindings; i++)
        if (s[i].down)
            return true;
    return type == CONTROLLER_TYPE_MOUSE && ovx_mouse_button[0];
}

void player_control_normal()
{
    move_digital();
    if (cooling_down())
        return;
    if (const DIRECTION_RULE *r = held_direction(4)) {
        session.fire = true;
        session.fire_angle = r->angle;
    }
}

void player_control_mouse()
{
    const ENTITY &p = player[0];
    move_digital();
    if (cooling_down())
        return;
    // Aimed from the player's centre, where its shots start, so that they fly through the cross-hair.
    session.fire_angle = static_cast<float>(atan2(p.y + 16.0f - ovx_mouse_y, p.x + 16.0f - ovx_mouse_x) + PI);
    if (ovx_mouse_button[0])
        session.fire = true;
}

void player_control_analog()
{
    const OVX_CONTROLLER_STATE *s = controller->state;
    read_controls();
    steer(s[2].pos, s[0].pos, ovx_distance(0.0f, 0.0f, s[2].pos, s[0].pos));
    session.fire_angle = atan2f(s[4].pos, s[6].pos);
    if (cooling_down())
        return;
    bool resting = fabsf(s[4].pos) <= 0.2f && fabsf(s[6].pos) <= 0.2f;
    if (!resting)
        session.fire = true;
}

void player_control_touch()
{
    ENTITY &p = player[0];
    TOUCH_STICK &move = session.touch_stick[0];
    TOUCH_STICK &aim = session.touch_stick[1];
    if (move.active) {
        steer(move.pos_x - move.pin_x, move.pos_y - move.pin_y,
              ovx_distance(move.pin_x, move.pin_y, move.pos_x, move.pos_y) / touch_size);
    } else {
        p.vx = p.vy = 0.0f;
    }
    if (!aim.active)
        return;
    aim.pos_x = ovx_touch[aim.touch].x;
    aim.pos_y = ovx_touch[aim.touch].y;
    float a = std::min(1.0f, 1.5f * ovx_distance(aim.pin_x, aim.pin_y, aim.pos_x, aim.pos_y) / touch_size);
    if (a > 0.1f)
        session.fire_angle = atan2f(aim.pos_y - aim.pin_y, aim.pos_x - aim.pin_x);
    else
        a = 0.0f;
    if (!cooling_down() && a > 0.4f)
        session.fire = true;
}

void player_read_touch_controls()
{
    TOUCH_STICK &move = session.touch_stick[0];
    TOUCH_STICK &aim = session.touch_stick[1];
    track_touch_stick(move, aim.active ? aim.touch : -1, true);
    track_touch_stick(aim, move.active ? move.touch : -1, false);
}

void player_fire_shot(float angle)
{
    const ENTITY &p = player[0];
    ENTITY *s = first_free_entity(player_shot);
    if (!s)
        return;
    s->x = p.x + 8.0f;
    s->y = p.y + 8.0f;
    s->angle = angle;
    s->vx = cosf(angle) * PLAYER_SHOT_SPEED;
    s->vy = sinf(angle) * PLAYER_SHOT_SPEED;
    s->active = true;
    generate_muzzle_particles(0, s->x + 4.0f, s->y + 4.0f, angle, 1.0);
}

void player_lose_life()
{
    ENTITY &p = player[0];
    session.lives--;
    ovx_play_sample(sample[SAMPLE_DIE], 1.0f, 0.5f, 1.0f);
    generate_death_particles(2, p.x, p.y);
    if (session.lives > 0) {
        session.die_state = session.game_state;
        session.game_state = GAME_STATE_DIE;
    } else {
        session.game_state = GAME_STATE_GAME_OVER;
        ovx_play_sample(sample[SAMPLE_GAME_OVER], 1.0f, 0.5f, 1.0f);
    }
    p.active = false;
    session.death_time = 180;
}

void player_render_shadow()
{
    const ENTITY &p = player[0];
    if (p.active)
        ovx_draw_rotated_animation(animation[ANIMATION_PLAYER], al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), p.tick,
                                   16.0f, 16.0f, p.x + 20.0f, p.y + 20.0f, 0.0f, p.angle, 0);
}

void player_render()
{
    const ENTITY &p = player[0];
    if (p.active)
        ovx_draw_rotated_animation(animation[ANIMATION_PLAYER], ovx_color_white, p.tick, 16.0f, 16.0f,
                                   p.x + 16.0f, p.y + 16.0f, 0.0f, p.angle, 0);
}
