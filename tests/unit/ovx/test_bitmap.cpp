// Bitmap helpers: embedded images, bilinear resize, squeeze and the depth-projected draws.
#include "ovx/bitmap.h"

#include "ovx/ovx.h"
#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{

class Bitmap : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override
    {
        for (ALLEGRO_BITMAP *bp : owned)
            al_destroy_bitmap(bp);
        ovx_current_view = nullptr;
    }
    ALLEGRO_BITMAP *keep(ALLEGRO_BITMAP *bp)
    {
        owned.push_back(bp);
        return bp;
    }
    std::vector<ALLEGRO_BITMAP *> owned;
};

ALLEGRO_BITMAP *load_embedded(std::vector<uint8_t> &bytes, int64_t *position)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    ALLEGRO_BITMAP *bp = ovx_load_bitmap_f(fp);
    *position = al_ftell(fp);
    al_fclose(fp);
    return bp;
}

// The box covered by pixels with any alpha, as (left, top, right, bottom), right and bottom exclusive.
std::array<int, 4> covered(ALLEGRO_BITMAP *bp)
{
    std::array<int, 4> box = {INT32_MAX, INT32_MAX, -1, -1};
    for (int y = 0; y < al_get_bitmap_height(bp); y++) {
        for (int x = 0; x < al_get_bitmap_width(bp); x++) {
            if (al_get_pixel(bp, x, y).a > 0.5f)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                       std::max(box[3], y + 1)};
        }
    }
    return box;
}

} // namespace

TEST_F(Bitmap, EmbeddedImageRoundTrip)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(13, 7, 3));
    std::vector<uint8_t> written = core_capture([&](ALLEGRO_FILE *fp) {
        al_fputc(fp, 0xAB); // the image goes at the current position
        EXPECT_TRUE(ovx_save_bitmap_f(fp, source));
        al_fputc(fp, 0xCD);
    });
    std::vector<uint8_t> png = core_png_bytes(source);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(written, CoreBytes().u8(0xAB).le32(static_cast<int64_t>(png.size())).append(png).u8(0xCD).data);
    EXPECT_FALSE(al_filename_exists((test_env_home() + "/ivrasaver.png").c_str())); // scratch removed

    std::vector<uint8_t> embedded(written.begin() + 1, written.end());
    int64_t position;
    ALLEGRO_BITMAP *loaded = keep(load_embedded(embedded, &position));
    EXPECT_TRUE(core_same_pixels(source, loaded));
    EXPECT_EQ(position, static_cast<int64_t>(4 + png.size())); // just past the image
}

TEST_F(Bitmap, EmbeddedImageBadInput)
{
    std::vector<uint8_t> png = core_png_bytes(keep(core_make_bitmap(4, 4, 1)));
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t position;
    } cases[] = {
        {CoreBytes().le32(0).append(png).data, 4},          // no image: only the length is consumed
        {CoreBytes().le32(-7).append(png).data, 4},         // negative length
        {CoreBytes().le32(0x7FFFFFFF).append(png).data, 4}, // longer than the file
        {CoreBytes().le32(static_cast<int64_t>(png.size()) + 1).append(png).data, 4},
        {CoreBytes().le32(16).text("not a png at all").data, 20},
        {CoreBytes().le32(8).append(std::vector<uint8_t>(png.begin(), png.begin() + 8)).data,
         12}, // signature only
        {CoreBytes().u8(1).data, 1},
    };
    for (Case &c : cases) {
        int64_t position;
        EXPECT_EQ(load_embedded(c.bytes, &position), nullptr);
        EXPECT_EQ(position, c.position);
    }
}

TEST_F(Bitmap, DeclaredSizeIsCapped)
{
    // Real PNGs either side of the limit; a few bytes may claim far more than any file holds.
    for (int width : {16384, 16385}) {
        ALLEGRO_BITMAP *strip = keep(al_create_bitmap(width, 1));
        std::vector<uint8_t> png = core_png_bytes(strip);
        std::vector<uint8_t> bytes = CoreBytes().le32(static_cast<int64_t>(png.size())).append(png).data;
        int64_t position;
        ALLEGRO_BITMAP *loaded = keep(load_embedded(bytes, &position));
        EXPECT_EQ(loaded != nullptr, width == 16384) << width;
        EXPECT_EQ(position, static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(Bitmap, FailedSaveWritesNothing)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(4, 4, 1));
    ALLEGRO_PATH *saved = ovx_data_path;
    ovx_data_path = al_create_path_for_directory((test_env_home() + "/no/such/dir").c_str());
    std::vector<uint8_t> written =
        core_capture([&](ALLEGRO_FILE *fp) { EXPECT_FALSE(ovx_save_bitmap_f(fp, source)); });
    al_destroy_path(ovx_data_path);
    ovx_data_path = saved;
    EXPECT_TRUE(written.empty());
}

TEST_F(Bitmap, BilinearSamplesOfTwoByTwo)
{
    ALLEGRO_BITMAP *source = keep(al_create_bitmap(2, 2));
    ALLEGRO_COLOR p00 = al_map_rgb(0, 0, 0), p10 = al_map_rgb(200, 100, 40), p01 = al_map_rgb(0, 255, 0),
                  p11 = al_map_rgb(255, 255, 255);
    al_set_target_bitmap(source);
    al_put_pixel(0, 0, p00);
    al_put_pixel(1, 0, p10);
    al_put_pixel(0, 1, p01);
    al_put_pixel(1, 1, p11);
    ALLEGRO_BITMAP *out = keep(ovx_resize_bitmap(source, 4, 4));
    ASSERT_TRUE(out);
    ASSERT_EQ(al_get_bitmap_width(out), 4);
    // Columns and rows sample at i / 4 x (2 - 1): 0, 0.25, 0.5, 0.75 (never the last pixel itself).
    const float t[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            auto mix = [&](float a00, float a10, float a01, float a11) {
                float top = a00 + (a10 - a00) * t[i];
                float bottom = a01 + (a11 - a01) * t[i];
                return top + (bottom - top) * t[j];
            };
            ALLEGRO_COLOR c = al_get_pixel(out, i, j);
            EXPECT_NEAR(c.r, mix(p00.r, p10.r, p01.r, p11.r), 1.0 / 255) << i << "," << j;
            EXPECT_NEAR(c.g, mix(p00.g, p10.g, p01.g, p11.g), 1.0 / 255) << i << "," << j;
            EXPECT_NEAR(c.b, mix(p00.b, p10.b, p01.b, p11.b), 1.0 / 255) << i << "," << j;
        }
    }
    EXPECT_EQ(core_pixel(out, 2, 0), 0x643214FFu); // halfway between (0, 0, 0) and (200, 100, 40)
}

TEST_F(Bitmap, ResizeEdgesAndCopies)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(5, 3, 2));
    ALLEGRO_BITMAP *copy = keep(ovx_resize_bitmap(source, 5, 3));
    EXPECT_NE(copy, source);
    EXPECT_TRUE(core_same_pixels(source, copy));
    // A one-pixel-wide or -high source repeats its edge instead of reading past it.
    ALLEGRO_BITMAP *column = keep(core_make_bitmap(1, 3, 4));
    ALLEGRO_BITMAP *wide = keep(ovx_resize_bitmap(column, 3, 3));
    ASSERT_TRUE(wide);
    EXPECT_EQ(core_pixel(wide, 2, 0), core_pixel(column, 0, 0));
    ALLEGRO_BITMAP *row = keep(core_make_bitmap(3, 1, 4));
    ALLEGRO_BITMAP *tall = keep(ovx_resize_bitmap(row, 3, 5));
    ASSERT_TRUE(tall);
    EXPECT_EQ(core_pixel(tall, 0, 4), core_pixel(row, 0, 0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ovx_resize_bitmap(source, 0, 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to create return bitmap\n");
}

TEST_F(Bitmap, SqueezeWithoutDisplayIsACopy)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(6, 9, 5));
    int w = 0, h = 0;
    testing::internal::CaptureStdout();
    ALLEGRO_BITMAP *out = keep(ovx_squeeze_bitmap(source, &w, &h));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "max size = 0\nclone (6, 9) (6, 9)\n");
    EXPECT_TRUE(core_same_pixels(source, out));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 9);
}

TEST_F(Bitmap, SqueezeToTheDisplayLimit)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    al_set_new_display_flags(ALLEGRO_OPENGL);
    ALLEGRO_DISPLAY *display = al_create_display(64, 64);
    ASSERT_TRUE(display);
    int maximum = al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE);
    ASSERT_GT(maximum, 0);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(maximum * 2, 2, 1));
    int w = 0, h = 0;
    testing::internal::CaptureStdout();
    ALLEGRO_BITMAP *out = keep(ovx_squeeze_bitmap(source, &w, &h));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "max size = " + std::to_string(maximum) + "\n");
    ASSERT_TRUE(out);
    EXPECT_EQ(al_get_bitmap_width(out), maximum);
    EXPECT_EQ(al_get_bitmap_height(out), 2);
    EXPECT_EQ(w, maximum * 2);
    EXPECT_EQ(h, 2);
    for (ALLEGRO_BITMAP *bp : owned)
        al_destroy_bitmap(bp);
    owned.clear();
    al_destroy_display(display);
}

TEST_F(Bitmap, DepthProjectedDraws)
{
    // A 640-wide view with its vanishing point at the centre: z = 640 halves sizes towards it.
    OVX_VIEW view{};
    view.virtual_width = 640;
    view.virtual_height = 480;
    view.vp_x = 320.0f;
    view.vp_y = 240.0f;
    ovx_current_view = &view;
    ALLEGRO_BITMAP *sprite = keep(al_create_bitmap(32, 32));
    al_set_target_bitmap(sprite);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    ALLEGRO_BITMAP *target = keep(al_create_bitmap(640, 480));

    struct Case {
        const char *name;
        std::function<void()> draw;
        std::array<int, 4> box;
    } cases[] = {
        {"natural size",
         [&] { ovx_draw_bitmap(sprite, ovx_color_white, 100, 100, 0, 0); },
         {100, 100, 132, 132}},
        {"half at z = f",
         [&] { ovx_draw_bitmap(sprite, ovx_color_white, 100, 100, 640, 0); },
         {210, 170, 226, 186}},
        {"scaled",
         [&] { ovx_draw_scaled_bitmap(sprite, ovx_color_white, 10, 20, 0, 64, 8, 0); },
         {10, 20, 74, 28}},
        {"rotated about its centre",
         [&] { ovx_draw_rotated_bitmap(sprite, ovx_color_white, 16, 16, 116, 116, 0, 0, 0); },
         {100, 100, 132, 132}},
        {"rotated at depth",
         [&] { ovx_draw_rotated_bitmap(sprite, ovx_color_white, 16, 16, 116, 116, 640, 0, 0); },
         {210, 170, 226, 186}},
        {"scaled rotated",
         [&] { ovx_draw_scaled_rotated_bitmap(sprite, ovx_color_white, 0, 0, 50, 60, 0, 0, 2, 0.5f, 0); },
         {50, 60, 114, 76}},
    };
    ovx_color_white = al_map_rgb(255, 255, 255);
    for (Case &c : cases) {
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        c.draw();
        EXPECT_EQ(covered(target), c.box) << c.name;
    }
    // At or behind the eye nothing is drawn.
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    ovx_draw_bitmap(sprite, ovx_color_white, 100, 100, -640, 0);
    ovx_draw_rotated_bitmap(sprite, ovx_color_white, 0, 0, 100, 100, -700, 0, 0);
    EXPECT_EQ(covered(target)[2], -1);
}
