// Fuzz target: the tileset loader (with the animations and images it embeds) and tile lookups on
// what it accepted.
#include "fuzz/fuzz_input.h"
#include "ovx/tilemap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_image_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OVX_TILESET *tileset =
        fuzz_load(data, size, [](ALLEGRO_FILE *fp) { return ovx_load_tileset_f(fp, "fuzz.tileset"); });
    if (!tileset) {
        fuzz_check_nothing_registered();
        return 0;
    }
    if (tileset->tiles < 0 || tileset->tiles > OVX_TILESET_MAX_TILES)
        abort();
    for (int i = -1; i <= tileset->tiles; i++) {
        for (int tick = 0; tick < 4; tick++)
            ovx_get_tile(tileset, i, tick * 1000);
    }
    ovx_destroy_tileset(tileset);
    fuzz_check_nothing_registered();
    return 0;
}
