// Collision boxes: edges, moves, the overlap test, push-out positions and the box file format.
#include "ovx/collision.h"

#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

// Hands the box back to ovx_destroy_collision_object, so a box is released even when an ASSERT
// returns early from a test. unique_ptr skips the deleter for null, so a failed load needs no
// special case.
struct BoxDeleter {
    void operator()(OVX_COLLISION_OBJECT *box) const { ovx_destroy_collision_object(box); }
};
using Box = std::unique_ptr<OVX_COLLISION_OBJECT, BoxDeleter>;

// rx and ry place the box relative to its object's position, and tw and th are the spacing of
// samples along horizontal and vertical edges. The default of 32 exceeds the 16-pixel boxes used
// below, so each of their edges gets a single sample, at its start.
Box make_box(float rx, float ry, float w, float h, int tw = 32, int th = 32, int flags = 0)
{
    return Box(ovx_create_collision_object(rx, ry, w, h, tw, th, flags));
}

class Collision : public testing::Test
{
  protected:
    // A fatal failure here keeps the test body from running, so no test uses Allegro's file
    // functions uninitialised.
    void SetUp() override { ASSERT_TRUE(al_init()); }
};

} // namespace

TEST_F(Collision, EdgesAreInclusive)
{
    Box box = make_box(8, 8, 16, 16);
    ovx_move_collision_object_xy(box.get(), 100, 50);
    // Edges are position plus offset, and the far one is a pixel short of the full size: 100 + 8 =
    // 108 on the left, 100 + 8 + 16 - 1 = 123 on the right.
    EXPECT_EQ(ovx_get_collision_object_left_x(box.get()), 108);
    EXPECT_EQ(ovx_get_collision_object_right_x(box.get()), 123);
    EXPECT_EQ(ovx_get_collision_object_top_y(box.get()), 58);
    EXPECT_EQ(ovx_get_collision_object_bottom_y(box.get()), 73);
    // The game's boxes hold midpoint, start corner and end corner on every edge.
    EXPECT_EQ(box->top.points, 3);
    // Edge points stay relative to the object, so the move to 100 does not show in them: the
    // midpoint is 8 + 16 / 2 = 16 and the end corner 8 + 16 - 1 = 23.
    EXPECT_EQ(box->top.point[0].x, 16.0f);
    EXPECT_EQ(box->top.point[1].x, 8.0f);
    EXPECT_EQ(box->top.point[2].x, 23.0f);
    EXPECT_EQ(box->right.point[0].y, 16.0f);
    EXPECT_EQ(box->right.point[2].y, 23.0f);
}

TEST_F(Collision, EdgeSamplesFollowTheSpacing)
{
    Box box = make_box(0, 0, 17, 5, 4, 2);
    ASSERT_EQ(box->bottom.points, 1 + 5 + 1); // samples at 0, 4, 8, 12, 16
    EXPECT_EQ(box->bottom.point[0].x, 8.5f);
    // The sample at 16 lands on the end corner, which is still added after it, so the same point
    // appears twice.
    EXPECT_EQ(box->bottom.point[5].x, 16.0f);
    EXPECT_EQ(box->bottom.point[6].x, 16.0f);
    EXPECT_EQ(box->bottom.point[6].y, 4.0f);
    // Vertical edges use th: a height of 5 at spacing 2.
    EXPECT_EQ(box->left.points, 1 + 3 + 1); // samples at 0, 2, 4
}

TEST_F(Collision, LongEdgesAndBadSpacingsStayInBounds)
{
    // 1000 / 1 would need 1002 points; zero and negative spacings would never advance.
    struct Case {
        float w, h;
        int tw, th;
    } cases[] = {{1000, 1000, 1, 1}, {64, 64, 0, -3}, {1e30f, 8, 32, 32}};
    for (const Case &c : cases) {
        Box box = make_box(0, 0, c.w, c.h, c.tw, c.th);
        ASSERT_TRUE(box);
        for (const OVX_COLLISION_LIST *list : {&box->top, &box->bottom, &box->left, &box->right}) {
            EXPECT_LE(list->points, OVX_COLLISION_LIST_MAX_POINTS);
            EXPECT_GE(list->points, 2);
        }
        // The end corner takes the last slot even when the samples are capped. For 1e30f,
        // subtracting 1 changes nothing at float precision, so the expected value is the width
        // itself.
        EXPECT_EQ(box->top.point[box->top.points - 1].x, c.w - 1); // still ends at the far corner
    }
    // An edge of zero length has no room for even the sample at its start.
    Box empty = make_box(0, 0, 0, 0);
    EXPECT_EQ(empty->top.points, 2); // midpoint and end point only
}

TEST_F(Collision, OverlapAtTouchingEdges)
{
    // Box a covers 0 to 15 on both axes. With b at 15 they share one column; at 15.5 b starts past
    // a's last pixel, and at -15.01 it ends at about -0.01, just before a's first.
    Box a = make_box(0, 0, 16, 16);
    Box b = make_box(0, 0, 16, 16);
    struct Case {
        float bx, by;
        bool overlap;
    } cases[] = {
        {15, 0, true},  {16, 0, false}, {-15, 0, true},    {-16, 0, false},     {0, 15, true},
        {0, 16, false}, {15, 15, true}, {15.5f, 0, false}, {0, -15.01f, false}, {0, 0, true},
    };
    for (const Case &c : cases) {
        ovx_move_collision_object_xy(b.get(), c.bx, c.by);
        EXPECT_EQ(ovx_check_object_collision(a.get(), b.get()), c.overlap) << c.bx << "," << c.by;
        // The answer must not depend on which box is passed first.
        EXPECT_EQ(ovx_check_object_collision(b.get(), a.get()), c.overlap) << c.bx << "," << c.by;
    }
    // Every ordered comparison with NaN is false, so a check that merely looked for a gap would
    // find none and report an overlap.
    ovx_move_collision_object_xy(b.get(), NAN, 0);
    EXPECT_FALSE(ovx_check_object_collision(a.get(), b.get()));
    EXPECT_FALSE(ovx_check_object_collision(b.get(), a.get()));
    ovx_move_collision_object_xy(b.get(), 0, NAN);
    EXPECT_FALSE(ovx_check_object_collision(a.get(), b.get()));
}

TEST_F(Collision, SamePositionOverlapsForTinyBoxes)
{
    // A one-pixel box has its left and right edges at the same coordinate, here 300.25 + 12 =
    // 312.25, so strict comparisons would miss the overlap.
    Box a = make_box(12, 12, 1, 1);
    Box b = make_box(12, 12, 1, 1);
    ovx_move_collision_object_xy(a.get(), 300.25f, 7);
    ovx_move_collision_object_xy(b.get(), 300.25f, 7);
    EXPECT_TRUE(ovx_check_object_collision(a.get(), b.get()));
}

TEST_F(Collision, MovesRecordPreviousPositionAndMovement)
{
    Box box = make_box(0, 0, 16, 16);
    // A new box starts at 0, 0, so its first move counts from there.
    ovx_move_collision_object_xy(box.get(), 10, 20);
    EXPECT_EQ(box->ox, 0);
    EXPECT_EQ(box->oy, 0);
    EXPECT_EQ(box->vx, 10);
    EXPECT_EQ(box->vy, 20);
    ovx_move_collision_object_xy(box.get(), 12, 18);
    EXPECT_EQ(box->ox, 10);
    EXPECT_EQ(box->oy, 20);
    EXPECT_EQ(box->vx, 2);
    EXPECT_EQ(box->vy, -2);
    // The movement is the new position minus the old one: 5 - 12 = -7.
    ovx_move_collision_object_x(box.get(), 5);
    EXPECT_EQ(box->vx, -7);
    EXPECT_EQ(box->vy, -2); // the other axis keeps its last movement
    // Recreating works on the same object, which the smart pointer goes on owning, and clears its
    // position and movement.
    ovx_recreate_collision_object(box.get(), 1, 1, 4, 4, 32, 32, 9);
    EXPECT_EQ(box->x, 0);
    EXPECT_EQ(box->vx, 0);
    EXPECT_EQ(box->flags, 9);
}

TEST_F(Collision, PushOutPositions)
{
    Box a = make_box(8, 8, 16, 16); // spans 8..23 relative
    Box b = make_box(0, 0, 32, 32);
    ovx_move_collision_object_xy(b.get(), 100, 200);                  // spans 100..131, 200..231
    // The result is a position for a, not for its edge, so a's own offset is taken off too: at 76
    // it spans 84 to 99, flush against b's left edge at 100.
    EXPECT_EQ(ovx_get_object_left_x(a.get(), b.get()), 100 - 16 - 8); // right edge at 99
    EXPECT_EQ(ovx_get_object_right_x(a.get(), b.get()), 131 - 8 + 1); // left edge at 132
    EXPECT_EQ(ovx_get_object_top_y(a.get(), b.get()), 200 - 16 - 8);
    EXPECT_EQ(ovx_get_object_bottom_y(a.get(), b.get()), 231 - 8 + 1);

    ovx_move_collision_object_xy(a.get(), 90, 190);
    // Only the latest move picks the side. Going from 90, 190 to 95, 185 gives a movement of 5,
    // -5, so a is put back to the left of b and below it.
    ovx_move_collision_object_xy(a.get(), 95, 185); // moved right and up
    EXPECT_EQ(ovx_get_object_collision_x(a.get(), b.get()), 76);
    EXPECT_EQ(ovx_get_object_collision_y(a.get(), b.get()), 224);
    ovx_move_collision_object_xy(a.get(), 94, 190); // left and down
    EXPECT_EQ(ovx_get_object_collision_x(a.get(), b.get()), 124);
    EXPECT_EQ(ovx_get_object_collision_y(a.get(), b.get()), 176);
    // Repeating the position sets the movement to zero; with no direction to push back along, a's
    // current coordinates are returned.
    ovx_move_collision_object_xy(a.get(), 94, 190); // no movement
    EXPECT_EQ(ovx_get_object_collision_x(a.get(), b.get()), 94);
    EXPECT_EQ(ovx_get_object_collision_y(a.get(), b.get()), 190);
    // The position returned for rightward movement really does separate the boxes. Vertically they
    // still overlap, 198 to 213 against 200 to 231, so x alone decides.
    ovx_move_collision_object_xy(a.get(), 76, 190);
    EXPECT_FALSE(ovx_check_object_collision(a.get(), b.get()));
}

namespace
{

// ex and ey are the size less one, measured from the near corner and not from the object: a
// 16-pixel box at offset 8 stores 15, not 23.
std::vector<uint8_t> box_file(int version, const char *rx, const char *ry, const char *ex, const char *ey,
                              int32_t flags)
{
    CoreBytes bytes;
    bytes.text("OVX_COBJECT").zeros(4).u8(version);
    bytes.text_float(rx).text_float(ry).text_float(ex).text_float(ey).le32(flags);
    return bytes.data;
}

} // namespace

TEST_F(Collision, FileFormatIsByteExact)
{
    // Four different flag bytes make a wrong byte order visible.
    Box box = make_box(8, 8, 16, 16, 32, 32, 0x01020304);
    std::vector<uint8_t> written =
        core_capture([&](ALLEGRO_FILE *fp) { ovx_save_collision_object_f(box.get(), fp); });
    EXPECT_EQ(written, box_file(0, "8.000000", "8.000000", "15.000000", "15.000000", 0x01020304));

    Box odd = make_box(-2.5f, 0, 40, 3);
    written = core_capture([&](ALLEGRO_FILE *fp) { ovx_save_collision_object_f(odd.get(), fp); });
    EXPECT_EQ(written, box_file(0, "-2.500000", "0.000000", "39.000000", "2.000000", 0));
}

TEST_F(Collision, SavedBoxLoadsUnchanged)
{
    Box box = make_box(12, 12, 40, 40, 32, 32, 7);
    std::string path = test_env_home() + "/orb.cob";
    ASSERT_TRUE(ovx_save_collision_object(box.get(), path.c_str()));
    // The file does not hold the sample spacing, so the loader has to be given the same 32, 32 for
    // the point counts to match.
    Box loaded(ovx_load_collision_object(path.c_str(), 32, 32));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ovx_get_collision_object_left_x(loaded.get()), 12);
    // The stored 39 must become a width of 40 again: 12 + 40 - 1 = 51.
    EXPECT_EQ(ovx_get_collision_object_right_x(loaded.get()), 51);
    EXPECT_EQ(ovx_get_collision_object_top_y(loaded.get()), 12);
    EXPECT_EQ(ovx_get_collision_object_bottom_y(loaded.get()), 51);
    EXPECT_EQ(loaded->flags, 7);
    EXPECT_EQ(loaded->top.points, box->top.points);
    EXPECT_FALSE(ovx_load_collision_object((test_env_home() + "/missing.cob").c_str(), 32, 32));
    EXPECT_FALSE(ovx_save_collision_object(box.get(), (test_env_home() + "/no/such/dir.cob").c_str()));
}

TEST_F(Collision, LoaderHeaderAndVersion)
{
    // A fixture written by hand reads back as the box it describes, with the caller's spacing.
    std::vector<uint8_t> file = box_file(0, "0.000000", "0.000000", "15.000000", "15.000000", -1);
    ALLEGRO_FILE *fp = core_open_bytes(file);
    Box box(ovx_load_collision_object_f(fp, 4, 4));
    // The stream still belongs to the caller after a load.
    al_fclose(fp);
    ASSERT_TRUE(box);
    EXPECT_EQ(ovx_get_collision_object_right_x(box.get()), 15);
    // -1 is a valid flags value although Allegro's integer reads also return it on failure, so it
    // cannot by itself mean a short read.
    EXPECT_EQ(box->flags, -1);
    // A width of 16 at spacing 4 has samples at 0, 4, 8 and 12, plus midpoint and end.
    EXPECT_EQ(box->top.points, 1 + 4 + 1);

    // Another version gives the default 32 x 32 box and reads nothing more.
    file = box_file(1, "0.000000", "0.000000", "15.000000", "15.000000", 0);
    fp = core_open_bytes(file);
    box.reset(ovx_load_collision_object_f(fp, 32, 32));
    ASSERT_TRUE(box);
    EXPECT_EQ(ovx_get_collision_object_right_x(box.get()), 31);
    // The header is 11 bytes of magic, 4 zeros and the version byte.
    EXPECT_EQ(al_ftell(fp), 16);
    al_fclose(fp);

    std::vector<uint8_t> cut = box_file(0, "1.000000", "1.000000", "1.000000", "1.000000", 0);
    cut.pop_back(); // one byte short of the flags
    std::vector<std::vector<uint8_t>> bad = {
        CoreBytes().text("OVX_COBJECTX").zeros(4).data, // longer magic
        CoreBytes().text("OVX_COBJEC").zeros(6).data,   // shorter magic
        CoreBytes().text("OVX_COBJECT").zeros(2).data,  // short header
        {},
        std::vector<uint8_t>(cut.begin(), cut.begin() + 30), // cut inside the values
        cut,
    };
    for (std::vector<uint8_t> &bytes : bad) {
        fp = core_open_bytes(bytes);
        box.reset(ovx_load_collision_object_f(fp, 32, 32));
        // A rejected file yields null, not the default box that an unknown version gets.
        EXPECT_FALSE(box) << bytes.size();
        al_fclose(fp);
    }
}
