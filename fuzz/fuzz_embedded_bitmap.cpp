// Fuzzes the embedded-image reader (a 32-bit length, then PNG data).
#include "fuzz/fuzz_input.h"
#include "ovx/bitmap.h"

#include <allegro5/allegro.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_image_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_FILE *fp = fuzz_open(data, size);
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
