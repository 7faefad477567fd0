// The maker-logo intro: the logo cut into squares that fly in and settle into a mosaic, the real
// logo fading in over it, and a fade to black.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

#include <cstdint>

constexpr int LOGO_MAX_PIXELS = 1024;

struct LOGO_PIXEL {
    float x, y; // top-left once landed
    float z;    // negative while flying, 0 when landed
    float vz;   // depth speed per tick, positive
    ALLEGRO_COLOR color;
};

extern ALLEGRO_BITMAP *ivra_logo_bitmap;
extern ALLEGRO_BITMAP *ivra_logo_pixel_parent_bitmap;
extern ALLEGRO_BITMAP *ivra_logo_pixel_bitmap; // sub-bitmap: the sprite of one square
extern ALLEGRO_SAMPLE *ivra_logo_sample;       // null when the sound is missing
// The intro's state, with its values before start-up: reset by assigning LOGO_STATE{}.
struct LOGO_STATE {
    LOGO_PIXEL pixel[LOGO_MAX_PIXELS] = {};
    int32_t pixels = 0;
    int32_t pixel_list[LOGO_MAX_PIXELS] = {}; // squares not yet given a flight, during set-up
    int32_t pixel_list_size = 0;
    uint64_t tick = 0;
    uint64_t fade = 0; // like tick, but input can move it forward
    bool done = false;
};

extern LOGO_STATE ivra_logo;

// The logo's state back to its values before start-up; its bitmaps and sound are
// ivra_logo_finish's.
void logo_reset();
// False when the logo, the pixel image or its sub-bitmap cannot be made; a missing sound is allowed.
bool ivra_logo_setup(const char *logo_filename, const char *sample_filename);
void ivra_logo_logic();
void ivra_logo_render();
void ivra_logo_finish();
// qsort order of the squares: highest z first.
int pixel_sorter(const void *a, const void *b);
