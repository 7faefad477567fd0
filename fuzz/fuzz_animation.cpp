// Fuzzes the animation loader (versions 0 and 1, as read from a file or from inside a cutscene).
#include "ovx/animation.h"
#include "ovx/resource.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdio>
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
    // Squeezing prints a line per bitmap; the fuzzer's own output is on stderr.
    if (!freopen("/dev/null", "w", stdout))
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
