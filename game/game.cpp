// The game session: the game's globals and entity arrays, its assets, the start and the end of a
// game with the high score, the upload and the choice of the next screen, and the level table.
#include "game/game.h"

#include "game/leaderboard.h"
#include "game/main.h"
#include "game/menus.h"
#include "game/state.h"
#include "game/title.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "ovx/file.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"

#include <allegro5/allegro_audio.h>

#include <cstdio>

// Holds the state a game shares with the rest of the program and carries it from menu to play and
// back. game_init loads the assets, gives the entity slots their collision objects and sets the
// starting values; if a collision object or a picture is missing, abandon_game returns to the
// title. game_exit frees it all again, stores the best score and, when there is a score to upload,
// sends it and fetches the board before choosing the next screen. Title art shares the bitmap
// array, so title_load_data follows game_free_data on both ways out.
const char *game_mode_text[GAME_MODES] = {"Story", "Story-Easy", "Eternal"};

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

// Fixed pools: in these five arrays each slot keeps its collision object from game_init to the end
// of the game, and the active flag alone tells whether the slot is in use.
ENTITY player[MAX_PLAYERS];
ENTITY enemy[MAX_ENEMIES];
ENTITY player_shot[MAX_PLAYER_SHOTS];
ENTITY enemy_shot[MAX_ENEMY_SHOTS];
ENTITY powerup[MAX_POWERUPS];
// Particles get no collision object; game_init just clears their active flags.
ENTITY particle[MAX_PARTICLES];

OVX_ANIMATION *animation[MAX_ANIMATIONS];
ALLEGRO_FONT *font[MAX_FONTS];
ALLEGRO_SAMPLE *sample[MAX_SAMPLES];
ALLEGRO_BITMAP *bitmap[MAX_BITMAPS];
OVX_ATLAS *atlas = nullptr;

namespace
{

// Indexed by level from 0, so game_init starts with the row {30, 2.0f, 0, 0}. The running game
// works on a copy in level.
constexpr LEVEL level_table[LEVELS] = {
    {30, 2.0f, 0, 0},   {35, 2.1f, 2, 10},  {40, 2.2f, 4, 20},  {45, 2.3f, 6, 20},
    {50, 2.4f, 8, 20},  {55, 2.5f, 10, 20}, {60, 2.6f, 12, 25}, {65, 2.7f, 14, 25},
    {70, 2.8f, 16, 25}, {80, 3.0f, 18, 25}, {0, 3.0f, 0, 0},
};

// One-image animations in loading order.
struct SPRITE_FILE {
    int slot;
    const char *filename;
};
constexpr SPRITE_FILE sprite_file[] = {
    {ANIMATION_PLAYER, "data/graphics/player.png"},
    {ANIMATION_DEMON, "data/graphics/demon.png"},
    {ANIMATION_ARCHDEMON, "data/graphics/archdemon.png"},
    {ANIMATION_PLAYER_SHOT, "data/graphics/player_shot.png"},
    {ANIMATION_ENEMY_SHOT, "data/graphics/enemy_shot.png"},
};
constexpr SPRITE_FILE late_sprite_file[] = {
    {ANIMATION_CROSSHAIR, "data/graphics/crosshair.png"},
    {ANIMATION_PARTICLE, "data/graphics/player_shot_particle.png"},
    {ANIMATION_ORB_SHIELD, "data/graphics/dark_orb_shield.png"},
    {ANIMATION_RADAR, "data/graphics/radar.png"},
    {ANIMATION_RADAR_DOT, "data/graphics/radar_dot.png"},
};
// Every game animation, in the order the atlas receives them and they are freed.
constexpr int atlas_order[] = {ANIMATION_PLAYER,      ANIMATION_DEMON,      ANIMATION_ARCHDEMON,
                               ANIMATION_PLAYER_SHOT, ANIMATION_ENEMY_SHOT, ANIMATION_SPIRIT,
                               ANIMATION_CROSSHAIR,   ANIMATION_PARTICLE,   ANIMATION_DARK_ORB,
                               ANIMATION_ORB_SHIELD,  ANIMATION_RADAR,      ANIMATION_RADAR_DOT};

struct SAMPLE_FILE {
    int slot;
    const char *filename;
};
constexpr SAMPLE_FILE sample_file[] = {
    {SAMPLE_GAME_OVER, "data/sounds/game_over.ogg"},
    {SAMPLE_LEVEL_UP, "data/sounds/level_up.ogg"},
    {SAMPLE_MAX_MULTIPLIER, "data/sounds/max_multiplier.ogg"},
    {SAMPLE_HIGH_SCORE, "data/sounds/high_score.ogg"},
    {SAMPLE_TWIN_SHOT, "data/sounds/twin_shot.ogg"},
    {SAMPLE_TRIPLE_SHOT, "data/sounds/triple_shot.ogg"},
    {SAMPLE_POWERUP, "data/sounds/powerup.ogg"},
    {SAMPLE_SHOOT, "data/sounds/shoot.ogg"},
    {SAMPLE_HIT, "data/sounds/hit.ogg"},
    {SAMPLE_DIE, "data/sounds/die.ogg"},
    {SAMPLE_MULTIPLIER, "data/sounds/multiplier.ogg"},
    {SAMPLE_ENEMY_SHOOT, "data/sounds/enemy_shoot.ogg"},
    {SAMPLE_ORB_DIE, "data/sounds/orb_die.ogg"},
    {SAMPLE_REJECTED, "data/sounds/rejected.ogg"},
};

const char *high_score_key[GAME_MODES] = {"High Score (S)", "High Score (SE)", "High Score (E)"};

// Loading and the network block the main thread; the logic timer is held so that no ticks pile
// up, and it runs again afterwards only if it ran before.
class TimerHold
{
  public:
    // Holds can nest: an inner one finds the timer already stopped, keeps running_ false and
    // leaves the restart to the outer one. A null ovx_timer also gives false.
    TimerHold() : running_(ovx_timer && al_get_timer_started(ovx_timer))
    {
        if (running_)
            al_stop_timer(ovx_timer);
    }
    ~TimerHold()
    {
        if (running_)
            al_start_timer(ovx_timer);
    }
    // A copy would restart the timer when it went out of scope, while the first hold was still
    // meant to last.
    TimerHold(const TimerHold &) = delete;
    TimerHold &operator=(const TimerHold &) = delete;

  private:
    bool running_;
};

// Bitmaps loaded here belong to the resource loader, so they are released with
// ovx_destroy_resource and not with al_destroy_bitmap.
bool load_bitmap(ALLEGRO_BITMAP **slot, const char *filename)
{
    return ovx_load_resource(reinterpret_cast<void **>(slot), OVX_RESOURCE_TYPE_BITMAP, filename, 0, 0, 0);
}

bool load_sprites(const SPRITE_FILE *files, int n)
{
    // Stops at the first failure and leaves the earlier slots loaded; game_free_data releases them
    // when the start is abandoned.
    for (int i = 0; i < n; i++) {
        animation[files[i].slot] = ovx_load_animation_from_bitmap(files[i].filename);
        if (!animation[files[i].slot])
            return false;
    }
    return true;
}

// Two frames of 5 ticks from two image files.
OVX_ANIMATION *load_two_frame_animation(const char *first, const char *second)
{
    OVX_ANIMATION *ap = ovx_create_animation();
    if (!ap)
        return nullptr;
    const char *files[2] = {first, second};
    for (int i = 0; i < 2; i++) {
        // A missing frame would be drawn from a null bitmap, so it fails the load.
        if (!load_bitmap(&ap->bitmaps->bitmap[i], files[i])) {
            ovx_destroy_animation(ap);
            return nullptr;
        }
        // Raised only once the bitmap has loaded, so if the second file fails, count is 1 when the
        // animation is destroyed.
        ap->bitmaps->count = i + 1;
    }
    for (int i = 0; i < 2; i++) {
        ALLEGRO_BITMAP *bp = ap->bitmaps->bitmap[i];
        ovx_animation_add_frame(ap, i, 0.0f, 0.0f, 0.0f, static_cast<float>(al_get_bitmap_width(bp)),
                                static_cast<float>(al_get_bitmap_height(bp)), 0.0f, 5, 0);
    }
    return ap;
}

// Rings the 640 by 480 area with points 32 units apart, one step outside it. The first loop gives
// 22 columns on the top and bottom edges, 44 points; the second gives 17 rows on the left and
// right, 34 more. That makes 78, which enemy_spawner must have room for. Both loops reach the
// corners, so each corner is listed twice.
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
    // The loop goes on after a failure so that every slot ends with its own object or null and a
    // cleared active flag, which lets destroy_boxes run over the whole array. Old pointers are
    // overwritten, so earlier objects must have been destroyed first.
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
        // Cleared so that no slot keeps a pointer to a destroyed object.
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

// What the game draws; without it a frame would dereference a missing asset. Sounds may be missing.
bool graphics_present()
{
    for (int slot : atlas_order) {
        if (!animation[slot])
            return false;
    }
    return bitmap[0] && bitmap[1];
}

void save_high_score()
{
    // Room enough for any 32-bit value: -2147483648 takes 11 characters and the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", high_score[game_mode]);
    // This changes the configuration in memory; nothing is written to disk here.
    al_set_config_value(ovx_config, "Save Data", high_score_key[game_mode], text);
}

// Back to the main menu without a game, the title art and music restored.
void abandon_game()
{
    destroy_all_boxes();
    {
        TimerHold hold;
        game_free_data();
        title_load_data();
    }
    select_menu(0);
    state = STATE_TITLE;
    ovx_play_music("data/music/title.xm");
}

} // namespace

bool game_load_data()
{
    // The count is a literal and must match the rows of sprite_file, as the one below must match
    // late_sprite_file; a row beyond it would not be loaded.
    if (!load_sprites(sprite_file, 5))
        return false;
    animation[ANIMATION_SPIRIT] =
        load_two_frame_animation("data/graphics/spirit0.png", "data/graphics/spirit1.png");
    if (!animation[ANIMATION_SPIRIT])
        return false;
    animation[ANIMATION_DARK_ORB] =
        load_two_frame_animation("data/graphics/dark_orb0.png", "data/graphics/dark_orb1.png");
    if (!animation[ANIMATION_DARK_ORB])
        return false;
    if (!load_sprites(late_sprite_file, 5))
        return false;
    atlas = ovx_create_atlas(512, 512);
    // Without a page the sprites are drawn from their own bitmaps: slower, but the same picture.
    if (atlas) {
        // A failed animation has already returned above, so each of the twelve slots is filled by
        // now and no null reaches the atlas.
        for (int slot : atlas_order)
            ovx_add_animation_to_atlas(atlas, animation[slot], OVX_ATLAS_PLAIN);
    }
    if (!load_bitmap(&bitmap[0], "data/graphics/bg00.png") ||
        !load_bitmap(&bitmap[1], "data/graphics/bg01.png"))
        return false;
    for (const SAMPLE_FILE &f : sample_file) {
        sample[f.slot] = ovx_is_data_file(f.filename) ? al_load_sample(f.filename) : nullptr;
        // The first sound that fails ends the loading, and the slots after it stay as they were.
        if (!sample[f.slot])
            return false;
    }
    return true;
}

void game_free_data()
{
    for (int slot : atlas_order) {
        ovx_destroy_animation(animation[slot]);
        animation[slot] = nullptr;
    }
    ovx_destroy_atlas(atlas);
    atlas = nullptr;
    // Goes through the array by reference so that the null lands in the slot itself. It covers the
    // title's pictures too, so title_load_data has to run after this, not before.
    for (ALLEGRO_BITMAP *&bp : bitmap) {
        if (bp)
            ovx_destroy_resource(bp);
        bp = nullptr;
    }
    // Only the first GAME_SAMPLES slots are freed; sounds held in later slots stay loaded.
    // al_destroy_sample ignores null.
    for (int i = 0; i < GAME_SAMPLES; i++) {
        al_destroy_sample(sample[i]);
        sample[i] = nullptr;
    }
}

bool game_init(int32_t mode)
{
    // Set before loading and kept after a failed start. It indexes high_score, high_score_key and
    // game_mode_text, so it must be a valid mode.
    game_mode = mode;
    {
        TimerHold hold;
        game_load_data();
    }
    fill_spawn_points();
    bool boxes = create_boxes(player, 8.0f, 8.0f);
    // The call stands left of && so that it runs even when an earlier array failed; the other way
    // round, the remaining arrays would be skipped and keep their old active flags.
    boxes = create_boxes(enemy, 8.0f, 8.0f) && boxes;
    boxes = create_boxes(player_shot, 0.0f, 0.0f) && boxes;
    boxes = create_boxes(enemy_shot, 0.0f, 0.0f) && boxes;
    boxes = create_boxes(powerup, 0.0f, 0.0f) && boxes;
    // The result of game_load_data is not the test, since it is also false for a missing sound,
    // which does not stop a game.
    if (!boxes || !graphics_present()) {
        abandon_game();
        return false;
    }
    for (ENTITY &p : particle)
        p.active = false;
    for (TOUCH_STICK &t : touch_stick)
        t.active = false;
    ENTITY &p = player[0];
    // Adding 16, half the 32-unit box, to 304 and 224 gives 320 and 240, the middle of the area
    // the spawn points surround.
    p.x = 304.0f;
    p.y = 224.0f;
    p.z = 0.0f;
    p.speed = 4.0f;
    p.active = true;
    state = STATE_GAME;
    score = 0;
    current_level = 0;
    game_load_level(&level, 0);
    multiplier = 1;
    multiplier_tick = 0;
    lives = 3;
    weapon = WEAPON_SINGLE;
    state_ticks = 0;
    got_high_score = false;
    fade_time = 0;
    game_state = GAME_STATE_PLAY;
    ovx_play_music("data/music/game.xm");
    return true;
}

void game_exit()
{
    destroy_all_boxes();
    save_high_score();
    TimerHold hold;
    game_free_data();
    title_load_data();
    bool shown = false;
    // A score of 0 is never sent, and without an upload no board is fetched either, so the title
    // follows.
    if (upload_scores && score > 0) {
        ivranet_upload_score(ivranet_insert_url(), LEADERBOARD_GAME, LEADERBOARD_VERSION,
                             game_mode_text[game_mode], LEADERBOARD_OPTION, network_id,
                             ivranet_encode_score(static_cast<uint64_t>(score)), nullptr);
        // Comes after the upload so that the new score can be on the board, and before the search
        // for the player's row, which needs that board.
        download_leaderboard();
        if (leaderboard) {
            leaderboard_find_player_entry();
            leaderboard_mode = game_mode;
            state = STATE_LEADERBOARD;
            shown = true;
        }
    }
    if (!shown) {
        select_menu(0);
        state = STATE_TITLE;
    }
    ovx_play_music("data/music/title.xm");
}

// An index below 0 or from LEVELS on leaves the record as it was; the result is true either way.
bool game_load_level(LEVEL *level_record, int32_t index)
{
    if (index >= 0 && index < LEVELS)
        *level_record = level_table[index];
    return true;
}

// Keeps two pictures loaded: for level c it frees slot c, leaves c + 1 and loads c + 2, each
// modulo LEVEL_BACKGROUNDS. A game starts with slots 0 and 1, so level 0 leaves 1 and 2. Calls
// must follow the levels one by one: going straight to level 1 would load 3 and never 2.
void game_load_next_level_bitmap()
{
    int32_t c = current_level;
    if (ALLEGRO_BITMAP *shown = bitmap[c % LEVEL_BACKGROUNDS])
        ovx_destroy_resource(shown);
    bitmap[c % LEVEL_BACKGROUNDS] = nullptr;
    char filename[64];
    snprintf(filename, sizeof filename, "data/graphics/bg%02d.png", (c + 2) % LEVEL_BACKGROUNDS);
    TimerHold hold;
    load_bitmap(&bitmap[(c + 2) % LEVEL_BACKGROUNDS], filename);
}
