// Sprite atlases: page creation, slot placement in rows, unloading and re-packing.
#include "ovx/atlas.h"

#include <cstdlib>
#include <cstring>

// Packs bitmaps in rows onto large pages and swaps each owner's pointer for a sub-bitmap of the
// page. An atlas remembers the address of that pointer, not the bitmap, so ovx_rebuild_atlases can
// pack whatever the owners hold after a reload. After a lost display the order is unload, owners
// reload, rebuild. An owner that moves or frees its pointer must report it through
// ovx_move_atlas_owner.
OVX_ATLAS *ovx_atlas[OVX_MAX_ATLASES];
// The first ovx_atlases entries are in use, without gaps.
int ovx_atlases = 0;

namespace
{

// Where the nine draws of an edge-extended slot go; the last one is the bitmap itself.
constexpr int EXTEND_OFFSETS[9][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {1, 2}, {0, 1}, {2, 1}, {1, 1}};

// Serves new atlases and rebuilds alike: it makes the page and resets the packing cursor, but
// leaves the remembered owners alone.
bool create_page(OVX_ATLAS *atlas)
{
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    // Allegro need not keep a copy of the page's pixels, since a rebuild draws them again.
    al_set_new_bitmap_flags(ALLEGRO_NO_PRESERVE_TEXTURE | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
    atlas->page = al_create_bitmap(atlas->width, atlas->height);
    al_restore_state(&state);
    if (!atlas->page)
        return false;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
    al_set_target_bitmap(atlas->page);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    al_clear_to_color(al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.0f));
    al_restore_state(&state);
    // Starting at 1 leaves a transparent margin along the top and left of the page.
    atlas->x = 1;
    atlas->y = 1;
    atlas->line_height = 0;
    return true;
}

} // namespace

OVX_ATLAS *ovx_create_atlas(int width, int height)
{
    if (ovx_atlases >= OVX_MAX_ATLASES)
        return nullptr;
    OVX_ATLAS *atlas = static_cast<OVX_ATLAS *>(calloc(1, sizeof(OVX_ATLAS)));
    if (!atlas)
        return nullptr;
    atlas->width = width;
    atlas->height = height;
    if (!create_page(atlas)) {
        free(atlas);
        return nullptr;
    }
    atlas->bitmaps = 0;
    ovx_atlas[ovx_atlases++] = atlas;
    return atlas;
}

ALLEGRO_BITMAP *ovx_put_bitmap_on_atlas(OVX_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_address, int type)
{
    if (!atlas->page || atlas->y >= atlas->height)
        return nullptr;
    ALLEGRO_BITMAP *bp = *bitmap_address;
    int bw = al_get_bitmap_width(bp);
    int bh = al_get_bitmap_height(bp);
    // Too wide even for the start of a row: no row change would make it fit.
    if (1 + bw + 2 >= atlas->width)
        return nullptr;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER | ALLEGRO_STATE_TRANSFORM);
    al_set_target_bitmap(atlas->page);
    // Source pixels replace what is on the page, alpha included, so overlapping draws do not
    // blend.
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
    ALLEGRO_BITMAP *sub = nullptr;
    // On a page 256 wide with x at 200, a 60 pixel bitmap reaches 262 and starts a new row.
    // line_height is not reset between rows, so the step down is at least the height of the row
    // being left.
    if (atlas->x + bw + 2 >= atlas->width) {
        atlas->x = 1;
        atlas->y += atlas->line_height;
    }
    if (atlas->y + bh + 2 < atlas->height) {
        float x = static_cast<float>(atlas->x);
        float y = static_cast<float>(atlas->y);
        if (type == OVX_ATLAS_EXTEND_EDGES) {
            // A 16 by 16 tile fills an 18 by 18 slot. Corner draws come first, side draws then
            // line the borders up with their neighbouring pixels, and the centred draw must be
            // last to cover the interior.
            for (const int *offset : EXTEND_OFFSETS)
                al_draw_bitmap(bp, x + offset[0], y + offset[1], 0);
        } else if (type == OVX_ATLAS_PLAIN) {
            al_draw_bitmap(bp, x + 1.0f, y + 1.0f, 0);
        }
        sub = al_create_sub_bitmap(atlas->page, atlas->x + 1, atlas->y + 1, bw, bh);
        if (sub) {
            // The cursor advances only when the sub-bitmap exists; otherwise the slot is used
            // again.
            atlas->x += bw + 2;
            if (atlas->line_height < bh + 2)
                atlas->line_height = bh + 2;
        }
    }
    al_restore_state(&state);
    return sub;
}

bool ovx_add_bitmap_to_atlas(OVX_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_address, int type)
{
    if (!bitmap_address || !*bitmap_address)
        return false;
    // Beyond what the atlas can remember the bitmap stays separate, as on a full page.
    if (atlas->bitmaps >= OVX_ATLAS_MAX_BITMAPS)
        return true;
    ALLEGRO_BITMAP *sub = ovx_put_bitmap_on_atlas(atlas, bitmap_address, type);
    if (sub) {
        // The pixels are on the page by now, so the original can go.
        al_destroy_bitmap(*bitmap_address);
        *bitmap_address = sub;
        // Only placed bitmaps are remembered; one that did not fit is not tried again by a
        // rebuild.
        atlas->bitmap[atlas->bitmaps] = bitmap_address;
        atlas->type[atlas->bitmaps] = type;
        atlas->bitmaps++;
    }
    return true;
}

void ovx_destroy_atlas(OVX_ATLAS *atlas)
{
    if (!atlas)
        return;
    al_destroy_bitmap(atlas->page);
    for (int i = 0; i < ovx_atlases; i++) {
        if (ovx_atlas[i] == atlas) {
            memmove(&ovx_atlas[i], &ovx_atlas[i + 1], sizeof(OVX_ATLAS *) * (ovx_atlases - i - 1));
            ovx_atlases--;
            break;
        }
    }
    free(atlas);
}

// Owners and placement types stay recorded for the rebuild, and the null page makes
// ovx_put_bitmap_on_atlas decline until then.
void ovx_unload_atlases()
{
    for (int i = 0; i < ovx_atlases; i++) {
        al_destroy_bitmap(ovx_atlas[i]->page);
        ovx_atlas[i]->page = nullptr;
    }
}

// Call it with the pages unloaded, as create_page overwrites the page pointer without destroying
// an old page. On failure the atlases before the failing one are already complete.
bool ovx_rebuild_atlases()
{
    for (int i = 0; i < ovx_atlases; i++) {
        OVX_ATLAS *atlas = ovx_atlas[i];
        if (!create_page(atlas))
            return false;
        for (int j = 0; j < atlas->bitmaps; j++) {
            ALLEGRO_BITMAP **owner = atlas->bitmap[j];
            // Forgotten entries and bitmaps that failed to reload keep no slot.
            if (!owner || !*owner)
                continue;
            // If the bitmap no longer fits, the owner keeps it separate and its record remains for
            // the next rebuild.
            ALLEGRO_BITMAP *sub = ovx_put_bitmap_on_atlas(atlas, owner, atlas->type[j]);
            if (sub) {
                al_destroy_bitmap(*owner);
                *owner = sub;
            }
        }
    }
    return true;
}

// A forgotten record becomes null but keeps its place in the array, so it still counts towards the
// limit of 1024.
void ovx_move_atlas_owner(ALLEGRO_BITMAP **from, ALLEGRO_BITMAP **to)
{
    for (int i = 0; i < ovx_atlases; i++) {
        for (int j = 0; j < ovx_atlas[i]->bitmaps; j++) {
            if (ovx_atlas[i]->bitmap[j] == from)
                ovx_atlas[i]->bitmap[j] = to;
        }
    }
}
