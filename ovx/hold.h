/// @file
/// Held bitmap drawing and a stopped logic timer, each for one scope, with the previous state put
/// back at the end of the scope.
#pragma once

#include <allegro5/allegro.h>

/// Held bitmap drawing on or off for one scope. Primitives and clipping changes cannot join a held
/// batch, and text wants one.
struct OVX_DRAWING_HOLD {
    /// Holds bitmap drawing (or stops holding it) until the end of the scope.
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

    bool previous; ///< whether drawing was held before, as it is again at the end
};

/// The logic timer stopped for one scope, so that ticks missed while loading or the network block
/// are not caught up afterwards; it runs again at the end only if it ran before. Accepts null.
struct OVX_TIMER_HOLD {
    /// Stops the timer, if it runs, until the end of the scope.
    explicit OVX_TIMER_HOLD(ALLEGRO_TIMER *timer)
        : timer(timer && al_get_timer_started(timer) ? timer : nullptr)
    {
        if (this->timer)
            al_stop_timer(this->timer);
    }
    ~OVX_TIMER_HOLD()
    {
        if (timer)
            al_start_timer(timer);
    }
    OVX_TIMER_HOLD(const OVX_TIMER_HOLD &) = delete;
    OVX_TIMER_HOLD &operator=(const OVX_TIMER_HOLD &) = delete;

    ALLEGRO_TIMER *timer; ///< the timer stopped here, or null when it did not run
};
