// PNG files and text rendering through Allegro memory bitmaps.
#include "imageio.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_ttf.h>

#include <cmath>

namespace
{

// Memory bitmaps keep the generator independent of any display.
ALLEGRO_BITMAP *create_memory_bitmap(int w, int h)
{
    // These settings are Allegro state that outlasts the call, so they are set before each
    // creation rather than relied on from earlier.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    al_set_new_bitmap_format(ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE);
    return al_create_bitmap(w, h);
}

uint8_t to_byte(float v)
{
    // Rounds to nearest instead of cutting off: 0.5 gives 127.5, stored as 128.
    return uint8_t(std::lround(clamp01(v) * 255.0f));
}

} // namespace

bool imageio_init()
{
    // The order matters: Allegro itself comes first, and the TrueType add-on needs the font add-on
    // already running.
    return al_init() && al_init_image_addon() && al_init_font_addon() && al_init_ttf_addon();
}

ALLEGRO_BITMAP *image_to_bitmap(const Image &img)
{
    ALLEGRO_BITMAP *bmp = create_memory_bitmap(img.w, img.h);
    if (!bmp)
        return nullptr;
    ALLEGRO_LOCKED_REGION *lr =
        al_lock_bitmap(bmp, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    if (!lr) {
        al_destroy_bitmap(bmp);
        return nullptr;
    }
    for (int y = 0; y < img.h; y++) {
        // Rows are stepped by the pitch in bytes, which may differ from 4 * w and may be negative.
        // In this pixel format the bytes lie in memory as R, G, B, A.
        uint8_t *row = static_cast<uint8_t *>(lr->data) + y * lr->pitch;
        for (int x = 0; x < img.w; x++) {
            Rgba c = image_get(img, x, y);
            // The colour test below uses the rounded alpha, so an alpha of 0.001 (0.255, stored as
            // 0) also loses its colour.
            uint8_t a = to_byte(c.a);
            // Fully transparent pixels carry no colour, so equal images give equal files.
            row[x * 4 + 0] = a ? to_byte(c.r) : 0;
            row[x * 4 + 1] = a ? to_byte(c.g) : 0;
            row[x * 4 + 2] = a ? to_byte(c.b) : 0;
            row[x * 4 + 3] = a;
        }
    }
    al_unlock_bitmap(bmp);
    return bmp;
}

bool image_save_png(const Image &img, const std::string &path)
{
    ALLEGRO_BITMAP *bmp = image_to_bitmap(img);
    if (!bmp)
        return false;
    // Allegro picks the file format from the extension, so path has to end in .png.
    bool ok = al_save_bitmap(path.c_str(), bmp);
    al_destroy_bitmap(bmp);
    return ok;
}

Image image_from_bitmap(ALLEGRO_BITMAP *bmp)
{
    Image img = image_create(al_get_bitmap_width(bmp), al_get_bitmap_height(bmp));
    // If the lock fails, the image still has the bitmap's size but no pixels are copied into it.
    ALLEGRO_LOCKED_REGION *lr = al_lock_bitmap(bmp, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (lr) {
        for (int y = 0; y < img.h; y++) {
            const uint8_t *row = static_cast<const uint8_t *>(lr->data) + y * lr->pitch;
            for (int x = 0; x < img.w; x++)
                image_set(img, x, y,
                          rgb8(row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3] / 255.0f));
        }
        al_unlock_bitmap(bmp);
    }
    return img;
}

Image image_load_png(const std::string &path)
{
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    // By default Allegro multiplies colour by alpha while loading. The flag turns that off, so
    // that half-transparent pixels keep the straight colours image_save_png wrote.
    ALLEGRO_BITMAP *bmp = al_load_bitmap_flags(path.c_str(), ALLEGRO_NO_PREMULTIPLIED_ALPHA);
    if (!bmp)
        return Image();
    Image img = image_from_bitmap(bmp);
    al_destroy_bitmap(bmp);
    return img;
}

namespace
{

// Draws text with its top-left ink at (margin, margin) and returns its coverage as white.
Image render_text(ALLEGRO_FONT *font, const std::string &text, int margin)
{
    int bx, by, bw, bh;
    // bx and by are the offset of the ink from the drawing position. Subtracting them below puts
    // the ink at the margin: with bx = 3 and margin = 1 the text is drawn at x = -2 and its ink
    // starts at 1.
    al_get_text_dimensions(font, text.c_str(), &bx, &by, &bw, &bh);
    ALLEGRO_BITMAP *bmp = create_memory_bitmap(bw + 2 * margin, bh + 2 * margin);
    if (!bmp)
        return Image();
    ALLEGRO_BITMAP *old = al_get_target_bitmap();
    al_set_target_bitmap(bmp);
    // A new bitmap's content is undefined, so it is cleared before drawing.
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    al_draw_text(font, al_map_rgb(255, 255, 255), float(margin - bx), float(margin - by), 0, text.c_str());
    // The previous target is put back before bmp is destroyed, so the caller's drawing state
    // survives.
    al_set_target_bitmap(old);
    Image img = image_create(al_get_bitmap_width(bmp), al_get_bitmap_height(bmp));
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            unsigned char r, g, b, a;
            // Only alpha is kept as coverage; the colour is set to pure white, so soft glyph edges
            // are not darkened by blending.
            al_unmap_rgba(al_get_pixel(bmp, x, y), &r, &g, &b, &a);
            image_set(img, x, y, rgb(1, 1, 1, a / 255.0f));
        }
    al_destroy_bitmap(bmp);
    return img;
}

} // namespace

Image text_image(const std::string &ttf_path, int size, const std::string &text, int margin)
{
    // Glyph bitmaps are created with the flags current when the font is loaded, so this has to
    // come first for text to work without a display.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_FONT *font = al_load_ttf_font(ttf_path.c_str(), size, 0);
    if (!font)
        return Image();
    Image img = render_text(font, text, margin);
    // The font can go now because render_text has copied the pixels into its own image.
    al_destroy_font(font);
    return img;
}

Image label_image(const std::string &text)
{
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_FONT *font = al_create_builtin_font();
    if (!font)
        return Image();
    // The margin of 1 leaves a one-pixel transparent border around the label.
    Image img = render_text(font, text, 1);
    al_destroy_font(font);
    return img;
}
