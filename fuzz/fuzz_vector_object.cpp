// Fuzz target: the vector-object loader, and saving what it accepted.
#include "fuzz/fuzz_input.h"
#include "ovx/vector.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_quiet_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OVX_VECTOR_OBJECT *object = fuzz_load(data, size, ovx_load_vector_object_f);
    if (!object)
        return 0;
    if (object->segments > OVX_VECTOR_MAX_SEGMENTS)
        abort();
    // The header and count, then per segment at most 7 text floats of 256 bytes and 4 colour bytes.
    std::vector<uint8_t> saved(16 + 4 + object->segments * (7 * 256 + 4));
    ALLEGRO_FILE *fp = al_open_memfile(saved.data(), static_cast<int64_t>(saved.size()), "w");
    if (fp) {
        ovx_save_vector_object_f(object, fp);
        int64_t length = al_ftell(fp);
        al_fclose(fp);
        OVX_VECTOR_OBJECT *again =
            fuzz_load(saved.data(), static_cast<size_t>(length), ovx_load_vector_object_f);
        if (!again || again->segments != object->segments)
            abort();
        ovx_destroy_vector_object(again);
    }
    ovx_destroy_vector_object(object);
    return 0;
}
