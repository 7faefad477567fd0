// Collision tilemaps: tile lookup on the repeating grid, side and slope checks, resolution,
// walking, and the collision-tilemap file format.
#include "ovx/collision_tilemap.h"

#include "ovx/file.h"
#include "ovx/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{

// Finds tiles on a grid that repeats endlessly in both directions and tests the edge points of a
// moving collision box against their flags and slope heights. The side checks compare the box's
// previous and current positions, so the box must have been moved through the collision-box
// functions first. The position functions then return where the box belongs without moving it, and
// most of them do not repeat the check. Loading and saving walk the tiles row by row and must
// agree on the field order in read_tile and write_tile.
constexpr char magic[] = "OVX_CTILEMAP";

// What every position of a map without cells holds: stops nothing.
OVX_COLLISION_TILE empty_tile;

// Positive tile sizes matter as much as the cells: they are divisors in wrap and cell_index.
bool has_cells(const OVX_COLLISION_TILEMAP *map)
{
    return map->tile && map->width > 0 && map->height > 0 && map->tile_width > 0 && map->tile_height > 0;
}

// v brought into [0, size); a position that is not a number counts as 0.
double wrap(double v, double size)
{
    // fmod keeps the sign of v, so with size 32 a v of -5 gives -5 and needs 32 added to become
    // 27.
    double r = std::fmod(v, size);
    if (r < 0)
        r += size;
    // Adding size to a tiny negative remainder can round to size itself, which would index one
    // past the end. The comparison is also false for NaN, which therefore becomes 0.
    return r < size ? r : 0;
}

// The first pixel of the tile row (or column) holding v. Rounds towards minus infinity so that
// positions left of and above the origin resolve like their repeats one map size further on.
double cell_start(double v, int size)
{
    // With size 32, 70 gives 70 - 6 = 64 and -5 gives -5 - 27 = -32.
    double t = std::trunc(v);
    return t - wrap(t, size);
}

// Wraps over the whole map before dividing. With 10 tiles of 32, -1 becomes 319 and cell 9, and
// 330 becomes 10 and cell 0. The product is formed in double so that it cannot overflow int.
int cell_index(double v, int size, int count)
{
    int64_t cell = static_cast<int64_t>(wrap(v, double(size) * count)) / size;
    return static_cast<int>(std::min<int64_t>(cell, count - 1));
}

// The result points into the map, or to the one empty_tile shared by all maps without cells, so it
// must not be written through unless has_cells holds.
OVX_COLLISION_TILE *tile_at(OVX_COLLISION_TILEMAP *map, double px, double py)
{
    if (!has_cells(map))
        return &empty_tile;
    return &map->tile[cell_index(py, map->tile_height, map->height)]
                     [cell_index(px, map->tile_width, map->width)];
}

// Needs all the given bits, unlike ovx_check_collision_tilemap_flag, which is content with one.
bool has_flags(const OVX_COLLISION_TILE *tile, int flags)
{
    return (tile->flags & flags) == flags;
}

bool is_slope(const OVX_COLLISION_TILE *tile)
{
    return has_flags(tile, OVX_COLLISION_FLAG_SLOPE);
}

// The height map's entry at v's offset inside a tile of the given size.
int slope_value(const OVX_COLLISION_TILE *tile, double v, int size)
{
    if (!tile->slope || size <= 0)
        return 0;
    return tile->slope[static_cast<int>(wrap(v, size))];
}

// The surface of a floor or ceiling slope: the top of the row holding y plus the height at x.
double surface(const OVX_COLLISION_TILEMAP *map, const OVX_COLLISION_TILE *tile, double y, double x)
{
    return cell_start(y, map->tile_height) + slope_value(tile, x, map->tile_width);
}

// Half-open on purpose: a foot resting exactly on the surface has not passed it. With s 74, a move
// from 74 to 75 counts, one from 73 to 74 does not.
bool reaches(double y0, double s, double y1)
{
    return y0 <= s && s < y1;
}

bool report(const char *test)
{
    printf("%s\n", test);
    return true;
}

// Entries in a tile's height table. The longer side is used because floors index it by x and walls
// by y. The file stores exactly this many bytes, so changing it changes the format.
int slope_size(const OVX_COLLISION_TILEMAP *map)
{
    return std::max(map->tile_width, map->tile_height);
}

// On failure the tile may already own a data or slope buffer. That is no leak, because the loader
// destroys the whole map, and the tiles not yet reached still hold null pointers.
bool read_tile(ALLEGRO_FILE *fp, OVX_COLLISION_TILEMAP *map, OVX_COLLISION_TILE *tile)
{
    if (map->flags & OVX_COLLISION_TILEMAP_FLAG_DATA) {
        int count = al_fgetc(fp);
        if (count == EOF)
            return false;
        // The count is a signed byte: 200 becomes -56 and is refused below. EOF has to be tested
        // before this cast, while it still differs from byte 255.
        count = static_cast<signed char>(count);
        if (count < 0 || ovx_file_bytes_left(fp) < 4 * count)
            return false;
        if (count > 0) {
            // Writers store two values, so every loaded tile holds at least two.
            tile->data = static_cast<int32_t *>(calloc(std::max(count, 2), sizeof(int32_t)));
            if (!tile->data)
                return false;
            for (int i = 0; i < count; i++)
                tile->data[i] = al_fread32le(fp);
        }
    }
    if (map->flags & OVX_COLLISION_TILEMAP_FLAG_SLOPES) {
        int present = al_fgetc(fp);
        if (present == EOF)
            return false;
        int size = slope_size(map);
        if (present && size > 0) {
            if (ovx_file_bytes_left(fp) < size)
                return false;
            tile->slope = static_cast<int8_t *>(malloc(size));
            if (!tile->slope || al_fread(fp, tile->slope, size) != size_t(size))
                return false;
        }
    }
    tile->flags = al_fread32le(fp);
    return ovx_file_ok(fp);
}

// Stores two values or none, whatever count was loaded. A tile loaded with one value has a zero
// second one from calloc, so reading data[1] is valid.
void write_tile(ALLEGRO_FILE *fp, const OVX_COLLISION_TILEMAP *map, const OVX_COLLISION_TILE *tile)
{
    if (map->flags & OVX_COLLISION_TILEMAP_FLAG_DATA) {
        al_fputc(fp, tile->data ? 2 : 0);
        if (tile->data) {
            al_fwrite32le(fp, tile->data[0]);
            al_fwrite32le(fp, tile->data[1]);
        }
    }
    if (map->flags & OVX_COLLISION_TILEMAP_FLAG_SLOPES) {
        al_fputc(fp, tile->slope ? 1 : 0);
        if (tile->slope)
            al_fwrite(fp, tile->slope, slope_size(map));
    }
    al_fwrite32le(fp, tile->flags);
}

} // namespace

// A size of 0 is accepted and gives a map whose `tile` may be null; lookups then see the empty
// tile. Negative sizes are refused.
OVX_COLLISION_TILEMAP *ovx_create_collision_tilemap(int width, int height, int tile_width, int tile_height)
{
    if (width < 0 || height < 0 || tile_width < 0 || tile_height < 0)
        return nullptr;
    auto *map = static_cast<OVX_COLLISION_TILEMAP *>(calloc(1, sizeof(OVX_COLLISION_TILEMAP)));
    if (!map)
        return nullptr;
    map->width = width;
    map->height = height;
    map->tile_width = tile_width;
    map->tile_height = tile_height;
    if (width > 0 && height > 0) {
        map->tile = static_cast<OVX_COLLISION_TILE **>(calloc(height, sizeof(OVX_COLLISION_TILE *)));
        // All cells share one block and the row pointers lead into it, so tile[0] is also the
        // address to free. The size_t cast keeps the product from overflowing int.
        auto *cells =
            static_cast<OVX_COLLISION_TILE *>(calloc(size_t(width) * height, sizeof(OVX_COLLISION_TILE)));
        if (!map->tile || !cells) {
            free(cells);
            free(map->tile);
            free(map);
            return nullptr;
        }
        for (int row = 0; row < height; row++)
            map->tile[row] = cells + size_t(row) * width;
    }
    return map;
}

void ovx_destroy_collision_tilemap(OVX_COLLISION_TILEMAP *map)
{
    if (!map)
        return;
    if (map->tile) {
        for (int row = 0; row < map->height; row++) {
            for (int column = 0; column < map->width; column++) {
                free(map->tile[row][column].data);
                free(map->tile[row][column].slope);
            }
        }
        // Frees the block of all cells. It must follow the loop, which reads the cells, and
        // precede freeing the row table, which holds this pointer.
        free(map->tile[0]);
        free(map->tile);
    }
    free(map);
}

OVX_COLLISION_TILEMAP *ovx_load_collision_tilemap_f(ALLEGRO_FILE *fp)
{
    char header[OVX_FORMAT_HEADER_SIZE] = {};
    // A short read is only reported; the buffer was zeroed, so the header test below still works
    // on defined bytes.
    if (al_fread(fp, header, OVX_FORMAT_HEADER_SIZE) < size_t(OVX_FORMAT_HEADER_SIZE))
        printf("read failed\n");
    if (!ovx_format_header_matches(header, magic)) {
        printf("collision header fail %.16s\n", header);
        return nullptr;
    }
    if (header[OVX_FORMAT_HEADER_SIZE - 1] != 0)
        return nullptr;
    int width = al_fread16le(fp);
    int height = al_fread16le(fp);
    int tile_width = al_fread16le(fp);
    int tile_height = al_fread16le(fp);
    int32_t flags = al_fread32le(fp);
    if (!ovx_file_ok(fp) || width < 0 || height < 0 || tile_width < 0 || tile_height < 0)
        return nullptr;
    // Every tile takes at least its flags (and the count and presence bytes the map flags ask
    // for), so a size the rest of the file cannot hold is refused before anything is allocated.
    int64_t tile_bytes = 4 + ((flags & OVX_COLLISION_TILEMAP_FLAG_DATA) ? 1 : 0) +
                         ((flags & OVX_COLLISION_TILEMAP_FLAG_SLOPES) ? 1 : 0);
    // With both map flags set a tile takes at least 6 bytes, so 100 x 100 tiles need 60000. The
    // product is 64-bit because two 16-bit sizes times 6 can exceed 32 bits.
    if (int64_t(width) * height * tile_bytes > ovx_file_bytes_left(fp))
        return nullptr;
    OVX_COLLISION_TILEMAP *map = ovx_create_collision_tilemap(width, height, tile_width, tile_height);
    if (!map)
        return nullptr;
    // Must be set before the first read_tile, which decides from these flags which fields are in
    // the file.
    map->flags = flags;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            if (!read_tile(fp, map, &map->tile[row][column])) {
                ovx_destroy_collision_tilemap(map);
                return nullptr;
            }
        }
    }
    return map;
}

OVX_COLLISION_TILEMAP *ovx_load_collision_tilemap(const char *fn)
{
    return ovx_load_file(fn, ovx_load_collision_tilemap_f);
}

bool ovx_save_collision_tilemap_f(OVX_COLLISION_TILEMAP *map, ALLEGRO_FILE *fp)
{
    // The format holds sizes of 16 bits; anything larger would come back as another map.
    for (int size : {map->width, map->height, map->tile_width, map->tile_height}) {
        if (size < 0 || size > INT16_MAX)
            return false;
    }
    ovx_write_format_header(fp, magic);
    al_fwrite16le(fp, map->width);
    al_fwrite16le(fp, map->height);
    al_fwrite16le(fp, map->tile_width);
    al_fwrite16le(fp, map->tile_height);
    al_fwrite32le(fp, map->flags);
    if (map->tile) {
        for (int row = 0; row < map->height; row++) {
            for (int column = 0; column < map->width; column++)
                write_tile(fp, map, &map->tile[row][column]);
        }
    }
    return true;
}

bool ovx_save_collision_tilemap(OVX_COLLISION_TILEMAP *map, const char *fn)
{
    return ovx_save_file(fn, [map](ALLEGRO_FILE *fp) { return ovx_save_collision_tilemap_f(map, fp); });
}

int ovx_get_collision_tile_x(OVX_COLLISION_TILEMAP *map, float x)
{
    return has_cells(map) ? cell_index(x, map->tile_width, map->width) : 0;
}

int ovx_get_collision_tile_y(OVX_COLLISION_TILEMAP *map, float y)
{
    return has_cells(map) ? cell_index(y, map->tile_height, map->height) : 0;
}

// Returns null instead of the shared empty tile, so a caller who changes the result cannot alter
// what other maps see.
OVX_COLLISION_TILE *ovx_get_collision_tile(OVX_COLLISION_TILEMAP *map, float x, float y)
{
    return has_cells(map) ? tile_at(map, x, y) : nullptr;
}

int ovx_get_collision_tilemap_flag(OVX_COLLISION_TILEMAP *map, int mask, float x, float y)
{
    return tile_at(map, x, y)->flags & mask;
}

// A tile does not keep its value count, so the caller must keep index below it. Missing data or a
// negative index gives 0.
int ovx_get_collision_tilemap_data(OVX_COLLISION_TILEMAP *map, int index, float x, float y)
{
    const OVX_COLLISION_TILE *tile = tile_at(map, x, y);
    return tile->data && index >= 0 ? tile->data[index] : 0;
}

bool ovx_check_collision_tilemap_flag(OVX_COLLISION_TILEMAP *map, int flags, int exclude, float x, float y)
{
    int tile_flags = tile_at(map, x, y)->flags;
    return (tile_flags & flags) && !(tile_flags & exclude);
}

// Moving up, the offset inside a row falls until a row boundary is passed, then jumps up. With
// tiles of 32, an edge going from 33 to 30 has offsets 1 and 30, which counts as a crossing; 20 to
// 18 does not. This relies on moves shorter than a tile: 32 up leaves the offset unchanged. The
// tile entered must block from below.
bool ovx_check_tilemap_collision_top(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    if (object->top.points <= 0 || !(object->vy < 0) || !has_cells(map))
        return false;
    for (int i = 0; i < object->top.points; i++) {
        const OVX_COLLISION_POINT &p = object->top.point[i];
        if (wrap(object->y + p.y, map->tile_height) > wrap(p.y + object->oy, map->tile_height) &&
            has_flags(tile_at(map, object->x + p.x, object->y + p.y), OVX_COLLISION_FLAG_BOTTOM))
            return true;
    }
    return false;
}

bool ovx_check_tilemap_collision_left(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    if (object->left.points <= 0 || !(object->vx < 0) || !has_cells(map))
        return false;
    for (int i = 0; i < object->left.points; i++) {
        const OVX_COLLISION_POINT &p = object->left.point[i];
        if (wrap(object->x + p.x, map->tile_width) > wrap(p.x + object->ox, map->tile_width) &&
            has_flags(tile_at(map, object->x + p.x, object->y + p.y), OVX_COLLISION_FLAG_RIGHT))
            return true;
    }
    return false;
}

// Here a crossing makes the offset fall: 30 to 33 with tiles of 32 gives 30, then 1.
bool ovx_check_tilemap_collision_right(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    if (object->right.points <= 0 || !(object->vx > 0) || !has_cells(map))
        return false;
    for (int i = 0; i < object->right.points; i++) {
        const OVX_COLLISION_POINT &p = object->right.point[i];
        if (wrap(object->x + p.x, map->tile_width) < wrap(p.x + object->ox, map->tile_width) &&
            has_flags(tile_at(map, object->x + p.x, object->y + p.y), OVX_COLLISION_FLAG_LEFT))
            return true;
    }
    return false;
}

// Tests every sample of the edge against flat tops first, and only when a row boundary was
// crossed. Slopes are then judged at the midpoint alone, by asking whether it passed from on or
// above the surface to below it. The slope tests differ in which tile supplies the surface and
// whether it is read at the old or the new x. The printed lines are traces and do not affect the
// result.
bool ovx_check_tilemap_collision_bottom(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    const OVX_COLLISION_LIST &bottom = object->bottom;
    if (bottom.points <= 0 || !(object->vy > 0) || !has_cells(map))
        return false;
    bool crossed = false;
    for (int i = 0; i < bottom.points; i++) {
        const OVX_COLLISION_POINT &p = bottom.point[i];
        if (wrap(object->y + p.y, map->tile_height) < wrap(p.y + object->oy, map->tile_height)) {
            if (has_flags(tile_at(map, object->x + p.x, object->y + p.y), OVX_COLLISION_FLAG_TOP))
                return true;
            crossed = true;
        }
    }

    const float x1 = object->x + bottom.point[0].x, y1 = object->y + bottom.point[0].y;
    const float x0 = object->ox + bottom.point[0].x, y0 = object->oy + bottom.point[0].y;
    const double m = std::trunc(y1), q = std::trunc(y0);
    // The four tiles around the midpoint's move: c1 at the new position, c0 at the old one, h at
    // old x and new y, j at new x and old y. Comparing the pointers tells whether a column or row
    // changed.
    OVX_COLLISION_TILE *c1 = tile_at(map, x1, y1), *c0 = tile_at(map, x0, y0);
    OVX_COLLISION_TILE *h = tile_at(map, x0, y1), *j = tile_at(map, x1, y0);

    // A slope at h is enough to go on. Otherwise the move ends here unless the new tile slopes, or
    // a row was crossed and j slopes.
    if (is_slope(h))
        printf("pxslope\n");
    else if (!is_slope(c1) && !(crossed && is_slope(j)))
        return false;
    if (is_slope(c1) && y1 > surface(map, c1, m, x1))
        printf("slope overlap\n");
    if (wrap(x1, map->tile_width) < wrap(x0, map->tile_width))
        printf("xcross\n");

    // The move stayed in one tile. With the row at 64 and height 10 the surface is 74, so going
    // from 73 to 75 hits.
    if (c1 == c0 && is_slope(c1) && reaches(y0, surface(map, c1, m, x1), y1))
        return report("test 1");
    // After a row change the surface may lie in the row just left (j, measured from q) or in the
    // one entered (c1, measured from m), so both are tried at the new x.
    if (crossed && c1 != j) {
        if (is_slope(j) && reaches(y0, surface(map, j, q, x1), y1))
            return report("test 2");
        if (is_slope(c1) && reaches(y0, surface(map, c1, m, x1), y1))
            return report("test 2b");
    }
    // The box walked sideways into a rising slope within one row.
    if (c1 == h && is_slope(h) && surface(map, h, m, x1) < y0 && y0 <= surface(map, h, m, x0))
        return report("test 3");
    if (c1 == c0)
        return false;
    printf("pregap\n");
    if (is_slope(c1) && reaches(y0, surface(map, c1, m, x1), y1))
        return report("test 4");
    // The tile left behind is tested at the old x, since its surface may have been passed before
    // the box changed tile. A slope here rules out tests 8 and 9 even when test 5 fails.
    if (is_slope(c0)) {
        printf("would 5\n");
        if (reaches(y0, surface(map, c0, q, x0), y1))
            return report("test 5");
    } else if (is_slope(j)) {
        printf("would 8\n");
        if (reaches(y0, surface(map, j, q, x1), y1))
            return report("test 8");
    } else if (is_slope(h) && is_slope(c1)) {
        printf("would 9\n");
        // Sideways entry from one slope to the next: surfaces of 84 at the old x and 76 at the new
        // x catch a foot that was at 80.
        if (surface(map, h, m, x1) < y0 && y0 <= surface(map, h, m, x0))
            return report("test 9");
    }
    return false;
}

// Looks at flags under the edge midpoints only, not at heights, so true means that a point is
// inside a matching slope tile, not that it passed the surface. Both bits of each mask are
// required.
bool ovx_check_tilemap_collision_slope(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    const OVX_COLLISION_POINT &t = object->top.point[0], &b = object->bottom.point[0];
    const OVX_COLLISION_POINT &l = object->left.point[0], &r = object->right.point[0];
    const float x = object->x, y = object->y;
    if (object->vy > 0)
        return has_flags(tile_at(map, x + t.x, y + t.y),
                         OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_BOTTOM);
    return has_flags(tile_at(map, x + b.x, y + b.y), OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_TOP) ||
           has_flags(tile_at(map, x + l.x, y + l.y), OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_RIGHT) ||
           has_flags(tile_at(map, x + r.x, y + r.y), OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_LEFT);
}

bool ovx_check_tilemap_collision()
{
    return false;
}

// Snaps to a column boundary without looking at tile flags, so call it only after a side check
// succeeded. With tiles of 32 and offsets 0 and 31, moving left to 60 gives 64; moving right to 40
// puts the right edge at 71, whose column starts at 64, and gives 64 - 31 - 1 - 0 = 32.
float ovx_get_tilemap_collision_x(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    if (!has_cells(map))
        return object->x;
    const float lx = object->left.point[0].x, rx = object->right.point[0].x;
    const int tw = map->tile_width;
    if (object->ox > object->x) {
        // Against the left boundary of the tile right of the one holding the left edge.
        double boundary = cell_start(object->x + lx, tw) + tw;
        return boundary - std::trunc(lx);
    }
    if (object->x > object->ox) {
        // The right edge one pixel left of the tile holding it.
        double boundary = cell_start(object->x + rx, tw);
        return boundary - (rx - lx) - 1 - std::trunc(lx);
    }
    return object->x;
}

float ovx_get_tilemap_collision_y(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    if (!has_cells(map))
        return object->y;
    const OVX_COLLISION_POINT &t = object->top.point[0], &b = object->bottom.point[0];
    const int th = map->tile_height;
    if (object->y < object->oy)
        return cell_start(object->y + t.y, th) + th - std::trunc(t.y);
    if (object->y > object->oy) {
        const float x1 = object->x + b.x, y1 = object->y + b.y, y0 = object->oy + b.y;
        // Flat ground uses the row start: a bottom edge at 70 with offsets 0 and 31 gives 64 - 0 -
        // 31 - 1 = 32. A slope in either the new or the old row needs its height, which the walk
        // position supplies.
        if (!is_slope(tile_at(map, x1, y1)) && !is_slope(tile_at(map, x1, y0)))
            return cell_start(y1, th) - std::trunc(t.y) - std::trunc(b.y - t.y) - 1;
        return ovx_get_tilemap_walk_position(object, map, 1);
    }
    return object->y;
}

// Searches for a floor under the bottom midpoint and returns where the top edge must be to stand
// one unit above it; this is the box's y when its top offset is 0. A surface at 74 and a height of
// 31 give 42, with the bottom at 73. Without bit 0 in flags the result is 0, and with no floor
// found it is the present y.
float ovx_get_tilemap_walk_position(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map, int flags)
{
    if (!(flags & 0x1))
        return 0;
    const OVX_COLLISION_POINT &t = object->top.point[0], &b = object->bottom.point[0];
    const float cx = object->x + b.x, cy = object->y + b.y, h = b.y - t.y;
    const int th = map->tile_height;
    const float below = cy + th, above = cy - th;
    const OVX_COLLISION_TILE *c = tile_at(map, cx, cy), *d = tile_at(map, cx, below),
                             *u = tile_at(map, cx, above);
    const int sloped_floor = OVX_COLLISION_FLAG_TOP | OVX_COLLISION_FLAG_SLOPE;
    // Slopes in all three rows come before flat floors, so a box leaving a slope's row is kept on
    // the slope rather than set on a flat tile nearby.
    if (has_flags(c, sloped_floor))
        return surface(map, c, cy, cx) - h - 1;
    if (has_flags(d, sloped_floor))
        return surface(map, d, below, cx) - h - 1;
    if (has_flags(u, sloped_floor))
        return surface(map, u, above, cx) - h - 1;
    if (has_flags(c, OVX_COLLISION_FLAG_TOP))
        return cell_start(cy, th) - std::trunc(h) - 1;
    if (has_flags(d, OVX_COLLISION_FLAG_TOP))
        return cell_start(below, th) - std::trunc(h) - 1;
    return object->y;
}

// The left midpoint is tried before the right one, and any one bit of the mask is enough. The
// height table is indexed by y here, giving a distance from the column's start.
float ovx_get_tilemap_slope_x(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    const float x = object->x, y = object->y;
    const OVX_COLLISION_POINT *p = &object->left.point[0];
    const OVX_COLLISION_TILE *tile = tile_at(map, x + p->x, y + p->y);
    if (!(tile->flags & (OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_RIGHT))) {
        p = &object->right.point[0];
        tile = tile_at(map, x + p->x, y + p->y);
        if (!(tile->flags & (OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_LEFT)))
            return x;
    }
    return cell_start(x + p->x, map->tile_width) + slope_value(tile, y + p->y, map->tile_height);
}

float ovx_get_tilemap_slope_y(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    const float x = object->x, y = object->y;
    const OVX_COLLISION_POINT &t = object->top.point[0], &b = object->bottom.point[0];
    const OVX_COLLISION_TILE *tile = tile_at(map, x + t.x, y + t.y);
    if (tile->flags & (OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_BOTTOM))
        return surface(map, tile, y + t.y, x + t.x);
    tile = tile_at(map, x + b.x, y + b.y);
    // Puts the bottom edge on the surface itself: row 64, box height 31 and slope height 10 give
    // 43, so the bottom is at 74. The walk position would stop one unit higher.
    if (tile->flags & (OVX_COLLISION_FLAG_SLOPE | OVX_COLLISION_FLAG_TOP))
        return cell_start(y + b.y, map->tile_height) - (b.y - t.y) +
               slope_value(tile, x + b.x, map->tile_width);
    return y;
}

float ovx_find_edge_top(OVX_COLLISION_OBJECT *object)
{
    return object->y;
}

float ovx_find_edge_bottom(OVX_COLLISION_OBJECT *object, OVX_COLLISION_TILEMAP *map)
{
    const OVX_COLLISION_POINT &t = object->top.point[0], &b = object->bottom.point[0];
    const float x = object->x, y = object->y;
    const OVX_COLLISION_TILE *tile = tile_at(map, x + b.x, y + b.y);
    if (!has_flags(tile, OVX_COLLISION_FLAG_TOP))
        return y;
    double row = cell_start(y + b.y, map->tile_height);
    if (is_slope(tile))
        return row - (b.y - t.y) + slope_value(tile, x + b.x, map->tile_width);
    // The bottom edge lands on the tile's first row, not above it: row 64 and height 31 give 33,
    // with the bottom at 64.
    return row - std::trunc(b.y - t.y);
}

float ovx_find_edge_left(OVX_COLLISION_OBJECT *object)
{
    return object->x;
}

float ovx_find_edge_right(OVX_COLLISION_OBJECT *object)
{
    return object->x;
}
