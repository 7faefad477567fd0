// Fuzzes the animation loader (versions 0 and 1, as read from a file or from inside a cutscene).
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_png_leaks.h"
#include "ovx/animation.h"
#include "ovx/resource.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (fuzz_init_quiet_system() || !al_init_image_addon())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_FILE *fp = fuzz_open(data, size);
    if (!fp)
        return 0;
    OVX_ANIMATION *ap = ovx_load_animation_f(fp, "fuzz.ani");
    al_fclose(fp);
    if (!ap) {
        // A rejected file leaves nothing registered.
        if (ovx_resources != 0)
            abort();
        return 0;
    }
    // Every tick of a cycle and a few beyond must give a frame of the list with a bitmap of it.
    for (int tick = -2; tick < ap->frame_list_total + 2; tick++) {
        OVX_ANIMATION_FRAME *frame = ovx_animation_get_frame(ap, tick);
        if (frame && !ovx_animation_get_bitmap(ap, tick))
            abort();
    }
    ovx_destroy_animation(ap);
    if (ovx_resources != 0)
        abort();
    return 0;
}
