/// @file
/// Tilesets and tilemaps: tiles drawn from animations (optionally cycling through other tiles), maps of
/// up to 32 layers that scroll, repeat and sit at a depth, their two file formats, and layer drawing.
#pragma once

#include "ovx/animation.h"
#include "ovx/api.h"
#include "ovx/atlas.h"

#include <allegro5/allegro.h>

#include <cstdint>

OVX_BEGIN_DECLS

/// Most tiles one set holds.
constexpr int OVX_TILESET_MAX_TILES = 1024;
/// Most frames an animated tile shows in turn.
constexpr int OVX_TILE_MAX_FRAMES = 1024;
/// Application values one tile carries.
constexpr int OVX_TILE_MAX_DATA = 16;
/// Most layers one map holds.
constexpr int OVX_TILEMAP_MAX_LAYERS = 32;

constexpr int OVX_TILE_FLAG_ANIMATED = 0x1; ///< shows frame[tick mod frames]
constexpr int OVX_TILE_FLAG_ONCE = 0x2;     ///< with ANIMATED: stays on the last frame
constexpr int OVX_TILE_FLAG_DATA = 0x4;     ///< `data` is stored in the file

constexpr int OVX_TILEMAP_LAYER_FLAG_STATIC = 0x1; ///< fixed to the screen: no camera, depth or repetition
constexpr int OVX_TILEMAP_LAYER_FLAG_SOLID = 0x2;  ///< copied without blending, tile 0 included

/// One tile of a set: its picture and, for an animated tile, the tiles it shows in turn.
struct OVX_TILE {
    OVX_ANIMATION *animation;           ///< the tile's picture, owned by the tile
    int32_t data[OVX_TILE_MAX_DATA];    ///< free values for the application
    int32_t flags;                      ///< OVX_TILE_FLAG_* bits
    int16_t frame[OVX_TILE_MAX_FRAMES]; ///< tile indices an animated tile shows in turn
    int16_t frames;                     ///< entries in use in `frame`
};

/// A tileset: tiles of one size, drawn by index.
struct OVX_TILESET {
    OVX_ATLAS *atlas;                      ///< made by ovx_atlas_tileset, or null
    OVX_TILE *tile[OVX_TILESET_MAX_TILES]; ///< the tiles, `tiles` of them in use
    int32_t tiles;                         ///< tiles in use
    int32_t width;                         ///< tile size in virtual pixels
    int32_t height;                        ///< tile size in virtual pixels
    int32_t flags;                         ///< stored, not interpreted
};

/// One layer of a tilemap: a grid of tile indices and where and how it is drawn.
struct OVX_TILEMAP_LAYER {
    int16_t **data; ///< data[row][column]: tile indices; 0 is the empty cell of a normal layer
    int32_t width;  ///< in tiles
    int32_t height; ///< in tiles
    float x;        ///< the layer's offset in virtual pixels
    float y;        ///< the layer's offset in virtual pixels
    float z;        ///< the layer's depth, projected through the view's vanishing point
    float scale;    ///< drawing scale of the tiles
    float speed_x;  ///< how strongly the camera scrolls the layer (0 keeps it fixed)
    float speed_y;  ///< how strongly the camera scrolls the layer (0 keeps it fixed)
    int32_t flags;  ///< OVX_TILEMAP_LAYER_FLAG_* bits
};

/// A tilemap: layers of tile indices over one tileset.
struct OVX_TILEMAP {
    OVX_TILEMAP_LAYER *layer[OVX_TILEMAP_MAX_LAYERS]; ///< the layers, `layers` of them in use
    int32_t layers;                                   ///< layers in use
    int32_t flags;                                    ///< stored, not interpreted
};

/// A zeroed tile without animation, or null; pair with ovx_destroy_tile.
OVX_TILE *ovx_create_tile();
/// Destroys the tile's animation too.
void ovx_destroy_tile(OVX_TILE *tile);
/// The tile index to draw for a tick: an animated tile's current frame, otherwise the index itself.
int ovx_get_tile(OVX_TILESET *tileset, int tile, int tick);

/// An empty set of width x height tiles, or null; pair with ovx_destroy_tileset.
OVX_TILESET *ovx_create_tileset(int width, int height);
/// Destroys every tile with its animation, then the atlas.
void ovx_destroy_tileset(OVX_TILESET *tileset);
/// Appends a zeroed tile showing the animation, which the set then owns; false (the caller keeps
/// the animation) when the set is full or memory runs out.
bool ovx_add_tile(OVX_TILESET *tileset, OVX_ANIMATION *animation);
/// Packs every tile's animation onto a new 1024 x 1024 atlas; false when the atlas cannot be made.
bool ovx_atlas_tileset(OVX_TILESET *tileset);

/// `fn` names the open file so that the animations' bitmaps can be reloaded. Null on a wrong header,
/// a damaged file or an unreadable animation; another version gives an empty set.
OVX_TILESET *ovx_load_tileset_f(ALLEGRO_FILE *fp, const char *fn);
/// Opens the file and reads a set as ovx_load_tileset_f does.
OVX_TILESET *ovx_load_tileset(const char *fn);
/// Writes the set at the file's position; false when it cannot be written completely.
bool ovx_save_tileset_f(OVX_TILESET *tileset, ALLEGRO_FILE *fp);
/// Writes the set into a new file; false when it cannot be written completely.
bool ovx_save_tileset(OVX_TILESET *tileset, const char *fn);

/// All cells 0; null on a negative size or when memory runs out.
OVX_TILEMAP_LAYER *ovx_create_tilemap_layer(int width, int height);
/// Frees the layer and its cells; accepts null.
void ovx_destroy_tilemap_layer(OVX_TILEMAP_LAYER *layer);
/// `layers` equal layers (at most 32).
OVX_TILEMAP *ovx_create_tilemap(int width, int height, int layers);
/// Frees the map and its layers; accepts null.
void ovx_destroy_tilemap(OVX_TILEMAP *tilemap);

/// Null on a wrong header or a damaged file; another version gives an empty map.
OVX_TILEMAP *ovx_load_tilemap_f(ALLEGRO_FILE *fp);
/// Opens the file and reads a map as ovx_load_tilemap_f does.
OVX_TILEMAP *ovx_load_tilemap(const char *fn);
/// Writes the map at the file's position; false when it cannot be written completely.
bool ovx_save_tilemap_f(OVX_TILEMAP *tilemap, ALLEGRO_FILE *fp);
/// Writes the map into a new file; false when it cannot be written completely.
bool ovx_save_tilemap(OVX_TILEMAP *tilemap, const char *fn);

/// Draws layer `layer` for a camera at (x, y, z) with the tint, batched with held drawing. Cells
/// that are not tiles of the set draw nothing.
void ovx_render_tilemap(OVX_TILEMAP *tilemap, OVX_TILESET *tileset, int layer, int tick, float x, float y,
                        float z, ALLEGRO_COLOR color);

OVX_END_DECLS
