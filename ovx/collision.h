// Collision boxes: axis-aligned hit boxes with inclusive edges, edge sample points, moves, the
// overlap test, push-out positions and the collision-box file format.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

constexpr int OVX_COLLISION_LIST_MAX_POINTS = 32;

struct OVX_COLLISION_POINT {
    float x, y; // offset from the box's position
};

struct OVX_COLLISION_LIST {
    OVX_COLLISION_POINT point[OVX_COLLISION_LIST_MAX_POINTS];
    int32_t points;
};

struct OVX_COLLISION_OBJECT {
    // Point 0 of each list is the edge's midpoint; the edge coordinates are read from it.
    OVX_COLLISION_LIST top;
    OVX_COLLISION_LIST bottom;
    OVX_COLLISION_LIST left;
    OVX_COLLISION_LIST right;
    float x, y;    // current position of the box's owner
    float ox, oy;  // position before the last move
    float vx, vy;  // last movement per axis
    int32_t flags; // caller's value, never interpreted here
};

// A box at offset (rx, ry) of size w x h with edge samples every tw / th units (less than 1 counts
// as 1); lists that would need more than 32 points keep the first 31 samples and the end corner.
OVX_COLLISION_OBJECT *ovx_create_collision_object(float rx, float ry, float w, float h, int tw, int th,
                                                  int flags);
// Rebuilds a box in place; its position, previous position and movement start at 0 again.
void ovx_recreate_collision_object(OVX_COLLISION_OBJECT *object, float rx, float ry, float w, float h, int tw,
                                   int th, int flags);
void ovx_destroy_collision_object(OVX_COLLISION_OBJECT *object);

// Reads a collision-box file at the current position; null on a wrong header or a short file.
OVX_COLLISION_OBJECT *ovx_load_collision_object_f(ALLEGRO_FILE *fp, int tw, int th);
OVX_COLLISION_OBJECT *ovx_load_collision_object(const char *fn, int tw, int th);
bool ovx_save_collision_object_f(OVX_COLLISION_OBJECT *object, ALLEGRO_FILE *fp);
bool ovx_save_collision_object(OVX_COLLISION_OBJECT *object, const char *fn);

void ovx_move_collision_object_x(OVX_COLLISION_OBJECT *object, float x);
void ovx_move_collision_object_y(OVX_COLLISION_OBJECT *object, float y);
void ovx_move_collision_object_xy(OVX_COLLISION_OBJECT *object, float x, float y);

float ovx_get_collision_object_left_x(OVX_COLLISION_OBJECT *object);
float ovx_get_collision_object_right_x(OVX_COLLISION_OBJECT *object);
// The top and bottom edges.
float ovx_get_collision_object_top_y(OVX_COLLISION_OBJECT *object);
float ovx_get_collision_object_bottom_y(OVX_COLLISION_OBJECT *object);

// True when the inclusive rectangles meet on both axes; a NaN position overlaps nothing.
bool ovx_check_object_collision(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);

// Positions for object1 (the mover) that put it just outside object2 (the obstacle).
float ovx_get_object_left_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
float ovx_get_object_right_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
// object1's x after resolving against object2 along its last horizontal movement.
float ovx_get_object_collision_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
float ovx_get_object_top_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
float ovx_get_object_bottom_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);
float ovx_get_object_collision_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2);

OVX_END_DECLS
