// The art families of the data directory: each writes its PNG files into the graphics folder.
#pragma once

#include "raster.h"

#include <functional>
#include <string>

// Writes dir/name.png; prints one line and returns false on failure.
bool art_save(const Image &img, const std::string &dir, const char *name);

// Player, demons, shots, spirits and the dark orb with its shield.
bool art_write_sprites(const std::string &dir);
// Cursor, cross-hair, radar ring and dot, the particle spark, the intro square and the icon.
bool art_write_ui(const std::string &dir);
// The eleven level backgrounds bg00 to bg10.
bool art_write_backgrounds(const std::string &dir);
// The title logo with its eyes layer and the maker logo of the intro; text uses the game font.
bool art_write_title(const std::string &dir, const std::string &font_path);

// Sprites drawn at any scale (the icon and the cutscene pictures reuse them); the canvas is the
// sprite's size times scale.
Image art_player(float scale);
Image art_demon(float scale);
Image art_spirit(int frame, float scale);
Image art_dark_orb(int frame, float scale);
Image art_dark_orb_shield(float scale);

// The desktop icon, drawn for its size (not scaled down), and the set an icon theme holds:
// theme_dir/NxN/apps/name.png for every size of ART_ICON_SIZES.
constexpr int ART_ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
Image art_icon(int size);
bool art_write_icons(const std::string &theme_dir, const char *name);

// The introduction and ending cutscenes, written with the game's own cutscene writer.
bool art_write_cinema(const std::string &cinema_dir);

// Runs `write` with the framework's scratch folder set to dir: the animation writer passes every
// picture through a PNG file there.
bool art_with_scratch_dir(const std::string &dir, const std::function<bool()> &write);

// Shapes drawn on a design grid of `unit` pixels per grid step, so one design can be drawn at
// several sizes; distances and coordinates given to it are in grid steps.
struct Canvas {
    Image img;
    float unit = 1;
    void fill(const Sdf &shape, Rgba c);
    void fill(const Sdf &shape, const Shader &shade);
    void glow(const Sdf &shape, Rgba c, float radius, float intensity);
};
Canvas canvas_create(float w, float h, float unit);

// Lighting factor of a dome of radius r at (cx, cy) lit from the upper left (about 0.3 to 1.2).
float dome_light(float x, float y, float cx, float cy, float r);
