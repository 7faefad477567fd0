// Fuzzes the length-prefixed string reader, and checks that a string read writes back unchanged.
#include "fuzz/fuzz_input.h"
#include "ovx/file.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Reads strings from the input until the reader returns null, and sends each through a save and a
// second load. A failed save or a differing copy aborts.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_quiet_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_FILE *fp = fuzz_open(data, size);
    if (!fp)
        return 0;
    std::vector<uint8_t> out(size + 2);
    while (char *s = ovx_load_string_f(fp)) {
        size_t length = strlen(s);
        ALLEGRO_FILE *written = al_open_memfile(out.data(), static_cast<int64_t>(out.size()), "w");
        if (!ovx_save_string_f(written, s))
            abort();
        al_fclose(written);
        // The two extra bytes cover the length prefix, so "abc" is read back from 5 bytes and
        // leftovers of a longer earlier string in the shared buffer stay out of reach.
        ALLEGRO_FILE *again = al_open_memfile(out.data(), static_cast<int64_t>(length + 2), "r");
        char *copy = ovx_load_string_f(again);
        al_fclose(again);
        if (!copy || strcmp(copy, s) != 0)
            abort();
        al_free(copy);
        al_free(s);
    }
    al_fclose(fp);
    return 0;
}
