// Bitmap helpers: embedded PNG images, bilinear resizing, squeezing and depth-projected drawing.
#include "ovx/bitmap.h"

#include "ovx/file.h"
#include "ovx/ovx.h"

#include <spng.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

// The scratch file ovx_save_bitmap_f writes in the data directory and then removes. al_save_bitmap
// chooses the format by the extension, so ".png" is what makes the saved bytes a PNG. The name is
// fixed, so saves must run one at a time.
constexpr char SCRATCH_NAME[] = "ivrasaver.png";
// A few bytes of PNG can claim a picture of gigabytes, which a decoder would allocate before
// finding out; no picture of ours comes near these.
constexpr uint32_t MAX_IMAGE_SIDE = 16384;
// 16,777,216 pixels, or 64 MiB as RGBA. The side limit alone would let 16384 x 16384 through,
// sixteen times as much; 16384 x 1024 is just allowed.
constexpr size_t MAX_IMAGE_PIXELS = size_t{1} << 24;
constexpr size_t MAX_ANCILLARY_BYTES = size_t{8} << 20;
constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The PNG format's own limit on a chunk's length.
constexpr uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFF;

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
// otherwise reach the sign bit of an int. The bytes 0, 0, 1, 2 give 258.
uint32_t big_endian32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Only prints; the caller still has to return null itself.
void refuse(const char *why)
{
    printf("damaged PNG image (%s), not read\n", why);
}

// Lets decode_png leave at any of its checks without freeing the context by hand.
struct SpngFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};

// Premultiplies as Allegro's own PNG reader does, so that either reader gives the same pixels.
unsigned char premultiply(unsigned char c, unsigned char a)
{
    // The product is an int of at most 255 x 255 = 65025, so it cannot overflow. The division
    // rounds down: 200 at alpha 128 is 25600 / 255, giving 100. Alpha 255 leaves the colour as it
    // was.
    return static_cast<unsigned char>(c * a / 255);
}

// Copies 8-bit RGBA rows into a new bitmap of the current new-bitmap kind.
ALLEGRO_BITMAP *bitmap_from_rgba(const unsigned char *pixels, int w, int h)
{
    // The calling thread's new-bitmap flags decide between a video and a memory bitmap, and below
    // also whether the colours are premultiplied.
    ALLEGRO_BITMAP *bp = al_create_bitmap(w, h);
    if (!bp)
        return nullptr;
    // This format lays the bytes out as R, G, B, A in memory, the order the decoder writes, so
    // rows need no swizzling. A write-only lock does not bring in the old contents, so every pixel
    // has to be written.
    ALLEGRO_LOCKED_REGION *region =
        al_lock_bitmap(bp, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    if (!region) {
        al_destroy_bitmap(bp);
        return nullptr;
    }
    bool premultiplied = !(al_get_new_bitmap_flags() & ALLEGRO_NO_PREMULTIPLIED_ALPHA);
    size_t row_bytes = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; y++) {
        const unsigned char *from = pixels + row_bytes * static_cast<size_t>(y);
        // The pitch may be negative when the rows are stored bottom up, hence the signed
        // multiplication; the rows may also be further apart than row_bytes.
        unsigned char *to =
            static_cast<unsigned char *>(region->data) + static_cast<ptrdiff_t>(region->pitch) * y;
        if (!premultiplied) {
            memcpy(to, from, row_bytes);
            continue;
        }
        for (size_t i = 0; i < row_bytes; i += 4) {
            unsigned char a = from[i + 3];
            to[i] = premultiply(from[i], a);
            to[i + 1] = premultiply(from[i + 1], a);
            to[i + 2] = premultiply(from[i + 2], a);
            to[i + 3] = a;
        }
    }
    al_unlock_bitmap(bp);
    return bp;
}

// Decodes a whole PNG file held in memory; null, with one line saying why, when it is damaged or
// declares a picture beyond the limits.
ALLEGRO_BITMAP *decode_png(const unsigned char *data, size_t size)
{
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx)
        return nullptr;
    spng_set_image_limits(ctx.get(), MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
    // No chunk is longer than the file; what ancillary chunks keep in memory (text, profiles,
    // decompressed) is bounded apart.
    spng_set_chunk_limits(ctx.get(), size, MAX_ANCILLARY_BYTES);
    // The context reads from the caller's buffer rather than a copy, so data must stay valid until
    // the context is freed on return.
    int error = spng_set_png_buffer(ctx.get(), data, size);
    spng_ihdr ihdr;
    // From here on each step runs only while error is zero, so the message names the first
    // failure.
    if (!error)
        error = spng_get_ihdr(ctx.get(), &ihdr);
    if (error) {
        refuse(spng_strerror(error));
        return nullptr;
    }
    // Checked before the pixel buffer is allocated, as the header alone gives the size.
    if (static_cast<uint64_t>(ihdr.width) * ihdr.height > MAX_IMAGE_PIXELS) {
        refuse("too many pixels");
        return nullptr;
    }
    size_t decoded_size = 0;
    error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &decoded_size);
    // Left uninitialised, so that a damaged file that declares a large picture costs only the
    // memory its data fills.
    std::unique_ptr<unsigned char[]> pixels;
    if (!error) {
        pixels.reset(new (std::nothrow) unsigned char[decoded_size]);
        // SPNG_DECODE_TRNS turns a tRNS chunk into alpha; without it pictures with that kind of
        // transparency would come out opaque.
        error = pixels ? spng_decode_image(ctx.get(), pixels.get(), decoded_size, SPNG_FMT_RGBA8,
                                           SPNG_DECODE_TRNS)
                       : SPNG_EMEM;
    }
    // The chunks after the picture, up to IEND: a file cut short is damaged even when its picture
    // is whole.
    if (!error)
        error = spng_decode_chunks(ctx.get());
    if (error) {
        refuse(spng_strerror(error));
        return nullptr;
    }
    return bitmap_from_rgba(pixels.get(), static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
}

// Reads one whole PNG file from the stream, chunk by chunk up to and including IEND, without
// believing a chunk's length before the file has shown it holds that much.
bool read_png_file(ALLEGRO_FILE *fp, std::vector<unsigned char> *png) noexcept
try {
    // A stream that cannot tell its size or position gets the data file limit as its budget
    // instead of the bytes remaining.
    int64_t size = al_fsize(fp);
    int64_t position = al_ftell(fp);
    int64_t left = size >= 0 && position >= 0 ? size - position : OVX_MAX_DATA_FILE_SIZE;
    if (left > OVX_MAX_DATA_FILE_SIZE)
        left = OVX_MAX_DATA_FILE_SIZE;
    png->resize(sizeof(PNG_SIGNATURE));
    if (al_fread(fp, png->data(), png->size()) != png->size() ||
        memcmp(png->data(), PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) != 0)
        return false;
    // From here on, left is the number of bytes that may still be read. Every chunk takes at least
    // 12 from it, so the loop ends even on a stream that never shows IEND.
    left -= static_cast<int64_t>(png->size());
    for (;;) {
        unsigned char head[8];
        if (al_fread(fp, head, sizeof(head)) != sizeof(head))
            return false;
        uint32_t length = big_endian32(head);
        // The chunk's data and its checksum.
        int64_t rest = static_cast<int64_t>(length) + 4;
        // The 8-byte head has been read but not yet subtracted. With 20 bytes left, a length of 8
        // fits (8 + 8 + 4), while 9 is refused before the vector grows.
        if (length > MAX_CHUNK_LENGTH || rest > left - static_cast<int64_t>(sizeof(head)))
            return false;
        left -= static_cast<int64_t>(sizeof(head)) + rest;
        size_t at = png->size();
        // Head, data and checksum are all kept, because decode_png expects the complete file and
        // not just the chunks' contents.
        png->insert(png->end(), head, head + sizeof(head));
        png->resize(at + sizeof(head) + static_cast<size_t>(rest));
        if (al_fread(fp, png->data() + at + sizeof(head), static_cast<size_t>(rest)) !=
            static_cast<size_t>(rest))
            return false;
        // The stream now stands just past IEND's checksum, so whatever follows the picture can be
        // read next.
        if (memcmp(head + 4, "IEND", 4) == 0)
            return true;
    }
} catch (const std::bad_alloc &) {
    // The function is noexcept, so running out of memory is reported like a damaged file.
    return false;
}

// Copies the rest of `from` to `to`; false if a write fell short.
bool copy_bytes(ALLEGRO_FILE *from, ALLEGRO_FILE *to)
{
    char buffer[4096];
    size_t n;
    // A file of 10000 bytes goes over as 4096, 4096 and 1808; the next read returns 0 and ends the
    // loop.
    while ((n = al_fread(from, buffer, sizeof(buffer))) > 0) {
        if (al_fwrite(to, buffer, n) != n)
            return false;
    }
    return true;
}

// Blends all four channels, alpha included: t = 0 gives a, and t = 1 gives b.
ALLEGRO_COLOR lerp(ALLEGRO_COLOR a, ALLEGRO_COLOR b, float t)
{
    return al_map_rgba_f(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                         a.a + (b.a - a.a) * t);
}

// With a virtual width of 640, a depth of -640 or less counts as behind the eye and the drawing
// functions skip it. Without a current view nothing does.
bool behind_eye(float z)
{
    return ovx_current_view && static_cast<float>(ovx_current_view->virtual_width) + z <= 0.0f;
}

} // namespace

// Writes a 32-bit little-endian length followed by that many bytes of PNG, the layout
// ovx_load_bitmap_f reads. The picture goes through a scratch file because its length must be
// known before its first byte is written. On failure fp may already hold part of the record.
bool ovx_save_bitmap_f(ALLEGRO_FILE *fp, ALLEGRO_BITMAP *bp)
{
    char path[1024] = "";
    if (!ovx_data_path || !ovx_get_filename(ovx_data_path, SCRATCH_NAME, path, sizeof(path)) || !path[0])
        return false;
    if (!al_save_bitmap(path, bp))
        return false;
    bool result = false;
    ALLEGRO_FILE *scratch = al_fopen(path, "rb");
    if (scratch) {
        int64_t size = al_fsize(scratch);
        // The length field is signed, hence the INT32_MAX bound; the && chain also keeps the
        // length ahead of the data.
        result = size > 0 && size <= INT32_MAX && al_fwrite32le(fp, static_cast<int32_t>(size)) == 4 &&
                 copy_bytes(scratch, fp);
        al_fclose(scratch);
    }
    // Removed whether or not the copy worked, and only after closing, since some systems will not
    // delete an open file.
    al_remove_filename(path);
    return result;
}

// Reads one record of ovx_save_bitmap_f. Once the data has been read in full, the stream stands
// after the record even if decoding fails.
ALLEGRO_BITMAP *ovx_load_bitmap_f(ALLEGRO_FILE *fp)
{
    int32_t length = al_fread32le(fp);
    // A failed read gives EOF, which is negative, so it ends here together with zero and negative
    // lengths.
    if (length <= 0)
        return nullptr;
    // A damaged length must not make us allocate far more than the file can hold.
    int64_t size = al_fsize(fp);
    // When size or position is unknown this check is skipped, and the short read below catches the
    // shortfall.
    int64_t position = al_ftell(fp);
    if (size >= 0 && position >= 0 && length > size - position) {
        refuse("longer than its file");
        return nullptr;
    }
    unsigned char *buffer = static_cast<unsigned char *>(al_malloc(static_cast<size_t>(length)));
    if (!buffer)
        return nullptr;
    ALLEGRO_BITMAP *bp = nullptr;
    if (al_fread(fp, buffer, static_cast<size_t>(length)) == static_cast<size_t>(length))
        bp = decode_png(buffer, static_cast<size_t>(length));
    else
        refuse("longer than its file");
    al_free(buffer);
    return bp;
}

// For a PNG with no length in front: read_png_file finds its end by walking the chunks, then
// decode_png checks the contents.
ALLEGRO_BITMAP *ovx_load_png_f(ALLEGRO_FILE *fp)
{
    std::vector<unsigned char> png;
    if (!read_png_file(fp, &png)) {
        refuse("not a complete PNG file");
        return nullptr;
    }
    return decode_png(png.data(), png.size());
}

// Gives a bitmap that can be drawn into on the display, or null; the caller owns it.
ALLEGRO_BITMAP *ovx_create_canvas_bitmap(int w, int h, bool linear)
{
    if (!ovx_display || !al_get_display_option(ovx_display, ALLEGRO_CAN_DRAW_INTO_BITMAP))
        return nullptr;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    // ALLEGRO_NO_PRESERVE_TEXTURE means no backup of the contents is kept, so they must be drawn
    // again after the display is lost.
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP | ALLEGRO_NO_PRESERVE_TEXTURE |
                            (linear ? ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR : 0));
    ALLEGRO_BITMAP *bp = al_create_bitmap(w, h);
    al_restore_state(&state);
    // A memory bitmap would be drawn into in software, so it counts as a failure.
    if (bp && al_get_bitmap_flags(bp) & ALLEGRO_MEMORY_BITMAP) {
        al_destroy_bitmap(bp);
        bp = nullptr;
    }
    return bp;
}

// Returns a new bitmap the caller must destroy, even when the size is unchanged; bp is left as it
// was. Each output pixel blends the four source pixels around its position, so strong shrinking
// passes over the pixels in between.
ALLEGRO_BITMAP *ovx_resize_bitmap(ALLEGRO_BITMAP *bp, int width, int height)
{
    int w = al_get_bitmap_width(bp);
    int h = al_get_bitmap_height(bp);
    if (width == w && height == h)
        return al_clone_bitmap(bp);
    ALLEGRO_BITMAP *out = width > 0 && height > 0 ? al_create_bitmap(width, height) : nullptr;
    if (!out) {
        printf("failed to create return bitmap\n");
        return nullptr;
    }
    // Locking a locked bitmap fails, so a lock held by the caller is used and left in place.
    // Holding one lock spares al_get_pixel from locking for every pixel.
    bool lock_source = !al_is_bitmap_locked(bp);
    if (lock_source)
        al_lock_bitmap(bp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
    al_lock_bitmap(out, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    // al_put_pixel writes to the target bitmap, so out has to be the target during the loop; the
    // caller's target is restored at the end.
    al_set_target_bitmap(out);
    for (int j = 0; j < height; j++) {
        float fy = static_cast<float>(j) / static_cast<float>(height) * static_cast<float>(h - 1);
        int y0 = static_cast<int>(std::floor(fy));
        // A one-pixel-high source has no row below; its edge is repeated.
        int y1 = y0 + 1 < h ? y0 + 1 : h - 1;
        float ty = fy - static_cast<float>(y0);
        for (int i = 0; i < width; i++) {
            // Going from 4 columns to 8, column 7 samples at 7 / 8 x 3 = 2.625: columns 2 and 3,
            // with weight 0.625 on the latter. The result stays below w - 1 for wider sources, so
            // x0 is a valid column.
            float fx = static_cast<float>(i) / static_cast<float>(width) * static_cast<float>(w - 1);
            int x0 = static_cast<int>(std::floor(fx));
            int x1 = x0 + 1 < w ? x0 + 1 : w - 1;
            float tx = fx - static_cast<float>(x0);
            ALLEGRO_COLOR top = lerp(al_get_pixel(bp, x0, y0), al_get_pixel(bp, x1, y0), tx);
            ALLEGRO_COLOR bottom = lerp(al_get_pixel(bp, x0, y1), al_get_pixel(bp, x1, y1), tx);
            al_put_pixel(i, j, lerp(top, bottom, ty));
        }
    }
    al_unlock_bitmap(out);
    if (lock_source)
        al_unlock_bitmap(bp);
    al_restore_state(&state);
    return out;
}

// Returns a new bitmap within the display's size limit, for the caller to destroy. The outputs,
// either of which may be null, get the original size, not the reduced one.
ALLEGRO_BITMAP *ovx_squeeze_bitmap(ALLEGRO_BITMAP *bp, int *width_out, int *height_out)
{
    ALLEGRO_DISPLAY *display = al_get_current_display();
    int maximum = display ? al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE) : 0;
    printf("max size = %d\n", maximum);
    int w = al_get_bitmap_width(bp);
    int h = al_get_bitmap_height(bp);
    if (width_out)
        *width_out = w;
    if (height_out)
        *height_out = h;
    // Without a display (or a driver that reports no limit) every size fits.
    if (maximum <= 0 || (w <= maximum && h <= maximum)) {
        printf("clone (%d, %d) (%d, %d)\n", w, h, w, h);
        return al_clone_bitmap(bp);
    }
    // Each side is limited separately, so proportions can change: 5000 x 1000 under a limit of
    // 4096 becomes 4096 x 1000.
    return ovx_resize_bitmap(bp, w < maximum ? w : maximum, h < maximum ? h : maximum);
}

void ovx_draw_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float x, float y, float z, int flags)
{
    ovx_draw_scaled_bitmap(bp, color, x, y, z, static_cast<float>(al_get_bitmap_width(bp)),
                           static_cast<float>(al_get_bitmap_height(bp)), flags);
}

void ovx_draw_scaled_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float x, float y, float z, float w,
                            float h, int flags)
{
    if (behind_eye(z))
        return;
    // Two opposite corners are projected and the drawn size is their difference, so depth affects
    // the size as well as the position.
    float left = ovx_project_x(x, z);
    float top = ovx_project_y(y, z);
    al_draw_tinted_scaled_bitmap(bp, color, 0.0f, 0.0f, static_cast<float>(al_get_bitmap_width(bp)),
                                 static_cast<float>(al_get_bitmap_height(bp)), left, top,
                                 ovx_project_x(x + w, z) - left, ovx_project_y(y + h, z) - top, flags);
}

// The point (cx, cy) is in bitmap pixels and lands on the projection of (x, y, z); the angle is in
// radians.
void ovx_draw_rotated_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float cx, float cy, float x, float y,
                             float z, float angle, int flags)
{
    if (behind_eye(z))
        return;
    float bw = static_cast<float>(al_get_bitmap_width(bp));
    float bh = static_cast<float>(al_get_bitmap_height(bp));
    // Allegro takes a factor per source pixel here, not a size, so the projected width of the
    // unrotated picture is divided by its real width: 100 pixels projected to 50 give 0.5.
    float scale_x = (ovx_project_x(x - cx + bw, z) - ovx_project_x(x - cx, z)) / bw;
    float scale_y = (ovx_project_y(y - cy + bh, z) - ovx_project_y(y - cy, z)) / bh;
    al_draw_tinted_scaled_rotated_bitmap(bp, color, cx, cy, ovx_project_x(x, z), ovx_project_y(y, z), scale_x,
                                         scale_y, angle, flags);
}

void ovx_draw_scaled_rotated_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float cx, float cy, float x,
                                    float y, float z, float angle, float scale_x, float scale_y, int flags)
{
    if (behind_eye(z))
        return;
    float bw = static_cast<float>(al_get_bitmap_width(bp));
    float bh = static_cast<float>(al_get_bitmap_height(bp));
    // The scaled width is projected, but the division is by the unscaled one, so sx holds both
    // scale_x and the depth. A 64-pixel bitmap at scale 2 projects a span of 128; if depth halves
    // that to 64, sx is 1.
    float sx = (ovx_project_x(bw * scale_x, z) - ovx_project_x(0.0f, z)) / bw;
    float sy = (ovx_project_y(bh * scale_y, z) - ovx_project_y(0.0f, z)) / bh;
    al_draw_tinted_scaled_rotated_bitmap(bp, color, cx, cy, ovx_project_x(x, z), ovx_project_y(y, z), sx, sy,
                                         angle, flags);
}
