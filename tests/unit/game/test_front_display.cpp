// Display options in the real game under Xvfb: window sizes and full screen, the forced aspect, and
// the display re-created with its resources reloaded and the menus rebuilt; monitor sizes other
// than this server's are tried in child processes under X servers of those sizes.
#include "game/front/display.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "ovx/ovx.h"
#include "ovx/view.h"
#include "support/front_game.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <allegro5/allegro_font.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

class FrontDisplay : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        FrontGameTest::SetUp();
        to_title();
        select_menu(MENU_DISPLAY);
    }

    static void expect_display(int width, int height)
    {
        EXPECT_EQ(al_get_display_width(ovx_display), width);
        EXPECT_EQ(al_get_display_height(ovx_display), height);
    }
};

TEST_F(FrontDisplay, TypesSetTheWindowSizeOrFullScreenAndAreStored)
{
    ALLEGRO_MONITOR_INFO monitor;
    ASSERT_TRUE(al_get_monitor_info(0, &monitor));
    ASSERT_EQ(monitor.x2 - monitor.x1, 1920);
    ASSERT_EQ(monitor.y2 - monitor.y1, 1080);
    const struct {
        const char *name;
        int width, height;
        const char *fullscreen;
    } cycle[] = {
        {"Medium Window", 960, 720, "false"},
        {"Large Window", 1280, 960, "false"},
        {"Full Screen", 0, 0, "true"},
        {"Small Window", 640, 480, "false"},
    };
    for (int i = 0; i < 4; i++) {
        front_choose_slot(MENU_DISPLAY, MENU_TEXT_DISPLAY_TYPE, 1);
        EXPECT_EQ(settings.display_type, (i + 1) % 4);
        EXPECT_STREQ(menu_text[12], cycle[i].name);
        // Full screen is a request to the window manager, which this X server has none of.
        if (settings.display_type != 3)
            expect_display(cycle[i].width, cycle[i].height);
        EXPECT_EQ((ovx_flags & OVX_FLAG_FULLSCREEN) != 0, settings.display_type == 3);
        EXPECT_EQ(front_setting("Display", "Type"), std::to_string(settings.display_type));
        EXPECT_EQ(front_setting("OVX", "force_fullscreen"), cycle[i].fullscreen);
        EXPECT_EQ(front.current_menu, MENU_DISPLAY);
    }
    // Left from Small wraps to Full Screen.
    front_choose_slot(MENU_DISPLAY, MENU_TEXT_DISPLAY_TYPE, -1);
    EXPECT_EQ(settings.display_type, 3);
    EXPECT_STREQ(menu_text[12], "Full Screen");
}

// Off, the picture is stretched to a window of another shape; on, it keeps 4:3 at once.
TEST_F(FrontDisplay, AspectSwitchChangesOnlyTheMapping)
{
    ASSERT_EQ(ovx_set_gfx_mode(1000, 480, ovx_flags), OVX_GFX_DONE);
    ASSERT_TRUE(settings.force_aspect);
    ASSERT_TRUE(ovx_flags & OVX_FLAG_KEEP_ASPECT);
    const OVX_VIEW *v = ovx_default_view;
    EXPECT_FLOAT_EQ(v->scale_x, v->scale_y);

    front_choose_slot(MENU_DISPLAY, MENU_TEXT_ASPECT, 1);
    EXPECT_FALSE(settings.force_aspect);
    EXPECT_STREQ(menu_text[13], "No");
    EXPECT_FALSE(ovx_flags & OVX_FLAG_KEEP_ASPECT);
    EXPECT_EQ(front_setting("OVX", "force_aspect_ratio"), "false");
    expect_display(1000, 480);
    EXPECT_FLOAT_EQ(v->scale_x, 1000.0f / 640.0f);
    EXPECT_FLOAT_EQ(v->scale_y, 1.0f);

    front_choose_slot(MENU_DISPLAY, MENU_TEXT_ASPECT, 1);
    EXPECT_TRUE(settings.force_aspect);
    EXPECT_STREQ(menu_text[13], "Yes");
    EXPECT_TRUE(ovx_flags & OVX_FLAG_KEEP_ASPECT);
    EXPECT_EQ(front_setting("OVX", "force_aspect_ratio"), "true");
    expect_display(1000, 480);
    EXPECT_FLOAT_EQ(v->scale_x, v->scale_y);

    // Already in agreement with the framework: only the text follows.
    ovx_flags &= ~OVX_FLAG_KEEP_ASPECT;
    al_remove_config_key(ovx_config, "OVX", "force_aspect_ratio");
    front_choose_slot(MENU_DISPLAY, MENU_TEXT_ASPECT, 1);
    EXPECT_STREQ(menu_text[13], "No");
    EXPECT_EQ(front_setting("OVX", "force_aspect_ratio"), "");
}

// "Pause When Inactive" starts at "Yes" and each arrow flips it, shown and saved.
TEST_F(FrontDisplay, PauseWhenInactiveIsToggledAndSaved)
{
    EXPECT_TRUE(settings.pause_when_inactive);
    EXPECT_STREQ(menu_text[MENU_TEXT_PAUSE_INACTIVE], "Yes");
    for (const char *shown : {"No", "Yes"}) {
        front_choose_slot(MENU_DISPLAY, MENU_TEXT_PAUSE_INACTIVE, 1);
        EXPECT_EQ(settings.pause_when_inactive, std::string(shown) == "Yes");
        EXPECT_STREQ(menu_text[MENU_TEXT_PAUSE_INACTIVE], shown);
        EXPECT_EQ(front_setting("Display", "Pause When Inactive"),
                  settings.pause_when_inactive ? "true" : "false");
    }
}

// A mode the display cannot take in place (here: a resizable one, forced by the settings) makes a new
// display: resources come back, the menus are rebuilt around the current one, and the window gets the
// chosen size. The arrow is activated by the title's own menu input, which must then go on with the
// rebuilt menu.
TEST_F(FrontDisplay, RecreatedDisplayGetsItsResourcesAndMenusBack)
{
    al_set_config_value(ovx_config, "OVX", "force_resizable", "true");
    ALLEGRO_DISPLAY *old_display = ovx_display;
    OVX_GUI *old_menu = menu[MENU_DISPLAY];
    settings.controller_type = 0;
    use_normal_controls();
    select_menu(MENU_DISPLAY);
    ovx_select_next_gui_element(menu[MENU_DISPLAY]);
    ASSERT_STREQ(menu[MENU_DISPLAY]->element[menu[MENU_DISPLAY]->selected].text, ">");
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    front_ticks(1);
    ovx_key[ALLEGRO_KEY_ENTER] = false;

    EXPECT_NE(ovx_display, old_display);
    ASSERT_NE(ovx_display, nullptr);
    EXPECT_TRUE(ovx_flags & OVX_FLAG_RESIZABLE);
    EXPECT_EQ(settings.display_type, 1);
    expect_display(960, 720);
    EXPECT_EQ(front.current_menu, MENU_DISPLAY);
    EXPECT_NE(menu[MENU_DISPLAY], old_menu);
    EXPECT_STREQ(menu_text[12], "Medium Window");
    for (int i = 0; i < MENU_COUNT; i++)
        ASSERT_NE(menu[i], nullptr) << i;
    // The rebuilt menu was processed: recoloured, with nothing selected.
    EXPECT_EQ(menu[MENU_DISPLAY]->selected, -1);
    EXPECT_FLOAT_EQ(menu[MENU_DISPLAY]->element[2].color.r, menu_item_colour(false).r);

    // Fonts and images live on the new display, and the title is laid out again.
    ASSERT_NE(font[FONT_LARGE], nullptr);
    EXPECT_GT(al_get_text_width(font[FONT_LARGE], "Game"), 0);
    ASSERT_NE(bitmap[BITMAP_TITLE_BACKGROUND], nullptr);
    EXPECT_EQ(al_get_bitmap_width(bitmap[BITMAP_TITLE_BACKGROUND]), 640);
    ALLEGRO_BITMAP *eyes = ovx_animation_get_bitmap(animation[ANIMATION_TITLE_EYES], 0);
    ASSERT_NE(eyes, nullptr);
    EXPECT_EQ(front.logo_pos_x, 320.0f - al_get_bitmap_width(eyes) / 2);
    EXPECT_EQ(menu[MENU_MAIN]->oy,
              static_cast<int>(250.0f - 3.0f * al_get_font_line_height(font[FONT_LARGE])));

    // The new window is the game's: its events reach the game and it can be drawn in.
    EXPECT_NE(shell_x11_find_window("Vexmoor", 5.0), 0u);
    select_menu(MENU_TITLE);
    front_ticks(1);
    EXPECT_TRUE(front_screenshot(test_env_make_dir("shot") + "/title.png"));
    ovx_set_gfx_mode(970, 720, ovx_flags);
    front_pump_events();
    expect_display(970, 720);
}

// The types a monitor offers, one X server per monitor size.
TEST(FrontDisplayMonitors, WindowSizesAreOfferedOnlyBelowTheMonitorSize)
{
    const struct {
        const char *screen, *cycle;
    } monitors[] = {
        {"1280x1024", "Medium Window,Full Screen,Small Window"},
        {"1024x768", "Medium Window,Full Screen,Small Window"},
        {"800x600", "Full Screen,Small Window"},
        {"1281x961", "Medium Window,Large Window,Full Screen,Small Window"},
    };
    std::string self = test_build_dir() + "/tests/test_front_display";
    for (const auto &m : monitors) {
        std::string out = test_env_make_dir("monitor") + "/cycle.txt";
        setenv("FRONT_DISPLAY_CYCLE_FILE", out.c_str(), 1);
        int status =
            shell_run({"xvfb-run", "-a", "-s", std::string("-screen 0 ") + m.screen + "x24", self,
                       "--gtest_also_run_disabled_tests", "--gtest_filter=*DISABLED_CycleOnThisMonitor"});
        unsetenv("FRONT_DISPLAY_CYCLE_FILE");
        EXPECT_EQ(status, 0) << m.screen;
        std::ifstream in(out);
        std::string cycle;
        std::getline(in, cycle);
        EXPECT_EQ(cycle, m.cycle) << m.screen;
    }
}

// Run by the test above in a child process: the names shown while stepping right from Small Window
// back to it, written to the file it names.
TEST_F(FrontDisplay, DISABLED_CycleOnThisMonitor)
{
    const char *file = getenv("FRONT_DISPLAY_CYCLE_FILE");
    ASSERT_NE(file, nullptr);
    std::ostringstream cycle;
    do {
        front_choose_slot(MENU_DISPLAY, MENU_TEXT_DISPLAY_TYPE, 1);
        cycle << (cycle.tellp() > 0 ? "," : "") << menu_text[12];
    } while (settings.display_type != 0 && cycle.tellp() < 200);
    std::ofstream(file) << cycle.str() << "\n";
}

} // namespace
