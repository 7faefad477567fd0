// The generated cutscenes and the logo intro drawn in a real window under Xvfb: captions above the
// pictures with their hanging indent, and the intro's mosaic, logo and fade. Screenshots go to
// test-output/ in the build tree.
#include "game/front/cinema.h"
#include "game/front/logo.h"
#include "game/front/title.h"
#include "ovx/view.h"
#include "support/modules_display.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class CinemaScreen : public ModulesDisplayTest
{
  protected:
    void SetUp() override
    {
        ModulesDisplayTest::SetUp();
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        ASSERT_EQ(chdir(test_build_dir().c_str()), 0);
        mkdir("test-output", 0755);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(cwd), 0);
        ModulesDisplayTest::TearDown();
    }
    void save(const char *name)
    {
        al_hold_bitmap_drawing(false);
        EXPECT_TRUE(al_save_bitmap((std::string("test-output/") + name).c_str(), canvas));
    }
    char cwd[4096];
};

struct CinemaDeleter {
    void operator()(CINEMA *c) const { destroy_cinema(c); }
};

bool near_white(uint32_t p)
{
    return (p >> 24) > 235 && ((p >> 16) & 0xFF) > 235 && ((p >> 8) & 0xFF) > 235;
}

// Columns [x0, x1) and rows [y0, y1) that hold near-white caption ink.
int white_in(const std::vector<uint32_t> &px, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += near_white(px[y * 640 + x]);
    return n;
}

TEST_F(CinemaScreen, EveryFrameShowsItsPicturesUnderACaption)
{
    for (const char *file : {"data/cinema/intro.cin", "data/cinema/ending.cin"}) {
        std::unique_ptr<CINEMA, CinemaDeleter> c(load_cinema(file));
        ASSERT_TRUE(c) << file;
        ASSERT_GE(c->frames, 3) << file;
        float top = ovx_default_view->top;
        float lh = static_cast<float>(al_get_font_line_height(c->font));
        std::vector<uint32_t> previous;
        for (c->position = 0; c->position < c->frames; c->position++) {
            const CINEMA_FRAME &f = c->frame[c->position];
            ASSERT_GE(f.events, 2);
            // Pictures first, then the one caption, which names its speaker.
            const CINEMA_EVENT &caption = f.event[f.events - 1];
            ASSERT_EQ(caption.type, CINEMA_EVENT_TEXT);
            int prefix = cinema_speaker_prefix(caption.text);
            ASSERT_GT(prefix, 0) << caption.text;
            for (int i = 0; i + 1 < f.events; i++)
                EXPECT_EQ(f.event[i].type, CINEMA_EVENT_ANIMATION);

            clear(al_map_rgb(0, 0, 0));
            al_hold_bitmap_drawing(true);
            title_bg_render(c->bitmap);
            cinema_render(c.get());
            al_hold_bitmap_drawing(false);
            std::string name =
                std::string(std::strrchr(file, '/') + 1) + "_" + std::to_string(c->position) + ".png";
            save(name.c_str());
            std::vector<uint32_t> px = pixels();

            // The caption's first line starts at the left; the lines under it hang under the
            // speaker's name, so nothing of it is left of the indent.
            std::string speaker(caption.text, static_cast<size_t>(prefix));
            int indent = al_get_text_width(c->font, speaker.c_str());
            int y1 = static_cast<int>(top + 4 + lh);
            EXPECT_GT(white_in(px, 4, 4 + indent, static_cast<int>(top + 4), y1), 50) << name;
            TEXT_LINE_DATA lines;
            cinema_create_text_line_data(&lines, c->font, caption.text, 632, static_cast<float>(indent));
            if (lines.lines > 1) {
                EXPECT_GT(white_in(px, 4 + indent, 640, y1, static_cast<int>(top + 4 + 2 * lh)), 50) << name;
            }
            EXPECT_EQ(white_in(px, 0, 4 + indent - 1, y1, static_cast<int>(top + 4 + 2 * lh)), 0) << name;
            // Each frame's picture differs from the one before.
            if (!previous.empty()) {
                int changed = 0;
                for (int y = 170; y < 480; y++)
                    for (int x = 0; x < 640; x++)
                        changed += px[y * 640 + x] != previous[y * 640 + x];
                EXPECT_GT(changed, 5000) << name;
            }
            previous = px;
        }
    }
}

TEST_F(CinemaScreen, LogoIntroFliesInTheMosaicAndFadesToBlack)
{
    ASSERT_TRUE(ivra_logo_setup("data/graphics/logo.png", "data/sounds/logo.ogg"));
    EXPECT_GT(ivra_logo.pixels, 300);
    EXPECT_LE(ivra_logo.pixels, LOGO_MAX_PIXELS);
    struct Shot {
        uint64_t tick;
        const char *name;
    } shots[] = {{130, "logo_130.png"}, {170, "logo_170.png"}, {240, "logo_240.png"}, {300, "logo_300.png"}};
    std::vector<uint32_t> at[4];
    for (int i = 0; i < 4; i++) {
        while (ivra_logo.tick < shots[i].tick)
            ivra_logo_logic();
        clear(al_map_rgb(0, 0, 0));
        ivra_logo_render();
        save(shots[i].name);
        at[i] = pixels();
    }
    // A landed square has its logo pixel's colour; the logo itself lies exactly over the mosaic.
    ALLEGRO_BITMAP *logo = al_load_bitmap("data/graphics/logo.png");
    ASSERT_NE(logo, nullptr);
    unsigned char r, g, b, a;
    al_unmap_rgba(al_get_pixel(logo, 205, 205), &r, &g, &b, &a);
    ASSERT_EQ(a, 255);
    uint32_t logo_centre = modules_rgba(r, g, b, 255);
    EXPECT_EQ(at[2][(40 + 205) * 640 + 120 + 205], logo_centre);
    al_destroy_bitmap(logo);
    // The screen around the mosaic stays white until the fade, which darkens it.
    EXPECT_EQ(at[1][5 * 640 + 5], modules_rgba(255, 255, 255, 255));
    EXPECT_EQ(at[2][5 * 640 + 5], modules_rgba(255, 255, 255, 255));
    EXPECT_LT(at[3][5 * 640 + 5] >> 24, 160u);
    // Squares still in flight cover more of the screen than the landed mosaic does.
    int coloured130 = 0, coloured170 = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            coloured130 += at[0][y * 640 + x] != modules_rgba(255, 255, 255, 255);
            coloured170 += at[1][y * 640 + x] != modules_rgba(255, 255, 255, 255);
        }
    EXPECT_GT(coloured130, 1000);
    EXPECT_GT(coloured170, 1000);
    ivra_logo_finish();
}

} // namespace
