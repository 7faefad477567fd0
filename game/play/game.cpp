// The game session: the game's globals and entity arrays, the start and the end of a game with its
// high score, and the level table.
#include "game/play/game.h"

#include "game/play/particle.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ovx/hold.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"

#include <cstdio>
#include <malloc.h>

const char *game_mode_text[GAME_MODES] = {"Story", "Story-Easy", "Eternal"};

int32_t state_ticks = 0;
int32_t game_mode = GAME_MODE_STORY;
GAME_PROC enemy_spawn_logic = nullptr;
int32_t score = 0;
bool got_high_score = false;
int32_t multiplier = 1;
int32_t multiplier_tick = 0;
int32_t lives = 3;
int32_t weapon = WEAPON_SINGLE;
int32_t current_level = 0;
LEVEL level;
int32_t game_state = GAME_STATE_PLAY, resume_state = GAME_STATE_PLAY, die_state = GAME_STATE_PLAY;
int32_t death_time = 0;
int32_t flash_time = 0, fade_time = 0;
bool fire = false;
float fire_angle = 0.0f;
int32_t enemy_spawners = 0;
float enemy_spawner[MAX_ENEMY_SPAWNERS][2];
TOUCH_STICK touch_stick[MAX_TOUCH_STICKS];

WORLD world;
ENTITY (&player)[MAX_PLAYERS] = world.player;
ENTITY (&enemy)[MAX_ENEMIES] = world.enemy;
ENTITY (&player_shot)[MAX_PLAYER_SHOTS] = world.player_shot;
ENTITY (&enemy_shot)[MAX_ENEMY_SHOTS] = world.enemy_shot;
ENTITY (&powerup)[MAX_POWERUPS] = world.powerup;
ENTITY (&particle)[MAX_PARTICLES] = world.particle;

namespace
{

// Everything of a game but its mode and spawn procedure, which the caller chose before game_init.
void reset_session()
{
    state_ticks = 0;
    score = 0;
    got_high_score = false;
    multiplier = 1;
    multiplier_tick = 0;
    lives = 3;
    weapon = WEAPON_SINGLE;
    current_level = 0;
    level = LEVEL{};
    game_state = resume_state = die_state = GAME_STATE_PLAY;
    death_time = 0;
    flash_time = fade_time = 0;
    fire = false;
    fire_angle = 0.0f;
    for (TOUCH_STICK &t : touch_stick)
        t = TOUCH_STICK{};
    world = WORLD{};
    particle_reset();
}

} // namespace

void game_reset()
{
    game_mode = GAME_MODE_STORY;
    enemy_spawn_logic = nullptr;
    reset_session();
    enemy_spawners = 0;
    for (float(&point)[2] : enemy_spawner)
        point[0] = point[1] = 0.0f;
}

namespace
{

constexpr LEVEL level_table[LEVELS] = {
    {30, 2.0f, 0, 0},   {35, 2.1f, 2, 10},  {40, 2.2f, 4, 20},  {45, 2.3f, 6, 20},
    {50, 2.4f, 8, 20},  {55, 2.5f, 10, 20}, {60, 2.6f, 12, 25}, {65, 2.7f, 14, 25},
    {70, 2.8f, 16, 25}, {80, 3.0f, 18, 25}, {0, 3.0f, 0, 0},
};

void fill_spawn_points()
{
    int n = 0;
    for (int k = 0; k <= 21; k++) {
        float x = -32.0f + 32.0f * k;
        enemy_spawner[n][0] = x;
        enemy_spawner[n++][1] = -32.0f;
        enemy_spawner[n][0] = x;
        enemy_spawner[n++][1] = 480.0f;
    }
    for (int j = 0; j <= 16; j++) {
        float y = -32.0f + 32.0f * j;
        enemy_spawner[n][0] = -32.0f;
        enemy_spawner[n++][1] = y;
        enemy_spawner[n][0] = 640.0f;
        enemy_spawner[n++][1] = y;
    }
    enemy_spawners = n;
}

template <int N> bool create_boxes(ENTITY (&array)[N], float rx, float ry)
{
    bool made = true;
    for (ENTITY &e : array) {
        e.object = ovx_create_collision_object(rx, ry, 16.0f, 16.0f, 32, 32, 0);
        e.active = false;
        made = made && e.object;
    }
    return made;
}

template <int N> void destroy_boxes(ENTITY (&array)[N])
{
    for (ENTITY &e : array) {
        ovx_destroy_collision_object(e.object);
        e.object = nullptr;
    }
}

void destroy_all_boxes()
{
    destroy_boxes(player);
    destroy_boxes(enemy);
    destroy_boxes(player_shot);
    destroy_boxes(enemy_shot);
    destroy_boxes(powerup);
}

void save_high_score()
{
    char text[16];
    snprintf(text, sizeof text, "%d", high_score[game_mode]);
    al_set_config_value(ovx_config, "Save Data", high_score_key[game_mode], text);
}

} // namespace

bool game_init(int32_t mode)
{
    game_mode = mode;
    // A game starts from the same world whatever the game before it left (a shot's cooldown, a
    // spirit, a text), as the verifier's fresh process does; its boxes went with game_exit.
    reset_session();
    replay_record_start();
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        game_load_data();
    }
    fill_spawn_points();
    bool boxes = create_boxes(player, 8.0f, 8.0f);
    boxes = create_boxes(enemy, 8.0f, 8.0f) && boxes;
    boxes = create_boxes(player_shot, 0.0f, 0.0f) && boxes;
    boxes = create_boxes(enemy_shot, 0.0f, 0.0f) && boxes;
    boxes = create_boxes(powerup, 0.0f, 0.0f) && boxes;
    if (!boxes || !game_graphics_present()) {
        destroy_all_boxes();
        OVX_TIMER_HOLD hold(ovx_timer);
        game_free_data();
        return false;
    }
    ENTITY &p = player[0];
    p.x = 304.0f;
    p.y = 224.0f;
    p.z = 0.0f;
    p.speed = 4.0f;
    p.active = true;
    game_load_level(&level, 0);
    ovx_play_music("data/music/game.xm");
    // The title's art, freed for the game's, leaves free blocks the game does not fill; they go
    // back to the system rather than staying resident through play.
    malloc_trim(0);
    return true;
}

void game_exit()
{
    replay_record_finish();
    destroy_all_boxes();
    save_high_score();
    OVX_TIMER_HOLD hold(ovx_timer);
    game_free_data();
}

bool game_load_level(LEVEL *level_record, int32_t index)
{
    if (index >= 0 && index < LEVELS)
        *level_record = level_table[index];
    return true;
}

void game_load_next_level_bitmap()
{
    int32_t c = current_level;
    ALLEGRO_BITMAP *&shown = bitmap[BITMAP_LEVEL_BACKGROUND + c % LEVEL_BACKGROUNDS];
    if (shown)
        ovx_destroy_resource(shown);
    shown = nullptr;
    char filename[64];
    snprintf(filename, sizeof filename, "data/graphics/bg%02d.png", (c + 2) % LEVEL_BACKGROUNDS);
    OVX_TIMER_HOLD hold(ovx_timer);
    load_bitmap_slot(BITMAP_LEVEL_BACKGROUND + (c + 2) % LEVEL_BACKGROUNDS, filename);
}
