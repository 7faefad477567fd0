// Fuzzes the text-float reader, and checks that what it reads writes back as "%f" text.
#include "fuzz/fuzz_input.h"
#include "ovx/file.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_quiet_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_FILE *fp = fuzz_open(data, size);
    if (!fp)
        return 0;
    unsigned char out[300];
    while (!al_feof(fp)) {
        float value = ovx_fread_float(fp);
        ALLEGRO_FILE *written = al_open_memfile(out, sizeof(out), "w");
        ovx_fwrite_float(written, value);
        int64_t length = al_ftell(written);
        al_fclose(written);
        // The length byte counts exactly the characters that follow, and a point is a point.
        if (length < 1 || out[0] != length - 1 || memchr(out + 1, ',', out[0]))
            abort();
        if (std::isfinite(value) && !memchr(out + 1, '.', out[0]))
            abort();
    }
    al_fclose(fp);
    return 0;
}
