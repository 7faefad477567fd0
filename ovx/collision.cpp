// Collision boxes: edge lists, moves, the overlap test, push-out positions and the file format.
#include "ovx/collision.h"

#include "ovx/file.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Represents a hit box as four lists of edge offsets plus a movable position, so a move changes
// only the position fields and world edges are computed on demand as position plus offset.
// Building fills the lists, and the edge getters, the overlap test and the saver then read point 0
// of each. The push-out functions combine those edges with the movement left by the last move and
// return a coordinate without applying it. Callers therefore move first, test for overlap, then
// move again to the returned position.
constexpr char COLLISION_MAGIC[] = "OVX_COBJECT";
constexpr int COLLISION_HEADER_SIZE = 16;

// A full list silently drops further points, so `points` never passes the array's end.
void list_add(OVX_COLLISION_LIST *list, float x, float y)
{
    if (list->points < OVX_COLLISION_LIST_MAX_POINTS) {
        list->point[list->points].x = x;
        list->point[list->points].y = y;
        list->points++;
    }
}

// Midpoint, samples every `step` from `start` while below `end`, then the end corner. One slot is
// kept for the corner so a list that is too long still ends at the edge's far end.
void build_horizontal_edge(OVX_COLLISION_LIST *list, float rx, float w, float y, float step)
{
    // The midpoint must go in first because other code reads point 0. With rx 0, w 32 and step 32
    // the list becomes 16, 0, 31.
    list->points = 0;
    list_add(list, rx + w * 0.5f, y);
    for (float m = rx; m < rx + w && list->points < OVX_COLLISION_LIST_MAX_POINTS - 1; m += step)
        list_add(list, m, y);
    // The far corner may repeat the last sample: with rx 0, w 33 and step 32, both are 32.
    list_add(list, rx + w - 1.0f, y);
}

void build_vertical_edge(OVX_COLLISION_LIST *list, float ry, float h, float x, float step)
{
    list->points = 0;
    list_add(list, x, ry + h * 0.5f);
    for (float n = ry; n < ry + h && list->points < OVX_COLLISION_LIST_MAX_POINTS - 1; n += step)
        list_add(list, x, n);
    list_add(list, x, ry + h - 1.0f);
}

} // namespace

// Sets every scalar field and each list's count, so it also works on uninitialised memory; slots
// past `points` are left unset.
void ovx_recreate_collision_object(OVX_COLLISION_OBJECT *object, float rx, float ry, float w, float h, int tw,
                                   int th, int flags)
{
    // A spacing below 1 would never advance the sampling loop.
    float step_x = tw < 1 ? 1.0f : static_cast<float>(tw);
    float step_y = th < 1 ? 1.0f : static_cast<float>(th);
    object->x = object->y = 0.0f;
    object->ox = object->oy = 0.0f;
    object->vx = object->vy = 0.0f;
    build_horizontal_edge(&object->top, rx, w, ry, step_x);
    // Edges are inclusive, hence the minus one: ry 0 and h 32 put the bottom at 31.
    build_horizontal_edge(&object->bottom, rx, w, ry + h - 1.0f, step_x);
    build_vertical_edge(&object->left, ry, h, rx, step_y);
    build_vertical_edge(&object->right, ry, h, rx + w - 1.0f, step_y);
    object->flags = flags;
}

// The box comes from malloc and belongs to the caller, who releases it with
// ovx_destroy_collision_object().
OVX_COLLISION_OBJECT *ovx_create_collision_object(float rx, float ry, float w, float h, int tw, int th,
                                                  int flags)
{
    OVX_COLLISION_OBJECT *object = static_cast<OVX_COLLISION_OBJECT *>(malloc(sizeof(OVX_COLLISION_OBJECT)));
    if (!object)
        return nullptr;
    ovx_recreate_collision_object(object, rx, ry, w, h, tw, th, flags);
    return object;
}

void ovx_destroy_collision_object(OVX_COLLISION_OBJECT *object)
{
    free(object);
}

OVX_COLLISION_OBJECT *ovx_load_collision_object_f(ALLEGRO_FILE *fp, int tw, int th)
{
    char header[COLLISION_HEADER_SIZE];
    if (al_fread(fp, header, sizeof(header)) != sizeof(header))
        return nullptr;
    // The compared size includes the terminating zero, so a longer name that merely starts with
    // the magic is refused.
    if (memcmp(header, COLLISION_MAGIC, sizeof(COLLISION_MAGIC)) != 0)
        return nullptr;
    OVX_COLLISION_OBJECT *object = ovx_create_collision_object(0.0f, 0.0f, 32.0f, 32.0f, 32, 32, 0);
    // A non-zero last header byte ends reading here and yields the default 32 x 32 box, ignoring
    // tw and th.
    if (!object || header[COLLISION_HEADER_SIZE - 1] != 0)
        return object;
    float rx = ovx_fread_float(fp);
    float ry = ovx_fread_float(fp);
    float extent_x = ovx_fread_float(fp);
    float extent_y = ovx_fread_float(fp);
    int32_t flags = al_fread32le(fp);
    // One check after all reads is enough, because the end-of-file state is set only by reading
    // past the end; a file ending right after the flags still loads.
    if (al_feof(fp) || al_ferror(fp)) {
        ovx_destroy_collision_object(object);
        return nullptr;
    }
    // The file stores the extents (size minus one); adding the one back makes a saved box load
    // unchanged.
    ovx_recreate_collision_object(object, rx, ry, extent_x + 1.0f, extent_y + 1.0f, tw, th, flags);
    return object;
}

OVX_COLLISION_OBJECT *ovx_load_collision_object(const char *fn, int tw, int th)
{
    return ovx_load_file(fn, [tw, th](ALLEGRO_FILE *fp) { return ovx_load_collision_object_f(fp, tw, th); });
}

bool ovx_save_collision_object_f(OVX_COLLISION_OBJECT *object, ALLEGRO_FILE *fp)
{
    char header[COLLISION_HEADER_SIZE] = {};
    // Copies the letters only; the zeroed buffer supplies the terminator and the zero last byte
    // that the loader looks for.
    memcpy(header, COLLISION_MAGIC, sizeof(COLLISION_MAGIC) - 1);
    al_fwrite(fp, header, sizeof(header));
    // Neither position, movement nor sample spacing is stored, which is why loading takes tw and
    // th. A box 32 wide writes 31 as its horizontal extent.
    ovx_fwrite_float(fp, object->left.point[0].x);
    ovx_fwrite_float(fp, object->top.point[0].y);
    ovx_fwrite_float(fp, object->right.point[0].x - object->left.point[0].x);
    ovx_fwrite_float(fp, object->bottom.point[0].y - object->top.point[0].y);
    al_fwrite32le(fp, object->flags);
    return true;
}

bool ovx_save_collision_object(OVX_COLLISION_OBJECT *object, const char *fn)
{
    return ovx_save_file(fn, [object](ALLEGRO_FILE *fp) { return ovx_save_collision_object_f(object, fp); });
}

void ovx_move_collision_object_x(OVX_COLLISION_OBJECT *object, float x)
{
    // The old position must be saved before x is overwritten. Moving from 10 to 14 leaves ox 10
    // and vx 4; moving to the same x again makes vx 0.
    object->ox = object->x;
    object->x = x;
    object->vx = x - object->ox;
}

void ovx_move_collision_object_y(OVX_COLLISION_OBJECT *object, float y)
{
    object->oy = object->y;
    object->y = y;
    object->vy = y - object->oy;
}

void ovx_move_collision_object_xy(OVX_COLLISION_OBJECT *object, float x, float y)
{
    ovx_move_collision_object_x(object, x);
    ovx_move_collision_object_y(object, y);
}

float ovx_get_collision_object_left_x(OVX_COLLISION_OBJECT *object)
{
    return object->x + object->left.point[0].x;
}

float ovx_get_collision_object_right_x(OVX_COLLISION_OBJECT *object)
{
    return object->x + object->right.point[0].x;
}

float ovx_get_collision_object_top_y(OVX_COLLISION_OBJECT *object)
{
    return object->y + object->top.point[0].y;
}

float ovx_get_collision_object_bottom_y(OVX_COLLISION_OBJECT *object)
{
    return object->y + object->bottom.point[0].y;
}

bool ovx_check_object_collision(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    // Touching counts as overlap: a right edge at 31 meets a left edge at 31, but not one at 32.
    return object2->y + object2->bottom.point[0].y >= object1->y + object1->top.point[0].y &&
           object1->y + object1->bottom.point[0].y >= object2->y + object2->top.point[0].y &&
           object2->x + object2->right.point[0].x >= object1->x + object1->left.point[0].x &&
           object1->x + object1->right.point[0].x >= object2->x + object2->left.point[0].x;
}

float ovx_get_object_left_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    double lx = object1->left.point[0].x;
    double rx = object1->right.point[0].x;
    // Subtracts the mover's inclusive width and its left offset. With offsets 0 to 31 and an
    // obstacle starting at 100, the result is 100 - 32 - 0 = 68, putting the right edge at 99.
    return static_cast<float>(static_cast<double>(ovx_get_collision_object_left_x(object2)) -
                              (rx - lx + 1.0) - lx);
}

float ovx_get_object_right_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    // An obstacle ending at 131 and a left offset of 0 give 132, the first free unit.
    return ovx_get_collision_object_right_x(object2) - object1->left.point[0].x + 1.0f;
}

float ovx_get_object_collision_x(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    // Backs out against the direction of travel, so a box moving left lands on the obstacle's
    // right. Overlap is not tested here, and without horizontal movement x is returned unchanged.
    if (object1->vx < 0.0f)
        return ovx_get_object_right_x(object1, object2);
    if (object1->vx > 0.0f)
        return ovx_get_object_left_x(object1, object2);
    return object1->x;
}

float ovx_get_object_top_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    double ty = object1->top.point[0].y;
    double by = object1->bottom.point[0].y;
    // With offsets 0 to 15 and an obstacle top at 200, the result is 184, leaving the bottom edge
    // at 199.
    return static_cast<float>(static_cast<double>(ovx_get_collision_object_top_y(object2)) - (by - ty + 1.0) -
                              ty);
}

float ovx_get_object_bottom_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    return ovx_get_collision_object_bottom_y(object2) - object1->top.point[0].y + 1.0f;
}

float ovx_get_object_collision_y(OVX_COLLISION_OBJECT *object1, OVX_COLLISION_OBJECT *object2)
{
    // Y grows downwards, so negative movement is upward and the mover is placed below the
    // obstacle.
    if (object1->vy < 0.0f)
        return ovx_get_object_bottom_y(object1, object2);
    if (object1->vy > 0.0f)
        return ovx_get_object_top_y(object1, object2);
    return object1->y;
}
