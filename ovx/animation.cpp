// Animations: construction, frame selection, drawing, the file format, cloning and atlas hand-off.
#include "ovx/animation.h"

#include "ovx/bitmap.h"
#include "ovx/file.h"
#include "ovx/resource.h"
#include "ovx/view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{

// Turns a tick count into a drawn bitmap. An animation holds a list of bitmaps and frames that
// name them by index; ovx_animation_build_frame_list expands the frames into a table with one
// frame index per tick, which ovx_animation_get_frame reads, so it must run after frames change.
// The draw functions go through frame_to_draw, and loading goes from header to bitmaps to frames
// to that table. The address of a bitmap's list entry identifies it to the resource registry and
// the atlases, so code that moves or frees entries has to tell both.
constexpr char ANIMATION_MAGIC[11] = {'Z', 'R', 'V', 'A', 'S', 0, 0, 0, 0, 0, 0};
// Saved as the single byte after the eleven magic bytes; the loader reads it back as header[11].
constexpr int ANIMATION_VERSION = 1;

// Does not check the index against the count, because loading and cloning fill an entry before the
// count covers it.
void **owner_of(OVX_ANIMATION *ap, int index)
{
    return reinterpret_cast<void **>(&ap->bitmaps->bitmap[index]);
}

// Registered bitmaps go back through the registry; others are destroyed directly.
void destroy_list_bitmap(ALLEGRO_BITMAP *bp)
{
    if (!ovx_destroy_resource(bp))
        al_destroy_bitmap(bp);
}

// Counts from the frames and not from frame_list_total, which is stale while read_frame is still
// appending. Ticks of 3, 0, -2 and 5 give 8.
int cycle_ticks(const OVX_ANIMATION *ap)
{
    int total = 0;
    for (int i = 0; i < ap->frames; i++) {
        if (ap->frame[i]->ticks > 0)
            total += ap->frame[i]->ticks;
    }
    return total;
}

// Whether a frame of `ticks` more still fits the cycle (without overflowing on huge values).
bool cycle_has_room(const OVX_ANIMATION *ap, int32_t ticks)
{
    // With 1000 ticks in use, 24 more pass and 25 do not; a frame of 0 or fewer ticks takes no
    // room.
    return ticks <= 0 || ticks <= OVX_ANIMATION_MAX_TICKS - cycle_ticks(ap);
}

// An entry inside the count can still be null after an unload, so the pointer is tested as well as
// the range.
bool valid_bitmap_index(const OVX_ANIMATION *ap, int index)
{
    return index >= 0 && index < ap->bitmaps->count && ap->bitmaps->bitmap[index];
}

struct Mirror {
    int flip;   // Allegro flip flags of the draw
    float x, y; // the frame's offset after mirroring
};

// A mirrored axis reflects the frame's box about the centre line of the first frame's box.
Mirror mirror_frame(const OVX_ANIMATION *ap, const OVX_ANIMATION_FRAME *f, int flags)
{
    // Needs at least one frame, which holds because callers pass a frame they got from this
    // animation.
    const OVX_ANIMATION_FRAME *f0 = ap->frame[0];
    // Exclusive or: a frame stored mirrored and drawn with the same flip comes out unmirrored. The
    // mask drops all other flag bits.
    int mirrored = (flags ^ f->flags) & (ALLEGRO_FLIP_HORIZONTAL | ALLEGRO_FLIP_VERTICAL);
    Mirror m{mirrored, f->x, f->y};
    // With a first frame at x 0 and width 100, a frame at x 10 and width 20 moves to 0 + 100 - 10
    // - 20 = 70, so its gap of 10 on the left becomes a gap of 10 on the right. The first frame
    // itself keeps its offset.
    if (mirrored & ALLEGRO_FLIP_HORIZONTAL)
        m.x = 2.0f * f0->x + f0->width - f->x - f->width;
    if (mirrored & ALLEGRO_FLIP_VERTICAL)
        m.y = 2.0f * f0->y + f0->height - f->y - f->height;
    return m;
}

// The frame and its bitmap for a tick; false when there is nothing to draw.
bool frame_to_draw(OVX_ANIMATION *ap, int tick, OVX_ANIMATION_FRAME **frame, ALLEGRO_BITMAP **bitmap)
{
    *frame = ovx_animation_get_frame(ap, tick);
    // Checked again at every draw, since bitmaps can be deleted or unloaded after the frame was
    // accepted.
    if (!*frame || !valid_bitmap_index(ap, (*frame)->bitmap))
        return false;
    *bitmap = ap->bitmaps->bitmap[(*frame)->bitmap];
    return true;
}

// A display bitmap within the display's limit in place of a memory one (which is destroyed).
ALLEGRO_BITMAP *squeeze_into_display_bitmap(ALLEGRO_BITMAP *memory)
{
    // The squeeze returns a separate bitmap even when the size already fits, so the source is
    // destroyed in either case. If the copy fails, the result is null and the source is gone too.
    ALLEGRO_BITMAP *bp = ovx_squeeze_bitmap(memory, nullptr, nullptr);
    al_destroy_bitmap(memory);
    return bp;
}

// Loads bitmap `index` of a version 1 file, falling back to a memory bitmap the display can hold.
bool load_embedded_bitmap(OVX_ANIMATION *ap, int index, ALLEGRO_FILE *fp, const char *filename)
{
    void **owner = owner_of(ap, index);
    // Remembered so that a second attempt can start from the same byte after a failed one.
    int64_t position = al_ftell(fp);
    ALLEGRO_BITMAP *bp = static_cast<ALLEGRO_BITMAP *>(
        ovx_load_resource_f(owner, OVX_RESOURCE_TYPE_BITMAP, fp, filename, 0, 0));
    if (bp && (al_get_bitmap_flags(bp) & ALLEGRO_MEMORY_BITMAP)) {
        // The load gave a memory bitmap, so a copy within the display's size limit takes its place
        // in the list entry.
        ALLEGRO_BITMAP *squeezed = ovx_squeeze_bitmap(bp, nullptr, nullptr);
        if (squeezed) {
            al_destroy_bitmap(bp);
            *owner = squeezed;
        } else {
            ovx_destroy_resource(bp);
        }
    } else if (!bp && al_fseek(fp, position, ALLEGRO_SEEK_SET)) {
        // Second attempt: a memory bitmap is not bound by the display's size limit, so it can be
        // decoded whole and then shrunk. With a limit of 4096, an 8192 by 1000 image becomes 4096
        // by 1000; it is still drawn at the right size because frames carry their own width and
        // height.
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        ALLEGRO_BITMAP *memory = ovx_load_bitmap_f(fp);
        // Restored before squeezing, so that the final copy is created with the caller's bitmap
        // flags and not as another memory bitmap.
        al_restore_state(&state);
        if (memory)
            *owner = squeeze_into_display_bitmap(memory);
    }
    return *owner != nullptr;
}

// Reads the fields in the order ovx_save_animation_f writes them. The bitmaps must be loaded
// first, for the index check, and read_body has already limited the number of frames to the
// array's size. The tick table is left for the caller to build.
bool read_frame(OVX_ANIMATION *ap, ALLEGRO_FILE *fp)
{
    OVX_ANIMATION_FRAME f;
    // At the end of the file this read yields -1, which the index check below rejects.
    f.bitmap = al_fread16le(fp);
    f.x = ovx_fread_float(fp);
    f.y = ovx_fread_float(fp);
    f.z = ovx_fread_float(fp);
    f.width = ovx_fread_float(fp);
    f.height = ovx_fread_float(fp);
    f.angle = ovx_fread_float(fp);
    f.ticks = al_fread32le(fp);
    f.flags = al_fread32le(fp);
    // A frame must name a bitmap of the list and keep the cycle within its limit.
    if (!valid_bitmap_index(ap, f.bitmap) || !cycle_has_room(ap, f.ticks))
        return false;
    OVX_ANIMATION_FRAME *frame = static_cast<OVX_ANIMATION_FRAME *>(malloc(sizeof(OVX_ANIMATION_FRAME)));
    if (!frame)
        return false;
    *frame = f;
    ap->frame[ap->frames++] = frame;
    return true;
}

// On false the animation is left partly filled, and the caller must destroy it. Version 0 and
// version 1 differ only in how a bitmap is read.
bool read_body(OVX_ANIMATION *ap, ALLEGRO_FILE *fp, const char *filename, int version)
{
    int16_t bitmaps = al_fread16le(fp);
    if (bitmaps < 0 || bitmaps > OVX_ANIMATION_MAX_BITMAPS)
        return false;
    for (int i = 0; i < bitmaps; i++) {
        if (version == 1) {
            if (!load_embedded_bitmap(ap, i, fp, filename))
                return false;
        } else if (!ovx_load_resource_f(owner_of(ap, i), OVX_RESOURCE_TYPE_BITMAP, fp, filename, 1, 0)) {
            return false;
        }
        // Raised after each success, so that after a later failure ovx_destroy_animation covers
        // just the bitmaps that were loaded.
        ap->bitmaps->count = i + 1;
    }
    int16_t frames = al_fread16le(fp);
    if (frames < 0 || frames > OVX_ANIMATION_MAX_FRAMES)
        return false;
    for (int i = 0; i < frames; i++) {
        if (!read_frame(ap, fp))
            return false;
    }
    int32_t flags = al_fread32le(fp);
    // A failed read also returns -1, which could be a real flags value, so only the stream's state
    // reveals a truncated file. Reading exactly up to the last byte does not set the end-of-file
    // mark.
    if (al_feof(fp) || al_ferror(fp))
        return false;
    // The bitmaps just read belong to this animation whatever the file says; a shared list would
    // never be freed.
    ap->flags = flags & ~OVX_ANIMATION_SHARED_BITMAPS;
    return true;
}

} // namespace

OVX_ANIMATION *ovx_create_animation()
{
    OVX_ANIMATION *ap = static_cast<OVX_ANIMATION *>(calloc(1, sizeof(OVX_ANIMATION)));
    if (!ap)
        return nullptr;
    // The list is a block of its own so that several animations can point at the same one.
    ap->bitmaps = static_cast<OVX_ANIMATION_BITMAPS *>(calloc(1, sizeof(OVX_ANIMATION_BITMAPS)));
    if (!ap->bitmaps) {
        free(ap);
        return nullptr;
    }
    return ap;
}

// Only stores the pointer, without registering it as a resource. On false the bitmap still belongs
// to the caller.
bool ovx_animation_add_bitmap(OVX_ANIMATION *ap, ALLEGRO_BITMAP *bp)
{
    if (!bp || ap->bitmaps->count >= OVX_ANIMATION_MAX_BITMAPS)
        return false;
    ap->bitmaps->bitmap[ap->bitmaps->count++] = bp;
    return true;
}

bool ovx_animation_add_frame(OVX_ANIMATION *ap, int bitmap, float x, float y, float z, float width,
                             float height, float angle, int ticks, int flags)
{
    if (ap->frames >= OVX_ANIMATION_MAX_FRAMES || !valid_bitmap_index(ap, bitmap) ||
        !cycle_has_room(ap, ticks))
        return false;
    OVX_ANIMATION_FRAME *frame = static_cast<OVX_ANIMATION_FRAME *>(malloc(sizeof(OVX_ANIMATION_FRAME)));
    if (!frame)
        return false;
    // A negative size is replaced here once and for all: width -1 with a 64 pixel wide bitmap
    // stores 64, and a later change of the bitmap does not alter it.
    ALLEGRO_BITMAP *bp = ap->bitmaps->bitmap[bitmap];
    *frame = OVX_ANIMATION_FRAME{bitmap,
                                 x,
                                 y,
                                 z,
                                 width < 0.0f ? static_cast<float>(al_get_bitmap_width(bp)) : width,
                                 height < 0.0f ? static_cast<float>(al_get_bitmap_height(bp)) : height,
                                 angle,
                                 ticks,
                                 flags};
    ap->frame[ap->frames++] = frame;
    return ovx_animation_build_frame_list(ap);
}

bool ovx_animation_delete_bitmap(OVX_ANIMATION *ap, int index)
{
    OVX_ANIMATION_BITMAPS *list = ap->bitmaps;
    if (index < 0 || index >= list->count)
        return false;
    destroy_list_bitmap(list->bitmap[index]);
    // Has to precede the loop: the next entry's atlas record moves to this address, and two
    // records would then name the same entry.
    ovx_move_atlas_owner(&list->bitmap[index], nullptr);
    // The registry and the atlases find bitmaps by the address of their list entry, so they follow
    // the entries down.
    for (int i = index + 1; i < list->count; i++) {
        list->bitmap[i - 1] = list->bitmap[i];
        // Ascending order keeps the records apart, as each one moves to an address already
        // vacated. Going down from the end, a move from 3 to 2 followed by 2 to 1 would carry both
        // records to 1.
        ovx_move_resource_owner(owner_of(ap, i), owner_of(ap, i - 1));
        ovx_move_atlas_owner(&list->bitmap[i], &list->bitmap[i - 1]);
    }
    list->count--;
    list->bitmap[list->count] = nullptr;
    return true;
}

bool ovx_animation_delete_frame(OVX_ANIMATION *ap, int index)
{
    if (index < 0 || index >= ap->frames)
        return false;
    free(ap->frame[index]);
    // Closes the gap so that frames stay contiguous; for the last frame the length is 0.
    memmove(&ap->frame[index], &ap->frame[index + 1],
            sizeof(OVX_ANIMATION_FRAME *) * (ap->frames - index - 1));
    ap->frames--;
    // The tick table stores frame indices, and those after the deleted frame have just shifted
    // down by one.
    return ovx_animation_build_frame_list(ap);
}

// Frames of 2, 0 and 3 ticks give the table 0, 0, 2, 2, 2 and a total of 5. The result is always
// true.
bool ovx_animation_build_frame_list(OVX_ANIMATION *ap)
{
    ap->frame_list_total = 0;
    for (int i = 0; i < ap->frames; i++) {
        // The second condition keeps writes inside frame_list even if a frame's ticks were changed
        // without the room check.
        for (int t = 0; t < ap->frame[i]->ticks && ap->frame_list_total < OVX_ANIMATION_MAX_TICKS; t++)
            ap->frame_list[ap->frame_list_total++] = i;
    }
    return true;
}

OVX_ANIMATION *ovx_clone_animation(OVX_ANIMATION *ap)
{
    OVX_ANIMATION *clone = ovx_create_animation();
    if (!clone)
        return nullptr;
    if (ap->flags & OVX_ANIMATION_SHARED_BITMAPS) {
        // The new animation's own empty list is given up for the source's.
        free(clone->bitmaps);
        clone->bitmaps = ap->bitmaps;
        // Set before any frame is added, so that destroying a half-built clone leaves the shared
        // list alone.
        clone->flags = OVX_ANIMATION_SHARED_BITMAPS;
    } else {
        for (int i = 0; i < ap->bitmaps->count; i++) {
            if (!ovx_clone_resource(owner_of(clone, i), ap->bitmaps->bitmap[i])) {
                printf("failed to clone bitmap\n");
                ovx_destroy_animation(clone);
                return nullptr;
            }
            // As when loading, the count covers only finished copies, so a failure can be undone
            // with ovx_destroy_animation.
            clone->bitmaps->count = i + 1;
        }
    }
    // Adding the frames one by one allocates separate copies and builds the clone's tick table
    // along the way.
    for (int i = 0; i < ap->frames; i++) {
        const OVX_ANIMATION_FRAME *f = ap->frame[i];
        if (!ovx_animation_add_frame(clone, f->bitmap, f->x, f->y, f->z, f->width, f->height, f->angle,
                                     f->ticks, f->flags)) {
            ovx_destroy_animation(clone);
            return nullptr;
        }
    }
    // Brings over the remaining flags such as play-once; the shared bit already agrees with the
    // source in both branches.
    clone->flags = ap->flags;
    return clone;
}

void ovx_destroy_animation(OVX_ANIMATION *ap)
{
    if (!ap)
        return;
    for (int i = 0; i < ap->frames; i++)
        free(ap->frame[i]);
    // A shared list is left untouched, entries included; only the frames and the animation itself
    // are freed.
    if (!(ap->flags & OVX_ANIMATION_SHARED_BITMAPS)) {
        for (int i = 0; i < ap->bitmaps->count; i++) {
            destroy_list_bitmap(ap->bitmaps->bitmap[i]);
            // The list is freed below; nothing may reach its entries afterwards, even those left
            // null by an unload.
            ovx_move_resource_owner(owner_of(ap, i), nullptr);
            // Otherwise the next ovx_rebuild_atlases would follow a pointer into the freed list.
            ovx_move_atlas_owner(&ap->bitmaps->bitmap[i], nullptr);
        }
        free(ap->bitmaps);
    }
    free(ap);
}

OVX_ANIMATION *ovx_load_animation_f(ALLEGRO_FILE *fp, const char *filename)
{
    char header[12];
    // The header is the magic plus one version byte. The cast rejects values of 128 and above
    // alike whether plain char is signed or not.
    if (al_fread(fp, header, sizeof(header)) != sizeof(header) ||
        memcmp(header, ANIMATION_MAGIC, sizeof(ANIMATION_MAGIC)) != 0 ||
        static_cast<signed char>(header[11]) < 0)
        return nullptr;
    OVX_ANIMATION *ap = ovx_create_animation();
    if (!ap)
        return nullptr;
    int version = header[11];
    if ((version == 0 || version == 1) && !read_body(ap, fp, filename, version)) {
        ovx_destroy_animation(ap);
        return nullptr;
    }
    // One build at the end is enough, since read_frame only appends.
    ovx_animation_build_frame_list(ap);
    return ap;
}

OVX_ANIMATION *ovx_load_animation(const char *filename)
{
    return ovx_load_file(filename,
                         [filename](ALLEGRO_FILE *fp) { return ovx_load_animation_f(fp, filename); });
}

OVX_ANIMATION *ovx_load_animation_from_bitmap(const char *filename)
{
    OVX_ANIMATION *ap = ovx_create_animation();
    if (!ap)
        return nullptr;
    // Loaded straight into entry 0, whose address stays valid as long as the list does. The count
    // is still 0, so a failed load leaves an empty animation to destroy.
    ALLEGRO_BITMAP *bp = static_cast<ALLEGRO_BITMAP *>(
        ovx_load_resource(owner_of(ap, 0), OVX_RESOURCE_TYPE_BITMAP, filename, 0, 0, 0));
    if (!bp) {
        ovx_destroy_animation(ap);
        return nullptr;
    }
    ap->bitmaps->count = 1;
    // The sizes of -1 take the bitmap's own, and with a cycle of one tick every tick shows this
    // frame.
    if (!ovx_animation_add_frame(ap, 0, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.0f, 1, 0)) {
        ovx_destroy_animation(ap);
        return nullptr;
    }
    return ap;
}

bool ovx_save_animation_f(OVX_ANIMATION *ap, ALLEGRO_FILE *fp)
{
    al_fwrite(fp, ANIMATION_MAGIC, sizeof(ANIMATION_MAGIC));
    al_fputc(fp, ANIMATION_VERSION);
    // At most 256 bitmaps and 1024 frames are held, so both counts fit in 16 bits.
    al_fwrite16le(fp, static_cast<int16_t>(ap->bitmaps->count));
    for (int i = 0; i < ap->bitmaps->count; i++) {
        // Each bitmap is written as a length followed by PNG data. A failure here returns with the
        // earlier part already in the file.
        if (!ovx_save_bitmap_f(fp, ap->bitmaps->bitmap[i])) {
            printf("failed to save bitmap\n");
            return false;
        }
    }
    al_fwrite16le(fp, static_cast<int16_t>(ap->frames));
    for (int i = 0; i < ap->frames; i++) {
        const OVX_ANIMATION_FRAME *f = ap->frame[i];
        al_fwrite16le(fp, static_cast<int16_t>(f->bitmap));
        // This order is part of the format and must match read_frame.
        for (float value : {f->x, f->y, f->z, f->width, f->height, f->angle})
            ovx_fwrite_float(fp, value);
        al_fwrite32le(fp, f->ticks);
        al_fwrite32le(fp, f->flags);
    }
    // Written unchanged, shared bit included; read_body clears that bit on loading.
    al_fwrite32le(fp, ap->flags);
    // The single writes are not checked; the stream's error mark stands for them.
    return !al_ferror(fp);
}

bool ovx_save_animation(OVX_ANIMATION *ap, const char *filename)
{
    return ovx_save_file(filename, [ap](ALLEGRO_FILE *fp) { return ovx_save_animation_f(ap, fp); });
}

OVX_ANIMATION_FRAME *ovx_animation_get_frame(OVX_ANIMATION *ap, int tick)
{
    int n = ap->frame_list_total;
    if (n <= 0)
        return nullptr;
    // In a cycle of 5, tick 7 shows entry 2, or entry 4 when playing once. The remainder of a
    // negative tick is negative in C++, hence the added n: tick -1 gives (-1 + 5) % 5 = 4.
    int entry;
    if (tick >= n && (ap->flags & OVX_ANIMATION_PLAY_ONCE))
        entry = n - 1;
    else
        entry = (tick % n + n) % n;
    return ap->frame[ap->frame_list[entry]];
}

// The bitmap still belongs to the animation's list. Null when the cycle is empty or the frame's
// bitmap is absent.
ALLEGRO_BITMAP *ovx_animation_get_bitmap(OVX_ANIMATION *ap, int tick)
{
    OVX_ANIMATION_FRAME *frame;
    ALLEGRO_BITMAP *bp;
    return frame_to_draw(ap, tick, &frame, &bp) ? bp : nullptr;
}

void ovx_draw_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float x, float y, float z,
                        int flags)
{
    OVX_ANIMATION_FRAME *f;
    ALLEGRO_BITMAP *bp;
    if (!frame_to_draw(ap, tick, &f, &bp))
        return;
    Mirror m = mirror_frame(ap, f, flags);
    ovx_draw_scaled_bitmap(bp, color, x + m.x, y + m.y, z + f->z, f->width, f->height, m.flip);
}

void ovx_draw_scaled_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float x, float y, float z,
                               float scale, int flags)
{
    OVX_ANIMATION_FRAME *f;
    ALLEGRO_BITMAP *bp;
    if (!frame_to_draw(ap, tick, &f, &bp))
        return;
    Mirror m = mirror_frame(ap, f, flags);
    // Offset and size scale together, so the point (x, y) stays the fixed origin; the depth offset
    // is not scaled.
    ovx_draw_scaled_bitmap(bp, color, x + m.x * scale, y + m.y * scale, z + f->z, f->width * scale,
                           f->height * scale, m.flip);
}

namespace
{

// Shared by the two rotated draws. A null scale fits the bitmap to the frame's size, while a given
// one is used in place of that fit.
void draw_rotated_frame(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float cx, float cy, float x,
                        float y, float z, float angle, const float *scale, int flags)
{
    OVX_ANIMATION_FRAME *f;
    ALLEGRO_BITMAP *bp;
    if (!frame_to_draw(ap, tick, &f, &bp))
        return;
    Mirror m = mirror_frame(ap, f, flags);
    // Drawn units per bitmap pixel: a frame 50 wide over a 100 pixel bitmap gives 0.5. Allegro
    // wants the pivot in bitmap pixels, so a cx of 25 becomes 50 before the offset is taken off.
    float sx = f->width / static_cast<float>(al_get_bitmap_width(bp));
    float sy = f->height / static_cast<float>(al_get_bitmap_height(bp));
    // The shift is the mirrored offset's distance from the frame's own one (0 on unmirrored axes).
    ovx_draw_scaled_rotated_bitmap(bp, color, cx / sx - f->x, cy / sy - f->y, x + (m.x - f->x),
                                   y + (m.y - f->y), z + f->z, angle, scale ? *scale : sx,
                                   scale ? *scale : sy, m.flip);
}

} // namespace

void ovx_draw_rotated_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float cx, float cy, float x,
                                float y, float z, float angle, int flags)
{
    draw_rotated_frame(ap, color, tick, cx, cy, x, y, z, angle, nullptr, flags);
}

void ovx_draw_rotated_scaled_animation(OVX_ANIMATION *ap, ALLEGRO_COLOR color, int tick, float cx, float cy,
                                       float x, float y, float z, float angle, float scale, int flags)
{
    draw_rotated_frame(ap, color, tick, cx, cy, x, y, z, angle, &scale, flags);
}

void ovx_draw_scaled_rotated_animation_region(OVX_ANIMATION *ap, int tick, float region_x, float region_y,
                                              float region_width, float region_height, ALLEGRO_COLOR color,
                                              float cx, float cy, float x, float y, float z, float scale,
                                              float angle, int flags)
{
    OVX_ANIMATION_FRAME *f;
    ALLEGRO_BITMAP *bp;
    if (!frame_to_draw(ap, tick, &f, &bp))
        return;
    // The region is given in the frame's drawn units and divided down to bitmap pixels: at 0.5
    // units per pixel, a region_x of 10 starts at pixel 20.
    float sx = f->width / static_cast<float>(al_get_bitmap_width(bp));
    float sy = f->height / static_cast<float>(al_get_bitmap_height(bp));
    // The projected length of one virtual unit at this depth, applied to both axes.
    float p = ovx_project_x(1.0f, z) - ovx_project_x(0.0f, z);
    al_draw_tinted_scaled_rotated_bitmap_region(bp, region_x / sx, region_y / sy, region_width / sx,
                                                region_height / sy, color, cx / sx - f->x, cy / sy - f->y,
                                                ovx_project_x(x, z), ovx_project_y(y, z), sx * scale * p,
                                                sy * scale * p, angle, flags);
}

bool ovx_add_animation_to_atlas(OVX_ATLAS *atlas, OVX_ANIMATION *ap, int flags)
{
    bool all = true;
    for (int i = 0; i < ap->bitmaps->count; i++) {
        // Passes the entry's address, because the atlas replaces the pointer there and remembers
        // where it is. False means a null entry; a bitmap that does not fit stays separate and
        // counts as success, and the loop goes on either way.
        if (!ovx_add_bitmap_to_atlas(atlas, &ap->bitmaps->bitmap[i], flags))
            all = false;
    }
    return all;
}
