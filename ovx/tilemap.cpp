// Tilesets and tilemaps: building, the two file formats, animated tiles, the atlas, and layer
// drawing with camera scrolling, endless repetition and depth.
#include "ovx/tilemap.h"

#include "ovx/file.h"
#include "ovx/format.h"
#include "ovx/ovx.h"
#include "ovx/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Loader and saver of each format share these, so a changed string makes existing files
// unreadable.
constexpr char tileset_magic[] = "OVX_TILESET";
constexpr char tilemap_magic[] = "OVX_TILEMAP";

// The tile a cell value names, or null when the set has no such tile to draw.
OVX_TILE *tile_of(OVX_TILESET *set, int index)
{
    // Cell values come from files and callers, so they are checked here before they index the
    // array.
    if (index < 0 || index >= set->tiles || !set->tile[index] || !set->tile[index]->animation)
        return nullptr;
    return set->tile[index];
}

void draw_cell(OVX_TILESET *set, int cell, int tick, float x, float y, float z, float scale,
               ALLEGRO_COLOR color)
{
    // The cell is first turned into the tile to show at this tick, then looked up. This happens
    // once: if the tile shown is itself animated, its own frame list is not followed. The tick
    // also drives the animation inside the tile.
    if (OVX_TILE *tile = tile_of(set, ovx_get_tile(set, cell, tick)))
        ovx_draw_scaled_animation(tile->animation, color, tick, x, y, z, scale, 0);
}

// Fixed to the screen: the layer's top-left cells, one per tile, no camera, depth or repetition.
void draw_static(const OVX_TILEMAP_LAYER *layer, OVX_TILESET *set, int tick, ALLEGRO_COLOR color)
{
    // These are last indices, not counts, hence the -1 and the <= in the loops. A 480-high display
    // with 32-high tiles gives 15, so rows 0 to 15; a layer of 10 rows stops at 9.
    const int rows = std::min(ovx_virtual_display_height / set->height, layer->height - 1);
    const int columns = std::min(ovx_virtual_display_width / set->width, layer->width - 1);
    for (int r = 0; r <= rows; r++) {
        for (int c = 0; c <= columns; c++)
            draw_cell(set, layer->data[r][c], tick, c * set->width * layer->scale,
                      r * set->height * layer->scale, 0, layer->scale, color);
    }
}

int64_t wrap(int64_t v, int size)
{
    // The remainder takes the sign of v, so cells left of or above the origin need the correction:
    // for size 10, -1 gives -1 and then 9. The size must be above 0, which ovx_render_tilemap
    // ensures.
    int64_t r = v % size;
    return r < 0 ? r + size : r;
}

// The first cell left of (or above) the screen at this scroll; false when it is out of reach.
bool first_cell(double scroll, double k, double size, double projected_origin, int64_t *cell)
{
    // A world point p lands on the screen at k * p + projected_origin, so this solves for the cell
    // under screen coordinate 0. Truncating, less one for negatives, rounds down, and one more
    // cell is taken as a margin: scroll 100 with size 32 and origin 0 gives 3.125 and starts at
    // cell 2; -0.5 starts at -2.
    double v = (scroll * k) / (k * size) - projected_origin / (k * size);
    // Converting an infinite or huge double to an integer is undefined, so such scrolls are
    // refused first; the limit also leaves ample room for the cell arithmetic that follows.
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        return false;
    *cell = static_cast<int64_t>(std::trunc(v)) - (v < 0 ? 1 : 0) - 1;
    return true;
}

void draw_scrolling(const OVX_TILEMAP_LAYER *layer, OVX_TILESET *set, int tick, float cx, float cy, float cz,
                    ALLEGRO_COLOR color)
{
    // Depth is taken relative to the camera, so moving the camera along z changes the size of the
    // layer.
    const float z = layer->z - cz;
    // How far one unit sideways moves on the screen at this depth. Taking the difference of two
    // projections cancels the projected origin. The same factor serves both axes.
    const double k = ovx_project_x(1, z) - ovx_project_x(0, z);
    const float tw = set->width * layer->scale, th = set->height * layer->scale;
    const double cell_w = k * tw, cell_h = k * th;
    // Behind the eye, or tiles of no size: nothing to see.
    if (!(cell_w > 0) || !(cell_h > 0))
        return;
    // One of the three extra cells makes up for the margin in first_cell; the others cover cells
    // cut by the two screen edges. A 640-wide display with 32-wide cells draws 23 columns.
    const double columns = std::trunc(ovx_virtual_display_width / cell_w) + 3;
    const double rows = std::trunc(ovx_virtual_display_height / cell_h) + 3;
    int64_t c0, r0;
    // The limits on the counts stop tiny cells from producing an endless loop or an undefined
    // conversion. They are written negated so that a NaN is refused too.
    if (!first_cell(layer->speed_x * cx - layer->x, k, tw, ovx_project_x(0, z), &c0) ||
        !first_cell(layer->speed_y * cy - layer->y, k, th, ovx_project_y(0, z), &r0) || !(columns < 1e9) ||
        !(rows < 1e9))
        return;
    const bool solid = layer->flags & OVX_TILEMAP_LAYER_FLAG_SOLID;
    // Where cell (0, 0) lies relative to the camera: the negative of the scroll handed to
    // first_cell, so the two must change together. A speed of 0.5 with the camera at 200 shifts
    // the layer by 100, and a speed of 0 pins it.
    const float left = layer->x - layer->speed_x * cx, top = layer->y - layer->speed_y * cy;
    // The counters run over an endless grid. Only the lookup is wrapped; the position uses the
    // unwrapped number, which is what repeats the layer side by side.
    for (int64_t r = r0; r < r0 + static_cast<int64_t>(rows); r++) {
        const int16_t *row = layer->data[wrap(r, layer->height)];
        for (int64_t c = c0; c < c0 + static_cast<int64_t>(columns); c++) {
            int cell = row[wrap(c, layer->width)];
            // Cell 0 means empty in a scrolling layer, unless the layer is solid, where tile 0 is
            // drawn like the rest.
            if (cell == 0 && !solid)
                continue;
            draw_cell(set, cell, tick, c * tw + left, r * th + top, z, layer->scale, color);
        }
    }
}

bool read_tile(ALLEGRO_FILE *fp, const char *fn, OVX_TILE *tile)
{
    // The fields are read in the order ovx_save_tileset_f writes them. On failure the tile may be
    // half filled, and the caller destroys it together with its animation.
    tile->animation = ovx_load_animation_f(fp, fn);
    if (!tile->animation) {
        printf("load animation failed\n");
        return false;
    }
    tile->flags = al_fread32le(fp);
    // The data words are in the file only when this flag is set; otherwise they keep the zeros
    // from ovx_create_tile.
    if (tile->flags & OVX_TILE_FLAG_DATA) {
        for (int32_t &value : tile->data)
            value = al_fread32le(fp);
    }
    int32_t frames = al_fread32le(fp);
    // The count is checked before it is narrowed to 16 bits and before it drives writes into the
    // fixed-size frame array.
    if (!ovx_file_ok(fp) || frames < 0 || frames > OVX_TILE_MAX_FRAMES)
        return false;
    tile->frames = static_cast<int16_t>(frames);
    for (int i = 0; i < frames; i++)
        tile->frame[i] = al_fread16le(fp);
    return ovx_file_ok(fp);
}

bool read_layer(ALLEGRO_FILE *fp, OVX_TILEMAP_LAYER **out)
{
    int width = al_fread16le(fp);
    // Sizes are signed 16-bit values, so a negative one marks bad data. A 100 by 50 layer needs
    // 10000 bytes still in the file, which keeps a short damaged file from causing a large
    // allocation.
    int height = al_fread16le(fp);
    // The cells must be in the file before room is made for them.
    if (!ovx_file_ok(fp) || width < 0 || height < 0 || int64_t(width) * height * 2 > ovx_file_bytes_left(fp))
        return false;
    // The layer is handed out as soon as it exists, so the caller can free it even if a later read
    // fails.
    OVX_TILEMAP_LAYER *layer = *out = ovx_create_tilemap_layer(width, height);
    if (!layer)
        return false;
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++)
            layer->data[r][c] = al_fread16le(fp);
    }
    // This order is part of the file format and must match the list in ovx_save_tilemap_f.
    for (float *value : {&layer->x, &layer->y, &layer->z, &layer->scale, &layer->speed_x, &layer->speed_y})
        *value = ovx_fread_float(fp);
    layer->flags = al_fread32le(fp);
    return ovx_file_ok(fp);
}

} // namespace

OVX_TILE *ovx_create_tile()
{
    // Zeroed memory is a valid empty tile: no animation, flags or frames. The functions here rely
    // on that.
    return static_cast<OVX_TILE *>(calloc(1, sizeof(OVX_TILE)));
}

void ovx_destroy_tile(OVX_TILE *tile)
{
    if (!tile)
        return;
    // A tile owns its animation, so one animation must not be shared between two tiles.
    if (tile->animation)
        ovx_destroy_animation(tile->animation);
    free(tile);
}

int ovx_get_tile(OVX_TILESET *tileset, int tile, int tick)
{
    // An index without a tile comes back unchanged, and tile_of then rejects it when drawing.
    if (tile < 0 || tile >= tileset->tiles || !tileset->tile[tile])
        return tile;
    const OVX_TILE *t = tileset->tile[tile];
    // The count is limited to the array size, because a caller can set the field directly.
    const int frames = std::min<int>(t->frames, OVX_TILE_MAX_FRAMES);
    if (!(t->flags & OVX_TILE_FLAG_ANIMATED) || frames <= 0)
        return tile;
    // A negative tick would give a negative remainder and an index before the array, so it counts
    // as 0.
    tick = std::max(tick, 0);
    // A one-shot sequence stays on its last frame; others loop. With frames 4, 5, 6 and tick 7,
    // the one-shot tile shows 6 and the looping one 7 % 3 = 1, so 5.
    if ((t->flags & OVX_TILE_FLAG_ONCE) && tick >= frames)
        return t->frame[frames - 1];
    return t->frame[tick % frames];
}

OVX_TILESET *ovx_create_tileset(int width, int height)
{
    auto *tileset = static_cast<OVX_TILESET *>(calloc(1, sizeof(OVX_TILESET)));
    if (tileset) {
        tileset->width = width;
        tileset->height = height;
    }
    return tileset;
}

void ovx_destroy_tileset(OVX_TILESET *tileset)
{
    if (!tileset)
        return;
    // The tiles' bitmaps may be sub-bitmaps of the atlas, so they go first.
    for (int i = 0; i < tileset->tiles; i++)
        ovx_destroy_tile(tileset->tile[i]);
    if (tileset->atlas)
        ovx_destroy_atlas(tileset->atlas);
    free(tileset);
}

bool ovx_add_tile(OVX_TILESET *tileset, OVX_ANIMATION *animation)
{
    // On false the animation still belongs to the caller; on true the set owns it and will destroy
    // it. The new tile's index is the count before the call.
    if (tileset->tiles >= OVX_TILESET_MAX_TILES)
        return false;
    OVX_TILE *tile = ovx_create_tile();
    if (!tile)
        return false;
    tile->animation = animation;
    tileset->tile[tileset->tiles++] = tile;
    return true;
}

bool ovx_atlas_tileset(OVX_TILESET *tileset)
{
    // An existing atlas is left as it is, so tiles added after the first call are not packed by a
    // second one.
    if (tileset->atlas)
        return true;
    // The set owns the atlas from here on, and ovx_destroy_tileset frees it.
    tileset->atlas = ovx_create_atlas(1024, 1024);
    if (!tileset->atlas)
        return false;
    for (int i = 0; i < tileset->tiles; i++) {
        OVX_ANIMATION *animation = tileset->tile[i] ? tileset->tile[i]->animation : nullptr;
        // Tiles without an animation or bitmaps have nothing to pack and do not count as failures.
        if (!animation || !animation->bitmaps)
            continue;
        // Success is confirmed bitmap by bitmap: one that was placed is now a sub-bitmap whose
        // parent is the atlas page.
        bool placed = ovx_add_animation_to_atlas(tileset->atlas, animation, OVX_ATLAS_EXTEND_EDGES);
        // A bitmap that did not fit is left as it was, not on the page.
        for (int b = 0; placed && b < animation->bitmaps->count; b++)
            placed = al_get_parent_bitmap(animation->bitmaps->bitmap[b]) == tileset->atlas->page;
        // A tile that did not fit only costs batching speed, since it can still be drawn from its
        // own bitmaps; the function therefore still returns true.
        if (!placed)
            printf("sprite sheet failed\n");
    }
    return true;
}

OVX_TILESET *ovx_load_tileset_f(ALLEGRO_FILE *fp, const char *fn)
{
    int version;
    if (!ovx_read_format_header(fp, tileset_magic, &version))
        return nullptr;
    OVX_TILESET *tileset = ovx_create_tileset(0, 0);
    // A version other than 0 yields an empty set rather than null. Its tile size is 0 by 0, so
    // ovx_render_tilemap draws nothing with it.
    if (!tileset || version != 0)
        return tileset;
    int count = al_fread16le(fp);
    bool ok = ovx_file_ok(fp) && count >= 0 && count <= OVX_TILESET_MAX_TILES;
    for (int i = 0; ok && i < count; i++) {
        OVX_TILE *tile = ovx_create_tile();
        ok = tile && read_tile(fp, fn, tile);
        // Only a fully read tile enters the set. A failed one is destroyed right here, and the
        // earlier ones go with the set below.
        if (tile && ok)
            tileset->tile[tileset->tiles++] = tile;
        else
            ovx_destroy_tile(tile);
    }
    if (ok) {
        tileset->width = al_fread32le(fp);
        tileset->height = al_fread32le(fp);
        tileset->flags = al_fread32le(fp);
        // A size of 0 is accepted, since ovx_render_tilemap skips such a set before dividing by
        // it; negative sizes are rejected.
        ok = ovx_file_ok(fp) && tileset->width >= 0 && tileset->height >= 0;
    }
    if (!ok) {
        ovx_destroy_tileset(tileset);
        return nullptr;
    }
    return tileset;
}

OVX_TILESET *ovx_load_tileset(const char *fn)
{
    // The name is captured because loading the animations needs it as well as the open file.
    return ovx_load_file(fn, [fn](ALLEGRO_FILE *fp) { return ovx_load_tileset_f(fp, fn); });
}

bool ovx_save_tileset_f(OVX_TILESET *tileset, ALLEGRO_FILE *fp)
{
    // Every tile needs its animation; a set the format cannot hold is not written at all.
    if (tileset->tiles < 0 || tileset->tiles > OVX_TILESET_MAX_TILES)
        return false;
    // The whole set is checked before the header is written, so a set refused here puts nothing
    // into the file. A failing animation further down can still leave a partial one.
    for (int i = 0; i < tileset->tiles; i++) {
        if (!tileset->tile[i] || !tileset->tile[i]->animation)
            return false;
    }
    ovx_write_format_header(fp, tileset_magic);
    al_fwrite16le(fp, tileset->tiles);
    for (int i = 0; i < tileset->tiles; i++) {
        const OVX_TILE *tile = tileset->tile[i];
        if (!ovx_save_animation_f(tile->animation, fp))
            return false;
        al_fwrite32le(fp, tile->flags);
        if (tile->flags & OVX_TILE_FLAG_DATA) {
            for (int32_t value : tile->data)
                al_fwrite32le(fp, value);
        }
        // The count written is the clamped one, so it agrees with the entries that follow and
        // stays in the range read_tile accepts.
        const int frames = std::clamp<int>(tile->frames, 0, OVX_TILE_MAX_FRAMES);
        al_fwrite32le(fp, frames);
        for (int f = 0; f < frames; f++)
            al_fwrite16le(fp, tile->frame[f]);
    }
    al_fwrite32le(fp, tileset->width);
    al_fwrite32le(fp, tileset->height);
    al_fwrite32le(fp, tileset->flags);
    return true;
}

bool ovx_save_tileset(OVX_TILESET *tileset, const char *fn)
{
    return ovx_save_file(fn, [tileset](ALLEGRO_FILE *fp) { return ovx_save_tileset_f(tileset, fp); });
}

OVX_TILEMAP_LAYER *ovx_create_tilemap_layer(int width, int height)
{
    // A width or height of 0 is allowed and gives a layer with null `data`, so users of the cells
    // must test for that.
    if (width < 0 || height < 0)
        return nullptr;
    auto *layer = static_cast<OVX_TILEMAP_LAYER *>(calloc(1, sizeof(OVX_TILEMAP_LAYER)));
    if (!layer)
        return nullptr;
    layer->width = width;
    layer->height = height;
    // Scale and speeds start at 1, natural size and full camera speed; the zeros from calloc would
    // make the layer invisible.
    layer->scale = 1.0f;
    layer->speed_x = layer->speed_y = 1.0f;
    if (width > 0 && height > 0) {
        layer->data = static_cast<int16_t **>(calloc(height, sizeof(int16_t *)));
        // All cells sit in one block and `data` holds pointers to its rows. The size is computed
        // as size_t so that large dimensions do not overflow an int.
        auto *cells = static_cast<int16_t *>(calloc(size_t(width) * height, sizeof(int16_t)));
        // Either allocation may have failed alone; free accepts null, so one path cleans up after
        // both.
        if (!layer->data || !cells) {
            free(cells);
            free(layer->data);
            free(layer);
            return nullptr;
        }
        for (int r = 0; r < height; r++)
            layer->data[r] = cells + size_t(r) * width;
    }
    return layer;
}

void ovx_destroy_tilemap_layer(OVX_TILEMAP_LAYER *layer)
{
    if (!layer)
        return;
    if (layer->data) {
        // The first row pointer is the start of the whole cell block, so it must not be swapped or
        // replaced while the layer lives.
        free(layer->data[0]);
        free(layer->data);
    }
    free(layer);
}

OVX_TILEMAP *ovx_create_tilemap(int width, int height, int layers)
{
    if (layers < 0 || layers > OVX_TILEMAP_MAX_LAYERS)
        return nullptr;
    auto *tilemap = static_cast<OVX_TILEMAP *>(calloc(1, sizeof(OVX_TILEMAP)));
    if (!tilemap)
        return nullptr;
    // The map's own count rises only after a layer is created, so on failure ovx_destroy_tilemap
    // frees exactly those made so far.
    for (; tilemap->layers < layers; tilemap->layers++) {
        tilemap->layer[tilemap->layers] = ovx_create_tilemap_layer(width, height);
        if (!tilemap->layer[tilemap->layers]) {
            ovx_destroy_tilemap(tilemap);
            return nullptr;
        }
    }
    return tilemap;
}

void ovx_destroy_tilemap(OVX_TILEMAP *tilemap)
{
    if (!tilemap)
        return;
    for (int i = 0; i < tilemap->layers; i++)
        ovx_destroy_tilemap_layer(tilemap->layer[i]);
    free(tilemap);
}

OVX_TILEMAP *ovx_load_tilemap_f(ALLEGRO_FILE *fp)
{
    int version;
    if (!ovx_read_format_header(fp, tilemap_magic, &version))
        return nullptr;
    OVX_TILEMAP *tilemap = ovx_create_tilemap(0, 0, 0);
    // As with tilesets, another version gives an empty map, not null.
    if (!tilemap || version != 0)
        return tilemap;
    int count = al_fread16le(fp);
    bool ok = ovx_file_ok(fp) && count >= 0 && count <= OVX_TILEMAP_MAX_LAYERS;
    for (int i = 0; ok && i < count; i++) {
        OVX_TILEMAP_LAYER *layer = nullptr;
        ok = read_layer(fp, &layer);
        // The layer is attached even when reading it failed, so that destroying the map below
        // frees it too.
        if (layer)
            tilemap->layer[tilemap->layers++] = layer;
    }
    if (ok) {
        tilemap->flags = al_fread32le(fp);
        ok = ovx_file_ok(fp);
    }
    if (!ok) {
        ovx_destroy_tilemap(tilemap);
        return nullptr;
    }
    return tilemap;
}

OVX_TILEMAP *ovx_load_tilemap(const char *fn)
{
    return ovx_load_file(fn, ovx_load_tilemap_f);
}

bool ovx_save_tilemap_f(OVX_TILEMAP *tilemap, ALLEGRO_FILE *fp)
{
    // Layer sizes are stored in 16 bits; a larger one would come back as another map.
    if (tilemap->layers < 0 || tilemap->layers > OVX_TILEMAP_MAX_LAYERS)
        return false;
    for (int i = 0; i < tilemap->layers; i++) {
        const OVX_TILEMAP_LAYER *layer = tilemap->layer[i];
        // Checked for all layers before anything is written. A width of 40000 would be read back
        // as -25536, which read_layer refuses.
        if (!layer || layer->width < 0 || layer->width > INT16_MAX || layer->height < 0 ||
            layer->height > INT16_MAX)
            return false;
    }
    ovx_write_format_header(fp, tilemap_magic);
    al_fwrite16le(fp, tilemap->layers);
    for (int i = 0; i < tilemap->layers; i++) {
        const OVX_TILEMAP_LAYER *layer = tilemap->layer[i];
        al_fwrite16le(fp, layer->width);
        al_fwrite16le(fp, layer->height);
        // A layer without cells writes only its sizes, one of which is 0, so the reader expects no
        // cells either.
        for (int r = 0; layer->data && r < layer->height; r++) {
            for (int c = 0; c < layer->width; c++)
                al_fwrite16le(fp, layer->data[r][c]);
        }
        for (float value : {layer->x, layer->y, layer->z, layer->scale, layer->speed_x, layer->speed_y})
            ovx_fwrite_float(fp, value);
        al_fwrite32le(fp, layer->flags);
    }
    al_fwrite32le(fp, tilemap->flags);
    return true;
}

bool ovx_save_tilemap(OVX_TILEMAP *tilemap, const char *fn)
{
    return ovx_save_file(fn, [tilemap](ALLEGRO_FILE *fp) { return ovx_save_tilemap_f(tilemap, fp); });
}

void ovx_render_tilemap(OVX_TILEMAP *tilemap, OVX_TILESET *tileset, int layer, int tick, float x, float y,
                        float z, ALLEGRO_COLOR color)
{
    if (layer < 0 || layer >= tilemap->layers || !tilemap->layer[layer])
        return;
    const OVX_TILEMAP_LAYER *l = tilemap->layer[layer];
    // A layer without cells or a set of tiles without size has nothing to draw (and nothing to
    // divide by).
    if (!l->data || l->width <= 0 || l->height <= 0 || tileset->width <= 0 || tileset->height <= 0)
        return;

    const bool held = al_is_bitmap_drawing_held();
    const bool solid = l->flags & OVX_TILEMAP_LAYER_FLAG_SOLID;
    ALLEGRO_STATE blender;
    al_store_state(&blender, ALLEGRO_STATE_BLENDER);
    if (solid) {
        // Drawings the caller has batched so far are flushed first, so that they are blended with
        // the caller's blender and not the one set next.
        if (held)
            al_hold_bitmap_drawing(false);
        // Source times one plus destination times zero: a solid layer replaces what is beneath it,
        // transparent pixels included.
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    }
    // Holding lets tiles that share a texture, such as the atlas page, go out in one batch.
    al_hold_bitmap_drawing(true);
    if (l->flags & OVX_TILEMAP_LAYER_FLAG_STATIC)
        draw_static(l, tileset, tick, color);
    else
        draw_scrolling(l, tileset, tick, x, y, z, color);
    // The batch is drawn when holding ends, so a solid layer's must end under the copy blender.
    if (solid)
        al_hold_bitmap_drawing(false);
    // Returns to the caller's holding state. If it was not holding, this draws the batch of a
    // non-solid layer; if it was, those tiles stay in the caller's batch. The blender is restored
    // only afterwards, when no solid tiles are pending.
    al_hold_bitmap_drawing(held);
    al_restore_state(&blender);
}
