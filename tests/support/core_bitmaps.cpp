// Bitmap fixtures for the framework's bitmap, animation, atlas and registry tests.
#include "support/core_bitmaps.h"

#include "support/core_bytes.h"
#include "support/test_env.h"

#include "ovx/ovx.h"

#include <allegro5/allegro_image.h>

bool core_init_allegro()
{
    if (!al_init() || !al_init_image_addon())
        return false;
    if (!ovx_data_path)
        ovx_data_path = al_create_path_for_directory(test_env_home().c_str());
    return ovx_data_path != nullptr;
}

ALLEGRO_BITMAP *core_make_bitmap(int w, int h, int seed)
{
    ALLEGRO_BITMAP *bp = al_create_bitmap(w, h);
    if (!bp)
        return nullptr;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bp);
    al_lock_bitmap(bp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Transparent pixels are transparent black, so loading a PNG (which premultiplies
            // alpha) gives back the same values.
            bool clear = (x + 2 * y + seed) % 5 == 0;
            al_put_pixel(x, y,
                         clear ? al_map_rgba(0, 0, 0, 0)
                               : al_map_rgb((x * 37 + seed * 11) & 0xFF, (y * 53 + seed * 7) & 0xFF,
                                            (x * y + seed * 29) & 0xFF));
        }
    }
    al_unlock_bitmap(bp);
    al_restore_state(&state);
    return bp;
}

std::vector<uint8_t> core_png_bytes(ALLEGRO_BITMAP *bp)
{
    return core_capture([&](ALLEGRO_FILE *fp) { al_save_bitmap_f(fp, ".png", bp); });
}

bool core_save_png(ALLEGRO_BITMAP *bp, const std::string &path)
{
    return al_save_bitmap(path.c_str(), bp);
}

uint32_t core_pixel(ALLEGRO_BITMAP *bp, int x, int y)
{
    unsigned char r, g, b, a;
    al_unmap_rgba(al_get_pixel(bp, x, y), &r, &g, &b, &a);
    return static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 |
           a;
}

bool core_same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b)
{
    if (!a || !b)
        return false;
    int w = al_get_bitmap_width(a);
    int h = al_get_bitmap_height(a);
    if (w != al_get_bitmap_width(b) || h != al_get_bitmap_height(b))
        return false;
    // Locking makes reading a display bitmap one transfer instead of one per pixel; two
    // sub-bitmaps of one page cannot both be locked, and are then read unlocked.
    bool locked_a = al_lock_bitmap(a, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY) != nullptr;
    bool locked_b = al_lock_bitmap(b, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY) != nullptr;
    bool same = true;
    for (int y = 0; y < h && same; y++) {
        for (int x = 0; x < w && same; x++)
            same = core_pixel(a, x, y) == core_pixel(b, x, y);
    }
    if (locked_b)
        al_unlock_bitmap(b);
    if (locked_a)
        al_unlock_bitmap(a);
    return same;
}
