// The game loop: pausing, the game's sub-states, the level clock and the rising difficulty, the
// boss's arrival and the scripted finale that leads into the ending cinema.
#include "game/play/level.h"

#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/play/projectile.h"
#include "game/settings.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/sound.h"

#include <cmath>

namespace
{

constexpr int32_t TICKS_PER_LEVEL = 1800;
// Row 10 of the level table has spawn rates of 0, so reaching it stops new arrivals and lets the
// arena empty for the boss.
constexpr int32_t LAST_STORY_LEVEL = 10;
// The same spot game_init uses; with the sprite's half-width of 16 it is the screen centre, 320,
// 240.
constexpr float PLAYER_START_X = 304.0f, PLAYER_START_Y = 224.0f;

bool pause_key_held()
{
    return ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK];
}

// Pausing and resuming test the same keys, so a flag left set would undo the change on the next
// tick.
void clear_pause_keys()
{
    ovx_key[ALLEGRO_KEY_ESCAPE] = false;
    ovx_key[ALLEGRO_KEY_BACK] = false;
}

// Only the multiplier is lost here; weapon, level and level clock carry on in the sub-state kept
// in die_state.
void respawn_player()
{
    ENTITY &p = player[0];
    p.x = PLAYER_START_X;
    p.y = PLAYER_START_Y;
    p.speed = 4.0f;
    p.active = true;
    session.multiplier = 1;
    session.game_state = session.die_state;
}

// States 1 and 2 wait for the arena to clear by itself and for the countdown.
bool arena_cleared()
{
    projectile_logic();
    enemy_logic();
    powerup_logic();
    session.death_time--;
    // Nothing spawns in these states, and demons flee while the player is inactive, so the count
    // falls. In a boss fight enemy_count counts shots, so the living orb does not block the wait.
    return enemy_count() <= 0 && session.death_time <= 0;
}

void start_finale()
{
    ENTITY &p = player[0];
    // From here timer is the phase number finale_step reads, so any count left from the fight must
    // go.
    p.timer = 0;
    double dx = (p.x + 16.0) - 320.0, dy = (p.y + 16.0) - 240.0;
    if (dx == 0.0 && dy == 0.0) {
        // Already at the centre: there is no direction to fly in, so rise at once.
        p.angle = static_cast<float>(3.0 * PI / 2.0);
        p.vx = 0.0f;
        p.vy = -2.0f;
        p.timer = 1;
    } else {
        // atan2 gives the direction from the centre to the player; adding PI turns it round. From
        // p.x = 400, p.y = 224, dx is 96 and the angle PI, so the flight takes 48 ticks at 2
        // pixels each.
        p.angle = static_cast<float>(atan2(dy, dx) + PI);
        p.vx = 2.0f * cosf(p.angle);
        p.vy = 2.0f * sinf(p.angle);
    }
    session.game_state = GAME_STATE_FINALE;
}

// Flight to the centre (phase 0), the rise (1), then the spinning fall (2) and the fade to white;
// true once the fade is complete.
bool finale_step()
{
    ENTITY &p = player[0];
    p.active = true;
    if (p.timer == 0) {
        p.x += p.vx;
        p.y += p.vy;
        // Only x is tested. A step covers at most 2 pixels and the window is 2 wide, so it cannot
        // be jumped over.
        if (p.x + 16.0f >= 319.0f && p.x + 16.0f <= 321.0f) {
            p.angle = static_cast<float>(3.0 * PI / 2.0);
            p.vx = 0.0f;
            p.vy = -2.0f;
            p.timer = 1;
        }
    } else if (p.timer == 1) {
        p.x += p.vx;
        p.y += p.vy;
        if (p.y < -128.0f) {
            ovx_play_sample(sample[SAMPLE_REJECTED], 1.0f, 0.0f, 1.0f);
            p.timer = 2;
            session.flash_time = 30;
            session.fade_time = 0;
        }
    } else {
        p.angle += 0.2f;
        p.y += 8.0f;
    }
    // fade_time advances only once the player is below 480, and the 60th such tick returns true.
    bool faded = p.y > 480.0f && session.fade_time++ >= 59;
    session.flash_time--;
    return faded;
}

void check_high_score()
{
    if (session.score <= settings.high_score[session.game_mode])
        return;
    settings.high_score[session.game_mode] = session.score;
    if (!session.got_high_score) {
        ovx_play_sample(sample[SAMPLE_HIGH_SCORE], 1.0f, 0.5f, 1.0f);
        session.got_high_score = true;
    }
}

// Expects current_level to be raised already: reaching level 2 gives the twin shot, level 6 the
// triple.
void upgrade_weapon()
{
    int32_t sound;
    if (session.current_level == 2)
        sound = SAMPLE_TWIN_SHOT;
    else if (session.current_level == 6)
        sound = SAMPLE_TRIPLE_SHOT;
    else
        return;
    if (session.weapon < WEAPON_TRIPLE)
        session.weapon++;
    ovx_play_sample(sample[sound], 1.0f, 0.5f, 1.0f);
}

// Builds on the record loaded at the start and never reloads it: by tick 1800 enemy_rate has gone
// from 30 to 36 and both archdemon rates from 0 to 2.
void eternal_level_logic(int32_t t)
{
    if (t % 300 == 0) {
        session.level.enemy_rate++;
        session.level.enemy_speed = static_cast<float>(session.level.enemy_speed + 0.015);
    }
    if (t % 900 == 0) {
        session.level.archdemon_rate++;
        session.level.archdemon_fire_rate++;
    }
    if (t % TICKS_PER_LEVEL == 0) {
        // Must come before the increment, since it works from the old level: at level 3 it frees
        // background 3 and loads 5, modulo LEVEL_BACKGROUNDS.
        game_load_next_level_bitmap();
        session.current_level++;
        upgrade_weapon();
    }
}

void story_level_logic(int32_t t)
{
    if (t % TICKS_PER_LEVEL == 0) {
        // Level 10's background stays however long its last demons survive.
        if (session.current_level < LAST_STORY_LEVEL)
            game_load_next_level_bitmap();
        session.current_level++;
        upgrade_weapon();
        // Happens when demons outlast another 1800 ticks on level 10; the clamp keeps the index
        // inside the table.
        if (session.current_level > LAST_STORY_LEVEL) {
            session.current_level = LAST_STORY_LEVEL;
            session.level = LEVEL{0, 3.0f, 0, 0};
        } else {
            game_load_level(&session.level, session.current_level);
        }
    }
    if (session.current_level < LAST_STORY_LEVEL)
        return;
    // The orb and its shield overwrite slots 0 to 32 unchecked, so the arena must be empty first.
    if (enemy_count() <= 0) {
        ovx_play_music("data/music/boss.xm");
        enemy_spawn_dark_orb();
        session.game_state = GAME_STATE_BOSS;
    }
}

} // namespace

// Not to be called while paused: resume_state would become GAME_STATE_PAUSED and the game could
// not resume.
void pause_game()
{
    session.resume_state = session.game_state;
    session.game_state = GAME_STATE_PAUSED;
    clear_pause_keys();
}

GAME_EVENT level_game_logic()
{
    if (session.game_state != GAME_STATE_PAUSED && pause_key_held()) {
        pause_game();
        return GAME_EVENT_PAUSED;
    }
    GAME_EVENT event = GAME_EVENT_NONE;
    if (session.game_state != GAME_STATE_PAUSED)
        session.ticks_played++;
    if (settings.controller_type >= CONTROLLER_TYPE_TOUCH)
        player_read_touch_controls();
    switch (session.game_state) {
    case GAME_STATE_PLAY:
        if (session.enemy_spawn_logic)
            session.enemy_spawn_logic();
        player_logic();
        enemy_logic();
        projectile_logic();
        powerup_logic();
        // Advances in this state alone, so deaths and the boss fight hold the level clock still.
        session.state_ticks++;
        level_clock_logic();
        break;
    case GAME_STATE_DIE:
        if (arena_cleared())
            respawn_player();
        break;
    case GAME_STATE_GAME_OVER:
        if (arena_cleared())
            event = GAME_EVENT_OVER;
        break;
    case GAME_STATE_FINALE:
        projectile_logic();
        enemy_logic();
        powerup_logic();
        if (finale_step())
            event = GAME_EVENT_STORY_END;
        break;
    case GAME_STATE_PAUSED:
        if (pause_key_held()) {
            session.game_state = session.resume_state;
            clear_pause_keys();
        }
        break;
    case GAME_STATE_BOSS:
        player_logic();
        enemy_logic();
        projectile_logic();
        powerup_logic();
        if (!enemy[0].active)
            start_finale();
        break;
    default:
        break;
    }
    check_high_score();
    particle_logic();
    particle_text_logic();
    return event;
}

// Needs state_ticks already raised: at 0 every modulo test would fire and skip a level at once.
void level_clock_logic()
{
    if (session.game_mode == GAME_MODE_ETERNAL)
        eternal_level_logic(session.state_ticks);
    else
        story_level_logic(session.state_ticks);
}
