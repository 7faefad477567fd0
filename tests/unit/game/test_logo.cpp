// The maker-logo intro without a display: sampling the logo into squares, their flights and
// order, the timeline, skipping by every kind of input, and Back.
#include "game/front/logo.h"

#include "ovx/ovx.h"
#include "support/core_bitmaps.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class Logo : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        // The square sprite is looked for in the data directory below the working directory.
        dir = test_env_make_dir("logo");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(mkdir("data", 0755) | mkdir("data/graphics", 0755), 0);
        save(
            12, 12, [](int, int) { return al_map_rgb(255, 255, 255); }, "data/graphics/intro_pixel.png");
        reset_input();
        ovx_quit = false;
    }
    void TearDown() override
    {
        ivra_logo_finish();
        EXPECT_EQ(ivra_logo_bitmap, nullptr);
        reset_input();
        ovx_quit = false;
        ASSERT_EQ(chdir(cwd), 0);
    }
    static void reset_input()
    {
        std::memset(ovx_key, 0, sizeof(ovx_key));
        std::memset(ovx_touch, 0, sizeof(ovx_touch));
        std::memset(ovx_joystick_state, 0, sizeof(ovx_joystick_state));
        ovx_key_buffer_keys = 0;
    }
    // A picture whose pixels the function gives, saved as a PNG file.
    static void save(int w, int h, const std::function<ALLEGRO_COLOR(int, int)> &pixel, const char *path)
    {
        ALLEGRO_BITMAP *bp = al_create_bitmap(w, h);
        ASSERT_NE(bp, nullptr);
        al_lock_bitmap(bp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
        al_set_target_bitmap(bp);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                al_put_pixel(x, y, pixel(x, y));
        al_restore_state(&state);
        al_unlock_bitmap(bp);
        ASSERT_TRUE(core_save_png(bp, path));
        al_destroy_bitmap(bp);
    }
    // Sets up the intro with a 400 x 400 logo.
    void start(const std::function<ALLEGRO_COLOR(int, int)> &pixel)
    {
        save(400, 400, pixel, "logo.png");
        ASSERT_TRUE(ivra_logo_setup("logo.png", "missing.ogg"));
    }
    // Ticks until the intro is done; the tick it finished on (0 if not within 1000).
    static uint64_t run_to_done()
    {
        for (int i = 0; i < 1000 && !ivra_logo.done; i++)
            ivra_logo_logic();
        return ivra_logo.done ? ivra_logo.tick : 0;
    }
    char cwd[4096];
    std::string dir;
};

ALLEGRO_COLOR clear_pixel(int, int)
{
    return al_map_rgba(0, 0, 0, 0);
}

ALLEGRO_COLOR opaque_pixel(int x, int y)
{
    return al_map_rgb(x / 2, y / 2, 77);
}

TEST_F(Logo, SamplesTheCentreOfEveryCellThatIsFullyOpaque)
{
    start([](int x, int y) {
        // Cells (2, 0) and (0, 3) are opaque at their centre; (5, 5) only almost; (7, 7) only
        // away from its centre.
        if ((x == 25 && y == 5) || (x == 5 && y == 35))
            return al_map_rgba(10 * (x / 10), 200, 30, 255);
        if (x == 55 && y == 55)
            return al_map_rgba(254, 254, 254, 254);
        if (x == 70 && y == 70)
            return al_map_rgb(1, 2, 3);
        return al_map_rgba(0, 0, 0, 0);
    });
    ASSERT_EQ(ivra_logo.pixels, 2);
    EXPECT_EQ(ivra_logo_sample, nullptr);
    std::map<std::pair<float, float>, int> red;
    for (int i = 0; i < 2; i++) {
        unsigned char r, g, b, a;
        al_unmap_rgba(ivra_logo.pixel[i].color, &r, &g, &b, &a);
        red[{ivra_logo.pixel[i].x, ivra_logo.pixel[i].y}] = r;
        EXPECT_EQ(g, 200);
        EXPECT_EQ(a, 255);
    }
    std::map<std::pair<float, float>, int> expected = {{{140.0f, 40.0f}, 20}, {{120.0f, 70.0f}, 0}};
    EXPECT_EQ(red, expected);
}

TEST_F(Logo, FlightsLandInOrderAndTheTableHoldsAtMost1024)
{
    start(opaque_pixel);
    ASSERT_EQ(ivra_logo.pixels, LOGO_MAX_PIXELS);
    // The 1024 squares are the first 1024 cells in row order: rows 0 to 24 and part of row 25.
    float lowest = 0;
    for (int i = 0; i < ivra_logo.pixels; i++)
        lowest = std::max(lowest, ivra_logo.pixel[i].y);
    EXPECT_EQ(lowest, 40.0f + 250.0f);
    // The k-th flight has speed 5 + 0.05 k and starts 120 + k / 10 ticks out; the table is
    // ordered by depth, nearest to landing first.
    std::map<float, float> start_of;
    for (int i = 0; i < ivra_logo.pixels; i++) {
        start_of[ivra_logo.pixel[i].vz] = ivra_logo.pixel[i].z;
        if (i > 0) {
            EXPECT_GE(ivra_logo.pixel[i - 1].z, ivra_logo.pixel[i].z);
        }
    }
    ASSERT_EQ(start_of.size(), 1024u);
    int k = 0;
    for (auto [vz, z] : start_of) {
        double expect_vz = 5.0 + 0.05 * k;
        EXPECT_FLOAT_EQ(vz, static_cast<float>(expect_vz));
        EXPECT_FLOAT_EQ(z, static_cast<float>(-expect_vz * (120 + k / 10)));
        k++;
    }
    for (int t = 1; t <= 119; t++)
        ivra_logo_logic();
    for (int i = 0; i < ivra_logo.pixels; i++)
        ASSERT_LT(ivra_logo.pixel[i].z, 0.0f) << "nothing lands before tick 120";
    ivra_logo_logic();
    int landed = 0;
    for (int i = 0; i < ivra_logo.pixels; i++)
        landed += ivra_logo.pixel[i].z == 0.0f;
    // The first ten are due now; single-precision steps may leave some a hair short for a tick.
    EXPECT_GE(landed, 1);
    EXPECT_LE(landed, 10);
    while (ivra_logo.tick < 223)
        ivra_logo_logic();
    for (int i = 0; i < ivra_logo.pixels; i++)
        EXPECT_EQ(ivra_logo.pixel[i].z, 0.0f);
}

TEST_F(Logo, ATransparentLogoStillEndsAtTick330)
{
    start(clear_pixel);
    EXPECT_EQ(ivra_logo.pixels, 0);
    EXPECT_EQ(run_to_done(), 330u);
    EXPECT_EQ(ivra_logo.fade, 330u);
}

TEST_F(Logo, AnyInputStartsTheFadeAtOnceButNotAgain)
{
    struct Case {
        const char *what;
        std::function<void()> press;
        uint64_t at, done;
    } cases[] = {
        {"typed key", [] { ovx_add_key('x'); }, 100, 160},
        {"finger lifted", [] { ovx_touch[9].released = true; }, 100, 160},
        {"joystick button", [] { ovx_joystick_state[1].button[3] = 1; }, 50, 110},
        {"Enter held", [] { ovx_key[ALLEGRO_KEY_ENTER] = true; }, 100, 160},
        {"key during the fade", [] { ovx_add_key('x'); }, 300, 330},
    };
    for (Case &k : cases) {
        start(clear_pixel);
        while (ivra_logo.tick + 1 < k.at)
            ivra_logo_logic();
        k.press();
        ivra_logo_logic();
        EXPECT_EQ(ivra_logo.tick, k.at) << k.what;
        EXPECT_GE(ivra_logo.fade, 270u) << k.what;
        EXPECT_EQ(run_to_done(), k.done) << k.what;
        EXPECT_FALSE(ovx_touch[9].released) << k.what;
        reset_input();
        ivra_logo_finish();
    }
}

TEST_F(Logo, BackQuitsTheProgram)
{
    start(clear_pixel);
    ivra_logo_logic();
    EXPECT_FALSE(ovx_quit);
    ovx_key[ALLEGRO_KEY_BACK] = true;
    ivra_logo_logic();
    EXPECT_TRUE(ovx_quit);
}

TEST_F(Logo, SetupFailsWithoutTheLogoOrTheSquare)
{
    EXPECT_FALSE(ivra_logo_setup("nothing.png", "missing.ogg"));
    save(400, 400, opaque_pixel, "logo.png");
    ASSERT_EQ(remove("data/graphics/intro_pixel.png"), 0);
    EXPECT_FALSE(ivra_logo_setup("logo.png", "missing.ogg"));
    EXPECT_NE(ivra_logo_bitmap, nullptr);
}

TEST(LogoSorter, OrdersByDepthFromHighToLow)
{
    LOGO_PIXEL a{}, b{};
    a.z = -1;
    b.z = -2;
    EXPECT_EQ(pixel_sorter(&a, &b), -1);
    EXPECT_EQ(pixel_sorter(&b, &a), 1);
    EXPECT_EQ(pixel_sorter(&a, &a), 0);
}

} // namespace
