/// @file
/// Animations: a list of bitmaps and a sequence of frames drawn by tick count, with the framework's
/// animation file format (which cutscene files embed).
#pragma once

#include "ovx/api.h"
#include "ovx/atlas.h"

#include <allegro5/allegro.h>

#include <cstdint>

OVX_BEGIN_DECLS

/// Most bitmaps one animation holds.
constexpr int OVX_ANIMATION_MAX_BITMAPS = 256;
/// Most frames one animation holds.
constexpr int OVX_ANIMATION_MAX_FRAMES = 1024;
constexpr int OVX_ANIMATION_MAX_TICKS = 1024; ///< longest cycle

// Animation flags.
constexpr int OVX_ANIMATION_PLAY_ONCE = 1;      ///< after one cycle keep showing the last tick's frame
constexpr int OVX_ANIMATION_SHARED_BITMAPS = 2; ///< the bitmap list belongs to someone else

/// The bitmaps of an animation, which clones may share.
struct OVX_ANIMATION_BITMAPS {
    ALLEGRO_BITMAP *bitmap[OVX_ANIMATION_MAX_BITMAPS]; ///< the bitmaps, `count` of them in use
    int32_t count;                                     ///< bitmaps in use
};

/// One frame: which bitmap, where, how large and for how many ticks.
struct OVX_ANIMATION_FRAME {
    int32_t bitmap; ///< index into the bitmap list
    float x;        ///< offset from the animation's origin; z adds to the depth
    float y;        ///< offset from the animation's origin; z adds to the depth
    float z;        ///< offset from the animation's origin; z adds to the depth
    float width;    ///< drawn size in virtual pixels
    float height;   ///< drawn size in virtual pixels
    float angle;    ///< stored and saved only
    int32_t ticks;  ///< how long it is shown; 0 or less: never shown by tick
    int32_t flags;  ///< 1: mirror horizontally, 2: vertically
};

/// An animation: its bitmaps, its frames and the frame shown at each tick of a cycle.
struct OVX_ANIMATION {
    OVX_ANIMATION_BITMAPS *bitmaps;                       ///< the bitmaps the frames show
    OVX_ANIMATION_FRAME *frame[OVX_ANIMATION_MAX_FRAMES]; ///< the frames, `frames` of them in use
    int32_t frames;                                       ///< frames in use
    int32_t frame_list[OVX_ANIMATION_MAX_TICKS];          ///< frame index for each tick of one cycle
    int32_t frame_list_total;                             ///< length of one cycle in ticks
    int32_t flags; ///< OVX_ANIMATION_PLAY_ONCE, OVX_ANIMATION_SHARED_BITMAPS
};

/// An empty animation, or null; pair with ovx_destroy_animation.
OVX_ANIMATION *ovx_create_animation();
/// Appends a bitmap the animation then owns; false when 256 are held or the bitmap is null.
bool ovx_animation_add_bitmap(OVX_ANIMATION *ap, ALLEGRO_BITMAP *bp);
/// Appends a frame (a negative width or height takes the bitmap's); false when the bitmap index is
/// not in the list, 1024 frames are held, the cycle would exceed 1024 ticks, or memory is short.
bool ovx_animation_add_frame(OVX_ANIMATION *ap, int bitmap, float x, float y, float z, float width,
                             float height, float angle, int ticks, int flags);
/// Destroys a bitmap and closes the gap; frames keep their indices.
bool ovx_animation_delete_bitmap(OVX_ANIMATION *ap, int index);
/// Removes a frame and closes the gap; false for an index outside the frames.
bool ovx_animation_delete_frame(OVX_ANIMATION *ap, int index);
/// Rebuilds frame_list from the frames' ticks; false when the cycle would exceed OVX_ANIMATION_MAX_TICKS.
bool ovx_animation_build_frame_list(OVX_ANIMATION *ap);
/// A copy whose bitmaps are loaded afresh through the resource registry (or shared, when the
/// source shares its list); null if a bitmap cannot be duplicated.
OVX_ANIMATION *ovx_clone_animation(OVX_ANIMATION *ap);
/// Frees the animation, its frames and (unless shared) its bitmaps; accepts null.
void ovx_destroy_animation(OVX_ANIMATION *ap);

/// Reads an animation at the file's position; `filename` names that file so that its bitmaps can
/// be read again after the display is lost. Null for a damaged or truncated animation.
OVX_ANIMATION *ovx_load_animation_f(ALLEGRO_FILE *fp, const char *filename);
/// Opens the file and reads an animation as ovx_load_animation_f does.
OVX_ANIMATION *ovx_load_animation(const char *filename);
/// One frame of one tick showing the image file.
OVX_ANIMATION *ovx_load_animation_from_bitmap(const char *filename);
/// Writes format version 1 at the file's position.
bool ovx_save_animation_f(OVX_ANIMATION *ap, ALLEGRO_FILE *fp);
/// Writes the animation into a new file; false when it cannot be written completely.
bool ovx_save_animation(OVX_ANIMATION *ap, const char *filename);

/// The frame shown at a tick counted from the animation's start; null when it has no frames.
OVX_ANIMATION_FRAME *ovx_animation_get_frame(OVX_ANIMATION *ap, int tick);
/// The bitmap of the frame shown at the tick; null when there is none.
ALLEGRO_BITMAP *ovx_animation_get_bitmap(OVX_ANIMATION *ap, int tick);

/// Drawing at a tick; mirroring keeps the picture in place about the first frame.
void ovx_draw_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float x, float y, float z,
                        int flags);
/// As ovx_draw_animation, each frame scaled by `scale` about the origin.
void ovx_draw_scaled_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float x, float y, float z,
                               float scale, int flags);
/// As ovx_draw_animation, rotated by `angle` about the animation's point (cx, cy), which lands at (x, y).
void ovx_draw_rotated_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float cx, float cy, float x,
                                float y, float z, float angle, int flags);
/// Rotated as ovx_draw_rotated_animation and scaled as ovx_draw_scaled_animation.
void ovx_draw_rotated_scaled_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float cx, float cy,
                                       float x, float y, float z, float angle, float scale, int flags);
/// Only the region (region_x, region_y, region_width, region_height) of the frame's bitmap, scaled and
/// rotated about (cx, cy).
void ovx_draw_scaled_rotated_animation_region(OVX_ANIMATION *ap, int tick, float region_x, float region_y,
                                              float region_width, float region_height, ALLEGRO_COLOR color,
                                              float cx, float cy, float x, float y, float z, float scale,
                                              float angle, int flags);

/// Moves every bitmap of the list onto the atlas; true only if every one succeeded.
bool ovx_add_animation_to_atlas(OVX_ATLAS *atlas, OVX_ANIMATION *ap, int flags);

OVX_END_DECLS
