// Tilesets and tilemaps: tiles drawn from animations (optionally cycling through other tiles), maps of
// up to 32 layers that scroll, repeat and sit at a depth, their two file formats, and layer drawing.
#pragma once

#include "ovx/animation.h"
#include "ovx/api.h"
#include "ovx/atlas.h"

#include <allegro5/allegro.h>

#include <cstdint>

OVX_BEGIN_DECLS

constexpr int OVX_TILESET_MAX_TILES = 1024;
constexpr int OVX_TILE_MAX_FRAMES = 1024;
constexpr int OVX_TILE_MAX_DATA = 16;
constexpr int OVX_TILEMAP_MAX_LAYERS = 32;

constexpr int OVX_TILE_FLAG_ANIMATED = 0x1; // shows frame[tick mod frames]
constexpr int OVX_TILE_FLAG_ONCE = 0x2;     // with ANIMATED: stays on the last frame
constexpr int OVX_TILE_FLAG_DATA = 0x4;     // `data` is stored in the file

constexpr int OVX_TILEMAP_LAYER_FLAG_STATIC = 0x1; // fixed to the screen: no camera, depth or repetition
constexpr int OVX_TILEMAP_LAYER_FLAG_SOLID = 0x2;  // copied without blending, tile 0 included

struct OVX_TILE {
    OVX_ANIMATION *animation;
    int32_t data[OVX_TILE_MAX_DATA]; // free values for the application
    int32_t flags;
    int16_t frame[OVX_TILE_MAX_FRAMES]; // tile indices an animated tile shows in turn
    int16_t frames;
};

struct OVX_TILESET {
    OVX_ATLAS *atlas; // made by ovx_atlas_tileset, or null
    OVX_TILE *tile[OVX_TILESET_MAX_TILES];
    int32_t tiles;
    int32_t width, height; // tile size in virtual pixels
    int32_t flags;         // stored, not interpreted
};

struct OVX_TILEMAP_LAYER {
    int16_t **data;        // data[row][column]: tile indices; 0 is the empty cell of a normal layer
    int32_t width, height; // in tiles
    float x, y, z;
    float scale;
    float speed_x, speed_y; // how strongly the camera scrolls the layer (0 keeps it fixed)
    int32_t flags;
};

struct OVX_TILEMAP {
    OVX_TILEMAP_LAYER *layer[OVX_TILEMAP_MAX_LAYERS];
    int32_t layers;
    int32_t flags; // stored, not interpreted
};

OVX_TILE *ovx_create_tile();
// Destroys the tile's animation too.
void ovx_destroy_tile(OVX_TILE *tile);
// The tile index to draw for a tick: an animated tile's current frame, otherwise the index itself.
int ovx_get_tile(OVX_TILESET *tileset, int tile, int tick);

OVX_TILESET *ovx_create_tileset(int width, int height);
// Destroys every tile with its animation, then the atlas.
void ovx_destroy_tileset(OVX_TILESET *tileset);
// Appends a zeroed tile showing the animation, which the set then owns; false (the caller keeps
// the animation) when the set is full or memory runs out.
bool ovx_add_tile(OVX_TILESET *tileset, OVX_ANIMATION *animation);
// Packs every tile's animation onto a new 1024 x 1024 atlas; false when the atlas cannot be made.
bool ovx_atlas_tileset(OVX_TILESET *tileset);

// `fn` names the open file so that the animations' bitmaps can be reloaded. Null on a wrong header,
// a damaged file or an unreadable animation; another version gives an empty set.
OVX_TILESET *ovx_load_tileset_f(ALLEGRO_FILE *fp, const char *fn);
OVX_TILESET *ovx_load_tileset(const char *fn);
bool ovx_save_tileset_f(OVX_TILESET *tileset, ALLEGRO_FILE *fp);
bool ovx_save_tileset(OVX_TILESET *tileset, const char *fn);

// All cells 0; null on a negative size or when memory runs out.
OVX_TILEMAP_LAYER *ovx_create_tilemap_layer(int width, int height);
void ovx_destroy_tilemap_layer(OVX_TILEMAP_LAYER *layer);
// `layers` equal layers (at most 32).
OVX_TILEMAP *ovx_create_tilemap(int width, int height, int layers);
void ovx_destroy_tilemap(OVX_TILEMAP *tilemap);

// Null on a wrong header or a damaged file; another version gives an empty map.
OVX_TILEMAP *ovx_load_tilemap_f(ALLEGRO_FILE *fp);
OVX_TILEMAP *ovx_load_tilemap(const char *fn);
bool ovx_save_tilemap_f(OVX_TILEMAP *tilemap, ALLEGRO_FILE *fp);
bool ovx_save_tilemap(OVX_TILEMAP *tilemap, const char *fn);

// Draws layer `layer` for a camera at (x, y, z) with the tint, batched with held drawing. Cells
// that are not tiles of the set draw nothing.
void ovx_render_tilemap(OVX_TILEMAP *tilemap, OVX_TILESET *tileset, int layer, int tick, float x, float y,
                        float z, ALLEGRO_COLOR color);

OVX_END_DECLS
