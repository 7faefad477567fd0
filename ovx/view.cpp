// Views: the fitting arithmetic, selection for drawing, input mapping and depth projection.
#include "ovx/view.h"

#include "ovx/bitmap.h"
#include "ovx/ovx.h"

#include <cmath>
#include <cstdio>

// Maps virtual coordinates to the window and back. Changing a view only stores its settings and
// marks it stale; selecting it derives scale and translation, composes them with the default
// view's and installs the result as the target's transformation. Pointer mapping inverts that same
// composition, while depth projection works purely in virtual units and needs no selection beyond
// a current view. When the default view enlarges, a frame is drawn into a shared buffer at one
// pixel per virtual unit, and ending the frame stretches it over the window.
OVX_VIEW *ovx_default_view = nullptr;
OVX_VIEW *ovx_current_view = nullptr;
ALLEGRO_TRANSFORM ovx_current_transform;

namespace
{

// Stands in for a coordinate that has no projection; the division would be by zero or flip sides
// there.
constexpr float OVX_BEHIND_EYE = -65536.0f;

// Half of a difference, worked in double from single-precision inputs and rounded once.
float half_difference(double a, double b)
{
    return static_cast<float>((a - b) / 2.0);
}

void update_view(OVX_VIEW *v)
{
    float vw = static_cast<float>(v->virtual_width);
    float vh = static_cast<float>(v->virtual_height);
    float w = v->width, h = v->height;
    // Both ratios are height over width, so the larger one belongs to the taller shape.
    float av = vh / vw;
    float ad = h / w;

    v->left = 0.0f;
    v->top = 0.0f;
    v->right = vw;
    v->bottom = vh;
    if (!(v->flags & OVX_FLAG_KEEP_ASPECT)) {
        v->scale_x = w / vw;
        v->scale_y = h / vh;
        v->translate_x = 0.0f;
        v->translate_y = 0.0f;
        return;
    }
    float s;
    // Letter-box: the smaller scale wins and the spare space is split evenly. Virtual 640x480 in
    // 1920x1080 gives av 0.75 and ad 0.5625, so s = 1080 / 480 = 2.25 and translate_x = (1920 -
    // 1440) / 2 = 240.
    if (!(v->flags & OVX_FLAG_FILL)) {
        if (ad > av) {
            s = w / vw;
            v->translate_x = v->offset_x;
            v->translate_y = v->offset_y + half_difference(h, static_cast<double>(w) * av);
        } else {
            s = h / vh;
            v->translate_x = v->offset_x + half_difference(w, static_cast<double>(h) / av);
            v->translate_y = v->offset_y;
        }
    } else if (av >= ad) {
        // Fill: the larger scale wins and the overflow is cut equally from both ends. Virtual
        // 640x480 in 1920x1080 gives s = 3 and crop = (1440 - 1080) / 2 = 180 window pixels;
        // divided by s, that leaves virtual rows 60 to 420 visible.
        s = w / vw;
        float crop = half_difference(static_cast<double>(w) * av, h);
        v->translate_x = v->offset_x;
        v->translate_y = v->offset_y - crop;
        v->top = crop / s;
        v->bottom = vh - crop / s;
    } else {
        s = h / vh;
        float crop = half_difference(static_cast<double>(h) / av, w);
        v->translate_x = v->offset_x - crop;
        v->translate_y = v->offset_y;
        v->left = crop / s;
        v->right = vw - crop / s;
    }
    v->scale_x = s;
    v->scale_y = s;
}

// Translation and scale of a view as drawn: another view sits inside the default view.
void effective_values(const OVX_VIEW *v, float *tx, float *ty, float *sx, float *sy)
{
    const OVX_VIEW *d = ovx_default_view;
    // The default view is already in window pixels, and without one every view is taken that way.
    // Otherwise the view's own translation is in the default view's units and must be scaled: 10
    // inside a default view at 240 with scale 2.25 lands at 262.5.
    if (!d || v == d) {
        *tx = v->translate_x;
        *ty = v->translate_y;
        *sx = v->scale_x;
        *sy = v->scale_y;
        return;
    }
    *tx = d->translate_x + v->translate_x * d->scale_x;
    *ty = d->translate_y + v->translate_y * d->scale_y;
    *sx = d->scale_x * v->scale_x;
    *sy = d->scale_y * v->scale_y;
}

// Rasterising every sprite at the window's size costs several times what one enlarging pass does.
struct FRAME_BUFFER {
    ALLEGRO_BITMAP *bitmap;
    ALLEGRO_DISPLAY *display; // the one it was made for
    float x, y;               // window position of its top-left pixel
    float scale_x, scale_y;   // window pixels per buffer pixel
    float origin_x, origin_y; // buffer pixel of virtual (0, 0): whole, so sprites land on whole pixels
    bool active;              // the frame being drawn goes into it
    bool refused;             // the display cannot draw into bitmaps
};
// Static storage starts zeroed: no buffer, no frame active and no refusal.
FRAME_BUFFER frame;

// A bitmap the display can draw into, or null.
ALLEGRO_BITMAP *create_frame_bitmap(int w, int h)
{
    // Drawn whole every frame, so its pixels need no copy in memory.
    ALLEGRO_BITMAP *bp = ovx_create_canvas_bitmap(w, h, true);
    if (bp) {
        // What lies outside the virtual area starts as black bars.
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
        al_set_target_bitmap(bp);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        al_restore_state(&state);
    }
    return bp;
}

// Lays the buffer over the window for the default view's mapping; false when it is not enlarged
// or no buffer can be had.
bool prepare_frame(const OVX_VIEW *d)
{
    float sx = d->scale_x, sy = d->scale_y;
    // An axis that shrinks, or an exact one-to-one mapping, gains nothing from an enlarging pass.
    if (frame.refused || sx < 1.0f || sy < 1.0f || (sx == 1.0f && sy == 1.0f))
        return false;
    frame.scale_x = sx;
    frame.scale_y = sy;
    // One buffer pixel beyond the window on every side, so that the enlarging pass finds every
    // window pixel's neighbours.
    frame.origin_x = std::ceil(d->translate_x / sx) + 1.0f;
    // With scale 2.25 and translation 240, origin_x is ceil(106.67) + 1 = 108, so the buffer
    // starts at window x 240 - 243 = -3. A 1920-pixel window then needs ceil(1923 / 2.25) + 1 =
    // 856 buffer columns.
    frame.origin_y = std::ceil(d->translate_y / sy) + 1.0f;
    frame.x = d->translate_x - frame.origin_x * sx;
    frame.y = d->translate_y - frame.origin_y * sy;
    float window_w = static_cast<float>(al_get_display_width(ovx_display));
    float window_h = static_cast<float>(al_get_display_height(ovx_display));
    int w = static_cast<int>(std::ceil((window_w - frame.x) / sx)) + 1;
    int h = static_cast<int>(std::ceil((window_h - frame.y) / sy)) + 1;
    // The buffer is kept from frame to frame and remade only when the display, the size or the
    // kind of bitmap no longer fits.
    if (frame.bitmap && frame.display == ovx_display && al_get_bitmap_width(frame.bitmap) == w &&
        al_get_bitmap_height(frame.bitmap) == h &&
        !(al_get_bitmap_flags(frame.bitmap) & ALLEGRO_MEMORY_BITMAP))
        return true;
    ovx_destroy_frame_buffer();
    frame.bitmap = create_frame_bitmap(w, h);
    frame.display = ovx_display;
    if (frame.bitmap)
        return true;
    // Must follow the destroy call above, which clears this flag. It spares later frames another
    // failed attempt until the buffer is destroyed again.
    frame.refused = true;
    static bool said = false;
    if (!said)
        fprintf(stderr,
                "OVX: the display cannot draw into bitmaps; frames are drawn straight to the window\n");
    said = true;
    return false;
}

float project(float c, float vp, float focal, float z)
{
    // Distance from the vanishing point shrinks by focal / (z + focal): nothing changes at z = 0,
    // and at z = focal it halves, so 100 with a vanishing point of 320 becomes 210. Callers must
    // first ensure z + focal is positive.
    return (c - vp) * focal / (z + focal) + vp;
}

} // namespace

OVX_VIEW *ovx_create_view(int flags, float offset_x, float offset_y, float width, float height, float vp_x,
                          float vp_y)
{
    // Zeroed memory leaves both scales at 0 until the view is first selected, so nothing may
    // divide by them before that.
    OVX_VIEW *view = static_cast<OVX_VIEW *>(al_calloc(1, sizeof(OVX_VIEW)));
    if (!view)
        return nullptr;
    view->virtual_width = ovx_virtual_display_width;
    view->virtual_height = ovx_virtual_display_height;
    al_identity_transform(&view->transform);
    ovx_adjust_view(view, flags, offset_x, offset_y, width, height, vp_x, vp_y);
    return view;
}

void ovx_adjust_view(OVX_VIEW *view, int flags, float offset_x, float offset_y, float width, float height,
                     float vp_x, float vp_y)
{
    view->flags = flags;
    view->offset_x = offset_x;
    view->offset_y = offset_y;
    view->width = width;
    view->height = height;
    view->vp_x = vp_x;
    view->vp_y = vp_y;
    // The derived fields keep their old values until the next selection; adjusting the current
    // view does not alter drawing by itself.
    view->need_update = true;
}

void ovx_set_view_virtual_dimensions(OVX_VIEW *view, int width, int height)
{
    view->virtual_width = width;
    view->virtual_height = height;
    view->need_update = true;
}

void ovx_set_view_focus(OVX_VIEW *view, float vp_x, float vp_y)
{
    // No update is needed: projection reads these fields directly and the fitting arithmetic does
    // not use them.
    view->vp_x = vp_x;
    view->vp_y = vp_y;
}

void ovx_destroy_view(OVX_VIEW *view)
{
    if (!view)
        return;
    // The globals are cleared so that neither is left pointing at freed memory. With no current
    // view, projection returns coordinates unchanged.
    if (ovx_current_view == view)
        ovx_current_view = nullptr;
    if (ovx_default_view == view)
        ovx_default_view = nullptr;
    al_free(view);
}

void ovx_select_view(OVX_VIEW *view)
{
    // What was queued must be drawn with the transformation it was queued under.
    if (al_is_bitmap_drawing_held()) {
        // Releasing the hold draws the queue; holding again restores the state the caller had.
        al_hold_bitmap_drawing(false);
        al_hold_bitmap_drawing(true);
    }
    if (!view)
        view = ovx_default_view;
    if (!view)
        return;
    OVX_VIEW *d = ovx_default_view;
    // The default view is refreshed first because any other view's mapping is composed from its
    // values.
    if (d && d->need_update) {
        update_view(d);
        if (view == d)
            d->need_update = false;
    }
    if (view->need_update) {
        update_view(view);
        view->need_update = false;
    }
    float tx, ty, sx, sy;
    effective_values(view, &tx, &ty, &sx, &sy);
    if (frame.active && d) {
        // Into the buffer: the same mapping with the default view's part taken out.
        tx = (tx - d->translate_x) / d->scale_x + frame.origin_x;
        ty = (ty - d->translate_y) / d->scale_y + frame.origin_y;
        // For the default view this leaves scale 1 and a translation equal to the buffer's origin;
        // another view keeps just its own scale.
        sx /= d->scale_x;
        sy /= d->scale_y;
    }
    ovx_current_view = view;
    // Rebuilt on every selection, so a view never keeps a composition with an older default view.
    al_identity_transform(&view->transform);
    // Scale comes before translation, so the translation stays in target pixels and is not scaled
    // itself.
    al_scale_transform(&view->transform, sx, sy);
    al_translate_transform(&view->transform, tx, ty);
    al_copy_transform(&ovx_current_transform, &view->transform);
    if (al_get_target_bitmap())
        al_use_transform(&ovx_current_transform);
    ovx_set_clipping_rectangle(0.0f, 0.0f, 0.0f, 0.0f);
}

OVX_VIEW *ovx_get_current_view()
{
    return ovx_current_view;
}

void ovx_select_input_view(OVX_VIEW *view)
{
    if (!view)
        return;
    // Selecting is what derives the scales divided by below. The view that was current is selected
    // again afterwards, so drawing carries on as before; if there was none, this view stays
    // current.
    if (view->need_update) {
        OVX_VIEW *previous = ovx_current_view;
        ovx_select_view(view);
        if (previous && previous != view)
            ovx_select_view(previous);
    }
    float tx, ty, sx, sy;
    effective_values(view, &tx, &ty, &sx, &sy);
    // Pointer positions are window pixels even while a frame is buffered, so the window mapping is
    // inverted, not the buffer's. With translation 240 and scale 2.25, window x 465 becomes 100.
    // Touch slot 0 is handled with the mouse, hence the other loop starts at 1.
    if (ovx_flags & OVX_FLAG_MOUSE) {
        ovx_mouse_x = (ovx_real_mouse_x - tx) / sx;
        ovx_mouse_y = (ovx_real_mouse_y - ty) / sy;
        ovx_touch[0].x = (ovx_touch[0].real_x - tx) / sx;
        ovx_touch[0].y = (ovx_touch[0].real_y - ty) / sy;
    }
    if (ovx_flags & OVX_FLAG_TOUCH) {
        for (int i = 1; i < OVX_MAX_TOUCHES; i++) {
            ovx_touch[i].x = (ovx_touch[i].real_x - tx) / sx;
            ovx_touch[i].y = (ovx_touch[i].real_y - ty) / sy;
        }
    }
}

float ovx_project_x(float x, float z)
{
    if (!ovx_current_view)
        return x;
    float focal = static_cast<float>(ovx_current_view->virtual_width);
    if (z + focal <= 0.0f)
        return OVX_BEHIND_EYE;
    return project(x, ovx_current_view->vp_x, focal, z);
}

float ovx_project_y(float y, float z)
{
    if (!ovx_current_view)
        return y;
    // The width serves as focal length for the vertical axis too, so both axes shrink by the same
    // factor at a given depth.
    float focal = static_cast<float>(ovx_current_view->virtual_width);
    if (z + focal <= 0.0f)
        return OVX_BEHIND_EYE;
    return project(y, ovx_current_view->vp_y, focal, z);
}

bool ovx_project_coordinates(float focal, float vp_x, float vp_y, float *x, float *y, float z)
{
    // Tested before either coordinate is written, so a failure leaves both untouched. Either
    // pointer may be null to project one axis alone.
    if (z + focal <= 0.0f)
        return false;
    if (x)
        *x = project(*x, vp_x, focal, z);
    if (y)
        *y = project(*y, vp_y, focal, z);
    return true;
}

bool ovx_begin_frame()
{
    OVX_VIEW *d = ovx_default_view;
    if (!ovx_display || !d)
        return false;
    // The buffer is laid out from the default view's scale and translation, so they must be
    // current before it is prepared.
    if (d->need_update)
        update_view(d);
    if (!prepare_frame(d))
        return false;
    // Set before the view is selected, so that selection computes the buffer mapping. The target
    // is switched first as well, because Allegro keeps a transformation per target bitmap.
    frame.active = true;
    al_set_target_bitmap(frame.bitmap);
    ovx_select_view(ovx_current_view);
    return true;
}

void ovx_end_frame()
{
    if (!frame.active)
        return;
    // Sprites still queued belong in the buffer and must be drawn before the target changes.
    bool held = al_is_bitmap_drawing_held();
    if (held)
        al_hold_bitmap_drawing(false);
    // Cleared before the selection below, which then installs the window mapping again.
    frame.active = false;
    al_set_target_backbuffer(ovx_display);
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    // The buffer's position and size are already window pixels, so no view's transformation or
    // clipping may apply to this draw.
    al_use_transform(&identity);
    al_set_clipping_rectangle(0, 0, al_get_display_width(ovx_display), al_get_display_height(ovx_display));
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_BLENDER);
    // A copy: the buffer holds the whole window's picture, bars included.
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    float w = static_cast<float>(al_get_bitmap_width(frame.bitmap));
    float h = static_cast<float>(al_get_bitmap_height(frame.bitmap));
    al_draw_scaled_bitmap(frame.bitmap, 0.0f, 0.0f, w, h, frame.x, frame.y, w * frame.scale_x,
                          h * frame.scale_y, 0);
    al_restore_state(&state);
    // Puts the view's transformation and clipping back, now on the window, for whatever is drawn
    // after the frame.
    ovx_select_view(ovx_current_view);
    if (held)
        al_hold_bitmap_drawing(true);
}

bool ovx_frame_buffered()
{
    return frame.active;
}

bool ovx_frame_one_to_one()
{
    if (frame.active)
        return true;
    // Only the default view is examined. A scale of 1 is not enough: a translation of 0.5 would
    // put each virtual pixel across two target pixels.
    const OVX_VIEW *d = ovx_default_view;
    return !d || (d->scale_x == 1.0f && d->scale_y == 1.0f && d->translate_x == std::floor(d->translate_x) &&
                  d->translate_y == std::floor(d->translate_y));
}

void ovx_destroy_frame_buffer()
{
    if (frame.bitmap)
        al_destroy_bitmap(frame.bitmap);
    // Clearing the fields makes a repeated call harmless and lets the next frame try to create a
    // buffer afresh.
    frame.bitmap = nullptr;
    frame.display = nullptr;
    frame.active = false;
    frame.refused = false;
}
