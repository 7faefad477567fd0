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
extern LOGO_PIXEL ivra_logo_pixel[LOGO_MAX_PIXELS];
extern int32_t ivra_logo_pixels;
extern int32_t ivra_logo_pixel_list[LOGO_MAX_PIXELS]; // squares not yet given a flight, during set-up
extern int32_t ivra_logo_pixel_list_size;
extern uint64_t ivra_logo_tick;
extern uint64_t ivra_logo_fade; // like ivra_logo_tick, but input can move it forward
extern bool ivra_logo_done;

// False when the logo, the pixel image or its sub-bitmap cannot be made; a missing sound is allowed.
// The logo's globals back to their values before start-up; its bitmaps and sound are
// ivra_logo_finish's.
void logo_reset();
bool ivra_logo_setup(const char *logo_filename, const char *sample_filename);
void ivra_logo_logic();
void ivra_logo_render();
void ivra_logo_finish();
// qsort order of the squares: highest z first.
int pixel_sorter(const void *a, const void *b);
