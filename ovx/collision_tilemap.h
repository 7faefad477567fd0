// Collision tilemaps: a repeating grid of tiles that stop collision boxes from chosen sides, with
// optional slope height maps, the resolution and walking operations, and the collision-tilemap file.
#pragma once

#include "ovx/api.h"
#include "ovx/collision.h"

#include <allegro5/allegro.h>

#include <cstdint>

OVX_BEGIN_DECLS

constexpr int OVX_COLLISION_FLAG_TOP = 0x01;    // stops a box moving down (a floor)
constexpr int OVX_COLLISION_FLAG_BOTTOM = 0x02; // stops a box moving up (a ceiling)
constexpr int OVX_COLLISION_FLAG_LEFT = 0x04;   // stops a box moving right
constexpr int OVX_COLLISION_FLAG_RIGHT = 0x08;  // stops a box moving left
constexpr int OVX_COLLISION_FLAG_SLOPE = 0x10;  // the side it is combined with is sloped by `slope`

constexpr int OVX_COLLISION_TILEMAP_FLAG_DATA = 0x1;   // the file carries each tile's `data` values
constexpr int OVX_COLLISION_TILEMAP_FLAG_SLOPES = 0x2; // the file may carry each tile's slope

struct OVX_COLLISION_TILE {
    int32_t *data; // application values; a loaded tile holds at least two
    // max(tile_width, tile_height) surface offsets: y by x offset for floors and ceilings, x by y
    // offset for walls; a slope tile without one reads as flat (all 0)
    int8_t *slope;
    int32_t flags;
};

struct OVX_COLLISION_TILEMAP {
    OVX_COLLISION_TILE **tile; // tile[row][column]; null when the map has no cells
    int32_t width, height;     // in tiles
    int32_t tile_width, tile_height;
    int32_t flags;
};

// Empty tiles (no data, no slope, flags 0); null on a negative size or when memory runs out.
// A map without cells or with a tile size of 0 stops nothing.
OVX_COLLISION_TILEMAP *ovx_create_collision_tilemap(int width, int height, int tile_width, int tile_height);
void ovx_destroy_collision_tilemap(OVX_COLLISION_TILEMAP *map);

// Null on a wrong header, another version, or a damaged or short file.
OVX_COLLISION_TILEMAP *ovx_load_collision_tilemap_f(ALLEGRO_FILE *fp);
OVX_COLLISION_TILEMAP *ovx_load_collision_tilemap(const char *fn);
bool ovx_save_collision_tilemap_f(OVX_COLLISION_TILEMAP *map, ALLEGRO_FILE *fp);
bool ovx_save_collision_tilemap(OVX_COLLISION_TILEMAP *map, const char *fn);

// The grid repeats: every position has a tile (0 on a map without cells).
int ovx_get_collision_tile_x(OVX_COLLISION_TILEMAP *map, float x);
int ovx_get_collision_tile_y(OVX_COLLISION_TILEMAP *map, float y);
// Null only on a map without cells.
OVX_COLLISION_TILE *ovx_get_collision_tile(OVX_COLLISION_TILEMAP *map, float x, float y);
int ovx_get_collision_tilemap_flag(OVX_COLLISION_TILEMAP *map, int mask, float x, float y);
// 0 when the tile has no data or the index is negative.
int ovx_get_collision_tilemap_data(OVX_COLLISION_TILEMAP *map, int index, float x, float y);
// True when the tile has at least one of the wanted flags and none of the excluded ones.
bool ovx_check_collision_tilemap_flag(OVX_COLLISION_TILEMAP *map, int flags, int exclude, float x, float y);

// Whether the edge facing the last move crossed into a tile that stops it from that side.
bool ovx_check_tilemap_collision_top(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
bool ovx_check_tilemap_collision_bottom(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
bool ovx_check_tilemap_collision_left(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
bool ovx_check_tilemap_collision_right(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
bool ovx_check_tilemap_collision_slope(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
// Always false; kept for applications written against the full interface.
bool ovx_check_tilemap_collision();

// The box's x / y resting against the tile it ran into along its last move.
float ovx_get_tilemap_collision_x(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
float ovx_get_tilemap_collision_y(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
// The box's y standing on the floor under (or just above or below) its bottom centre; 0 without
// flag bit 0x1.
float ovx_get_tilemap_walk_position(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map, int flags);
float ovx_get_tilemap_slope_x(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
float ovx_get_tilemap_slope_y(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);

// The top, left and right forms return the box's position unchanged.
float ovx_find_edge_top(OVX_COLLISION_OBJECT *object);
float ovx_find_edge_bottom(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
float ovx_find_edge_left(OVX_COLLISION_OBJECT *object);
float ovx_find_edge_right(OVX_COLLISION_OBJECT *object);

OVX_END_DECLS
