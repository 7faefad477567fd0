// The game session: the session record and the world, the start and the end of a game with its
// high score, and the level table.
#include "game/play/game.h"

#include "game/play/enemy.h"
#include "game/play/particle.h"
#include "game/play/render.h"
#include "game/settings.h"
#include "ovx/hold.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"

#include <cstdio>
#include <malloc.h>

const char *game_mode_text[GAME_MODES] = {"Story", "Story-Easy", "Eternal"};

SESSION session;

WORLD world;
ENTITY (&player)[MAX_PLAYERS] = world.player;
ENTITY (&enemy)[MAX_ENEMIES] = world.enemy;
ENTITY (&player_shot)[MAX_PLAYER_SHOTS] = world.player_shot;
ENTITY (&enemy_shot)[MAX_ENEMY_SHOTS] = world.enemy_shot;
ENTITY (&powerup)[MAX_POWERUPS] = world.powerup;
ENTITY (&particle)[MAX_PARTICLES] = world.particle;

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
        session.enemy_spawner[n][0] = x;
        session.enemy_spawner[n++][1] = -32.0f;
        session.enemy_spawner[n][0] = x;
        session.enemy_spawner[n++][1] = 480.0f;
    }
    for (int j = 0; j <= 16; j++) {
        float y = -32.0f + 32.0f * j;
        session.enemy_spawner[n][0] = -32.0f;
        session.enemy_spawner[n++][1] = y;
        session.enemy_spawner[n][0] = 640.0f;
        session.enemy_spawner[n++][1] = y;
    }
    session.enemy_spawners = n;
}

template <int N> bool create_boxes(ENTITY (&array)[N], float rx, float ry)
{
    bool made = true;
    // Every game starts from the same world: nothing of the last one's (a cooldown, a tick count)
    // may reach it, or its replay would play differently in a fresh process.
    for (ENTITY &e : array) {
        // A game started over one that never ended (the demo, a replay watched from its board)
        // still holds its boxes.
        ovx_destroy_collision_object(e.object);
        e = ENTITY{};
        e.object = ovx_create_collision_object(rx, ry, 16.0f, 16.0f, 32, 32, 0);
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

void free_game_assets()
{
    OVX_TIMER_HOLD hold(ovx_timer);
    render_free();
    assets_free_game();
}

} // namespace

void game_reset()
{
    // The world's records own their collision boxes: an assignment alone would lose them.
    destroy_all_boxes();
    session = SESSION{};
    world = WORLD{};
}

bool game_init(int32_t mode)
{
    // Nothing of the game before reaches this one (a death's countdown, a text still rising), as
    // nothing does in the verifier's fresh process; the spawn procedure and the generator were
    // chosen for this game.
    SESSION fresh;
    fresh.game_mode = mode;
    fresh.enemy_spawn_logic = session.enemy_spawn_logic;
    fresh.rng_state = session.rng_state;
    session = fresh;
    particle_reset();
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        assets_load_game();
    }
    fill_spawn_points();
    bool boxes = create_boxes(player, 8.0f, 8.0f);
    boxes = create_boxes(enemy, 8.0f, 8.0f) && boxes;
    boxes = create_boxes(player_shot, 0.0f, 0.0f) && boxes;
    boxes = create_boxes(enemy_shot, 0.0f, 0.0f) && boxes;
    boxes = create_boxes(powerup, 0.0f, 0.0f) && boxes;
    if (!boxes || !assets_game_graphics_present()) {
        destroy_all_boxes();
        free_game_assets();
        return false;
    }
    for (ENTITY &p : particle)
        p = ENTITY{};
    ENTITY &p = player[0];
    p.x = 304.0f;
    p.y = 224.0f;
    p.speed = 4.0f;
    p.active = true;
    game_load_level(&session.level, 0);
    ovx_play_music("data/music/game.xm");
    // The title's art, freed for the game's, leaves free blocks the game does not fill; they go
    // back to the system rather than staying resident through play.
    malloc_trim(0);
    return true;
}

void game_seed(int32_t mode, uint64_t seed, int32_t layout)
{
    settings.controller_type = layout;
    ovx_clear_controller_state(controller);
    session.enemy_spawn_logic =
        mode == GAME_MODE_STORY_EASY ? enemy_spawn_logic_easy : enemy_spawn_logic_normal;
    session.rng_state = seed;
}

void game_save_high_score()
{
    char text[16];
    snprintf(text, sizeof text, "%d", settings.high_score[session.game_mode]);
    settings_set(SETTING_HIGH_SCORE[session.game_mode], text);
}

void game_exit()
{
    destroy_all_boxes();
    game_save_high_score();
    free_game_assets();
}

void game_load_level(LEVEL *level_record, int32_t index)
{
    if (index >= 0 && index < LEVELS)
        *level_record = level_table[index];
}

void game_load_next_level_bitmap()
{
    int32_t c = session.current_level;
    ALLEGRO_BITMAP *&shown = bitmap[BITMAP_LEVEL_BACKGROUND + c % LEVEL_BACKGROUNDS];
    if (shown)
        ovx_destroy_resource(shown);
    shown = nullptr;
    char filename[64];
    snprintf(filename, sizeof filename, "data/graphics/bg%02d.png", (c + 2) % LEVEL_BACKGROUNDS);
    OVX_TIMER_HOLD hold(ovx_timer);
    assets_load_bitmap_slot(BITMAP_LEVEL_BACKGROUND + (c + 2) % LEVEL_BACKGROUNDS, filename);
}
