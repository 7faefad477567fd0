/// @file
/// Views: map the fixed virtual resolution onto a rectangle of the window (stretch, letter-box or
/// fill), map pointer positions back, and project depth through a vanishing point.
#pragma once

#include <allegro5/allegro.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// A view: the virtual resolution fitted into a rectangle of the window (or of the default view), and the
/// transformation that draws it there.
struct OVX_VIEW {
    int virtual_width;  ///< the virtual resolution this view shows
    int virtual_height; ///< the virtual resolution this view shows
    float offset_x;     ///< window pixels for the default view, its virtual units otherwise
    float offset_y;     ///< window pixels for the default view, its virtual units otherwise
    float width;        ///< size of the view's rectangle, same units as the offset
    float height;       ///< size of the view's rectangle, same units as the offset
    float vp_x;         ///< vanishing point for depth projection, virtual coordinates
    float vp_y;         ///< vanishing point for depth projection, virtual coordinates
    int flags;          ///< only OVX_FLAG_KEEP_ASPECT and OVX_FLAG_FILL are consulted
    bool need_update;   ///< the derived fields below are stale

    // Derived by selection.
    float translate_x;           ///< where virtual (0, 0) lands
    float translate_y;           ///< where virtual (0, 0) lands
    float scale_x;               ///< window pixels (or parent units) per virtual pixel
    float scale_y;               ///< window pixels (or parent units) per virtual pixel
    ALLEGRO_TRANSFORM transform; ///< scale then translate, composed with the default view
    float top;                   ///< visible part of the virtual area
    float bottom;                ///< visible part of the virtual area
    float left;                  ///< visible part of the virtual area
    float right;                 ///< visible part of the virtual area
};

extern OVX_VIEW *ovx_default_view;              ///< covers the whole window
extern OVX_VIEW *ovx_current_view;              ///< the view drawing uses now
extern ALLEGRO_TRANSFORM ovx_current_transform; ///< the transformation in use while drawing

/// Null only when out of memory; pair with ovx_destroy_view.
OVX_VIEW *ovx_create_view(int flags, float offset_x, float offset_y, float width, float height, float vp_x,
                          float vp_y);
/// Sets every parameter of an existing view; the derived fields follow at its next selection.
void ovx_adjust_view(OVX_VIEW *view, int flags, float offset_x, float offset_y, float width, float height,
                     float vp_x, float vp_y);
/// Sets the virtual resolution the view shows; takes effect at its next selection.
void ovx_set_view_virtual_dimensions(OVX_VIEW *view, int width, int height);
/// Moves the vanishing point; takes effect at once.
void ovx_set_view_focus(OVX_VIEW *view, float vp_x, float vp_y);
/// Frees the view; accepts null.
void ovx_destroy_view(OVX_VIEW *view);

/// Makes the view current for drawing (null: the default view) and clips to its visible area.
void ovx_select_view(OVX_VIEW *view);
/// The view drawing uses now.
OVX_VIEW *ovx_get_current_view();
/// Recomputes the virtual mouse and touch positions through the view.
void ovx_select_input_view(OVX_VIEW *view);

/// A window that enlarges the virtual area gets its frames through a buffer of the window's size at
/// one virtual pixel per pixel, enlarged in one pass (linear filtering). Between these two calls
/// drawing goes into the buffer; false when the frame is drawn straight to the window: not enlarged,
/// or the display cannot draw into a bitmap (said once on standard error).
bool ovx_begin_frame();
/// Ends a frame begun with ovx_begin_frame, drawing the buffer into the window when it was used.
void ovx_end_frame();
/// True between the two when the frame goes into the buffer.
bool ovx_frame_buffered();
/// True when whole virtual pixels land on whole target pixels, one to one: a copy drawn there samples
/// texel centres, where nearest sampling gives what linear filtering gives, for less work.
bool ovx_frame_one_to_one();
/// Frees the buffer (before the display it belongs to goes) and forgets a refusal.
void ovx_destroy_frame_buffer();

/// Project a virtual coordinate at depth z through the current view; -65536 at or behind the eye.
float ovx_project_x(float x, float z);
/// The projected y, as ovx_project_x does for x.
float ovx_project_y(float y, float z);
/// The same projection with explicit parameters, in place; false (nothing changed) at or behind the eye.
bool ovx_project_coordinates(float focal, float vp_x, float vp_y, float *x, float *y, float z);

OVX_END_DECLS
