// Held bitmap drawing for one scope: primitives and clipping changes cannot join a held batch, and
// text wants one; the holding in force before is put back at the end of the scope.
#pragma once

#include <allegro5/allegro.h>

struct OVX_DRAWING_HOLD {
    explicit OVX_DRAWING_HOLD(bool hold) : previous(al_is_bitmap_drawing_held())
    {
        if (hold != previous)
            al_hold_bitmap_drawing(hold);
    }
    ~OVX_DRAWING_HOLD()
    {
        if (al_is_bitmap_drawing_held() != previous)
            al_hold_bitmap_drawing(previous);
    }
    OVX_DRAWING_HOLD(const OVX_DRAWING_HOLD &) = delete;
    OVX_DRAWING_HOLD &operator=(const OVX_DRAWING_HOLD &) = delete;

    bool previous;
};
