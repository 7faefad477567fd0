// Native menu bridge: ids, click dispatch, refresh requests, flag updates, and the framework's
// timer and menu-click events reaching it.
#include "ovx/menu.h"

#include "ovx/ovx.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_native_dialog.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

// The callbacks are free functions and cannot reach the fixture, so they record ids in these
// lists. SetUp empties both, so a test sees its own calls, in call order.
std::vector<int> clicked;
std::vector<int> refreshed;

bool on_click(int id, void *)
{
    clicked.push_back(id);
    // Odd ids answer true and even ids false, so the true that comes back for item 1 is this
    // procedure's own result.
    return id % 2 == 1;
}

void on_refresh(ALLEGRO_MENU *, int id, void *)
{
    refreshed.push_back(id);
}

class Menu : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_native_dialog_addon());
        menu = al_create_menu();
        ASSERT_TRUE(menu);
        // The id table belongs to the framework and outlives the fixture; without this reset ids
        // would go on from the previous test and the expected 1, 2, 3 would not hold.
        ovx_reset_menus();
        ovx_enable_menus(true);
        // A request left over from another test would make the first tick run the refresh
        // procedures.
        ovx_refresh_menus_needed = false;
        clicked.clear();
        refreshed.clear();
    }
    void TearDown() override { al_destroy_menu(menu); }
    ALLEGRO_MENU *menu = nullptr;
};

ALLEGRO_EVENT event_of(ALLEGRO_EVENT_TYPE type)
{
    // The braces zero the whole union, so fields a test does not set, such as the user data, are
    // not stack garbage.
    ALLEGRO_EVENT event{};
    event.any.type = type;
    return event;
}

} // namespace

TEST_F(Menu, IdsStartAtOneAndSeparatorsTakeNone)
{
    EXPECT_EQ(ovx_add_menu_item(menu, "Play", 0, nullptr, on_click, on_refresh), 1);
    // A null caption makes a separator. It answers -1 and leaves the counter alone, which is why
    // Quit gets 2 and not 3.
    EXPECT_EQ(ovx_add_menu_item(menu, nullptr, 0, nullptr, on_click, on_refresh), -1);
    EXPECT_EQ(ovx_add_menu_item(menu, "Quit", 0, nullptr, on_click, nullptr), 2);
    EXPECT_EQ(ovx_menu[2], menu);
    // The -1 above is no failure: the separator did go into the native menu, under an id of its
    // own outside the table.
    EXPECT_EQ(al_find_menu_item(menu, OVX_MENU_SEPARATOR_ID, nullptr, nullptr), true);
    // The table holds ids up to 511.
    while (ovx_current_menu_id < OVX_MAX_MENU_ITEMS)
        ASSERT_GT(ovx_add_menu_item(menu, "More", 0, nullptr, nullptr, nullptr), 0);
    // A full table answers -1, the same value as for a separator, so a caller cannot tell the two
    // apart by the result.
    EXPECT_EQ(ovx_add_menu_item(menu, "One too many", 0, nullptr, on_click, nullptr), -1);
    ovx_reset_menus();
    EXPECT_EQ(ovx_add_menu_item(menu, "Again", 0, nullptr, on_click, nullptr), 1);
}

TEST_F(Menu, ClicksRunTheItemsProcedureWhileAllowed)
{
    int play = ovx_add_menu_item(menu, "Play", 0, nullptr, on_click, nullptr);
    int silent = ovx_add_menu_item(menu, "Silent", 0, nullptr, nullptr, nullptr);
    int quit = ovx_add_menu_item(menu, "Quit", 0, nullptr, on_click, nullptr);
    EXPECT_TRUE(ovx_process_menu_click(play, nullptr));       // the procedure's result comes back
    EXPECT_FALSE(ovx_process_menu_click(quit + 10, nullptr)); // not handed out yet
    // An item may have no procedure; its click reports false, like an unknown id.
    EXPECT_FALSE(ovx_process_menu_click(silent, nullptr));
    EXPECT_FALSE(ovx_process_menu_click(-1, nullptr));
    // Disabling blocks the dispatch, not the items: the click on play reports false and is not
    // recorded, so the list below holds one entry although play was clicked twice.
    ovx_enable_menus(false);
    EXPECT_FALSE(ovx_menus_enabled());
    EXPECT_FALSE(ovx_process_menu_click(play, nullptr));
    ovx_enable_menus(true);
    EXPECT_EQ(clicked, std::vector<int>{play});
    // The framework's handler forwards the item id of a menu-click event.
    ALLEGRO_EVENT click = event_of(ALLEGRO_EVENT_MENU_CLICK);
    click.user.data1 = quit;
    ovx_event_handler(&click);
    // The first entry is still the direct call from above; the event adds quit, id 3, behind it.
    EXPECT_EQ(clicked, (std::vector<int>{play, quit}));
}

TEST_F(Menu, RefreshRunsOncePerRequestOnTheNextTick)
{
    ovx_add_menu_item(menu, "Music", 0, nullptr, nullptr, on_refresh);
    // The separator lies between the two items to show that it takes no place in the refresh pass,
    // which visits ids 1 and 2.
    ovx_add_menu_item(menu, nullptr, 0, nullptr, nullptr, nullptr);
    ovx_add_menu_item(menu, "Sound", 0, nullptr, nullptr, on_refresh);
    ALLEGRO_EVENT tick = event_of(ALLEGRO_EVENT_TIMER);
    ovx_event_handler(&tick);
    EXPECT_TRUE(refreshed.empty()); // nothing requested
    // Two requests before a tick merge into one pass: the list becomes 1, 2 and not 1, 2, 1, 2.
    ovx_refresh_menus();
    ovx_refresh_menus();
    ovx_event_handler(&tick);
    EXPECT_EQ(refreshed, (std::vector<int>{1, 2}));
    // The pass used up the request, so this tick leaves the size at 2.
    ovx_event_handler(&tick);
    EXPECT_EQ(refreshed.size(), 2u);
}

namespace
{

ALLEGRO_MENU *growing_menu;

// Adds one item the first time it runs: the refresh that is running visits it too.
void add_on_refresh(ALLEGRO_MENU *, int id, void *)
{
    refreshed.push_back(id);
    // The size is 1 just after the first call. The added item gets the plain on_refresh, which
    // adds nothing, so the pass ends after id 2.
    if (refreshed.size() == 1)
        ovx_add_menu_item(growing_menu, "Added", 0, nullptr, nullptr, on_refresh);
}

} // namespace

TEST_F(Menu, ItemsAddedDuringARefreshAreVisited)
{
    growing_menu = menu;
    ovx_add_menu_item(menu, "Grow", 0, nullptr, nullptr, add_on_refresh);
    ovx_refresh_menus();
    // Called directly, without a timer event. The pass starts with one item and must look at the
    // current id count as it goes, or it would stop before id 2.
    ovx_update_menus(nullptr);
    EXPECT_EQ(refreshed, (std::vector<int>{1, 2}));
}

TEST_F(Menu, FlagsChangeOnlyWhenTheyDiffer)
{
    int music = ovx_add_menu_item(menu, "Music", ALLEGRO_MENU_ITEM_CHECKBOX, nullptr, nullptr, nullptr);
    // A checkbox compared without its checkbox bit equals 0: setting 0 must leave it a checkbox
    // (an update would have turned it into a plain item).
    ovx_set_menu_item_flags(menu, music, 0);
    EXPECT_EQ(al_get_menu_item_flags(menu, music), ALLEGRO_MENU_ITEM_CHECKBOX);
    ovx_set_menu_item_flags(menu, music, ALLEGRO_MENU_ITEM_DISABLED);
    // Masked, so the check says nothing about whether the checkbox bit survives the update.
    EXPECT_EQ(al_get_menu_item_flags(menu, music) & ALLEGRO_MENU_ITEM_DISABLED, ALLEGRO_MENU_ITEM_DISABLED);
}

TEST_F(Menu, AttachToAGtkDisplay)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    // Allegro shows native menus only on displays made as GTK top-level windows.
    al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_GTK_TOPLEVEL);
    ALLEGRO_DISPLAY *display = al_create_display(320, 240);
    if (!display)
        GTEST_SKIP() << "no GTK top-level display here";
    // Attaching works on the framework's global display and queue, so the test puts its own in
    // their place and restores the old ones before its display is destroyed.
    ALLEGRO_DISPLAY *saved_display = ovx_display;
    ALLEGRO_EVENT_QUEUE *saved_queue = ovx_queue;
    ovx_display = display;
    ovx_queue = al_create_event_queue();
    ovx_add_menu_item(menu, "Play", 0, nullptr, on_click, nullptr);
    EXPECT_TRUE(ovx_attach_menu(menu));
    EXPECT_EQ(al_get_display_menu(display), menu);
    // Detaching hands the menu back before the display goes; the fixture still has to destroy it.
    EXPECT_EQ(al_remove_display_menu(display), menu);
    al_destroy_event_queue(ovx_queue);
    ovx_queue = saved_queue;
    ovx_display = saved_display;
    al_destroy_display(display);
    // These flags stay set for later displays, so the GTK request must not leak into the next
    // test.
    al_set_new_display_flags(0);
}

TEST_F(Menu, AttachingToAPlainDisplayFails)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    al_set_new_display_flags(ALLEGRO_WINDOWED);
    ALLEGRO_DISPLAY *display = al_create_display(320, 240);
    ASSERT_NE(display, nullptr);
    ALLEGRO_DISPLAY *saved_display = ovx_display;
    ALLEGRO_EVENT_QUEUE *saved_queue = ovx_queue;
    ovx_display = display;
    ovx_queue = al_create_event_queue();
    EXPECT_FALSE(ovx_attach_menu(menu));
    // A failed attach leaves no menu on the display, so there is nothing to detach here.
    EXPECT_EQ(al_get_display_menu(display), nullptr);
    al_destroy_event_queue(ovx_queue);
    ovx_queue = saved_queue;
    ovx_display = saved_display;
    al_destroy_display(display);
}
