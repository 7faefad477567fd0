// Menu drawing on a real display under Xvfb: the game's main menu in its own style (centred red
// items in the game font, the selected one brighter and lifted twice as far, half-transparent
// shadows), checked pixel by pixel and saved as build/test-output/gui_menu.png for a look.
#include "ovx/gui.h"
#include "support/test_env.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{

const char *const items[] = {"Play Game", "View Story", "Leaderboards", "Settings", "Privacy", "Exit to OS"};
constexpr int selected_item = 1;
const ALLEGRO_COLOR background = {0.3f, 0.35f, 0.4f, 1.0f};

int menu_proc(void *, int, OVX_GUI *)
{
    return 1;
}

// The software rasteriser keeps a few allocations from the first text drawn for the life of the
// process; a warm-up drawing outside leak checking takes them, so the menu's own drawing stays checked.
void warm_up_text(ALLEGRO_FONT *font)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    al_draw_text(font, al_map_rgb_f(1, 1, 1), 0, 0, 0, "Warm-up");
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    float brightest = 0.0f;
    bool empty() const { return x1 < 0; }
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

TEST(GuiRender, MenuInTheGameStyle)
{
    ASSERT_TRUE(al_init());
    ASSERT_TRUE(al_init_font_addon());
    ASSERT_TRUE(al_init_ttf_addon());
    ASSERT_TRUE(al_init_image_addon());
    al_set_new_display_flags(ALLEGRO_WINDOWED);
    ALLEGRO_DISPLAY *display = al_create_display(640, 480);
    ASSERT_TRUE(display) << "needs an X display (run under xvfb-run)";
    std::string font_path = test_build_dir() + "/data/fonts/isle_of_the_dead.ttf";
    ALLEGRO_FONT *font = al_load_ttf_font(font_path.c_str(), 60, 0);
    ASSERT_TRUE(font) << font_path;
    int lh = al_get_font_line_height(font);
    warm_up_text(font);

    OVX_GUI *gui = ovx_create_gui(0, 0);
    ASSERT_TRUE(gui);
    for (int i = 0; i < 6; i++) {
        ASSERT_TRUE(ovx_add_gui_text_element(gui, menu_proc, items[i], &font, 320, i * lh,
                                             al_map_rgb_f(1, 0, 0),
                                             OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW));
    }
    ovx_center_gui(gui, 20.0f, 480.0f);
    gui->selected = selected_item;
    // As the title screen does every tick: the selected item red, the others dark red.
    for (int i = 0; i < gui->elements; i++) {
        gui->element[i].color = i == gui->selected ? al_map_rgb_f(1, 0, 0) : al_map_rgb_f(0.75f, 0, 0);
    }
    al_clear_to_color(background);
    ovx_render_gui(gui);

    ALLEGRO_BITMAP *frame = al_get_backbuffer(display);
    std::string out_dir = test_build_dir() + "/test-output";
    mkdir(out_dir.c_str(), 0755);
    EXPECT_TRUE(al_save_bitmap((out_dir + "/gui_menu.png").c_str(), frame));

    ALLEGRO_LOCKED_REGION *lock = al_lock_bitmap(frame, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
    ASSERT_TRUE(lock);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(items[i]);
        int base = gui->oy + i * lh;
        Box text, shadow;
        for (int y = std::max(0, base - 6); y < std::min(480, base + lh); y++) {
            for (int x = 0; x < 640; x++) {
                float r, g, b;
                al_unmap_rgb_f(al_get_pixel(frame, x, y), &r, &g, &b);
                if (r - g > 0.4f) {
                    text.add(x, y);
                    text.brightest = std::max(text.brightest, r);
                } else if (g < background.g - 0.1f &&
                           std::abs(r - background.r) < std::abs(g - background.g) + 0.05f &&
                           r < background.r - 0.1f) {
                    shadow.add(x, y);
                }
            }
        }
        ASSERT_FALSE(text.empty());
        ASSERT_FALSE(shadow.empty());
        // The shadow is drawn at the base position and the text lifted up and left of it: its far
        // edges show how far.
        int lift = i == selected_item ? 4 : 2;
        EXPECT_NEAR(shadow.x1 - text.x1, lift, 1);
        EXPECT_NEAR(shadow.y1 - text.y1, lift, 1);
        EXPECT_NEAR((text.x0 + text.x1) / 2.0, 320 - lift, 4);
        EXPECT_NEAR(text.brightest, i == selected_item ? 1.0f : 0.75f, 0.03f);
    }
    al_unlock_bitmap(frame);

    ovx_destroy_gui(gui);
    al_destroy_font(font);
    al_destroy_display(display);
}

} // namespace
