// Menu GUI: building, centring, selection moves, pointer and touch processing, activation and the
// hover-only drawing rule, measured with Allegro's built-in 8-pixel font and memory bitmaps.
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "support/test_env.h"

#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace
{

// The arguments of one call to an element's procedure, kept to check which element fired and what
// it was handed.
struct Call {
    void *data;
    int element;
    OVX_GUI *gui;
};
// An element's procedure is a plain function pointer and cannot carry state, so its calls are
// gathered in a global that SetUp empties for the next test.
std::vector<Call> calls;

int record_call(void *data, int element, OVX_GUI *gui)
{
    calls.push_back({data, element, gui});
    return 1;
}

// Destroys a GUI at the end of its scope; unique_ptr skips the call when creation returned null.
struct GuiDeleter {
    void operator()(OVX_GUI *gui) const { ovx_destroy_gui(gui); }
};
using GuiPtr = std::unique_ptr<OVX_GUI, GuiDeleter>;

class Gui : public testing::Test
{
  protected:
    // Pointer, touch and driver state are globals that outlast a test, so they are reset here. The
    // mouse position and the one the GUI last saw both become 0, so no movement is pending when a
    // test starts.
    void SetUp() override
    {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_font_addon());
        // Memory bitmaps can be created without a display.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        font = al_create_builtin_font();
        ASSERT_TRUE(font);
        ASSERT_EQ(al_get_font_line_height(font), 8);
        // Null selects the Allegro driver again, in case a test ended before restoring it.
        ovx_set_gui_driver(nullptr);
        std::memset(ovx_touch, 0, sizeof(ovx_touch));
        std::memset(ovx_mouse_button, 0, sizeof(ovx_mouse_button));
        ovx_mouse_x = ovx_gui_mouse_x = 0.0f;
        ovx_mouse_y = ovx_gui_mouse_y = 0.0f;
        ovx_gui_hover_y = 0.0f;
        ovx_gui_left_clicked = false;
        calls.clear();
    }
    // Runs after the GUIs local to a test are gone, but before the fixture's members are
    // destroyed. The menu of GuiMenu therefore outlives the font, and destroying it must not use
    // the font.
    void TearDown() override
    {
        for (ALLEGRO_BITMAP *b : bitmaps) {
            al_destroy_bitmap(b);
        }
        al_destroy_font(font);
    }

    // A centred menu item in the game's way: one font line per row.
    void item(OVX_GUI *gui, const char *text, int row,
              int flags = OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW)
    {
        // The element gets the address of the font pointer, not the font itself. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(ovx_add_gui_text_element(gui, record_call, text, &font, 320, row * 8,
                                             al_map_rgb_f(1, 0, 0), flags));
    }

    ALLEGRO_BITMAP **bitmap(int w, int h)
    {
        // Hands out the address of the stored pointer, as image elements take it; TearDown
        // destroys the bitmap.
        bitmaps.push_back(al_create_bitmap(w, h));
        return &bitmaps.back();
    }

    // One logic tick of pointer input.
    void tick(OVX_GUI *gui, float x, float y, bool button, void *data = nullptr)
    {
        // The GUI finds movement by comparing this position with the one it kept from the previous
        // call, so the order of ticks in a test matters.
        ovx_mouse_x = x;
        ovx_mouse_y = y;
        ovx_mouse_button[0] = button;
        ovx_process_gui(gui, data);
    }

    ALLEGRO_FONT *font = nullptr;
    std::deque<ALLEGRO_BITMAP *> bitmaps; // a deque keeps the addresses handed out
};

TEST_F(Gui, CreateAndAdd)
{
    GuiPtr gui(ovx_create_gui(10, 20));
    ASSERT_TRUE(gui);
    EXPECT_EQ(gui->ox, 10);
    EXPECT_EQ(gui->oy, 20);
    EXPECT_EQ(gui->selected, -1);
    EXPECT_EQ(gui->elements, 0);
    EXPECT_EQ(gui->inset_top + gui->inset_bottom + gui->inset_left + gui->inset_right, 0);
    // With no elements there is no last one to describe, so the call reports failure.
    EXPECT_FALSE(ovx_describe_last_gui_element(gui.get(), "nothing to describe"));

    const char *text = "Play Game";
    ASSERT_TRUE(
        ovx_add_gui_text_element(gui.get(), record_call, text, &font, 320, 16, al_map_rgb_f(1, 0, 0), 6));
    ASSERT_TRUE(ovx_add_gui_image_element(gui.get(), nullptr, bitmap(4, 4), 5, 6, 0));
    EXPECT_TRUE(ovx_describe_last_gui_element(gui.get(), "an image"));
    const OVX_GUI_ELEMENT &t = gui->element[0];
    EXPECT_EQ(t.type, OVX_GUI_TYPE_TEXT);
    // Compares addresses: without OVX_GUI_FLAG_OWN_DATA the element keeps the caller's pointer,
    // and the text has to outlive the GUI.
    EXPECT_EQ(t.text, text);
    EXPECT_EQ(t.resource, &font);
    EXPECT_EQ(t.proc, record_call);
    EXPECT_EQ(t.description, nullptr);
    EXPECT_EQ(t.ox, 320);
    EXPECT_EQ(t.oy, 16);
    EXPECT_EQ(t.flags, 6);
    // New elements start with a shadow offset of 2 in both directions.
    EXPECT_EQ(t.sx, 2);
    EXPECT_EQ(t.sy, 2);
    EXPECT_FLOAT_EQ(t.color.r, 1.0f);
    const OVX_GUI_ELEMENT &i = gui->element[1];
    EXPECT_EQ(i.type, OVX_GUI_TYPE_IMAGE);
    EXPECT_EQ(i.resource, &bitmaps.back());
    EXPECT_STREQ(i.description, "an image");
    EXPECT_EQ(gui->elements, 2);

    // Only the elements already there take a new shadow offset.
    ovx_set_gui_shadow(gui.get(), 3.9f, -1.5f);
    item(gui.get(), "Later", 3);
    // The offsets are cut towards zero, 3.9 to 3 and -1.5 to -1, while the element added
    // afterwards still has the default 2.
    EXPECT_EQ(gui->element[0].sx, 3);
    EXPECT_EQ(gui->element[1].sy, -1);
    EXPECT_EQ(gui->element[2].sx, 2);
}

// Adding past the fixed capacity would write outside the GUI record; it is refused instead.
TEST_F(Gui, AddingStopsAtTheCapacity)
{
    GuiPtr gui(ovx_create_gui(0, 0));
    for (int i = 0; i < OVX_GUI_MAX_ELEMENTS; i++) {
        ASSERT_TRUE(ovx_add_gui_text_element(gui.get(), nullptr, "x", &font, 0, i, al_map_rgb_f(1, 1, 1), 0));
    }
    // Text and image elements share one limit, and a refused call leaves the count as it was.
    EXPECT_FALSE(ovx_add_gui_text_element(gui.get(), nullptr, "x", &font, 0, 0, al_map_rgb_f(1, 1, 1), 0));
    EXPECT_FALSE(ovx_add_gui_image_element(gui.get(), nullptr, bitmap(1, 1), 0, 0, 0));
    EXPECT_EQ(gui->elements, OVX_GUI_MAX_ELEMENTS);
}

TEST_F(Gui, OwnDataIsCopiedAndFreedWithTheGui)
{
    GuiPtr gui(ovx_create_gui(0, 0));
    char text[] = "Network ID";
    char description[] = "your name on the boards";
    ASSERT_TRUE(ovx_add_gui_text_element(gui.get(), nullptr, text, &font, 0, 0, al_map_rgb_f(1, 1, 1),
                                         OVX_GUI_FLAG_OWN_DATA));
    ASSERT_TRUE(ovx_describe_last_gui_element(gui.get(), description));
    ASSERT_TRUE(ovx_describe_last_gui_element(gui.get(), description)); // replacing frees the first copy
    ALLEGRO_BITMAP **source = bitmap(6, 3);
    ASSERT_TRUE(ovx_add_gui_image_element(gui.get(), nullptr, source, 0, 0, OVX_GUI_FLAG_OWN_DATA));
    // The new strings must not be longer than the arrays: "Changed!!!" has exactly the 10
    // characters of "Network ID". Overwriting the sources shows whether the GUI holds copies.
    std::strcpy(text, "Changed!!!");
    std::strcpy(description, "changed in place");
    EXPECT_STREQ(gui->element[0].text, "Network ID");
    EXPECT_STREQ(gui->element[0].description, "your name on the boards");
    // An image element's resource points to a bitmap pointer, so it takes one more dereference to
    // reach the copy.
    ALLEGRO_BITMAP *copy = *static_cast<ALLEGRO_BITMAP **>(gui->element[1].resource);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, *source);
    EXPECT_EQ(al_get_bitmap_width(copy), 6);
    EXPECT_EQ(al_get_bitmap_height(copy), 3);
    // Freed by the GUI (a leak or double free shows under the sanitizers).
}

// The copy of a registered bitmap is registered for the element itself: it comes back after a
// display loss, and the GUI takes its record along when destroyed, even while it is unloaded.
TEST_F(Gui, OwnImageCopyFollowsTheResourceRegistry)
{
    // Needed for writing and loading the PNG. The picture's content is never looked at, only its
    // size of 7 x 5.
    ASSERT_TRUE(al_init_image_addon());
    std::string path = test_env_make_dir("gui") + "/rune.png";
    ALLEGRO_BITMAP *drawn = al_create_bitmap(7, 5);
    ASSERT_TRUE(al_save_bitmap(path.c_str(), drawn));
    al_destroy_bitmap(drawn);
    ALLEGRO_BITMAP *source = nullptr;
    int before = ovx_resources;
    // Registers source under its own address, so the registry can clear and refill it; this is the
    // one record present before the GUI adds its own.
    ASSERT_TRUE(ovx_load_resource(reinterpret_cast<void **>(&source), 0, path.c_str(), 0, 0, 0));

    for (bool unload_first : {false, true}) {
        SCOPED_TRACE(unload_first ? "destroyed while unloaded" : "destroyed while loaded");
        // A raw pointer, because the GUI has to be destroyed in the middle of the loop body and
        // the record count checked straight after.
        OVX_GUI *gui = ovx_create_gui(0, 0);
        ASSERT_TRUE(ovx_add_gui_image_element(gui, nullptr, &source, 0, 0, OVX_GUI_FLAG_OWN_DATA));
        ALLEGRO_BITMAP **copy = static_cast<ALLEGRO_BITMAP **>(gui->element[0].resource);
        ASSERT_TRUE(*copy);
        EXPECT_NE(*copy, source);
        EXPECT_EQ(ovx_resources, before + 2);
        // Unloading clears the registered pointers, including the one inside the element, but
        // keeps their records, which is what a later reload works from.
        ovx_unload_resources();
        EXPECT_EQ(*copy, nullptr);
        if (!unload_first) {
            ovx_reload_resources();
            ASSERT_TRUE(*copy);
            EXPECT_EQ(al_get_bitmap_width(*copy), 7);
            EXPECT_EQ(al_get_bitmap_height(*copy), 5);
        }
        ovx_destroy_gui(gui);
        EXPECT_EQ(ovx_resources, before + 1);
        // Here source is still unloaded, so the reload also brings it back for the check below. A
        // record left over from the GUI would be filled through an address that has been freed.
        if (unload_first) {
            ovx_reload_resources(); // must not write into the freed GUI
        }
        ASSERT_TRUE(source);
    }
    EXPECT_TRUE(ovx_destroy_resource(source));
    EXPECT_EQ(ovx_resources, before);
}

TEST_F(Gui, CentringBetweenTopAndBottom)
{
    struct Case {
        int first_row, rows;
        float top, bottom;
        int oy;
    };
    // oy is the middle of top and bottom, less half the block's height, less the block's own
    // start, then truncated. Two rows from row 5 give 250 - 8 - 40 = 202, and one row between -101
    // and 0 gives -50.5 - 4 = -54.5, so -54.
    const Case cases[] = {
        {0, 6, 20.0f, 480.0f, 250 - 3 * 8}, // the main menu: truncate(250 - 3h)
        {0, 1, 20.0f, 480.0f, 246},
        {5, 2, 20.0f, 480.0f, 242 - 40}, // the block's own start is taken off
        {0, 6, 20.7f, 480.0f, 226},      // 226.35 truncated
        {0, 1, -101.0f, 0.0f, -54},      // -54.5 truncated towards zero
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message()
                     << t.rows << " rows from " << t.first_row << " in " << t.top << ".." << t.bottom);
        // The starting oy of 77 must be replaced, not added to.
        GuiPtr gui(ovx_create_gui(0, 77));
        for (int r = 0; r < t.rows; r++) {
            item(gui.get(), "Item", t.first_row + r);
        }
        ovx_center_gui(gui.get(), t.top, t.bottom);
        EXPECT_EQ(gui->oy, t.oy);
        EXPECT_EQ(gui->ox, 0);
    }
}

TEST_F(Gui, SelectionWrapsOverStaticElements)
{
    GuiPtr gui(ovx_create_gui(0, 0));
    item(gui.get(), "Label", 0, OVX_GUI_FLAG_STATIC);
    item(gui.get(), "One", 1);
    item(gui.get(), "Label", 2, OVX_GUI_FLAG_STATIC);
    item(gui.get(), "Three", 3);
    item(gui.get(), "Label", 4, OVX_GUI_FLAG_STATIC);
    struct Step {
        bool next;
        int from, to;
    };
    // Elements 1 and 3 can be selected. Going on from 3 passes static 4, wraps, passes static 0
    // and reaches 1. An index outside the list, -1 or 200, starts the search from the end that
    // suits the direction.
    const Step steps[] = {
        {true, -1, 1},  {true, 1, 3},  {true, 3, 1},  {true, 4, 1},  {true, 200, 1},
        {false, -1, 3}, {false, 1, 3}, {false, 0, 3}, {false, 3, 1}, {false, 200, 3},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << (s.next ? "next" : "previous") << " from " << s.from);
        gui->selected = s.from;
        (s.next ? ovx_select_next_gui_element : ovx_select_previous_gui_element)(gui.get());
        EXPECT_EQ(gui->selected, s.to);
    }

    GuiPtr labels(ovx_create_gui(0, 0));
    item(labels.get(), "Only a label", 0, OVX_GUI_FLAG_STATIC);
    // With nothing to select the search has to end after one round and leave the selection alone;
    // an empty GUI behaves the same.
    labels->selected = -1;
    ovx_select_next_gui_element(labels.get());
    ovx_select_previous_gui_element(labels.get());
    EXPECT_EQ(labels->selected, -1);
    GuiPtr empty(ovx_create_gui(0, 0));
    ovx_select_next_gui_element(empty.get());
    EXPECT_EQ(empty->selected, -1);
}

TEST_F(Gui, ActivationCallsTheSelectedProcedure)
{
    GuiPtr gui(ovx_create_gui(0, 0));
    item(gui.get(), "One", 0);
    ASSERT_TRUE(
        ovx_add_gui_text_element(gui.get(), nullptr, "No procedure", &font, 0, 8, al_map_rgb_f(1, 1, 1), 0));
    int data = 0;
    // Three cases that must call nothing: no selection (-1 after creation), an element without a
    // procedure, and an index beyond the two elements.
    ovx_activate_selected_gui_element(gui.get(), &data);
    gui->selected = 1;
    ovx_activate_selected_gui_element(gui.get(), &data);
    gui->selected = 5;
    ovx_activate_selected_gui_element(gui.get(), &data);
    EXPECT_TRUE(calls.empty());
    gui->selected = 0;
    ovx_activate_selected_gui_element(gui.get(), &data);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, &data);
    EXPECT_EQ(calls[0].element, 0);
    EXPECT_EQ(calls[0].gui, gui.get());
}

// Six rows of "Item" (32 x 8) centred on x = 320 from y = 100.
class GuiMenu : public Gui
{
  protected:
    // The base SetUp has to come first, since item needs the font. Row r covers y from 100 + 8r up
    // to 108 + 8r, and x from 304 to 336.
    void SetUp() override
    {
        Gui::SetUp();
        menu.reset(ovx_create_gui(0, 100));
        for (int r = 0; r < 6; r++) {
            item(menu.get(), "Item", r);
        }
    }
    GuiPtr menu;
};

TEST_F(GuiMenu, KeyboardSelectionSurvivesAMouseAtRest)
{
    // The first tick moves the mouse from 0 to 10, so the empty spot under it decides the
    // selection. At rest, a selection set by hand stays, and the hover row follows it: 100 + 3 x 8
    // = 124.
    tick(menu.get(), 10.0f, 10.0f, false); // moved: nothing under the pointer
    EXPECT_EQ(menu->selected, -1);
    menu->selected = 3;
    tick(menu.get(), 10.0f, 10.0f, false);
    EXPECT_EQ(menu->selected, 3);
    EXPECT_FLOAT_EQ(ovx_gui_hover_y, 124.0f);
    // 0.4 pixels does not count as movement, but the step of 0.5 in y on the next tick does. It
    // clears the selection, and the hover row goes back to the pointer.
    tick(menu.get(), 10.4f, 10.0f, false);
    EXPECT_EQ(menu->selected, 3);
    tick(menu.get(), 10.4f, 10.5f, false);
    EXPECT_EQ(menu->selected, -1);
    EXPECT_FLOAT_EQ(ovx_gui_hover_y, 10.5f);
    // A move of half a pixel onto an item selects it.
    tick(menu.get(), 320.0f, 110.25f, false);
    menu->selected = 3;
    tick(menu.get(), 320.0f, 110.5f, false);
    EXPECT_EQ(menu->selected, 3);
    // y = 111 lies in row 1, which covers 108 to 116, so the pointer takes the selection over from
    // row 3.
    tick(menu.get(), 320.0f, 111.0f, false);
    EXPECT_EQ(menu->selected, 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GuiMenu, ProcessingANullGuiStillTakesTheMouseMovement)
{
    menu->selected = 4;
    ovx_mouse_x = 320.0f;
    ovx_mouse_y = 101.0f;
    // Without a GUI the position is still stored as seen. Row 0 is under the pointer, yet the menu
    // processed next keeps its selection because nothing has moved since.
    ovx_process_gui(nullptr, nullptr);
    EXPECT_FLOAT_EQ(ovx_gui_mouse_x, 320.0f);
    EXPECT_FLOAT_EQ(ovx_gui_mouse_y, 101.0f);
    // The movement was seen by the null call, so this GUI finds the mouse at rest.
    ovx_process_gui(menu.get(), nullptr);
    EXPECT_EQ(menu->selected, 4);
    // A finger counts even when no GUI is given, and nothing is touched.
    ovx_touch[1].released = true;
    ovx_process_gui(nullptr, nullptr);
    // The release is not used up by a call without a GUI.
    EXPECT_TRUE(ovx_touch[1].released);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GuiMenu, OneActivationPerPress)
{
    int data = 0;
    for (int t = 0; t < 5; t++) {
        // y = 119 is in row 2. The button is down for five ticks, but only the first one calls the
        // procedure.
        tick(menu.get(), 320.0f, 100.0f + 2 * 8 + 3, true, &data);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].element, 2);
    EXPECT_EQ(calls[0].data, &data);
    // A tick with the button up ends the press, so the next one counts again, once for its two
    // ticks.
    tick(menu.get(), 320.0f, 119.0f, false);
    tick(menu.get(), 320.0f, 119.0f, true);
    tick(menu.get(), 320.0f, 119.0f, true);
    EXPECT_EQ(calls.size(), 2u);

    // Pressed over empty space and dragged onto an item: it fires on entering.
    tick(menu.get(), 320.0f, 119.0f, false);
    tick(menu.get(), 20.0f, 119.0f, true);
    EXPECT_EQ(calls.size(), 2u);
    // y = 130 is in row 3. The press has not fired yet, so entering the item fires it; at y = 138
    // in row 4 it is already used up.
    tick(menu.get(), 320.0f, 130.0f, true);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].element, 3);
    // Dragging on to the next item during the same press does nothing more.
    tick(menu.get(), 320.0f, 138.0f, true);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(GuiMenu, TapActivatesOnRelease)
{
    // Equal values mean no mouse movement, so only the finger acts. y = 141 is in row 5, which
    // covers 140 to 148.
    ovx_mouse_x = ovx_gui_mouse_x = 5.0f; // the mouse rests far away
    OVX_TOUCH &finger = ovx_touch[3];
    finger.active = true;
    finger.x = 330.0f;
    finger.y = 141.0f;
    // Holding the finger down selects the item but calls nothing.
    for (int t = 0; t < 3; t++) {
        ovx_process_gui(menu.get(), nullptr);
    }
    EXPECT_EQ(menu->selected, 5);
    EXPECT_TRUE(calls.empty());
    finger.active = false;
    finger.released = true;
    ovx_process_gui(menu.get(), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].element, 5);
    // Handling the tap clears released, which keeps the next call from activating the item a
    // second time.
    EXPECT_FALSE(finger.released);
    ovx_process_gui(menu.get(), nullptr);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(ovx_gui_left_clicked);
}

TEST_F(GuiMenu, TouchRepeatFiresEveryTickWhileHeld)
{
    // With this flag the item fires on each tick of the touch; without it a finger fires on
    // release.
    menu->element[1].flags |= OVX_GUI_FLAG_TOUCH_REPEAT;
    OVX_TOUCH &finger = ovx_touch[1];
    finger.active = true;
    finger.x = 320.0f;
    finger.y = 109.0f;
    for (int t = 0; t < 4; t++) {
        ovx_process_gui(menu.get(), nullptr);
    }
    EXPECT_EQ(calls.size(), 4u);
    // The first finger found wins: a later one does not move the pointer.
    ovx_touch[2].active = true;
    ovx_touch[2].y = 141.0f;
    ovx_process_gui(menu.get(), nullptr);
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.back().element, 1);
}

TEST_F(Gui, HoverAreas)
{
    GuiPtr gui(ovx_create_gui(20, 50));
    ASSERT_TRUE(
        ovx_add_gui_image_element(gui.get(), record_call, bitmap(100, 30), 300, 0, OVX_GUI_FLAG_CENTERED));
    ASSERT_TRUE(ovx_add_gui_image_element(gui.get(), record_call, bitmap(100, 30), 0, 100, 0));
    // The insets shrink the hover areas. The second image covers x 20 to 120 and y 150 to 180,
    // which leaves 24 to 115 and 152 to 177, the lower limit included and the upper one not.
    gui->inset_top = 2;
    gui->inset_bottom = 3;
    gui->inset_left = 4;
    gui->inset_right = 5;
    struct Case {
        float x, y;
        int selected;
    };
    const Case cases[] = {
        // centred at x0 = 320: [270, 370), the insets narrow only the rows
        {269.99f, 60.0f, -1},
        {270.0f, 60.0f, 0},
        {369.99f, 60.0f, 0},
        {370.0f, 60.0f, -1},
        {320.0f, 51.99f, -1},
        {320.0f, 52.0f, 0},
        {320.0f, 76.99f, 0},
        {320.0f, 77.0f, -1},
        // left-aligned at x0 = 20: [24, 115) x [152, 177)
        {23.99f, 160.0f, -1},
        {24.0f, 160.0f, 1},
        {114.99f, 160.0f, 1},
        {115.0f, 160.0f, -1},
        {50.0f, 151.99f, -1},
        {50.0f, 152.0f, 1},
        {50.0f, 176.99f, 1},
        {50.0f, 177.0f, -1},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << t.x << ", " << t.y);
        // Some neighbouring cases differ by 0.01 pixels, which would pass for a mouse at rest and
        // leave the previous selection in place.
        ovx_gui_mouse_x = t.x + 10.0f; // always counts as moved
        tick(gui.get(), t.x, t.y, false);
        EXPECT_EQ(gui->selected, t.selected);
    }
}

// Drawing goes through the driver; a counting driver shows which elements are drawn and how.
struct Drawn {
    int element;
    bool hovered;
};
// Global because the drawing function of the driver is a lambda without captures, turned into a
// plain function pointer.
std::vector<Drawn> drawn;

TEST_F(GuiMenu, HoverOnlyElementsAreDrawnInTheHoverRow)
{
    // Static because the library keeps a pointer to the driver. Measuring still goes through the
    // Allegro functions, so the rows have their real heights while drawing is only recorded.
    static OVX_GUI_DRIVER counting = {ovx_gui_allegro_driver.get_element_width,
                                      ovx_gui_allegro_driver.get_element_height,
                                      [](OVX_GUI *, int i, bool hovered) {
                                          drawn.push_back({i, hovered});
                                      }};
    ovx_set_gui_driver(&counting);
    menu->element[2].flags |= OVX_GUI_FLAG_HOVER_ONLY;
    menu->element[4].flags |= OVX_GUI_FLAG_HOVER_ONLY | OVX_GUI_FLAG_STATIC;
    menu->selected = 1;
    // 123.5 lies in row 2, which covers 116 to 124, so hover-only element 2 is drawn. Element 4 is
    // hover-only and static and is left out, which makes five.
    ovx_gui_hover_y = 100.0f + 2 * 8 + 7.5f;
    drawn.clear();
    ovx_render_gui(menu.get());
    ASSERT_EQ(drawn.size(), 5u);
    const int expected[] = {0, 1, 2, 3, 5};
    for (size_t i = 0; i < drawn.size(); i++) {
        EXPECT_EQ(drawn[i].element, expected[i]);
        // hovered follows the selection, element 1, and not the row the pointer is in.
        EXPECT_EQ(drawn[i].hovered, expected[i] == 1);
    }
    // In row 4 element 2 is hidden too, so four of the six remain.
    ovx_gui_hover_y = 100.0f + 4 * 8; // the static one's row: never drawn
    drawn.clear();
    ovx_render_gui(menu.get());
    EXPECT_EQ(drawn.size(), 4u);
    drawn.clear();
    // Asking for the element directly does not get round the rule, and an index past the end or a
    // null GUI draws nothing.
    ovx_render_gui_element(menu.get(), 4, true);
    ovx_render_gui_element(menu.get(), 99, true);
    ovx_render_gui(nullptr);
    EXPECT_TRUE(drawn.empty());
    ovx_set_gui_driver(nullptr);
    EXPECT_EQ(ovx_gui_current_driver, &ovx_gui_allegro_driver);
}

} // namespace
