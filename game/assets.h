// The assets shared by start-up, the title and the game: one enum of slots per kind, the arrays
// holding them, and their loading and freeing.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>

#include "ovx/animation.h"
#include "ovx/atlas.h"

constexpr int MAX_ANIMATIONS = 15;
constexpr int MAX_FONTS = 8;
constexpr int MAX_SAMPLES = 16;
constexpr int MAX_BITMAPS = 16;

enum ANIMATION_SLOT : int {
    ANIMATION_PLAYER = 0,
    ANIMATION_DEMON = 1,
    ANIMATION_ARCHDEMON = 2,
    ANIMATION_PLAYER_SHOT = 3,
    ANIMATION_ENEMY_SHOT = 4,
    ANIMATION_SPIRIT = 5,
    ANIMATION_TITLE_LOGO = 6,
    ANIMATION_CROSSHAIR = 7,
    ANIMATION_CURSOR = 8,
    ANIMATION_PARTICLE = 9,
    ANIMATION_TITLE_EYES = 10, // its bitmap's size also places the logo
    ANIMATION_DARK_ORB = 11,
    ANIMATION_ORB_SHIELD = 12,
    ANIMATION_RADAR = 13,
    ANIMATION_RADAR_DOT = 14,
};

enum FONT_SLOT : int {
    FONT_LARGE = 0,  // size 60: menus
    FONT_MEDIUM = 1, // size 24: status line, leaderboard rows
    FONT_SMALL = 2,  // size 16: score texts, boss label
};

enum SAMPLE_SLOT : int {
    SAMPLE_LEVEL_UP = 0,
    SAMPLE_GAME_OVER = 1,
    SAMPLE_HIGH_SCORE = 2,
    SAMPLE_MAX_MULTIPLIER = 3,
    SAMPLE_TWIN_SHOT = 4,
    SAMPLE_TRIPLE_SHOT = 5,
    SAMPLE_POWERUP = 6,
    SAMPLE_SHOOT = 7,
    SAMPLE_DIE = 8,
    SAMPLE_HIT = 9,
    SAMPLE_MULTIPLIER = 10,
    SAMPLE_ENEMY_SHOOT = 11,
    SAMPLE_ORB_DIE = 12,
    SAMPLE_REJECTED = 13,
};
constexpr int GAME_SAMPLES = 14; // samples 0 to 13 belong to the game

constexpr int LEVEL_BACKGROUNDS = 11; // bg00 to bg10, shown in turn
// The title's background takes the first level background's slot: the title frees its art before
// a game loads, and a game frees its own before the title loads again.
enum BITMAP_SLOT : int {
    BITMAP_LEVEL_BACKGROUND = 0, // LEVEL_BACKGROUNDS slots from here, one per background
    BITMAP_TITLE_BACKGROUND = 0,
};

extern OVX_ANIMATION *animation[MAX_ANIMATIONS];
extern ALLEGRO_FONT *font[MAX_FONTS]; // font resources
extern ALLEGRO_SAMPLE *sample[MAX_SAMPLES];
extern ALLEGRO_BITMAP *bitmap[MAX_BITMAPS]; // bitmap resources
extern OVX_ATLAS *atlas;

// Start-up's cursor and the three fonts; false, with one line naming the file, at the first that
// cannot be loaded.
bool assets_load_startup();
// Frees the fonts, animations and samples left loaded; bitmaps go with the framework's resources.
void assets_free_all();
// False at the first animation, background or sample that cannot be loaded.
bool assets_load_game();
// The game's animations, atlas, bitmaps and samples; what was drawn from them is its drawer's to free.
void assets_free_game();
// Every game animation and the first two backgrounds are there; sounds may be missing.
bool assets_game_graphics_present();
// False at the first resource that cannot be loaded; what was loaded stays loaded.
bool assets_load_title();
// The eyes alone, which is all the title's fade-in shows for its first seconds, so that the first
// frame goes out sooner; assets_load_title then loads the rest.
bool assets_load_title_first();
void assets_free_title();
// Loads an image into a bitmap slot as a resource; false when it cannot be loaded.
bool assets_load_bitmap_slot(int slot, const char *filename);
