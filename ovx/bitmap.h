/// @file
/// Bitmap helpers: PNG images embedded in the framework's files, bilinear resizing, fitting a
/// bitmap into the display's size limit, and drawing at a depth projected through the current view.
#pragma once

#include <allegro5/allegro.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Writes the bitmap at the file's position as a 32-bit length and a PNG file (made through
/// "ivrasaver.png" in the per-user data directory). On failure nothing is written.
bool ovx_save_bitmap_f(ALLEGRO_FILE *fp, ALLEGRO_BITMAP *bp);
/// Reads an embedded image into a bitmap of the current new-bitmap kind (alpha premultiplied unless
/// ALLEGRO_NO_PREMULTIPLIED_ALPHA is set); null for a length of 0 or less, a length beyond the
/// file's end, a picture declared larger than 16384 pixels a side or of more than 2^24 pixels, or
/// damaged PNG data. Damaged data is refused with one line on standard output.
ALLEGRO_BITMAP *ovx_load_bitmap_f(ALLEGRO_FILE *fp);
/// Reads a bare PNG file at the current position, up to the end of its IEND chunk, with the same
/// decoding and limits.
ALLEGRO_BITMAP *ovx_load_png_f(ALLEGRO_FILE *fp);

/// A video bitmap the display can draw into, sampled linearly when `linear`, that keeps no copy of its
/// pixels in memory: its owner draws it again whenever it is missing. Null when the display cannot
/// draw into bitmaps or only a memory bitmap could be had.
ALLEGRO_BITMAP *ovx_create_canvas_bitmap(int w, int h, bool linear);
/// A new width x height bitmap with the picture filtered bilinearly; the source is unchanged.
ALLEGRO_BITMAP *ovx_resize_bitmap(ALLEGRO_BITMAP *bp, int width, int height);
/// A copy that fits the current display's largest bitmap size (a plain copy when there is no
/// display); stores the source's size through the pointers that are not null.
ALLEGRO_BITMAP *ovx_squeeze_bitmap(ALLEGRO_BITMAP *bp, int *width_out, int *height_out);

/// Drawing at depth z (0: exactly at the virtual coordinates). `color` tints, `flags` are Allegro's
/// flip flags; nothing is drawn at or behind the eye.
void ovx_draw_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float x, float y, float z, int flags);
/// Scaled to w x h virtual pixels.
void ovx_draw_scaled_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float x, float y, float z, float w,
                            float h, int flags);
/// Rotated by `angle` about the bitmap's pixel (cx, cy), which lands at (x, y).
void ovx_draw_rotated_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float cx, float cy, float x, float y,
                             float z, float angle, int flags);
/// Rotated as ovx_draw_rotated_bitmap and scaled by scale_x and scale_y.
void ovx_draw_scaled_rotated_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float cx, float cy, float x,
                                    float y, float z, float angle, float scale_x, float scale_y, int flags);

OVX_END_DECLS
