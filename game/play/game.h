// The game session: its record (mode, score, lives, level, clocks, the generator), the entity record
// and the world of fixed arrays, the level record and the touch sticks.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/assets.h"
#include "game/modes.h"
#include "ovx/collision.h"

constexpr double PI = 3.141592653589793;

// The version of the rules: raised whenever a change of the logic makes a recorded game play out
// differently, so that replays and boards of one version are never judged by another.
constexpr char GAME_LOGIC_VERSION[] = "1.1";

// Sub-states of a running game (game_state, resume_state, die_state).
constexpr int32_t GAME_STATE_PLAY = 0;
constexpr int32_t GAME_STATE_DIE = 1;
constexpr int32_t GAME_STATE_GAME_OVER = 2;
constexpr int32_t GAME_STATE_FINALE = 3;
constexpr int32_t GAME_STATE_PAUSED = 4;
constexpr int32_t GAME_STATE_BOSS = 5;

constexpr int32_t WEAPON_SINGLE = 0;
constexpr int32_t WEAPON_TWIN = 1;
constexpr int32_t WEAPON_TRIPLE = 2;

// What one tick of the game asks of the state machine, which alone chooses the screen that follows.
enum GAME_EVENT : int32_t {
    GAME_EVENT_NONE = 0,
    GAME_EVENT_PAUSED = 1,    // the game has just paused; the pause menu is to be shown
    GAME_EVENT_OVER = 2,      // the last life is lost and the arena has cleared
    GAME_EVENT_STORY_END = 3, // the finale has faded out
};

// Capacities of the entity arrays and tables.
constexpr int MAX_PLAYERS = 1;
constexpr int MAX_ENEMIES = 256;
constexpr int MAX_PLAYER_SHOTS = 256;
constexpr int MAX_ENEMY_SHOTS = 256;
constexpr int MAX_POWERUPS = 64;
constexpr int MAX_PARTICLES = 256;
constexpr int MAX_ENEMY_SPAWNERS = 128;
constexpr int ENEMY_SPAWNERS = 78; // spawn points in use
constexpr int LEVELS = 11;         // rows of the level table
constexpr int MAX_TOUCH_STICKS = 2;

// Every moving thing of the game.
struct ENTITY {
    OVX_COLLISION_OBJECT *object; // hit shape; particles have none
    int32_t type;                 // kind within its array
    float x, y;                   // top-left of the sprite
    float vx, vy;                 // pixels per tick
    float speed;
    float angle; // radians, 0 = right, pi/2 = down
    int32_t tick;
    int32_t timer; // per kind: cooldown, hurt time, remaining life, bounce flag
    int32_t count; // per kind: hit points, bounces left, life at creation
    bool active;
};

// Spawn parameters of one level.
struct LEVEL {
    int32_t enemy_rate; // per 1000 ticks (Story-Easy: per 3000)
    float enemy_speed;  // upper bound of a new demon's speed
    int32_t archdemon_rate;
    int32_t archdemon_fire_rate;
};

// One on-screen stick of the touch layouts.
struct TOUCH_STICK {
    int32_t touch;      // index into ovx_touch
    float pin_x, pin_y; // where the finger went down
    float pos_x, pos_y; // where the finger is now
    bool active;
};

// The lowest-numbered inactive slot of an entity array, or null when every slot is in use.
template <int N> ENTITY *first_free_entity(ENTITY (&array)[N])
{
    for (ENTITY &e : array) {
        if (!e.active)
            return &e;
    }
    return nullptr;
}

typedef void (*GAME_PROC)(void);

extern const char *game_mode_text[GAME_MODES]; // the modes' names on the leaderboards

// One game's state beside its world: reset by assigning SESSION{}.
struct SESSION {
    int32_t state_ticks = 0;  // ticks of the current screen; while a game runs, its level clock
    int32_t ticks_played = 0; // logic ticks of the game, pauses not counted
    int32_t game_mode = GAME_MODE_STORY;
    GAME_PROC enemy_spawn_logic = nullptr; // run every tick of normal play
    int32_t score = 0;
    bool got_high_score = false; // the high-score jingle already played in this game
    int32_t multiplier = 1;
    int32_t multiplier_tick = 0; // spirits towards the next multiplier step
    int32_t lives = 3;
    int32_t weapon = WEAPON_SINGLE;
    int32_t current_level = 0;
    LEVEL level = {};
    int32_t game_state = GAME_STATE_PLAY, resume_state = GAME_STATE_PLAY, die_state = GAME_STATE_PLAY;
    int32_t death_time = 0;
    int32_t flash_time = 0, fade_time = 0;
    bool fire = false;
    float fire_angle = 0.0f;
    int32_t enemy_spawners = 0;
    float enemy_spawner[MAX_ENEMY_SPAWNERS][2] = {}; // (x, y)
    TOUCH_STICK touch_stick[MAX_TOUCH_STICKS] = {};
    uint64_t rng_state = 0; // the game's one random generator
};

extern SESSION session;

// Every entity of a game in one record, so that a world is saved or put back by one assignment.
// The collision boxes it points to belong to game_init and game_exit, not to copies.
struct WORLD {
    ENTITY player[MAX_PLAYERS];
    ENTITY enemy[MAX_ENEMIES];
    ENTITY player_shot[MAX_PLAYER_SHOTS];
    ENTITY enemy_shot[MAX_ENEMY_SHOTS];
    ENTITY powerup[MAX_POWERUPS];
    ENTITY particle[MAX_PARTICLES];
};

extern WORLD world;
// The arrays of world under their own names.
extern ENTITY (&player)[MAX_PLAYERS];
extern ENTITY (&enemy)[MAX_ENEMIES];
extern ENTITY (&player_shot)[MAX_PLAYER_SHOTS];
extern ENTITY (&enemy_shot)[MAX_ENEMY_SHOTS];
extern ENTITY (&powerup)[MAX_POWERUPS];
extern ENTITY (&particle)[MAX_PARTICLES];

// The session's globals and the world back to their values before any game; only between games,
// since the world's collision boxes are dropped, not destroyed.
void game_reset();
// Loads the game's assets and resets the session for a game of `mode`. False when its graphics or
// collision shapes could not be made; what it made is then released again.
bool game_init(int32_t mode);
// Readies the session for a game of `mode` from `seed` in control layout `layout`, with the controls
// released, for the games a bot or a replay drives; game_init follows.
void game_seed(int32_t mode, uint64_t seed, int32_t layout);
// The mode's best score into the settings.
void game_save_high_score();
// Releases what game_init made and saves the high score; the session's results stay readable.
void game_exit();
// Copies row index of the level table; other indexes leave the record unchanged.
void game_load_level(LEVEL *level_record, int32_t index);
void game_load_next_level_bitmap();
