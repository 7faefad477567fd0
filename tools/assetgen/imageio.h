// Moving images between the rasteriser and files: PNG through Allegro memory bitmaps, and text
// rendered with a TrueType face into a coverage mask.
#pragma once

#include "raster.h"

#include <string>

struct ALLEGRO_BITMAP;

// Starts the parts of Allegro the generator needs (no display); false if one cannot start.
bool imageio_init();
// Writes the image as an 8-bit RGBA PNG with straight alpha; the same image gives the same bytes.
bool image_save_png(const Image &img, const std::string &path);
// The image as an 8-bit RGBA memory bitmap with straight alpha (the caller destroys it); null on
// failure.
ALLEGRO_BITMAP *image_to_bitmap(const Image &img);
// A bitmap's pixels read as straight 8-bit RGBA.
Image image_from_bitmap(ALLEGRO_BITMAP *bmp);
// Reads a PNG back (for the contact sheet); an empty image on failure.
Image image_load_png(const std::string &path);
// White text on transparent, of the given pixel size, in an image just big enough to hold it
// with margin pixels on every side.
Image text_image(const std::string &ttf_path, int size, const std::string &text, int margin);
// A one-line label in Allegro's built-in 8-pixel font, white on transparent.
Image label_image(const std::string &text);
