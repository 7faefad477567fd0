// Fuzzes the collision-box loader; the first two bytes choose the sample spacings.
#include "ovx/collision.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

// Feeds the rest of the input to the loader as a memory file, then moves the accepted box, checks
// it against itself and destroys it. Input that is too short or refused ends the run quietly. A
// side list with a point count out of range aborts, which the fuzzer reports.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!al_init())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The bytes are taken as signed, so 0xFF gives a spacing of -1 and zero or negative spacings
    // reach the loader too.
    int tw = static_cast<int8_t>(data[0]);
    int th = static_cast<int8_t>(data[1]);
    ALLEGRO_FILE *fp = al_open_memfile(const_cast<uint8_t *>(data + 2), static_cast<int64_t>(size - 2), "r");
    if (!fp)
        return 0;
    OVX_COLLISION_OBJECT *box = ovx_load_collision_object_f(fp, tw, th);
    al_fclose(fp);
    if (!box)
        return 0;
    for (const OVX_COLLISION_LIST *list : {&box->top, &box->bottom, &box->left, &box->right}) {
        if (list->points < 1 || list->points > OVX_COLLISION_LIST_MAX_POINTS)
            abort();
    }
    ovx_move_collision_object_xy(box, 3.0f, -7.0f);
    volatile bool hit = ovx_check_object_collision(box, box);
    volatile float x = ovx_get_object_collision_x(box, box);
    volatile float y = ovx_get_object_collision_y(box, box);
    (void)hit;
    (void)x;
    (void)y;
    ovx_destroy_collision_object(box);
    return 0;
}
