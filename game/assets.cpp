// The shared asset arrays and the tables of files they are loaded from: start-up's cursor and
// fonts, the title's art, and the game's sprites, backgrounds and sounds.
#include "game/assets.h"

#include <cstdio>
#include <iterator>

#include "ovx/file.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"

// These arrays hold the shared assets, and the constexpr tables below pair slots with the files
// that fill them. Static assertions check the tables at compile time, so the loading functions can
// loop over them without range checks. Start-up fills the cursor and fonts, the title its two
// animations and background, the game the rest. A load stops at the first failure and leaves
// earlier assets in their slots, where a null pointer means not loaded. The freeing functions set
// slots back to null, which the title's loaders and game_graphics_present rely on.
OVX_ANIMATION *animation[MAX_ANIMATIONS];
ALLEGRO_FONT *font[MAX_FONTS];
ALLEGRO_SAMPLE *sample[MAX_SAMPLES];
ALLEGRO_BITMAP *bitmap[MAX_BITMAPS];
OVX_ATLAS *atlas = nullptr;

namespace
{

struct SLOT_FILE {
    int slot;
    const char *filename;
};

constexpr const char *CURSOR_FILE = "data/graphics/cursor.png";
constexpr const char *ICON_FILE = "data/graphics/icon.png";
constexpr const char *FONT_FILE = "data/fonts/moor_text.otf";
struct FONT_SIZE {
    int slot;
    int size;
};
// One font file is loaded three times, once per size, because each size has a slot of its own.
constexpr FONT_SIZE font_size[] = {{FONT_LARGE, 60}, {FONT_MEDIUM, 24}, {FONT_SMALL, 16}};

// One-image animations in loading order: these, the two-frame ones, then the late ones.
constexpr SLOT_FILE sprite_file[] = {
    {ANIMATION_PLAYER, "data/graphics/player.png"},
    {ANIMATION_DEMON, "data/graphics/demon.png"},
    {ANIMATION_ARCHDEMON, "data/graphics/archdemon.png"},
    {ANIMATION_PLAYER_SHOT, "data/graphics/player_shot.png"},
    {ANIMATION_ENEMY_SHOT, "data/graphics/enemy_shot.png"},
};
struct TWO_FRAME_FILE {
    int slot;
    const char *first, *second;
};
// These rows are kept apart from the one-image sprites because load_two_frame_animation has to
// build each animation from two files.
constexpr TWO_FRAME_FILE two_frame_file[] = {
    {ANIMATION_SPIRIT, "data/graphics/spirit0.png", "data/graphics/spirit1.png"},
    {ANIMATION_DARK_ORB, "data/graphics/dark_orb0.png", "data/graphics/dark_orb1.png"},
};
constexpr SLOT_FILE late_sprite_file[] = {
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
// Only two of the LEVEL_BACKGROUNDS slots are filled by game_load_data. Another background needs
// its own load_bitmap_slot call, and game_free_data releases it with the rest.
constexpr SLOT_FILE game_background_file[] = {
    {BITMAP_LEVEL_BACKGROUND, "data/graphics/bg00.png"},
    {BITMAP_LEVEL_BACKGROUND + 1, "data/graphics/bg01.png"},
};

// The row order matters: title_load_first_data takes the eyes by index 1.
constexpr SLOT_FILE title_animation_file[] = {
    {ANIMATION_TITLE_LOGO, "data/graphics/title_logo.png"},
    {ANIMATION_TITLE_EYES, "data/graphics/title_logo_eyes.png"},
};
// This is the same slot and the same image as the first row of game_background_file.
constexpr SLOT_FILE title_background_file = {BITMAP_TITLE_BACKGROUND, "data/graphics/bg00.png"};

// Each row carries its slot, so the rows need not follow the enum's order; their order only
// decides which file is tried first.
constexpr SLOT_FILE sample_file[] = {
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

// Each slot of a kind is used by one owner, every slot lies inside its array, and the game's
// animation tables all name the animations the atlas receives.
constexpr bool distinct_and_inside(const int *slots, size_t n, int capacity)
{
    // Every pair is compared once. With slots {0, 1, 1} and a capacity of 16, i = 1 and k = 2 find
    // the repeat and the result is false. An empty list passes.
    for (size_t i = 0; i < n; i++) {
        if (slots[i] < 0 || slots[i] >= capacity)
            return false;
        for (size_t k = i + 1; k < n; k++) {
            if (slots[i] == slots[k])
                return false;
        }
    }
    return true;
}

constexpr int every_animation[] = {ANIMATION_PLAYER,      ANIMATION_DEMON,      ANIMATION_ARCHDEMON,
                                   ANIMATION_PLAYER_SHOT, ANIMATION_ENEMY_SHOT, ANIMATION_SPIRIT,
                                   ANIMATION_TITLE_LOGO,  ANIMATION_CROSSHAIR,  ANIMATION_CURSOR,
                                   ANIMATION_PARTICLE,    ANIMATION_TITLE_EYES, ANIMATION_DARK_ORB,
                                   ANIMATION_ORB_SHIELD,  ANIMATION_RADAR,      ANIMATION_RADAR_DOT};
static_assert(distinct_and_inside(every_animation, std::size(every_animation), MAX_ANIMATIONS));
static_assert(std::size(every_animation) == MAX_ANIMATIONS, "every slot holds an animation");
static_assert(distinct_and_inside(atlas_order, std::size(atlas_order), MAX_ANIMATIONS));
static_assert(std::size(atlas_order) ==
              std::size(sprite_file) + std::size(two_frame_file) + std::size(late_sprite_file));
static_assert(std::size(every_animation) == std::size(atlas_order) + std::size(title_animation_file) + 1);

constexpr int every_font[] = {FONT_LARGE, FONT_MEDIUM, FONT_SMALL};
static_assert(distinct_and_inside(every_font, std::size(every_font), MAX_FONTS));
static_assert(std::size(font_size) == std::size(every_font));

constexpr int every_sample[] = {
    SAMPLE_LEVEL_UP,  SAMPLE_GAME_OVER,   SAMPLE_HIGH_SCORE, SAMPLE_MAX_MULTIPLIER,
    SAMPLE_TWIN_SHOT, SAMPLE_TRIPLE_SHOT, SAMPLE_POWERUP,    SAMPLE_SHOOT,
    SAMPLE_DIE,       SAMPLE_HIT,         SAMPLE_MULTIPLIER, SAMPLE_ENEMY_SHOOT,
    SAMPLE_ORB_DIE,   SAMPLE_REJECTED};
// The bound is GAME_SAMPLES, not MAX_SAMPLES, because game_free_data releases just the slots below
// GAME_SAMPLES; a sample in slot 14 would outlive the game.
static_assert(distinct_and_inside(every_sample, std::size(every_sample), GAME_SAMPLES));
static_assert(std::size(sample_file) == std::size(every_sample) && GAME_SAMPLES <= MAX_SAMPLES);

// Slots 0 to 10 are reserved for level backgrounds, and 0 + 11 fits in 16.
static_assert(BITMAP_LEVEL_BACKGROUND + LEVEL_BACKGROUNDS <= MAX_BITMAPS);
static_assert(BITMAP_TITLE_BACKGROUND >= 0 && BITMAP_TITLE_BACKGROUND < MAX_BITMAPS);

// N is deduced from the table, so a new row needs no count changed. The old pointer in a slot is
// overwritten, so the slot must have been freed before.
template <size_t N> bool load_sprites(const SLOT_FILE (&files)[N])
{
    for (const SLOT_FILE &f : files) {
        animation[f.slot] = ovx_load_animation_from_bitmap(f.filename);
        if (!animation[f.slot])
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
        if (!ovx_load_resource(reinterpret_cast<void **>(&ap->bitmaps->bitmap[i]), OVX_RESOURCE_TYPE_BITMAP,
                               files[i], 0, 0, 0)) {
            ovx_destroy_animation(ap);
            return nullptr;
        }
        // The count goes up only after an image has loaded. If the second file fails, the
        // animation handed to ovx_destroy_animation lists one bitmap, not two.
        ap->bitmaps->count = i + 1;
    }
    // Frames are added in a second pass, once both images are known to exist, since each takes its
    // width and height from its own bitmap.
    for (int i = 0; i < 2; i++) {
        ALLEGRO_BITMAP *bp = ap->bitmaps->bitmap[i];
        ovx_animation_add_frame(ap, i, 0.0f, 0.0f, 0.0f, static_cast<float>(al_get_bitmap_width(bp)),
                                static_cast<float>(al_get_bitmap_height(bp)), 0.0f, 5, 0);
    }
    return ap;
}

} // namespace

bool assets_load_bitmap_slot(int slot, const char *filename)
{
    return ovx_load_resource(reinterpret_cast<void **>(&bitmap[slot]), OVX_RESOURCE_TYPE_BITMAP, filename, 0,
                             0, 0);
}

bool assets_load_startup()
{
    // The font add-on's glyph pages grow to fit many glyphs of the largest size; the game shows a
    // few dozen, so small pages hold them in a fraction of the memory.
    al_set_config_value(al_get_system_config(), "ttf", "max_page_size", "256");
    // The desktop shows it in the task bar and the window switcher; a window without it still plays.
    if (ovx_display) {
        int flags = al_get_new_bitmap_flags();
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        ovx_set_window_icon(al_load_bitmap(ICON_FILE));
        al_set_new_bitmap_flags(flags);
    }
    animation[ANIMATION_CURSOR] = ovx_load_animation_from_bitmap(CURSOR_FILE);
    if (!animation[ANIMATION_CURSOR]) {
        printf("vexmoor: start-up failed: the cursor %s could not be loaded\n", CURSOR_FILE);
        return false;
    }
    for (const FONT_SIZE &f : font_size) {
        if (!ovx_load_resource(reinterpret_cast<void **>(&font[f.slot]), OVX_RESOURCE_TYPE_TTF_FONT,
                               FONT_FILE, f.size, 0, 0)) {
            printf("vexmoor: start-up failed: the font %s could not be loaded at size %d\n", FONT_FILE,
                   f.size);
            return false;
        }
    }
    return true;
}

void assets_free_all()
{
    for (ALLEGRO_FONT *&f : font) {
        if (f)
            ovx_destroy_resource(f);
        f = nullptr;
    }
    for (OVX_ANIMATION *&a : animation) {
        if (a)
            ovx_destroy_animation(a);
        a = nullptr;
    }
    for (ALLEGRO_SAMPLE *&s : sample) {
        if (s)
            al_destroy_sample(s);
        s = nullptr;
    }
}

bool assets_load_game()
{
    if (!load_sprites(sprite_file))
        return false;
    for (const TWO_FRAME_FILE &f : two_frame_file) {
        animation[f.slot] = load_two_frame_animation(f.first, f.second);
        if (!animation[f.slot])
            return false;
    }
    if (!load_sprites(late_sprite_file))
        return false;
    // The sprites with their borders fill about half of this page; each texel of a page is held in
    // memory, so a 512 x 512 one would cost 1 MB for 256 KB of use.
    atlas = ovx_create_atlas(256, 256);
    // Without a page the sprites are drawn from their own bitmaps: slower, but the same picture.
    if (atlas) {
        for (int slot : atlas_order)
            ovx_add_animation_to_atlas(atlas, animation[slot], OVX_ATLAS_PLAIN);
    }
    for (const SLOT_FILE &f : game_background_file) {
        if (!assets_load_bitmap_slot(f.slot, f.filename))
            return false;
    }
    for (const SLOT_FILE &f : sample_file) {
        sample[f.slot] = ovx_is_data_file(f.filename) ? al_load_sample(f.filename) : nullptr;
        if (!sample[f.slot])
            return false;
    }
    return true;
}

void assets_free_game()
{
    for (int slot : atlas_order) {
        ovx_destroy_animation(animation[slot]);
        animation[slot] = nullptr;
    }
    ovx_destroy_atlas(atlas);
    atlas = nullptr;
    for (ALLEGRO_BITMAP *&bp : bitmap) {
        if (bp)
            ovx_destroy_resource(bp);
        bp = nullptr;
    }
    for (int i = 0; i < GAME_SAMPLES; i++) {
        al_destroy_sample(sample[i]);
        sample[i] = nullptr;
    }
}

bool assets_game_graphics_present()
{
    for (int slot : atlas_order) {
        if (!animation[slot])
            return false;
    }
    for (const SLOT_FILE &f : game_background_file) {
        if (!bitmap[f.slot])
            return false;
    }
    return true;
}

bool assets_load_title_first()
{
    const SLOT_FILE &eyes = title_animation_file[1];
    static_assert(title_animation_file[1].slot == ANIMATION_TITLE_EYES);
    if (!animation[eyes.slot])
        animation[eyes.slot] = ovx_load_animation_from_bitmap(eyes.filename);
    return animation[eyes.slot] != nullptr;
}

bool assets_load_title()
{
    // Slots still loaded (the title art survives a cutscene) are kept, not loaded twice.
    for (const SLOT_FILE &f : title_animation_file) {
        if (!animation[f.slot])
            animation[f.slot] = ovx_load_animation_from_bitmap(f.filename);
        if (!animation[f.slot])
            return false;
    }
    if (!bitmap[title_background_file.slot])
        assets_load_bitmap_slot(title_background_file.slot, title_background_file.filename);
    return bitmap[title_background_file.slot] != nullptr;
}

void assets_free_title()
{
    for (const SLOT_FILE &f : title_animation_file) {
        ovx_destroy_animation(animation[f.slot]);
        animation[f.slot] = nullptr;
    }
    ALLEGRO_BITMAP *&background = bitmap[title_background_file.slot];
    if (background && !ovx_destroy_resource(background))
        al_destroy_bitmap(background);
    background = nullptr;
}
