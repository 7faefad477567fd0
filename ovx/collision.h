/// @file
/// Collision boxes: axis-aligned hit boxes with inclusive edges, edge sample points, moves, the
/// overlap test, push-out positions and the collision-box file format.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Most sample points along one edge.
constexpr int OVX_COLLISION_LIST_MAX_POINTS = 32;

/// A sample point of an edge.
struct OVX_COLLISION_POINT {
    float x; ///< offset from the box's position
    float y; ///< offset from the box's position
};

/// The sample points along one edge of a box.
struct OVX_COLLISION_LIST {
    OVX_COLLISION_POINT point[OVX_COLLISION_LIST_MAX_POINTS]; ///< the points, `points` of them in use
    int32_t points;                                           ///< points in use
};

/// A moving hit box with inclusive edges, and where it was before its last move.
struct OVX_COLLISION_OBJECT {
    /// Point 0 of each list is the edge's midpoint; the edge coordinates are read from it.
    OVX_COLLISION_LIST top;
    OVX_COLLISION_LIST bottom; ///< the bottom edge's samples
    OVX_COLLISION_LIST left;   ///< the left edge's samples
    OVX_COLLISION_LIST right;  ///< the right edge's samples
    float x;                   ///< current position of the box's owner
    float y;                   ///< current position of the box's owner
    float ox;                  ///< position before the last move
    float oy;                  ///< position before the last move
    float vx;                  ///< last movement per axis
    float vy;                  ///< last movement per axis
    int32_t flags;             ///< caller's value, never interpreted here
};

/// A box at offset (rx, ry) of size w x h with edge samples every tw / th units (less than 1 counts
/// as 1); lists that would need more than 32 points keep the first 31 samples and the end corner.
OVX_COLLISION_OBJECT *ovx_create_collision_object(float rx, float ry, float w, float h, int tw, int th,
                                                  int flags);
/// Rebuilds a box in place; its position, previous position and movement start at 0 again.
void ovx_recreate_collision_object(OVX_COLLISION_OBJECT *object, float rx, float ry, float w, float h, int tw,
                                   int th, int flags);
/// Frees the box; accepts null.
void ovx_destroy_collision_object(OVX_COLLISION_OBJECT *object);

/// Reads a collision-box file at the current position; null on a wrong header or a short file.
OVX_COLLISION_OBJECT *ovx_load_collision_object_f(ALLEGRO_FILE *fp, int tw, int th);
/// Opens the file and reads a box as ovx_load_collision_object_f does.
OVX_COLLISION_OBJECT *ovx_load_collision_object(const char *fn, int tw, int th);
/// Writes the box at the file's position; false when it cannot be written completely.
bool ovx_save_collision_object_f(OVX_COLLISION_OBJECT *object, ALLEGRO_FILE *fp);
/// Writes the box into a new file; false when it cannot be written completely.
bool ovx_save_collision_object(OVX_COLLISION_OBJECT *object, const char *fn);

/// Moves the box's owner to x, keeping the old position in ox and the movement in vx.
void ovx_move_collision_object_x(OVX_COLLISION_OBJECT *object, float x);
/// Moves the box's owner to y, keeping the old position in oy and the movement in vy.
void ovx_move_collision_object_y(OVX_COLLISION_OBJECT *object, float y);
/// Both moves at once.
void ovx_move_collision_object_xy(OVX_COLLISION_OBJECT *object, float x, float y);

/// The left edge: the position plus the left edge's offset.
float ovx_get_collision_object_left_x(OVX_COLLISION_OBJECT *object);
/// The right edge.
float ovx_get_collision_object_right_x(OVX_COLLISION_OBJECT *object);
/// The top edge.
float ovx_get_collision_object_top_y(OVX_COLLISION_OBJECT *object);
/// The bottom edge.
float ovx_get_collision_object_bottom_y(OVX_COLLISION_OBJECT *object);

/// True when the inclusive rectangles meet on both axes; a NaN position overlaps nothing.
bool ovx_check_object_collision(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);

/// Positions for object1 (the mover) that put it just outside object2 (the obstacle): this one
/// left of it.
float ovx_get_object_left_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
/// object1's x just right of object2.
float ovx_get_object_right_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
/// object1's x after resolving against object2 along its last horizontal movement.
float ovx_get_object_collision_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
/// object1's y just above object2.
float ovx_get_object_top_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
/// object1's y just below object2.
float ovx_get_object_bottom_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
/// object1's y after resolving against object2 along its last vertical movement.
float ovx_get_object_collision_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);

OVX_END_DECLS
