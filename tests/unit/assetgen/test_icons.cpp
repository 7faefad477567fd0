// The desktop icons the generator draws for the icon theme: every size there at its size, and the
// small ones drawn for their size rather than shrunk from the large one.
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

struct Icon {
    ALLEGRO_BITMAP *bmp;
    explicit Icon(int size)
    {
        std::string n = std::to_string(size);
        std::string path = test_build_dir() + "/icons/hicolor/" + n + "x" + n + "/apps/org.ivra.vexmoor.png";
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        bmp = al_load_bitmap(path.c_str());
    }
    ~Icon() { al_destroy_bitmap(bmp); }
    // Straight colour, averaged over the square of `cell` pixels at (x, y) * cell.
    ALLEGRO_COLOR average(int x, int y, int cell) const
    {
        float r = 0, g = 0, b = 0, a = 0;
        for (int j = 0; j < cell; j++)
            for (int i = 0; i < cell; i++) {
                ALLEGRO_COLOR c = al_get_pixel(bmp, x * cell + i, y * cell + j);
                r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
            }
        return a > 0 ? al_map_rgba_f(r / a, g / a, b / a, a / (cell * cell)) : al_map_rgba_f(0, 0, 0, 0);
    }
};

bool eye(ALLEGRO_COLOR c)
{
    return c.a > 0.9f && c.r > 0.8f && c.g > 0.7f && c.b < 0.6f;
}

TEST(Icons, EverySizeIsThereAndTheSmallOnesShowTheDemonsEyes)
{
    ASSERT_TRUE(al_init());
    ASSERT_TRUE(al_init_image_addon());
    const struct {
        int size;
        int eye_pixels; // the two eyes' bright pixels at least
    } cases[] = {{16, 4}, {32, 12}, {48, 4}, {64, 6}, {128, 20}, {256, 80}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        Icon icon(c.size);
        ASSERT_NE(icon.bmp, nullptr);
        EXPECT_EQ(al_get_bitmap_width(icon.bmp), c.size);
        EXPECT_EQ(al_get_bitmap_height(icon.bmp), c.size);
        int eyes = 0;
        for (int y = 0; y < c.size; y++)
            for (int x = 0; x < c.size; x++)
                eyes += eye(al_get_pixel(icon.bmp, x, y));
        EXPECT_GE(eyes, c.eye_pixels);
    }

    // The large icon shrunk by averaging shows no eye at all at 16 px: that is why 16 is drawn.
    Icon large(256);
    int shrunk_eyes = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            shrunk_eyes += eye(large.average(x, y, 16));
    EXPECT_EQ(shrunk_eyes, 0);
}

} // namespace
