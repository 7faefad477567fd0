// Views: the fitting arithmetic of the three modes, composition, input mapping, clipping and
// depth projection, on memory bitmaps (no display needed).
#include "ovx/ovx.h"

#include <gtest/gtest.h>

namespace
{

// The fixture holds one window at a time. SetUp resets the globals, window() creates the target
// bitmap and the default view, and TearDown releases both. Tests that loop over cases call
// TearDown themselves at the end of each pass.
class ViewTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(al_init()); }

    void SetUp() override
    {
        // The fitting code takes the virtual size from these globals, so each test starts from 640
        // x 480, whatever the one before it set.
        ovx_virtual_display_width = 640;
        ovx_virtual_display_height = 480;
        ovx_flags = OVX_FLAG_MOUSE | OVX_FLAG_TOUCH;
    }

    void TearDown() override
    {
        ovx_destroy_view(ovx_default_view);
        // The bitmap must stop being the drawing target before it is destroyed.
        al_set_target_bitmap(nullptr);
        al_destroy_bitmap(target);
        // After a looping test TearDown runs once more from gtest, and the null keeps it from
        // freeing the same bitmap twice.
        target = nullptr;
    }

    // A default view fitted to a window of w x h, drawn into a memory bitmap of that size.
    OVX_VIEW *window(int w, int h, int flags)
    {
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        target = al_create_bitmap(w, h);
        al_set_target_bitmap(target);
        ovx_default_view = ovx_create_view(flags, 0, 0, w, h, 320, 240);
        // Selecting the view computes its scale and offsets and applies them to the current
        // target, so the bitmap has to be set first.
        ovx_select_view(ovx_default_view);
        return ovx_default_view;
    }

    ALLEGRO_BITMAP *target = nullptr;
};

constexpr int STRETCH = 0;
constexpr int LETTERBOX = OVX_FLAG_KEEP_ASPECT;
constexpr int FILL = OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL;

// Scales and translations map virtual coordinates to window pixels, while left, top, right and
// bottom give the visible part in virtual coordinates.
struct FitCase {
    int w, h, flags;
    float scale_x, scale_y, translate_x, translate_y;
    float left, top, right, bottom;
};

TEST_F(ViewTest, DerivedValuesInEveryFittingMode)
{
    // Letterbox takes the smaller of w / 640 and h / 480, fill the larger, and the rest is split
    // evenly. For 1280 x 720 the ratios are 2 and 1.5: letterbox gives (1280 - 960) / 2 = 160,
    // fill gives (720 - 960) / 2 = -120. Visible edges follow by inversion, so the fill top is 120
    // / 2 = 60.
    const FitCase cases[] = {
        // 16:9 window: bars left and right, or cropped top and bottom.
        {1280, 720, LETTERBOX, 1.5f, 1.5f, 160, 0, 0, 0, 640, 480},
        {1280, 720, FILL, 2.0f, 2.0f, 0, -120, 0, 60, 640, 420},
        {1280, 720, STRETCH, 2.0f, 1.5f, 0, 0, 0, 0, 640, 480},
        // The virtual aspect exactly: the same in all three modes.
        {1280, 960, LETTERBOX, 2.0f, 2.0f, 0, 0, 0, 0, 640, 480},
        {1280, 960, FILL, 2.0f, 2.0f, 0, 0, 0, 0, 640, 480},
        {1280, 960, STRETCH, 2.0f, 2.0f, 0, 0, 0, 0, 640, 480},
        // A tall window: bars above and below, or cropped at the sides.
        {480, 800, LETTERBOX, 0.75f, 0.75f, 0, 220, 0, 0, 640, 480},
        {480, 800, FILL, 800.0f / 480, 800.0f / 480, -293.333344f, 0, 176.0f, 0, 464.0f, 480},
        // Odd shapes: a strip and a window smaller than the virtual area.
        {1000, 100, LETTERBOX, 100.0f / 480, 100.0f / 480, 433.333344f, 0, 0, 0, 640, 480},
        {1000, 100, FILL, 1000.0f / 640, 1000.0f / 640, 0, -325, 0, 208, 640, 272},
        {333, 251, LETTERBOX, 333.0f / 640, 333.0f / 640, 0, 0.625f, 0, 0, 640, 480},
        {333, 251, FILL, 251.0f / 480, 251.0f / 480, -0.8333333f, 0, 1.59362543f, 0, 638.406372f, 480},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " flags " << c.flags);
        OVX_VIEW *v = window(c.w, c.h, c.flags);
        EXPECT_FALSE(v->need_update);
        EXPECT_FLOAT_EQ(v->scale_x, c.scale_x);
        EXPECT_FLOAT_EQ(v->scale_y, c.scale_y);
        // Offsets are small differences of larger numbers, such as (333 - 334.667) / 2, so their
        // rounding error calls for an absolute tolerance.
        EXPECT_NEAR(v->translate_x, c.translate_x, 1e-4);
        EXPECT_NEAR(v->translate_y, c.translate_y, 1e-4);
        EXPECT_NEAR(v->left, c.left, 1e-4);
        EXPECT_NEAR(v->top, c.top, 1e-4);
        EXPECT_NEAR(v->right, c.right, 1e-4);
        EXPECT_NEAR(v->bottom, c.bottom, 1e-4);
        // The view and bitmap are released here because the next window() call overwrites both
        // pointers.
        TearDown();
    }
}

TEST_F(ViewTest, StretchIgnoresTheOffsetWhileTheOtherModesApplyIt)
{
    window(1280, 960, STRETCH);
    OVX_VIEW *v = ovx_create_view(STRETCH, 50, 30, 640, 480, 0, 0);
    ovx_select_view(v);
    EXPECT_EQ(v->translate_x, 0.0f);
    ovx_adjust_view(v, LETTERBOX, 50, 30, 640, 480, 0, 0);
    // Adjusting only marks the view; the new values appear once it is selected.
    EXPECT_TRUE(v->need_update);
    ovx_select_view(v);
    // The offset is the view's own, so it reads 50 and not 100, although the default view scales
    // by 2.
    EXPECT_EQ(v->translate_x, 50.0f);
    EXPECT_EQ(v->translate_y, 30.0f);
    ovx_destroy_view(v);
}

TEST_F(ViewTest, ChildViewComposesWithTheDefaultViewForDrawingAndInput)
{
    window(1280, 720, LETTERBOX);
    // Fitting 640 x 480 into 320 x 240 gives the child a scale of 0.5, which the default view's
    // 1.5 turns into 0.75 on the window.
    OVX_VIEW *child = ovx_create_view(LETTERBOX, 100, 50, 320, 240, 0, 0);
    ovx_select_view(child);
    EXPECT_EQ(ovx_get_current_view(), child);
    float x = 0, y = 0;
    al_transform_coordinates(&ovx_current_transform, &x, &y);
    EXPECT_FLOAT_EQ(x, 160 + 100 * 1.5f);
    EXPECT_FLOAT_EQ(y, 50 * 1.5f);
    x = 640, y = 480;
    al_transform_coordinates(&ovx_current_transform, &x, &y);
    EXPECT_FLOAT_EQ(x, 310 + 640 * 0.75f);
    EXPECT_FLOAT_EQ(y, 75 + 480 * 0.75f);

    // The pointer is 30 and 60 pixels from the child's origin at (310, 75), and dividing by 0.75
    // gives 40 and 80.
    ovx_real_mouse_x = 310 + 30;
    ovx_real_mouse_y = 75 + 60;
    ovx_select_input_view(child);
    EXPECT_FLOAT_EQ(ovx_mouse_x, 40.0f);
    EXPECT_FLOAT_EQ(ovx_mouse_y, 80.0f);

    // Re-fitting the default view is picked up by the child's next selection.
    ovx_adjust_view(ovx_default_view, LETTERBOX, 0, 0, 640, 480, 320, 240);
    // The default view is selected first so that its new fit is computed before the child composes
    // with it. At scale 1 without bars the child's origin is just its offset.
    ovx_select_view(ovx_default_view);
    ovx_select_view(child);
    x = 0, y = 0;
    al_transform_coordinates(&ovx_current_transform, &x, &y);
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 50.0f);
    ovx_destroy_view(child);
    // Destroying the selected view must also clear the global pointer to it.
    EXPECT_EQ(ovx_current_view, nullptr);
}

TEST_F(ViewTest, InputMapsMouseAndTouchIntoVirtualCoordinates)
{
    window(1280, 720, LETTERBOX);
    ovx_real_mouse_x = 160;
    ovx_real_mouse_y = 0;
    // The expected values undo the letterbox: (1120 - 160) / 1.5 = 640 and 720 / 1.5 = 480. Slots
    // 0, 5 and 63 cover both ends of the touch range tested and one between.
    ovx_touch[0].real_x = 1120;
    ovx_touch[0].real_y = 720;
    ovx_touch[5].real_x = 460;
    ovx_touch[5].real_y = 360;
    ovx_touch[63].real_x = 160;
    ovx_select_input_view(ovx_default_view);
    EXPECT_FLOAT_EQ(ovx_mouse_x, 0.0f);
    EXPECT_FLOAT_EQ(ovx_mouse_y, 0.0f);
    EXPECT_FLOAT_EQ(ovx_touch[0].x, 640.0f);
    EXPECT_FLOAT_EQ(ovx_touch[0].y, 480.0f);
    EXPECT_FLOAT_EQ(ovx_touch[5].x, 200.0f);
    EXPECT_FLOAT_EQ(ovx_touch[5].y, 240.0f);
    EXPECT_FLOAT_EQ(ovx_touch[63].x, 0.0f);

    // Without the devices' bits the positions are left alone.
    ovx_flags = 0;
    // If these were still mapped, the mouse would move to 200 and the touch to 0, so the old
    // results below show that neither was touched.
    ovx_real_mouse_x = 460;
    ovx_touch[5].real_x = 160;
    ovx_select_input_view(ovx_default_view);
    EXPECT_FLOAT_EQ(ovx_mouse_x, 0.0f);
    EXPECT_FLOAT_EQ(ovx_touch[5].x, 200.0f);
}

TEST_F(ViewTest, InputViewMarkedForUpdateIsRecomputedAndTheCurrentViewKept)
{
    window(1280, 720, LETTERBOX);
    OVX_VIEW *child = ovx_create_view(STRETCH, 0, 0, 320, 240, 0, 0);
    ovx_select_view(child);
    ovx_adjust_view(ovx_default_view, FILL, 0, 0, 1280, 720, 320, 240);
    ovx_real_mouse_x = 200;
    ovx_real_mouse_y = 280;
    // The pending fill fit has scale 2 and y offset -120, so the pointer maps to 200 / 2 = 100 and
    // (280 + 120) / 2 = 200. The old letterbox values would give about 26.7 for x.
    ovx_select_input_view(ovx_default_view);
    EXPECT_FLOAT_EQ(ovx_mouse_x, 100.0f);
    EXPECT_FLOAT_EQ(ovx_mouse_y, 200.0f);
    EXPECT_EQ(ovx_current_view, child);
    ovx_destroy_view(child);
}

TEST_F(ViewTest, SelectionClipsToTheVisibleRectangle)
{
    // The request x, y, w, h is in virtual coordinates, and cx, cy, cw, ch is the expected clip in
    // window pixels.
    struct ClipCase {
        int flags;
        float x, y, w, h;
        int cx, cy, cw, ch;
    };
    // In the third case, x is 160 + 10 * 1.5 = 175 and the size is 100 * 1.5 by 50 * 1.5. In the
    // fifth, y 0 is raised to 60, which lands on window row 60 * 2 - 120 = 0.
    const ClipCase cases[] = {
        {LETTERBOX, 0, 0, 0, 0, 160, 0, 960, 720},
        {FILL, 0, 0, 0, 0, 0, 0, 1280, 720},
        {LETTERBOX, 10, 10, 100, 50, 175, 15, 150, 75},
        // Only the corner is clamped into the visible area (y to 60 when filling); the size is not.
        {LETTERBOX, -20, -40, 100, 50, 160, 0, 150, 75},
        {FILL, 0, 0, 640, 100, 0, 0, 1280, 200},
        // A zero in either size means the whole visible area.
        {LETTERBOX, 10, 10, 100, 0, 160, 0, 960, 720},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        window(1280, 720, c.flags);
        ovx_set_clipping_rectangle(c.x, c.y, c.w, c.h);
        int x, y, w, h;
        al_get_clipping_rectangle(&x, &y, &w, &h);
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
        TearDown();
    }
}

TEST_F(ViewTest, DepthProjection)
{
    window(640, 480, LETTERBOX);
    EXPECT_FLOAT_EQ(ovx_project_x(100, 0), 100.0f);
    // The distance to the focus is scaled by width / (width + z): 320 - 320 * 640 / 1280 = 160.
    EXPECT_FLOAT_EQ(ovx_project_x(0, 640), 160.0f);
    EXPECT_FLOAT_EQ(ovx_project_y(0, 640), 120.0f);
    // A negative depth enlarges: the factor is 640 / 320 = 2, so x is 320 - 640 = -320.
    EXPECT_FLOAT_EQ(ovx_project_x(0, -320), -320.0f);
    // At z = -640 the divisor is zero, and there and beyond it the result is the fixed value
    // -65536.
    EXPECT_FLOAT_EQ(ovx_project_x(0, -640), -65536.0f);
    EXPECT_FLOAT_EQ(ovx_project_y(0, -1000), -65536.0f);
    ovx_set_view_focus(ovx_default_view, 0, 0);
    EXPECT_FLOAT_EQ(ovx_project_x(100, 640), 50.0f);
    // The projection distance follows the virtual width, so with a width of 320 a depth of 320 is
    // enough to halve.
    ovx_set_view_virtual_dimensions(ovx_default_view, 320, 240);
    EXPECT_FLOAT_EQ(ovx_project_x(100, 320), 50.0f);

    float x = 0, y = 480;
    EXPECT_TRUE(ovx_project_coordinates(640, 320, 240, &x, &y, 640));
    EXPECT_FLOAT_EQ(x, 160.0f);
    EXPECT_FLOAT_EQ(y, 360.0f);
    // Either coordinate may be null and is then skipped; depth 0 leaves y as it was.
    EXPECT_TRUE(ovx_project_coordinates(640, 320, 240, nullptr, &y, 0));
    EXPECT_FLOAT_EQ(y, 360.0f);
    // Unlike ovx_project_x, this call reports the failure through its result and leaves both
    // coordinates unchanged.
    EXPECT_FALSE(ovx_project_coordinates(640, 320, 240, &x, &y, -640));
    EXPECT_FLOAT_EQ(x, 160.0f);
    EXPECT_FLOAT_EQ(y, 360.0f);
}

TEST_F(ViewTest, StoreAndRestoreCopyTheWholeCurrentView)
{
    window(1280, 720, LETTERBOX);
    OVX_VIEW saved;
    ovx_store_state(&saved);
    EXPECT_FLOAT_EQ(saved.translate_x, 160.0f);
    ovx_adjust_view(ovx_default_view, FILL, 0, 0, 1280, 720, 1, 2);
    // Passing null selects the default view, which computes the fill fit prepared above.
    ovx_select_view(nullptr);
    EXPECT_FLOAT_EQ(ovx_default_view->translate_y, -120.0f);
    // Restoring writes the saved values back into the view itself, so the flags and the focus
    // return along with the derived offsets.
    ovx_restore_state(&saved);
    EXPECT_FLOAT_EQ(ovx_default_view->translate_x, 160.0f);
    EXPECT_FLOAT_EQ(ovx_default_view->translate_y, 0.0f);
    EXPECT_EQ(ovx_default_view->flags, LETTERBOX);
    EXPECT_FLOAT_EQ(ovx_default_view->vp_x, 320.0f);
}

} // namespace
