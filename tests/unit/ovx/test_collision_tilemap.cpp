// Collision tilemaps: side checks on crossing only, slopes, resolution, walking, the repeating
// grid, maps without cells, and the file format byte by byte.
#include "ovx/collision_tilemap.h"

#include "support/core_bytes.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

constexpr int T = 16; // tile size of the test maps
// Serves as both width and height, so the default map spans W * T = 64 pixels each way before the
// grid repeats.
constexpr int W = 4;  // map size in tiles

// The wrapper releases the map even when an ASSERT leaves a test early. unique_ptr does not call
// its deleter for a null pointer, so a refused map needs no special handling.
struct MapDeleter {
    void operator()(OVX_COLLISION_TILEMAP *map) const { ovx_destroy_collision_tilemap(map); }
};
struct BoxDeleter {
    void operator()(OVX_COLLISION_OBJECT *box) const { ovx_destroy_collision_object(box); }
};
using Map = std::unique_ptr<OVX_COLLISION_TILEMAP, MapDeleter>;
using Box = std::unique_ptr<OVX_COLLISION_OBJECT, BoxDeleter>;

// The caller owns the result. It is null when the sizes are refused, so tests with unusual sizes
// check it before use.
Map make_map(int width = W, int height = W, int tile_width = T, int tile_height = T)
{
    return Map(ovx_create_collision_tilemap(width, height, tile_width, tile_height));
}

// A 16 x 16 box at offset (0, 0) standing at (x0, y0) and then moved to (x1, y1).
Box moved_box(float x0, float y0, float x1, float y1)
{
    // With 16 pixels of size the box covers x to x + 15 and y to y + 15. The edge numbers in the
    // tests below follow from that: at y = 10 the bottom edge is 25, not 26.
    Box box(ovx_create_collision_object(0, 0, 16, 16, 32, 32, 0));
    // Two moves are needed because the checks compare the previous position with the current one.
    // The first call sets the start of the step and the second makes the step itself.
    ovx_move_collision_object_xy(box.get(), x0, y0);
    ovx_move_collision_object_xy(box.get(), x1, y1);
    return box;
}

// Replaces the tile's flags and hangs a table of T heights on it, one per pixel along the slope.
// The table is handed over to the tile and no test frees it. The callback is a plain function
// pointer, so only lambdas without captures can be passed.
void give_slope(OVX_COLLISION_TILE *tile, int flags, int (*height)(int))
{
    tile->flags = flags;
    tile->slope = static_cast<int8_t *>(malloc(T));
    for (int i = 0; i < T; i++)
        tile->slope[i] = static_cast<int8_t>(height(i));
}

// Ends a capture begun with CaptureStdout and returns its text. The two calls must be paired,
// since googletest allows only one stdout capture at a time. The flush pushes out what printf
// still holds in its buffer.
std::string captured_stdout()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A flat floor acts on the change of row, not on overlap. The three boxes cross into the floor's
// row, move within it, and leave it upwards; only the first is stopped.
TEST(CollisionTilemap, FloorStopsOnlyInTheTickTheBottomCrossesIntoItsRow)
{
    Map map = make_map();
    // Tiles are indexed by row first, then column.
    map->tile[2][0].flags = OVX_COLLISION_FLAG_TOP; // y 32 to 47

    Box landing = moved_box(0, 10, 0, 20); // bottom edge 25 -> 35
    EXPECT_TRUE(ovx_check_tilemap_collision_bottom(landing.get(), map.get()));
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_y(landing.get(), map.get()), 16); // bottom at 31

    // The bottom edge goes from 35 to 40, and both lie in row 2, so no row is entered.
    Box inside = moved_box(0, 20, 0, 25); // already in the row: a one-way platform lets it pass
    EXPECT_FALSE(ovx_check_tilemap_collision_bottom(inside.get(), map.get()));
    // The bottom edge goes from 40 to 30 and leaves row 2 upwards, while the top edge goes from 25
    // to 15 and enters row 0, which has no flags. Neither check may fire.
    Box rising = moved_box(0, 25, 0, 15);
    EXPECT_FALSE(ovx_check_tilemap_collision_top(rising.get(), map.get()));
    EXPECT_FALSE(ovx_check_tilemap_collision_bottom(rising.get(), map.get()));
}

// A flag names the side of the tile that blocks. A box moving right therefore meets the tile's
// LEFT flag, and a box moving up meets its BOTTOM flag. Each direction is tried with the blocking
// flag and with the opposite one.
TEST(CollisionTilemap, EachSideStopsOnlyMovesTowardsItsOwnFlag)
{
    struct Case {
        int row, column, flags;
        float x0, y0, x1, y1;
        bool (*check)(OVX_COLLISION_OBJECT *, OVX_COLLISION_TILEMAP *);
        bool stopped;
    };
    // The moves are just long enough to change tile. From x 0 to 4 the right edge goes from 15 to
    // 19 and enters column 1; from x 18 to 14 the left edge enters column 0; from y 20 to 14 the
    // top edge enters row 0.
    const Case cases[] = {
        {0, 1, OVX_COLLISION_FLAG_LEFT, 0, 0, 4, 0, ovx_check_tilemap_collision_right, true},
        {0, 1, OVX_COLLISION_FLAG_RIGHT, 0, 0, 4, 0, ovx_check_tilemap_collision_right, false},
        {0, 0, OVX_COLLISION_FLAG_RIGHT, 18, 0, 14, 0, ovx_check_tilemap_collision_left, true},
        {0, 0, OVX_COLLISION_FLAG_LEFT, 18, 0, 14, 0, ovx_check_tilemap_collision_left, false},
        {0, 0, OVX_COLLISION_FLAG_BOTTOM, 0, 20, 0, 14, ovx_check_tilemap_collision_top, true},
        {0, 0, OVX_COLLISION_FLAG_TOP, 0, 20, 0, 14, ovx_check_tilemap_collision_top, false},
        // Moving away from a stopping side is never stopped.
        {0, 0, OVX_COLLISION_FLAG_RIGHT, 14, 0, 18, 0, ovx_check_tilemap_collision_left, false},
    };
    for (const Case &c : cases) {
        // A new map for each case keeps the flag of one case from stopping the box of the next.
        Map map = make_map();
        map->tile[c.row][c.column].flags = c.flags;
        Box box = moved_box(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(c.check(box.get(), map.get()), c.stopped)
            << "flags " << c.flags << " move " << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

// Resolution looks only at the direction of the last move and the tile the leading edge ended in.
// No tile here has a flag, yet the positions still snap, so callers must ask the matching check
// first and resolve only after a hit.
TEST(CollisionTilemap, ResolutionRestsAgainstTheTileBoundary)
{
    Map map = make_map();
    // The left edge ends at 37.5 in column 2, which covers 32 to 47, so the box is put at 48, the
    // first pixel to the right of it. It started in that column too, which shows that no crossing
    // is required.
    Box left = moved_box(40, 0, 37.5f, 0);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_x(left.get(), map.get()), 48);
    Box right = moved_box(0, 0, 4, 0); // right edge 19 lies in the tile from 16
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_x(right.get(), map.get()), 0);
    // The top edge ends at 14 in row 0, so the box is put at the start of row 1.
    Box up = moved_box(0, 20, 0, 14);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_y(up.get(), map.get()), 16);
    // Without movement on an axis there is no leading edge, and the coordinate comes back as it
    // is.
    Box still = moved_box(5, 7, 5, 7);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_x(still.get(), map.get()), 5);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_y(still.get(), map.get()), 7);
}

TEST(CollisionTilemap, GridAndResolutionRepeatOneMapSizeApartOnBothSidesOfTheOrigin)
{
    Map map = make_map();
    map->tile[1][2].flags = OVX_COLLISION_FLAG_TOP;
    const float span = W * T;
    // The samples cover a whole tile start, a fraction, the last column and two places left of the
    // origin. Near 64000 a float still resolves 1/256, so 63.9 stays in the last column after the
    // shift by 1000 maps.
    for (float x : {0.0f, 37.5f, 63.9f, -0.5f, -17.0f}) {
        for (float y : {0.0f, 20.0f, -1.0f}) {
            // Comparing pointers proves that the very same cell is returned, not just one with
            // equal flags.
            OVX_COLLISION_TILE *tile = ovx_get_collision_tile(map.get(), x, y);
            EXPECT_EQ(ovx_get_collision_tile(map.get(), x - 10 * span, y), tile) << x << "," << y;
            EXPECT_EQ(ovx_get_collision_tile(map.get(), x + 1000 * span, y - 7 * span), tile)
                << x << "," << y;
        }
    }
    // Division must round down, not towards zero. Pixel -1 belongs to column -1, which wraps to 3;
    // rounding towards zero would give column 0.
    EXPECT_EQ(ovx_get_collision_tile_x(map.get(), -1), W - 1);
    // Pixel -65 divided by 16 rounds down to row -5, which wraps to 3.
    EXPECT_EQ(ovx_get_collision_tile_y(map.get(), -1 - span), W - 1);

    // Moves ending left of or above the origin resolve like the same moves one map size on.
    struct Move {
        float x0, y0, x1, y1;
    };
    // The moves go right twice, left once, up once and down once, with ends on the negative side
    // of the origin.
    for (const Move &m : {Move{-10, 0, -5, 0}, Move{-30, 0, -25, 0}, Move{-20, 0, -24.5f, 0},
                          Move{0, -3, 0, -10}, Move{0, -20, 0, -10}}) {
        Box near = moved_box(m.x0, m.y0, m.x1, m.y1);
        // Both axes are shifted, so the axis that does not move must also come back exactly one
        // span apart.
        Box far = moved_box(m.x0 + span, m.y0 + span, m.x1 + span, m.y1 + span);
        EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_x(near.get(), map.get()) + span,
                        ovx_get_tilemap_collision_x(far.get(), map.get()))
            << m.x0 << " -> " << m.x1;
        EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_y(near.get(), map.get()) + span,
                        ovx_get_tilemap_collision_y(far.get(), map.get()))
            << m.y0 << " -> " << m.y1;
    }
    Box crossing = moved_box(-10, 0, -5, 0); // right edge 10: stopped one pixel left of 0
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_x(crossing.get(), map.get()), -16);
}

TEST(CollisionTilemap, FlagAndDataQueries)
{
    Map map = make_map();
    OVX_COLLISION_TILE *tile = &map->tile[1][1];
    tile->flags = OVX_COLLISION_FLAG_TOP | OVX_COLLISION_FLAG_LEFT;
    // Two values are allocated because index 1 is read below; calloc leaves the first one at 0.
    tile->data = static_cast<int32_t *>(calloc(2, sizeof(int32_t)));
    tile->data[1] = 77;
    // The query returns the tile's flags masked by the argument. Bit 0x80 is asked for but not set
    // on the tile, so it is absent from the result.
    EXPECT_EQ(ovx_get_collision_tilemap_flag(map.get(), OVX_COLLISION_FLAG_LEFT | 0x80, 20, 20),
              OVX_COLLISION_FLAG_LEFT);
    EXPECT_EQ(ovx_get_collision_tilemap_data(map.get(), 1, 20, 20), 77);
    EXPECT_EQ(ovx_get_collision_tilemap_data(map.get(), 1, 0, 0), 0); // a tile without data
    // The third argument lists flags that must be set and the fourth those that must not be. TOP
    // is set and SLOPE is not, so the test passes; the next call fails because LEFT is set, and
    // the last because BOTTOM is not.
    EXPECT_TRUE(ovx_check_collision_tilemap_flag(map.get(), OVX_COLLISION_FLAG_TOP, OVX_COLLISION_FLAG_SLOPE,
                                                 20, 20));
    EXPECT_FALSE(
        ovx_check_collision_tilemap_flag(map.get(), OVX_COLLISION_FLAG_TOP, OVX_COLLISION_FLAG_LEFT, 20, 20));
    EXPECT_FALSE(ovx_check_collision_tilemap_flag(map.get(), OVX_COLLISION_FLAG_BOTTOM, 0, 20, 20));
    EXPECT_FALSE(ovx_check_tilemap_collision());
}

// A size of zero is legal and gives a map on which every query falls back to a neutral answer: no
// collision, the box's own position, a null tile, index 0 or no flags. Dividing by a zero tile
// size must not happen on the way. Negative sizes are refused at creation.
TEST(CollisionTilemap, MapsWithoutCellsOrTileSizeStopNothing)
{
    // Each row is width, height, tile width, tile height.
    const int sizes[][4] = {{0, 0, T, T}, {0, 5, T, T}, {W, W, 0, 0}, {W, W, T, 0}};
    for (const auto &s : sizes) {
        Map map = make_map(s[0], s[1], s[2], s[3]);
        ASSERT_TRUE(map);
        if (map->tile)
            map->tile[0][0].flags = 0x1F;
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " tiles of " << s[2] << "x" << s[3]);
        // One box moves right and down, the other left and up, so each side check sees a move in
        // its own direction.
        Box moves[] = {moved_box(0, 0, 5, 5), moved_box(5, 5, 0, 0)};
        for (Box &move : moves) {
            OVX_COLLISION_OBJECT *box = move.get();
            EXPECT_FALSE(ovx_check_tilemap_collision_top(box, map.get()));
            EXPECT_FALSE(ovx_check_tilemap_collision_bottom(box, map.get()));
            EXPECT_FALSE(ovx_check_tilemap_collision_left(box, map.get()));
            EXPECT_FALSE(ovx_check_tilemap_collision_right(box, map.get()));
            EXPECT_FALSE(ovx_check_tilemap_collision_slope(box, map.get()));
            // Exact comparison is intended, since the stored position must come back untouched and
            // not recomputed.
            EXPECT_EQ(ovx_get_tilemap_collision_x(box, map.get()), box->x);
            EXPECT_EQ(ovx_get_tilemap_collision_y(box, map.get()), box->y);
            EXPECT_EQ(ovx_get_tilemap_walk_position(box, map.get(), 1), box->y);
            EXPECT_EQ(ovx_get_tilemap_slope_x(box, map.get()), box->x);
            EXPECT_EQ(ovx_get_tilemap_slope_y(box, map.get()), box->y);
            EXPECT_EQ(ovx_find_edge_bottom(box, map.get()), box->y);
        }
        EXPECT_EQ(ovx_get_collision_tile(map.get(), 3, 3), nullptr);
        EXPECT_EQ(ovx_get_collision_tile_x(map.get(), 100), 0);
        // A mask of -1 asks for every bit, so 0 means that no flag was read at all.
        EXPECT_EQ(ovx_get_collision_tilemap_flag(map.get(), -1, 3, 3), 0);
    }
    EXPECT_EQ(ovx_create_collision_tilemap(-1, 4, T, T), nullptr);
    EXPECT_EQ(ovx_create_collision_tilemap(4, 4, T, -16), nullptr);
}

// A sloped floor is tested against its surface at the bottom centre of the box, not against the
// row boundary. Both falling boxes start and end inside row 2, and only the one that reaches y 40
// is stopped.
TEST(CollisionTilemap, FallingOntoASlopeStopsAtItsSurfaceAndWalksOnIt)
{
    Map map = make_map();
    // x 16 to 31, y 32 to 47: a flat sloped floor 8 pixels into the tile (surface y = 40).
    give_slope(&map->tile[2][1], OVX_COLLISION_FLAG_TOP | OVX_COLLISION_FLAG_SLOPE, [](int) { return 8; });

    // The slope checks print to stdout, and that text is part of the behaviour checked here.
    testing::internal::CaptureStdout();
    // The bottom centre is x + 8 and y + 15. Its end at 37 is still above the surface at 40.
    Box short_of_it = moved_box(12, 20, 12, 22); // bottom centre (20, 35) -> (20, 37)
    EXPECT_FALSE(ovx_check_tilemap_collision_bottom(short_of_it.get(), map.get()));
    Box reaching = moved_box(12, 20, 12, 27); // bottom centre -> (20, 42)
    EXPECT_TRUE(ovx_check_tilemap_collision_bottom(reaching.get(), map.get()));
    std::string out = captured_stdout();
    EXPECT_NE(out.find("pxslope\n"), std::string::npos);
    EXPECT_NE(out.find("slope overlap\ntest 1\n"), std::string::npos);

    // Resting and walking put the bottom edge one pixel above the surface.
    EXPECT_FLOAT_EQ(ovx_get_tilemap_collision_y(reaching.get(), map.get()), 24);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_walk_position(reaching.get(), map.get(), 1), 24);
    // With a last argument of 0 the answer is 0, not the box's own y of 27.
    EXPECT_FLOAT_EQ(ovx_get_tilemap_walk_position(reaching.get(), map.get(), 0), 0);
    EXPECT_TRUE(ovx_check_tilemap_collision_slope(short_of_it.get(), map.get()) == false);
    Box standing = moved_box(12, 27, 12, 25); // moving up, bottom centre inside the slope tile
    EXPECT_TRUE(ovx_check_tilemap_collision_slope(standing.get(), map.get()));
    // The slope query puts the edge on the surface itself, 25 + 15 = 40, one pixel lower than the
    // walk position of 24.
    EXPECT_FLOAT_EQ(ovx_get_tilemap_slope_y(standing.get(), map.get()), 25); // bottom edge on 40
    EXPECT_FLOAT_EQ(ovx_find_edge_bottom(standing.get(), map.get()), 25);
}

TEST(CollisionTilemap, WalkingFollowsARampAndFindsTheFloorBelow)
{
    Map map = make_map();
    // The surface lies at y 47 - i, so the ramp climbs from 47 at its left end to 32 at its right
    // end.
    give_slope(&map->tile[2][1], OVX_COLLISION_FLAG_TOP | OVX_COLLISION_FLAG_SLOPE,
               [](int i) { return 15 - i; });
    map->tile[2][3].flags = OVX_COLLISION_FLAG_TOP; // flat floor at y 48..., x 48 to 63

    // The boxes stand still with their bottom edge at 41, so walking has to correct them both
    // ways. At x 8 the offset is 0, the surface 47 and the result 31, a step down; at x 15 the
    // offset is 7, the surface 40 and the result 24, a step up.
    for (float x : {8.0f, 12.0f, 15.0f}) { // bottom centre at x + 8, inside the ramp tile
        Box box = moved_box(x, 26, x, 26);
        int offset = static_cast<int>(x + 8) - 16;
        EXPECT_FLOAT_EQ(ovx_get_tilemap_walk_position(box.get(), map.get(), 1), 32 + (15 - offset) - 15 - 1)
            << x;
    }
    // Row 2 begins at y 32, so the box rests at 32 - 16 = 16 with its bottom edge at 31.
    Box above_floor = moved_box(40, 10, 40, 10); // bottom centre (48, 25); the floor is one row below
    EXPECT_FLOAT_EQ(ovx_get_tilemap_walk_position(above_floor.get(), map.get(), 1), 16);
    // Neither the tile at the bottom centre (8, 15) nor the one below it has a floor, and the
    // result equals the box's y.
    Box in_the_air = moved_box(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_walk_position(in_the_air.get(), map.get(), 1), 0);
}

// For a wall the table is indexed by the pixel row inside the tile and holds an x offset. Row 12
// gives 12 / 2 = 6, so the surface is at 22 and the box at 20 is pushed right.
TEST(CollisionTilemap, WallSlopeGivesTheWallSurfaceX)
{
    Map map = make_map();
    give_slope(&map->tile[0][1], OVX_COLLISION_FLAG_RIGHT | OVX_COLLISION_FLAG_SLOPE,
               [](int i) { return i / 2; });
    Box box = moved_box(20, 4, 20, 4); // left edge at x 20, left midpoint y 12
    EXPECT_FLOAT_EQ(ovx_get_tilemap_slope_x(box.get(), map.get()), 16 + 6);
    Box clear = moved_box(40, 4, 40, 4);
    EXPECT_FLOAT_EQ(ovx_get_tilemap_slope_x(clear.get(), map.get()), 40);
}

// A 2 x 1 map of 4 x 2 pixel tiles carrying data and slopes, as a writer lays it out.
CoreBytes small_map_bytes()
{
    CoreBytes b;
    // The header takes 28 bytes: the name padded to 16, then width at offset 16, height at 18,
    // tile width at 20, tile height at 22 and the map flags at 24. The tests that patch bytes
    // depend on these offsets. Flags of 3 switch on both the data and the slope part of each tile.
    b.text("OVX_CTILEMAP").zeros(4).le16(2).le16(1).le16(4).le16(2).le32(3);
    // A tile is a data count, that many 32-bit values, a byte telling whether a slope follows, one
    // slope byte per pixel of tile width, and its flags.
    b.u8(2).le32(7).le32(-9).u8(1).u8(3).u8(2).u8(1).u8(0).le32(0x11); // tile (0, 0)
    b.u8(0).u8(0).le32(0x04);                                          // tile (1, 0)
    return b;
}

TEST(CollisionTilemapFile, ReadsAndWritesTheFormatByteForByte)
{
    CoreBytes bytes = small_map_bytes();
    ALLEGRO_FILE *fp = core_open_bytes(bytes.data);
    Map map(ovx_load_collision_tilemap_f(fp));
    // The stream form of the loader leaves the file open, so closing it remains the caller's job.
    al_fclose(fp);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->width, 2);
    EXPECT_EQ(map->height, 1);
    EXPECT_EQ(map->tile_width, 4);
    EXPECT_EQ(map->tile_height, 2);
    EXPECT_EQ(map->flags, 3);
    const OVX_COLLISION_TILE &a = map->tile[0][0], &b = map->tile[0][1];
    ASSERT_TRUE(a.data && a.slope);
    EXPECT_EQ(a.data[0], 7);
    EXPECT_EQ(a.data[1], -9);
    EXPECT_EQ(std::vector<int>(a.slope, a.slope + 4), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(a.flags, 0x11);
    // A count of 0 and a slope byte of 0 give null pointers, not empty arrays.
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.slope, nullptr);
    EXPECT_EQ(b.flags, 0x04);

    // Comparing all bytes with the hand-built file ties the writer to the format itself, which a
    // mere round trip would not do.
    EXPECT_EQ(
        core_capture([&](ALLEGRO_FILE *out) { EXPECT_TRUE(ovx_save_collision_tilemap_f(map.get(), out)); }),
        bytes.data);

    // The named forms round-trip through a real file.
    std::string path = test_env_make_dir("ctilemap") + "/map.ctm";
    ASSERT_TRUE(ovx_save_collision_tilemap(map.get(), path.c_str()));
    EXPECT_EQ(core_read_file(path), bytes.data);
    Map again(ovx_load_collision_tilemap(path.c_str()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tile[0][0].data[1], -9);
    EXPECT_EQ(ovx_load_collision_tilemap((path + ".missing").c_str()), nullptr);
    // The path runs through a regular file as if it were a directory, so opening it for writing
    // fails.
    EXPECT_FALSE(ovx_save_collision_tilemap(map.get(), (path + "/no/such/dir").c_str()));
}

TEST(CollisionTilemapFile, WithoutMapFlagsTilesHoldOnlyTheirFlags)
{
    Map map = make_map(3, 2, 8, 8);
    map->tile[1][2].flags = OVX_COLLISION_FLAG_BOTTOM;
    std::vector<uint8_t> saved =
        core_capture([&](ALLEGRO_FILE *out) { ovx_save_collision_tilemap_f(map.get(), out); });
    // With map flags of 0 a tile has neither a count nor a slope byte, which leaves the 28-byte
    // header and 4 bytes of flags for each of the 3 * 2 tiles.
    EXPECT_EQ(saved.size(), 28u + 6 * 4);
    ALLEGRO_FILE *fp = core_open_bytes(saved);
    Map loaded(ovx_load_collision_tilemap_f(fp));
    al_fclose(fp);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->tile[1][2].flags, OVX_COLLISION_FLAG_BOTTOM);
    EXPECT_EQ(loaded->tile[0][0].flags, 0);
}

TEST(CollisionTilemapFile, HeaderAndVersionAreChecked)
{
    struct Case {
        CoreBytes bytes;
        const char *printed;
    };
    CoreBytes wrong_magic = small_map_bytes(), longer_magic, version, empty;
    // Changes the last letter of the name, P, so the comparison must reach all 12 characters.
    wrong_magic.data[11] = 'Q';
    // Thirteen letters fill the terminating zero at offset 12, so a comparison of only the first
    // 12 would wrongly accept this name.
    longer_magic.text("OVX_CTILEMAPS").zeros(3);
    version = small_map_bytes();
    // Byte 15 must be 0; any other version is refused without a message, unlike a wrong name.
    version.data[15] = 1;
    Case cases[] = {{wrong_magic, "collision header fail OVX_CTILEMAQ\n"},
                    {longer_magic, "collision header fail OVX_CTILEMAPS\n"},
                    {version, ""},
                    {empty, "read failed\ncollision header fail \n"}};
    for (Case &c : cases) {
        testing::internal::CaptureStdout();
        ALLEGRO_FILE *fp = core_open_bytes(c.bytes.data);
        EXPECT_EQ(ovx_load_collision_tilemap_f(fp), nullptr);
        al_fclose(fp);
        EXPECT_EQ(captured_stdout(), c.printed);
    }
    // Bytes 13 to 14 are not looked at.
    CoreBytes padded = small_map_bytes();
    // Byte 12 is still zero, so the name ends there and the stray letter after it has no effect.
    padded.data[13] = 'x';
    ALLEGRO_FILE *fp = core_open_bytes(padded.data);
    Map map(ovx_load_collision_tilemap_f(fp));
    al_fclose(fp);
    EXPECT_TRUE(map);
}

TEST(CollisionTilemapFile, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = small_map_bytes().data;
    // Every truncation of a valid file.
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        testing::internal::CaptureStdout();
        ALLEGRO_FILE *fp = core_open_bytes(cut);
        EXPECT_EQ(ovx_load_collision_tilemap_f(fp), nullptr) << n << " bytes";
        al_fclose(fp);
        // The text is not checked, but the capture must be ended before the next round starts
        // another.
        captured_stdout();
    }
    // Returns a patched copy, so the damages do not add up. The patch must fit inside the file, as
    // nothing is appended.
    auto with = [&](size_t offset, std::vector<uint8_t> patch) {
        std::vector<uint8_t> bytes = good;
        std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
        return bytes;
    };
    // Numbers are little-endian and signed: 00 80 is -32768 and FF 7F is 32767. Offset 28 is the
    // data count of the first tile, where FF reads as -1.
    std::vector<std::vector<uint8_t>> damaged = {
        with(16, {0xFF, 0xFF}),             // negative width
        with(22, {0x00, 0x80}),             // negative tile height
        with(16, {0xFF, 0x7F, 0xFF, 0x7F}), // 32767 x 32767 tiles in a file of 60 bytes
        with(20, {0xFF, 0x7F}),             // slopes of 32767 bytes the file does not hold
        with(28, {0xFF}),                   // a negative data count
        with(28, {0x7F}),                   // 127 data values the file does not hold
    };
    for (std::vector<uint8_t> &bytes : damaged) {
        ALLEGRO_FILE *fp = core_open_bytes(bytes);
        EXPECT_EQ(ovx_load_collision_tilemap_f(fp), nullptr);
        al_fclose(fp);
    }
}

// Loaded data always has room for two values, the second being 0 if the file holds one. Saving
// writes both, so this file does not round-trip byte for byte but grows by 4 bytes.
TEST(CollisionTilemapFile, ATileWithOneDataValueStillSavesTwo)
{
    CoreBytes b;
    b.text("OVX_CTILEMAP").zeros(4).le16(1).le16(1).le16(4).le16(4).le32(1);
    b.u8(1).le32(5).le32(0x01);
    ALLEGRO_FILE *fp = core_open_bytes(b.data);
    Map map(ovx_load_collision_tilemap_f(fp));
    al_fclose(fp);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->tile[0][0].data[0], 5);
    EXPECT_EQ(map->tile[0][0].data[1], 0);
    CoreBytes expected;
    expected.text("OVX_CTILEMAP").zeros(4).le16(1).le16(1).le16(4).le16(4).le32(1);
    expected.u8(2).le32(5).le32(0).le32(0x01);
    EXPECT_EQ(core_capture([&](ALLEGRO_FILE *out) { ovx_save_collision_tilemap_f(map.get(), out); }),
              expected.data);
}

TEST(CollisionTilemapFile, SizesBeyondTheFormatAreNotSaved)
{
    // The width fits in memory but not in the signed 16-bit field of the file, whose largest value
    // is 32767.
    Map map = make_map(40000, 1, 1, 1);
    ASSERT_TRUE(map);
    std::vector<uint8_t> saved =
        core_capture([&](ALLEGRO_FILE *out) { EXPECT_FALSE(ovx_save_collision_tilemap_f(map.get(), out)); });
    // The sizes must be checked before the first write, or a partial header would be left behind.
    EXPECT_TRUE(saved.empty());
}

} // namespace
