// Views: map the fixed virtual resolution onto a rectangle of the window (stretch, letter-box or
// fill), map pointer positions back, and project depth through a vanishing point.
#pragma once

#include <allegro5/allegro.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

struct OVX_VIEW {
    int virtual_width, virtual_height; // the virtual resolution this view shows
    float offset_x, offset_y;          // window pixels for the default view, its virtual units otherwise
    float width, height;               // size of the view's rectangle, same units as the offset
    float vp_x, vp_y;                  // vanishing point for depth projection, virtual coordinates
    int flags;                         // only OVX_FLAG_KEEP_ASPECT and OVX_FLAG_FILL are consulted
    bool need_update;                  // the derived fields below are stale

    // Derived by selection.
    float translate_x, translate_y; // where virtual (0, 0) lands
    float scale_x, scale_y;         // window pixels (or parent units) per virtual pixel
    ALLEGRO_TRANSFORM transform;    // scale then translate, composed with the default view
    float top, bottom, left, right; // visible part of the virtual area
};

extern OVX_VIEW *ovx_default_view;              // covers the whole window
extern OVX_VIEW *ovx_current_view;              // the view drawing uses now
extern ALLEGRO_TRANSFORM ovx_current_transform; // the transformation in use while drawing

// Null only when out of memory; pair with ovx_destroy_view.
OVX_VIEW *ovx_create_view(int flags, float offset_x, float offset_y, float width, float height, float vp_x,
                          float vp_y);
void ovx_adjust_view(OVX_VIEW *view, int flags, float offset_x, float offset_y, float width, float height,
                     float vp_x, float vp_y);
void ovx_set_view_virtual_dimensions(OVX_VIEW *view, int width, int height);
// Moves the vanishing point; takes effect at once.
void ovx_set_view_focus(OVX_VIEW *view, float vp_x, float vp_y);
void ovx_destroy_view(OVX_VIEW *view);

// Makes the view current for drawing (null: the default view) and clips to its visible area.
void ovx_select_view(OVX_VIEW *view);
OVX_VIEW *ovx_get_current_view();
// Recomputes the virtual mouse and touch positions through the view.
void ovx_select_input_view(OVX_VIEW *view);

// A window that enlarges the virtual area gets its frames through a buffer of the window's size at
// one virtual pixel per pixel, enlarged in one pass (linear filtering). Between these two calls
// drawing goes into the buffer; false when the frame is drawn straight to the window: not enlarged,
// or the display cannot draw into a bitmap (said once on standard error).
bool ovx_begin_frame();
void ovx_end_frame();
// True between the two when the frame goes into the buffer.
bool ovx_frame_buffered();
// True when whole virtual pixels land on whole target pixels, one to one: a copy drawn there samples
// texel centres, where nearest sampling gives what linear filtering gives, for less work.
bool ovx_frame_one_to_one();
// Frees the buffer (before the display it belongs to goes) and forgets a refusal.
void ovx_destroy_frame_buffer();

// Project a virtual coordinate at depth z through the current view; -65536 at or behind the eye.
float ovx_project_x(float x, float z);
float ovx_project_y(float y, float z);
// The same projection with explicit parameters, in place; false (nothing changed) at or behind the eye.
bool ovx_project_coordinates(float focal, float vp_x, float vp_y, float *x, float *y, float z);

OVX_END_DECLS
