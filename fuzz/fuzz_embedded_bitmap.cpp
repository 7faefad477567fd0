// Fuzzes the embedded-image reader (a 32-bit length, then PNG data).
#include "ovx/bitmap.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdlib>

// Allegro's PNG reader loses its row pointers and its lock buffer when libpng stops on a damaged
// image; that is the system library's, not ours. Full stacks let the suppression tell its
// allocations from ours. (Bitmaps stay reachable through Allegro's destructor list, so a leaked
// bitmap would not be reported either way.)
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
    if (!al_init() || !al_init_image_addon())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    ALLEGRO_FILE *fp = al_open_memfile(const_cast<uint8_t *>(data), static_cast<int64_t>(size), "r");
    if (!fp)
        return 0;
    ALLEGRO_BITMAP *bp = ovx_load_bitmap_f(fp);
    // Nothing may be read beyond the data, whatever the length said.
    if (al_ftell(fp) > static_cast<int64_t>(size))
        abort();
    al_fclose(fp);
    al_destroy_bitmap(bp);
    return 0;
}
