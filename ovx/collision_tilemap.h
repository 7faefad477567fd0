/// @file
/// Collision tilemaps: a repeating grid of tiles that stop collision boxes from chosen sides, with
/// optional slope height maps, the resolution and walking operations, and the collision-tilemap file.
#pragma once

#include "ovx/api.h"
#include "ovx/collision.h"

#include <allegro5/allegro.h>

#include <cstdint>

OVX_BEGIN_DECLS

constexpr int OVX_COLLISION_FLAG_TOP = 0x01;    ///< stops a box moving down (a floor)
constexpr int OVX_COLLISION_FLAG_BOTTOM = 0x02; ///< stops a box moving up (a ceiling)
constexpr int OVX_COLLISION_FLAG_LEFT = 0x04;   ///< stops a box moving right
constexpr int OVX_COLLISION_FLAG_RIGHT = 0x08;  ///< stops a box moving left
constexpr int OVX_COLLISION_FLAG_SLOPE = 0x10;  ///< the side it is combined with is sloped by `slope`

constexpr int OVX_COLLISION_TILEMAP_FLAG_DATA = 0x1;   ///< the file carries each tile's `data` values
constexpr int OVX_COLLISION_TILEMAP_FLAG_SLOPES = 0x2; ///< the file may carry each tile's slope

/// One tile of a collision tilemap: which sides stop a box, its surface offsets and application values.
struct OVX_COLLISION_TILE {
    int32_t *data; ///< application values; a loaded tile holds at least two
    /// max(tile_width, tile_height) surface offsets: y by x offset for floors and ceilings, x by y
    /// offset for walls; a slope tile without one reads as flat (all 0)
    int8_t *slope;
    int32_t flags; ///< OVX_COLLISION_FLAG_* bits
};

/// A grid of collision tiles that boxes are tested against.
struct OVX_COLLISION_TILEMAP {
    OVX_COLLISION_TILE **tile; ///< tile[row][column]; null when the map has no cells
    int32_t width;             ///< in tiles
    int32_t height;            ///< in tiles
    int32_t tile_width;        ///< a tile's width in map units
    int32_t tile_height;       ///< a tile's height in map units
    int32_t flags;             ///< OVX_COLLISION_TILEMAP_FLAG_* bits: what the file carries
};

/// Empty tiles (no data, no slope, flags 0); null on a negative size or when memory runs out.
/// A map without cells or with a tile size of 0 stops nothing.
OVX_COLLISION_TILEMAP *ovx_create_collision_tilemap(int width, int height, int tile_width, int tile_height);
/// Frees the map and its tiles; accepts null.
void ovx_destroy_collision_tilemap(OVX_COLLISION_TILEMAP *map);

/// Null on a wrong header, another version, or a damaged or short file.
OVX_COLLISION_TILEMAP *ovx_load_collision_tilemap_f(ALLEGRO_FILE *fp);
/// Opens the file and reads a map as ovx_load_collision_tilemap_f does.
OVX_COLLISION_TILEMAP *ovx_load_collision_tilemap(const char *fn);
/// Writes the map at the file's position; false when it cannot be written completely.
bool ovx_save_collision_tilemap_f(OVX_COLLISION_TILEMAP *map, ALLEGRO_FILE *fp);
/// Writes the map into a new file; false when it cannot be written completely.
bool ovx_save_collision_tilemap(OVX_COLLISION_TILEMAP *map, const char *fn);

/// The column of the tile at x. The grid repeats: every position has a tile (0 on a map without
/// cells).
int ovx_get_collision_tile_x(OVX_COLLISION_TILEMAP *map, float x);
/// The row of the tile at y, repeating as ovx_get_collision_tile_x does.
int ovx_get_collision_tile_y(OVX_COLLISION_TILEMAP *map, float y);
/// Null only on a map without cells.
OVX_COLLISION_TILE *ovx_get_collision_tile(OVX_COLLISION_TILEMAP *map, float x, float y);
/// The flags of the tile at (x, y) and'ed with mask.
int ovx_get_collision_tilemap_flag(OVX_COLLISION_TILEMAP *map, int mask, float x, float y);
/// 0 when the tile has no data or the index is negative.
int ovx_get_collision_tilemap_data(OVX_COLLISION_TILEMAP *map, int index, float x, float y);
/// True when the tile has at least one of the wanted flags and none of the excluded ones.
bool ovx_check_collision_tilemap_flag(OVX_COLLISION_TILEMAP *map, int flags, int exclude, float x, float y);

/// Whether the top edge crossed into a tile that stops it from that side (a ceiling).
bool ovx_check_tilemap_collision_top(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// Whether the bottom edge crossed into a tile that stops it from above (a floor).
bool ovx_check_tilemap_collision_bottom(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// Whether the left edge crossed into a tile that stops it from the right (a wall).
bool ovx_check_tilemap_collision_left(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// Whether the right edge crossed into a tile that stops it from the left (a wall).
bool ovx_check_tilemap_collision_right(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// Whether the box stands in a sloped tile.
bool ovx_check_tilemap_collision_slope(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// Always false; kept for applications written against the full interface.
bool ovx_check_tilemap_collision();

/// The box's x resting against the tile it ran into along its last move.
float ovx_get_tilemap_collision_x(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// The box's y resting against the tile it ran into along its last move.
float ovx_get_tilemap_collision_y(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// The box's y standing on the floor under (or just above or below) its bottom centre; 0 without
/// flag bit 0x1.
float ovx_get_tilemap_walk_position(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map, int flags);
/// The box's x against the sloped or wall tile at its left or right edge; its x unchanged without one.
float ovx_get_tilemap_slope_x(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// The box's y against the sloped or flat tile at its top or bottom edge; its y unchanged without one.
float ovx_get_tilemap_slope_y(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);

/// The box's y with its top edge against a tile's edge: the box's position unchanged.
float ovx_find_edge_top(OVX_COLLISION_OBJECT *object);
/// The box's y with its bottom edge on the floor tile under it (on its slope for a sloped one).
float ovx_find_edge_bottom(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map);
/// The box's x with its left edge against a tile's edge: the box's position unchanged.
float ovx_find_edge_left(OVX_COLLISION_OBJECT *object);
/// The box's x with its right edge against a tile's edge: the box's position unchanged.
float ovx_find_edge_right(OVX_COLLISION_OBJECT *object);

OVX_END_DECLS
