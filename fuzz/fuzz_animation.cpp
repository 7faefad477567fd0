// Fuzzes the animation loader (versions 0 and 1, as read from a file or from inside a cutscene).
#include "fuzz/fuzz_input.h"
#include "ovx/animation.h"

#include <allegro5/allegro.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_image_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OVX_ANIMATION *ap =
        fuzz_load(data, size, [](ALLEGRO_FILE *fp) { return ovx_load_animation_f(fp, "fuzz.ani"); });
    if (!ap) {
        fuzz_check_nothing_registered();
        return 0;
    }
    // Every tick of a cycle and a few beyond must give a frame of the list with a bitmap of it.
    for (int tick = -2; tick < ap->frame_list_total + 2; tick++) {
        OVX_ANIMATION_FRAME *frame = ovx_animation_get_frame(ap, tick);
        if (frame && !ovx_animation_get_bitmap(ap, tick))
            abort();
    }
    ovx_destroy_animation(ap);
    fuzz_check_nothing_registered();
    return 0;
}
