// Frames of a window larger than the virtual area: drawn into a buffer at one virtual pixel per
// pixel and enlarged in one linear pass, which must put every virtual pixel where drawing straight
// to the window puts it; and a display that cannot draw into a bitmap gets the straight path.
#include "ovx/ovx.h"
#include "support/shell_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t REQUEST = OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL | OVX_FLAG_MOUSE;

ALLEGRO_BITMAP *pattern = nullptr;
ALLEGRO_BITMAP *unfiltered = nullptr; // the pattern sampled at the nearest texel
bool drew_unfiltered = false;

// Where whole virtual pixels land on whole pixels, the unfiltered copy must show the same picture.
void draw_pattern(void *)
{
    drew_unfiltered = ovx_frame_one_to_one();
    al_draw_bitmap(drew_unfiltered ? unfiltered : pattern, 0.0f, 0.0f, 0);
}

// Opaque noise: any shift of the grid by a fraction of a pixel changes most window pixels a lot.
unsigned char noise(int x, int y, int channel)
{
    unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                 static_cast<unsigned>(channel) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<unsigned char>(h >> 24);
}

void make_pattern()
{
    pattern = al_create_bitmap(640, 480);
    ALLEGRO_LOCKED_REGION *r =
        al_lock_bitmap(pattern, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; y < 480; y++) {
        unsigned char *row = static_cast<unsigned char *>(r->data) + y * r->pitch;
        for (int x = 0; x < 640; x++) {
            for (int c = 0; c < 3; c++)
                row[x * 4 + c] = noise(x, y, c);
            row[x * 4 + 3] = 255;
        }
    }
    al_unlock_bitmap(pattern);
    const int flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(flags & ~(ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR));
    unfiltered = al_clone_bitmap(pattern);
    al_set_new_bitmap_flags(flags);
}

// The pattern as linear filtering enlarges it through the default view's mapping, at window pixel
// (x, y), channel c (edges clamped).
double expected(int x, int y, int c)
{
    const OVX_VIEW *v = ovx_default_view;
    double u = (x + 0.5 - v->translate_x) / v->scale_x - 0.5;
    double w = (y + 0.5 - v->translate_y) / v->scale_y - 0.5;
    int u0 = static_cast<int>(std::floor(u)), w0 = static_cast<int>(std::floor(w));
    double fu = u - u0, fw = w - w0;
    const auto at = [c](int px, int py) {
        return static_cast<double>(noise(std::clamp(px, 0, 639), std::clamp(py, 0, 479), c));
    };
    return (at(u0, w0) * (1 - fu) + at(u0 + 1, w0) * fu) * (1 - fw) +
           (at(u0, w0 + 1) * (1 - fu) + at(u0 + 1, w0 + 1) * fu) * fw;
}

// The largest difference of any channel between the back buffer and the expected picture, over the
// window. Where the virtual area meets a bar, the enlarging pass blends its edge pixel with the bar
// while a straight draw clamps at the bitmap's edge: those window pixels are left out.
int worst_difference()
{
    ALLEGRO_BITMAP *back = al_get_backbuffer(ovx_display);
    ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    const OVX_VIEW *v = ovx_default_view;
    int x0 = std::max(0, static_cast<int>(std::ceil(v->translate_x + v->scale_x)));
    int y0 = std::max(0, static_cast<int>(std::ceil(v->translate_y + v->scale_y)));
    int x1 = std::min(al_get_display_width(ovx_display), static_cast<int>(v->translate_x + 639 * v->scale_x));
    int y1 =
        std::min(al_get_display_height(ovx_display), static_cast<int>(v->translate_y + 479 * v->scale_y));
    int worst = 0;
    for (int y = y0; y < y1; y++) {
        const unsigned char *row = static_cast<const unsigned char *>(r->data) + y * r->pitch;
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                worst = std::max(
                    worst, static_cast<int>(std::lround(std::fabs(row[x * 4 + c] - expected(x, y, c)))));
    }
    al_unlock_bitmap(back);
    return worst;
}

void start(int w, int h, uint32_t flags)
{
    shell_write_settings("Frames", "[OVX]\ndisplay_width=" + std::to_string(w) +
                                       "\ndisplay_height=" + std::to_string(h) + "\n");
    ovx_set_package(SHELL_ORGANIZATION, nullptr);
    ASSERT_TRUE(ovx_initialize("Frames", 640, 480, 60.0, nullptr, draw_pattern, flags, nullptr));
    ASSERT_NE(ovx_display, nullptr);
    ASSERT_EQ(al_get_display_width(ovx_display), w);
    make_pattern();
}

void finish()
{
    al_destroy_bitmap(pattern);
    al_destroy_bitmap(unfiltered);
    pattern = unfiltered = nullptr;
    ovx_finish();
}

TEST(ViewFrame, EnlargedWindowsGoThroughTheBufferAndKeepThePictureInPlace)
{
    const struct {
        int w, h;
        uint32_t flags;
        bool buffered, one_to_one;
    } cases[] = {
        {1280, 960, REQUEST, true, true}, // scale 2
        {1280, 720, REQUEST, true, true}, // scale 2, 120 window pixels cropped top and bottom
        {1280, 720, REQUEST & ~OVX_FLAG_FILL, true,
         true}, // scale 1.5, bars of 160: virtual 0 at buffer 106.7
        {800, 500, REQUEST & ~OVX_FLAG_KEEP_ASPECT, true, true}, // stretched by 1.25 and 1.04
        {640, 480, REQUEST, false, true},                        // nothing to enlarge
        {641, 480, REQUEST & ~OVX_FLAG_FILL, false, false},      // not enlarged, half a pixel off the grid
        {640, 360, REQUEST & ~OVX_FLAG_FILL, false, false},      // shrunk
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " flags " + std::to_string(c.flags));
        start(c.w, c.h, c.flags);
        bool buffered = ovx_begin_frame();
        ovx_end_frame();
        EXPECT_EQ(buffered, c.buffered);
        // Twice: the second frame reuses the buffer. Virtual (0, 0) sits on a whole buffer pixel,
        // so a bitmap drawn there at one virtual pixel per pixel is copied exactly and then
        // enlarged by the same mapping that drawing straight to the window uses.
        for (int frame = 0; frame < 2; frame++) {
            ovx_render(false);
            EXPECT_LE(worst_difference(), 2) << "frame " << frame;
            EXPECT_EQ(drew_unfiltered, c.one_to_one);
        }
        finish();
    }
}

// The child of the death test below, a process of its own since the driver reads its extension
// list once per process: without framebuffer objects the display cannot draw into bitmaps. Exits
// 0 when the picture is the straight one and standard error said so exactly once.
void render_without_drawing_into_bitmaps()
{
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object", 1);
    std::string log = std::string(getenv("HOME")) + "/frame-stderr.txt";
    FILE *captured = freopen(log.c_str(), "w", stderr);
    start(1280, 960, REQUEST);
    bool refused = !ovx_begin_frame();
    for (int frame = 0; frame < 3; frame++)
        ovx_render(false);
    int worst = worst_difference();
    finish();
    fflush(stderr);
    std::string said = shell_read_file(log);
    const std::string line =
        "OVX: the display cannot draw into bitmaps; frames are drawn straight to the window\n";
    size_t first = said.find(line);
    bool once = first != std::string::npos && said.find(line, first + 1) == std::string::npos;
    exit(captured && refused && once && worst <= 2 ? 0 : 1);
}

TEST(ViewFrame, ADisplayThatCannotDrawIntoBitmapsDrawsStraightAndSaysSoOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(render_without_drawing_into_bitmaps(), testing::ExitedWithCode(0), "");
}

} // namespace
