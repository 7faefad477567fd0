// Fixtures for the framework's optional modules.
#include "support/modules_display.h"

#include "ovx/ovx.h"

// Brings the framework up with or without a window, and gives drawing tests an off-screen canvas
// to read back. The canvas is made once the window exists, and clear makes it the drawing target.
// pixels then repacks its bytes, and TearDown destroys it before the framework finishes.
void ModulesDisplayTest::SetUp()
{
    ASSERT_TRUE(ovx_initialize("Modules", WIDTH, HEIGHT, 60, nullptr, nullptr, 0, nullptr));
    ASSERT_NE(ovx_display, nullptr);
    ASSERT_EQ(al_get_display_width(ovx_display), WIDTH);
    canvas = al_create_bitmap(WIDTH, HEIGHT);
    ASSERT_NE(canvas, nullptr);
    clear();
}

void ModulesHeadlessTest::SetUp()
{
    ASSERT_TRUE(ovx_initialize("Modules", 640, 480, 60, nullptr, nullptr, OVX_FLAG_NO_DISPLAY, nullptr));
}

void ModulesHeadlessTest::TearDown()
{
    ovx_finish();
}

void ModulesDisplayTest::TearDown()
{
    if (canvas) {
        // The canvas may still be the drawing target, so the target moves away first.
        al_set_target_backbuffer(ovx_display);
        al_destroy_bitmap(canvas);
    }
    ovx_finish();
}

void ModulesDisplayTest::clear(ALLEGRO_COLOR color)
{
    al_set_target_bitmap(canvas);
    ovx_select_view(nullptr);
    al_clear_to_color(color);
}

std::vector<uint32_t> ModulesDisplayTest::pixels()
{
    std::vector<uint32_t> result(WIDTH * HEIGHT);
    al_hold_bitmap_drawing(false);
    // This format puts the bytes in memory as R, G, B, A, the order read below.
    ALLEGRO_LOCKED_REGION *region =
        al_lock_bitmap(canvas, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (!region)
        return result;
    for (int y = 0; y < HEIGHT; y++) {
        const uint8_t *row = static_cast<const uint8_t *>(region->data) + y * region->pitch;
        for (int x = 0; x < WIDTH; x++)
            result[y * WIDTH + x] = modules_rgba(row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
    }
    al_unlock_bitmap(canvas);
    return result;
}
