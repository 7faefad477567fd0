/// @file
/// Sprite atlases: small bitmaps copied onto one large page and replaced by sub-bitmaps of it, so
/// that drawing them can be batched; the page is re-packed after the display is lost.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Most atlases at once.
constexpr int OVX_MAX_ATLASES = 32;
/// Most bitmaps one atlas holds.
constexpr int OVX_ATLAS_MAX_BITMAPS = 1024;
// Placement types.
constexpr int OVX_ATLAS_EXTEND_EDGES = 0; ///< the one-pixel border repeats the edge pixels (for tiles)
constexpr int OVX_ATLAS_PLAIN = 1;        ///< a transparent one-pixel border (for sprites)

/// A sprite atlas: one page bitmap holding many small bitmaps, so that they draw in one batch.
struct OVX_ATLAS {
    ALLEGRO_BITMAP *page;                           ///< null while unloaded
    int32_t x;                                      ///< packing cursor: next slot's left, current row's top
    int32_t y;                                      ///< packing cursor: next slot's left, current row's top
    int32_t width;                                  ///< page size
    int32_t height;                                 ///< page size
    int32_t line_height;                            ///< tallest bitmap placed so far plus 2
    ALLEGRO_BITMAP **bitmap[OVX_ATLAS_MAX_BITMAPS]; ///< where each placed bitmap's owner keeps it
    int32_t type[OVX_ATLAS_MAX_BITMAPS]; ///< each placed bitmap's placement type (OVX_ATLAS_EXTEND_EDGES,
                                         ///< OVX_ATLAS_PLAIN)
    int32_t bitmaps;                     ///< bitmaps placed
};

/// Every atlas made, `ovx_atlases` of them; unloaded and rebuilt when the display is lost.
extern OVX_ATLAS *ovx_atlas[OVX_MAX_ATLASES];
/// atlases in `ovx_atlas`
extern int ovx_atlases;

/// Null when the page cannot be made or 32 atlases exist; pair with ovx_destroy_atlas.
OVX_ATLAS *ovx_create_atlas(int width, int height);
/// Moves *bitmap_address onto the page: the bitmap is destroyed and the owner's pointer set to the
/// sub-bitmap. A bitmap that does not fit stays as it is and the result is still true; false only
/// for a null address or bitmap.
bool ovx_add_bitmap_to_atlas(OVX_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_address, int type);
/// Draws the bitmap into the next slot and returns the sub-bitmap over it; null when it does not fit.
ALLEGRO_BITMAP *ovx_put_bitmap_on_atlas(OVX_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_address, int type);
/// Sub-bitmaps handed out become invalid: destroy their owners first.
void ovx_destroy_atlas(OVX_ATLAS *atlas);
/// Destroys every atlas's page when the display is lost; the owners' bitmaps are loaded again before
/// ovx_rebuild_atlases packs them anew.
void ovx_unload_atlases();
/// Re-creates every page and re-packs the bitmaps the owners hold now; false if a page cannot be made.
bool ovx_rebuild_atlases();
/// Points the atlases' entries for the owner `from` at `to`; a null `to` forgets them.
void ovx_move_atlas_owner(ALLEGRO_BITMAP **from, ALLEGRO_BITMAP **to);

OVX_END_DECLS
