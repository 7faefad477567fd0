// Bitmap fixtures: pictures with distinct pixels, their PNG bytes, and pixel comparison.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts Allegro and the image add-on, and points ovx_data_path at the test home (the scratch
// directory of embedded images). Safe to call repeatedly.
bool core_init_allegro();
// A w x h bitmap (of the current new-bitmap kind) where every pixel differs from its neighbours
// and from the pixels of other seeds; some are transparent.
ALLEGRO_BITMAP *core_make_bitmap(int w, int h, int seed);
// The bytes Allegro's PNG writer gives for the bitmap.
std::vector<uint8_t> core_png_bytes(ALLEGRO_BITMAP *bp);
// Saves the bitmap as a PNG file; false on failure.
bool core_save_png(ALLEGRO_BITMAP *bp, const std::string &path);
// Same size and the same 8-bit RGBA value at every pixel.
bool core_same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b);
// A pixel as 8-bit RGBA packed into 0xRRGGBBAA.
uint32_t core_pixel(ALLEGRO_BITMAP *bp, int x, int y);
