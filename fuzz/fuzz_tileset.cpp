// Fuzz target: the tileset loader (with the animations and images it embeds) and tile lookups on
// what it accepted.
#include "ovx/tilemap.h"

#include "fuzz/modules_fuzz.h"
#include "ovx/resource.h"

#include <allegro5/allegro_image.h>

#include <cstdlib>

// The system's PNG reader drops its row buffers when libpng gives up on a damaged image; full
// stacks let the suppression tell those allocations from ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:liballegro_image.so\n";
}

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    int failed = modules_fuzz_init();
    return failed || !al_init_image_addon();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_FILE *fp = modules_fuzz_open(data, size);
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
