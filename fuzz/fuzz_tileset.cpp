// Fuzz target: the tileset loader (with the animations and images it embeds) and tile lookups on
// what it accepted.
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_png_leaks.h"
#include "ovx/resource.h"
#include "ovx/tilemap.h"

#include <allegro5/allegro_image.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    int failed = fuzz_init_quiet_system();
    return failed || !al_init_image_addon();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_FILE *fp = fuzz_open(data, size);
    if (!fp)
        return 0;
    OVX_TILESET *tileset = ovx_load_tileset_f(fp, "fuzz.tileset");
    al_fclose(fp);
    // Whatever was loaded and freed again must leave no registered bitmap behind.
    if (!tileset) {
        if (ovx_resources != 0)
            abort();
        return 0;
    }
    if (tileset->tiles < 0 || tileset->tiles > OVX_TILESET_MAX_TILES)
        abort();
    for (int i = -1; i <= tileset->tiles; i++) {
        for (int tick = 0; tick < 4; tick++)
            ovx_get_tile(tileset, i, tick * 1000);
    }
    ovx_destroy_tileset(tileset);
    if (ovx_resources != 0)
        abort();
    return 0;
}
