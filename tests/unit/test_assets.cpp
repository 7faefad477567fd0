// The generated data directory, loaded through Allegro the way the game loads it.
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_ttf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string data_path(const std::string &rel) { return test_build_dir() + "/data/" + rel; }

// A missing file reads as an empty string, so callers notice it when the text they look for is
// absent.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One display for the whole run, so bitmaps load as the game's video bitmaps do.
class Assets : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_image_addon());
        // The TTF add-on builds on the font add-on, so the order of these two calls matters, and
        // al_init comes before them all.
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        if (!display)
            display = al_create_display(640, 480);
    }
    static void TearDownTestSuite()
    {
        if (display)
            al_destroy_display(display);
        // Cleared so that a repeated run of the suite creates a new display instead of using the
        // destroyed one.
        display = nullptr;
    }
    // Creating the display is not asserted in the suite setup; each test stops here instead, with
    // a hint about the cause.
    void SetUp() override { ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)"; }

    static ALLEGRO_DISPLAY *display;
};
ALLEGRO_DISPLAY *Assets::display = nullptr;

// A loaded bitmap, freed at the end of the scope.
struct Bitmap {
    // Null when the file did not load, so tests assert it before asking for sizes or pixels. The
    // struct owns the bitmap and must not be copied, or both copies would destroy it. Destroying
    // null does nothing in Allegro.
    ALLEGRO_BITMAP *bmp;
    explicit Bitmap(const std::string &rel) : bmp(al_load_bitmap(data_path("graphics/" + rel).c_str())) {}
    ~Bitmap() { al_destroy_bitmap(bmp); }
    int w() const { return al_get_bitmap_width(bmp); }
    int h() const { return al_get_bitmap_height(bmp); }
    ALLEGRO_COLOR at(int x, int y) const { return al_get_pixel(bmp, x, y); }
};

// The three weights add up to 1, so opaque white gives 1 and the thresholds below read as shares
// of full brightness.
float luminance(ALLEGRO_COLOR c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

struct Size {
    const char *file;
    int w, h;
};

// Sizes the game's drawing code depends on.
const Size fixed_sizes[] = {
    {"player.png", 32, 32},         {"demon.png", 32, 32},          {"archdemon.png", 32, 32},
    {"player_shot.png", 16, 16},    {"enemy_shot.png", 16, 16},     {"spirit0.png", 16, 16},
    {"spirit1.png", 16, 16},        {"crosshair.png", 16, 16},      {"dark_orb_shield.png", 16, 16},
    {"dark_orb0.png", 64, 64},      {"dark_orb1.png", 64, 64},      {"radar_dot.png", 4, 4},
    {"logo.png", 400, 400},         {"bg00.png", 640, 480},         {"bg01.png", 640, 480},
    {"bg02.png", 640, 480},         {"bg03.png", 640, 480},         {"bg04.png", 640, 480},
    {"bg05.png", 640, 480},         {"bg06.png", 640, 480},         {"bg07.png", 640, 480},
    {"bg08.png", 640, 480},         {"bg09.png", 640, 480},         {"bg10.png", 640, 480},
};

TEST_F(Assets, EveryImageLoadsAtItsSize)
{
    for (const Size &s : fixed_sizes) {
        Bitmap b(s.file);
        ASSERT_NE(b.bmp, nullptr) << s.file;
        EXPECT_EQ(b.w(), s.w) << s.file;
        EXPECT_EQ(b.h(), s.h) << s.file;
    }
    // No exact size is required of these images; they only have to load and not be empty.
    for (const char *f : {"cursor.png", "player_shot_particle.png", "radar.png", "title_logo.png", "title_logo_eyes.png",
                          "intro_pixel.png", "icon.png"}) {
        Bitmap b(f);
        ASSERT_NE(b.bmp, nullptr) << f;
        EXPECT_GT(b.w() * b.h(), 0) << f;
    }
}

TEST_F(Assets, SpritesStandOnTransparencyWithSomethingToSee)
{
    for (const char *f : {"player.png", "demon.png", "archdemon.png", "player_shot.png", "enemy_shot.png", "spirit0.png",
                          "spirit1.png", "crosshair.png", "dark_orb_shield.png", "dark_orb0.png", "dark_orb1.png",
                          "player_shot_particle.png", "cursor.png"}) {
        Bitmap b(f);
        ASSERT_NE(b.bmp, nullptr) << f;
        int opaque = 0;
        for (int y = 0; y < b.h(); y++)
            for (int x = 0; x < b.w(); x++)
                opaque += b.at(x, y).a > 0.5f;
        EXPECT_EQ(b.at(b.w() - 1, b.h() - 1).a, 0.0f) << f << ": a corner is not clear";
        // For a 32x32 sprite, 1024 pixels, the opaque count must be over 25 and under 768; for a
        // 16x16 one, over 6 and under 192.
        EXPECT_GT(opaque, b.w() * b.h() / 40) << f << ": almost nothing is drawn";
        EXPECT_LT(opaque, b.w() * b.h() * 3 / 4) << f << ": fills its whole box";
    }
}

TEST_F(Assets, SpritesFaceRightAtAngleZero)
{
    // The eyes look along the heading, so the brightest pixels lie right of the centre.
    for (const char *f : {"demon.png", "archdemon.png"}) {
        Bitmap b(f);
        ASSERT_NE(b.bmp, nullptr);
        // Starts below any real luminance, so the first opaque pixel is always taken; on a tie the
        // pixel met first stays.
        float best = -1;
        int bx = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                ALLEGRO_COLOR c = b.at(x, y);
                if (c.a > 0.9f && luminance(c) > best) {
                    best = luminance(c);
                    bx = x;
                }
            }
        // The centre of a 32-pixel sprite is at 16, so the brightest pixel must lie at least five
        // columns to the right of it.
        EXPECT_GT(bx, 20) << f;
        EXPECT_GT(best, 0.5f) << f << ": no glowing eyes";
    }
}

TEST_F(Assets, RadarDotsSitOnTheRing)
{
    Bitmap ring("radar.png"), dot("radar_dot.png");
    ASSERT_NE(ring.bmp, nullptr);
    ASSERT_NE(dot.bmp, nullptr);
    // The game centres the ring on the player with integer halves and puts dots at radius 40.
    int cx = ring.w() / 2, cy = ring.h() / 2;
    for (int deg = 0; deg < 360; deg += 15) {
        float a = deg * 3.14159265f / 180;
        // Pixel n covers n to n + 1 with its centre at n + 0.5, so half a pixel is taken off
        // before rounding. At angle 0 this reads the pixel at cx + 40, cy.
        int x = int(std::lround(cx + 40 * std::cos(a) - 0.5f)), y = int(std::lround(cy + 40 * std::sin(a) - 0.5f));
        EXPECT_GT(ring.at(x, y).a, 0.3f) << "angle " << deg;
    }
    // The centre and a point at radius 30 must be fully clear, so that the ring is an outline and
    // the game shows through inside it.
    EXPECT_EQ(ring.at(cx, cy).a, 0.0f);
    EXPECT_EQ(ring.at(cx + 30, cy).a, 0.0f);
    // Two of the four middle pixels of the 4x4 dot.
    EXPECT_GT(dot.at(1, 1).a, 0.9f);
    EXPECT_GT(dot.at(2, 2).a, 0.9f);
}

TEST_F(Assets, IntroSquareAndMakerLogoFitTheMosaic)
{
    Bitmap px("intro_pixel.png");
    ASSERT_NE(px.bmp, nullptr);
    // The white square fills columns and rows 1 to 10 behind a clear border at 0, which takes at
    // least 11 pixels each way.
    ASSERT_GE(px.w(), 11);
    ASSERT_GE(px.h(), 11);
    for (int y = 0; y < px.h(); y++)
        for (int x = 0; x < px.w(); x++) {
            bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            ALLEGRO_COLOR c = px.at(x, y);
            if (inside)
                EXPECT_TRUE(c.a == 1.0f && c.r == 1.0f && c.g == 1.0f && c.b == 1.0f) << x << "," << y;
            else
                EXPECT_EQ(c.a, 0.0f) << x << "," << y;
        }
    Bitmap logo("logo.png");
    ASSERT_NE(logo.bmp, nullptr);
    int opaque = 0;
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 40; c++) {
            unsigned char cr, cg, cb, ca;
            // Reads the middle of each 10x10 tile of the 400x400 logo, from pixel 5 to pixel 395.
            // Only tiles with full alpha count.
            al_unmap_rgba(logo.at(10 * c + 5, 10 * r + 5), &cr, &cg, &cb, &ca);
            opaque += ca == 255;
        }
    // Of the 1600 tiles, between 201 and 1023 have to be opaque.
    EXPECT_GT(opaque, 200);
    EXPECT_LT(opaque, 1024);
}

TEST_F(Assets, BackgroundsAreDarkOpaqueAndEachItsOwnPlace)
{
    // Every background is sampled on the same grid, so equal indexes mean equal places when two
    // are compared below.
    std::vector<std::vector<float>> lum;
    for (int n = 0; n <= 10; n++) {
        char name[32];
        snprintf(name, sizeof name, "bg%02d.png", n);
        Bitmap b(name);
        ASSERT_NE(b.bmp, nullptr) << name;
        // Locking once spares al_get_pixel a lock of its own for each of the 160 * 120 = 19,200
        // samples. Only EXPECT checks stand before the unlock, so a failure cannot leave the loop
        // with the bitmap locked.
        al_lock_bitmap(b.bmp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        std::vector<float> l;
        double sum = 0;
        int bright = 0;
        // A coarse grid of samples is plenty for brightness and likeness.
        for (int y = 2; y < 480; y += 4)
            for (int x = 2; x < 640; x += 4) {
                ALLEGRO_COLOR c = b.at(x, y);
                EXPECT_EQ(c.a, 1.0f);
                l.push_back(luminance(c));
                sum += l.back();
                bright += l.back() > 0.4f;
            }
        al_unlock_bitmap(b.bmp);
        double mean = sum / l.size();
        EXPECT_GT(mean, 0.03) << name << " is black";
        EXPECT_LT(mean, 0.14) << name << " is too bright for sprites to read";
        // One sample in a hundred, so fewer than 192 of the 19,200 may be brighter than 0.4.
        EXPECT_LT(bright, int(l.size() / 100)) << name << " has too many bright spots";
        lum.push_back(l);
    }
    // Starting j after i compares each pair once, 55 pairs for eleven images, by their mean
    // absolute difference in luminance.
    for (size_t i = 0; i < lum.size(); i++)
        for (size_t j = i + 1; j < lum.size(); j++) {
            double diff = 0;
            for (size_t k = 0; k < lum[i].size(); k++)
                diff += std::fabs(lum[i][k] - lum[j][k]);
            EXPECT_GT(diff / lum[i].size(), 0.01) << "bg" << i << " and bg" << j << " look alike";
        }
}

TEST_F(Assets, TitleLogoLeavesRoomForTheMenuAndShowsTheEyes)
{
    Bitmap logo("title_logo.png"), eyes("title_logo_eyes.png");
    ASSERT_NE(logo.bmp, nullptr);
    ASSERT_NE(eyes.bmp, nullptr);
    EXPECT_EQ(logo.w(), eyes.w());
    EXPECT_EQ(logo.h(), eyes.h());
    ALLEGRO_FONT *big = al_load_ttf_font(data_path("fonts/isle_of_the_dead.ttf").c_str(), 60, 0);
    ALLEGRO_FONT *mid = al_load_ttf_font(data_path("fonts/isle_of_the_dead.ttf").c_str(), 24, 0);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(mid, nullptr);
    // The title layout: gap, logo, gap, "Game", gap, copyright line, on a 480-line screen.
    float gap = (480.0f - al_get_font_line_height(mid) - (eyes.h() + al_get_font_line_height(big))) / 3;
    // Three gaps of 12 leave at most 444 of the 480 lines for the logo and the two lines of text.
    EXPECT_GE(gap, 12.0f);
    EXPECT_LE(eyes.w(), 640);
    al_destroy_font(big);
    al_destroy_font(mid);
    // The logo is drawn over the eyes, so the eyes must glow where the logo is clear.
    int seen = 0;
    // Both images are read at the same coordinates, which relies on the equal sizes checked above.
    // A pixel counts when the eyes are solid and bright there and the logo over them is nearly
    // clear.
    for (int y = 0; y < eyes.h(); y++)
        for (int x = 0; x < eyes.w(); x++)
            seen += eyes.at(x, y).a > 0.9f && luminance(eyes.at(x, y)) > 0.6f && logo.at(x, y).a < 0.05f;
    EXPECT_GT(seen, 60);
}

TEST_F(Assets, FontLoadsAtTheGameSizesWithItsLicence)
{
    for (int size : {60, 24, 16}) {
        ALLEGRO_FONT *f = al_load_ttf_font(data_path("fonts/isle_of_the_dead.ttf").c_str(), size, 0);
        ASSERT_NE(f, nullptr) << size;
        // Thirteen characters must be wider than three times the font size, 180 pixels at size 60;
        // a font without these glyphs could fall short.
        EXPECT_GT(al_get_text_width(f, "Score: 012345"), size * 3);
        al_destroy_font(f);
    }
    std::string licence = read_all(data_path("fonts/isle_of_the_dead.LICENSE.txt"));
    // A missing licence file fails here, since the markup check below would pass on an empty text.
    EXPECT_NE(licence.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    EXPECT_NE(licence.find("Copyright (c) 2009"), std::string::npos);
    EXPECT_EQ(licence.find("\n ."), std::string::npos) << "packaging markup left in the licence";
    EXPECT_FALSE(read_all(data_path("ovx.dat")).empty());
}

} // namespace
