// Bitmap helpers: embedded PNG images, bilinear resizing, squeezing and depth-projected drawing.
#include "ovx/bitmap.h"

#include "ovx/ovx.h"

#include <allegro5/allegro_memfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

constexpr char SCRATCH_NAME[] = "ivrasaver.png";
// The largest side an embedded image may declare: a few bytes of PNG can claim a picture of
// gigabytes, which the reader would allocate before finding out.
constexpr uint32_t MAX_IMAGE_SIDE = 16384;

uint32_t big_endian32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Whether a PNG's header declares a size the reader may allocate (data that is no PNG is left to
// the reader to refuse).
bool acceptable_size(const unsigned char *data, int32_t length)
{
    static const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (length < 24 || memcmp(data, header, sizeof(header)) != 0)
        return true;
    return big_endian32(data + 16) <= MAX_IMAGE_SIDE && big_endian32(data + 20) <= MAX_IMAGE_SIDE;
}

// Copies the rest of `from` to `to`; false if a write fell short.
bool copy_bytes(ALLEGRO_FILE *from, ALLEGRO_FILE *to)
{
    char buffer[4096];
    size_t n;
    while ((n = al_fread(from, buffer, sizeof(buffer))) > 0) {
        if (al_fwrite(to, buffer, n) != n)
            return false;
    }
    return true;
}

ALLEGRO_COLOR lerp(ALLEGRO_COLOR a, ALLEGRO_COLOR b, float t)
{
    return al_map_rgba_f(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                         a.a + (b.a - a.a) * t);
}

bool behind_eye(float z)
{
    return ovx_current_view && static_cast<float>(ovx_current_view->virtual_width) + z <= 0.0f;
}

} // namespace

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
        result = size > 0 && size <= INT32_MAX && al_fwrite32le(fp, static_cast<int32_t>(size)) == 4 &&
                 copy_bytes(scratch, fp);
        al_fclose(scratch);
    }
    al_remove_filename(path);
    return result;
}

ALLEGRO_BITMAP *ovx_load_bitmap_f(ALLEGRO_FILE *fp)
{
    int32_t length = al_fread32le(fp);
    if (length <= 0)
        return nullptr;
    // A damaged length must not make us allocate far more than the file can hold.
    int64_t size = al_fsize(fp);
    int64_t position = al_ftell(fp);
    if (size >= 0 && position >= 0 && length > size - position)
        return nullptr;
    void *buffer = al_malloc(length);
    if (!buffer)
        return nullptr;
    ALLEGRO_BITMAP *bp = nullptr;
    if (al_fread(fp, buffer, length) == static_cast<size_t>(length) &&
        acceptable_size(static_cast<unsigned char *>(buffer), length)) {
        ALLEGRO_FILE *memory = al_open_memfile(buffer, length, "r");
        if (memory) {
            bp = al_load_bitmap_f(memory, ".png");
            al_fclose(memory);
        }
    }
    al_free(buffer);
    return bp;
}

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
    bool lock_source = !al_is_bitmap_locked(bp);
    if (lock_source)
        al_lock_bitmap(bp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
    al_lock_bitmap(out, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(out);
    for (int j = 0; j < height; j++) {
        float fy = static_cast<float>(j) / static_cast<float>(height) * static_cast<float>(h - 1);
        int y0 = static_cast<int>(std::floor(fy));
        // A one-pixel-high source has no row below; its edge is repeated.
        int y1 = y0 + 1 < h ? y0 + 1 : h - 1;
        float ty = fy - static_cast<float>(y0);
        for (int i = 0; i < width; i++) {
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
    float left = ovx_project_x(x, z);
    float top = ovx_project_y(y, z);
    al_draw_tinted_scaled_bitmap(bp, color, 0.0f, 0.0f, static_cast<float>(al_get_bitmap_width(bp)),
                                 static_cast<float>(al_get_bitmap_height(bp)), left, top,
                                 ovx_project_x(x + w, z) - left, ovx_project_y(y + h, z) - top, flags);
}

void ovx_draw_rotated_bitmap(ALLEGRO_BITMAP *bp, ALLEGRO_COLOR color, float cx, float cy, float x, float y,
                             float z, float angle, int flags)
{
    if (behind_eye(z))
        return;
    float bw = static_cast<float>(al_get_bitmap_width(bp));
    float bh = static_cast<float>(al_get_bitmap_height(bp));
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
    float sx = (ovx_project_x(bw * scale_x, z) - ovx_project_x(0.0f, z)) / bw;
    float sy = (ovx_project_y(bh * scale_y, z) - ovx_project_y(0.0f, z)) / bh;
    al_draw_tinted_scaled_rotated_bitmap(bp, color, cx, cy, ovx_project_x(x, z), ovx_project_y(y, z), sx, sy,
                                         angle, flags);
}
