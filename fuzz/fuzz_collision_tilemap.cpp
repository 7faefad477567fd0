// Fuzz target: the collision-tilemap loader, saving what it accepted, and the checks on such maps.
#include "fuzz/fuzz_input.h"
#include "ovx/collision_tilemap.h"

#include <cstdlib>
#include <vector>

// Loads a collision tilemap from the input, runs a moving box through the checks and lookups on
// it, then saves the map to memory and loads that back. A refused input ends the run early. The
// reloaded map must match in size, map flags and the flags of each tile, or the run aborts.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_quiet_system();
}

namespace
{

OVX_COLLISION_TILEMAP *load(const uint8_t *data, size_t size)
{
    return fuzz_load(data, size, ovx_load_collision_tilemap_f);
}

void exercise(OVX_COLLISION_TILEMAP *map)
{
    OVX_COLLISION_OBJECT *box = ovx_create_collision_object(0, 0, 16, 16, 8, 8, 0);
    const float moves[][2] = {{3, 5}, {-7, 12}, {-20, -33}, {1e6f, -1e6f}, {0.5f, 0.25f}};
    for (const auto &move : moves) {
        // Each move starts from the box's current position, so the offsets build on one another:
        // the first three add up to (-24, -16), and the fourth jumps a million units away.
        ovx_move_collision_object_xy(box, box->x + move[0], box->y + move[1]);
        ovx_check_tilemap_collision_top(box, map);
        ovx_check_tilemap_collision_bottom(box, map);
        ovx_check_tilemap_collision_left(box, map);
        ovx_check_tilemap_collision_right(box, map);
        ovx_check_tilemap_collision_slope(box, map);
        ovx_get_tilemap_collision_x(box, map);
        ovx_get_tilemap_collision_y(box, map);
        ovx_get_tilemap_slope_x(box, map);
        ovx_get_tilemap_slope_y(box, map);
        ovx_find_edge_bottom(box, map);
        ovx_get_collision_tilemap_data(map, 1, box->x, box->y);
    }
    ovx_destroy_collision_object(box);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OVX_COLLISION_TILEMAP *map = load(data, size);
    if (!map)
        return 0;
    exercise(map);

    // What was accepted saves and loads back as the same map.
    std::vector<uint8_t> saved(size * 2 + 64);
    ALLEGRO_FILE *fp = al_open_memfile(saved.data(), static_cast<int64_t>(saved.size()), "w");
    bool written = fp && ovx_save_collision_tilemap_f(map, fp);
    // The file position after saving is the number of bytes written, and it has to be read before
    // the file is closed.
    int64_t length = fp ? al_ftell(fp) : 0;
    if (fp)
        al_fclose(fp);
    if (written) {
        // Only the written bytes are offered, not the zero-filled rest of the buffer. A save that
        // failed skips this comparison.
        OVX_COLLISION_TILEMAP *again = load(saved.data(), static_cast<size_t>(length));
        if (!again || again->width != map->width || again->height != map->height ||
            again->flags != map->flags)
            abort();
        // Width and height were found equal above, so the same row and column are valid in both
        // maps.
        for (int row = 0; row < map->height; row++) {
            for (int column = 0; column < map->width; column++) {
                if (again->tile[row][column].flags != map->tile[row][column].flags)
                    abort();
            }
        }
        ovx_destroy_collision_tilemap(again);
    }
    ovx_destroy_collision_tilemap(map);
    return 0;
}
