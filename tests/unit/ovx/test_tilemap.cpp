// Tilesets and tilemaps: animated tiles, both file formats byte by byte, damaged files, and layer
// drawing under a real display (repetition, parallax, holes, solid and static layers, the atlas).
#include "ovx/tilemap.h"

#include "ovx/ovx.h"
#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/modules_display.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Lets a unique_ptr release a set through the framework. The deleter is not called for a null
// pointer, so the result of a refused load can be held the same way.
struct TilesetDeleter {
    void operator()(OVX_TILESET *set) const { ovx_destroy_tileset(set); }
};
struct TilemapDeleter {
    void operator()(OVX_TILEMAP *map) const { ovx_destroy_tilemap(map); }
};
using Tileset = std::unique_ptr<OVX_TILESET, TilesetDeleter>;
using Tilemap = std::unique_ptr<OVX_TILEMAP, TilemapDeleter>;

// Edge of the square tiles in pixels. The positions sampled in the drawing tests follow from it: x
// = 40 lies in column 2.
constexpr int T = 16;

// One frame of one tick showing the bitmap, which the animation owns.
OVX_ANIMATION *still(ALLEGRO_BITMAP *bitmap)
{
    OVX_ANIMATION *animation = ovx_create_animation();
    ovx_animation_add_bitmap(animation, bitmap);
    ovx_animation_add_frame(animation, 0, 0, 0, 0, -1, -1, 0, 1, 0);
    return animation;
}

// Clearing needs the bitmap as the target, so the previous target is stored and put back;
// otherwise later drawing would land in this bitmap instead of the test's canvas.
ALLEGRO_BITMAP *solid_bitmap(ALLEGRO_COLOR color, int w = T, int h = T)
{
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(color);
    al_restore_state(&state);
    return bitmap;
}

// Green alone tells the tiles apart: it falls by 30 per tile, from 255 for tile 0 to 45 for tile
// 7, the highest one used here.
ALLEGRO_COLOR tile_color(int k)
{
    return al_map_rgb(40 * k + 15, 255 - 30 * k, 100 + 10 * k);
}

// Tiles 0 to n - 1 of distinct solid colours.
Tileset coloured_tileset(int n)
{
    Tileset set(ovx_create_tileset(T, T));
    for (int k = 0; k < n; k++)
        ovx_add_tile(set.get(), still(solid_bitmap(tile_color(k))));
    return set;
}

// Parses a tileset from memory. The loader leaves the file open, so it is closed here whether or
// not loading worked, and a refused file gives an empty pointer.
Tileset load_tileset(std::vector<uint8_t> &bytes)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    Tileset set(ovx_load_tileset_f(fp, "memory.tileset"));
    al_fclose(fp);
    return set;
}

Tilemap load_tilemap(std::vector<uint8_t> &bytes)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    Tilemap map(ovx_load_tilemap_f(fp));
    al_fclose(fp);
    return map;
}

class TilemapFiles : public ModulesHeadlessTest
{
};

// The frame index is the tick modulo the number of frames, so tick 4 of 3 frames uses index 1 and
// shows tile 6. With the once flag the index stops at the last frame, so the same tick shows tile
// 7.
TEST_F(TilemapFiles, AnimatedTilesCycleOrStayOnTheirLastFrame)
{
    Tileset set = coloured_tileset(8);
    OVX_TILE *tile = set->tile[3];
    tile->frames = 3;
    tile->frame[0] = 5;
    tile->frame[1] = 6;
    tile->frame[2] = 7;
    // The frames are filled in, but without the animated flag they are ignored and the tile stands
    // for itself.
    EXPECT_EQ(ovx_get_tile(set.get(), 3, 4), 3); // not animated yet
    tile->flags = OVX_TILE_FLAG_ANIMATED;
    const int cycling[] = {5, 6, 7, 5, 6, 7, 5};
    for (int tick = 0; tick < 7; tick++)
        EXPECT_EQ(ovx_get_tile(set.get(), 3, tick), cycling[tick]) << tick;
    tile->flags |= OVX_TILE_FLAG_ONCE;
    const int once[] = {5, 6, 7, 7, 7, 7, 7};
    for (int tick = 0; tick < 7; tick++)
        EXPECT_EQ(ovx_get_tile(set.get(), 3, tick), once[tick]) << tick;
    EXPECT_EQ(ovx_get_tile(set.get(), 3, 1000000), 7);
    // The flags are still set, yet with no frames to choose from the tile's own number comes back.
    tile->frames = 0;
    EXPECT_EQ(ovx_get_tile(set.get(), 3, 2), 3);
    // Values that are not tiles of the set stand for themselves.
    EXPECT_EQ(ovx_get_tile(set.get(), 8, 2), 8);
    EXPECT_EQ(ovx_get_tile(set.get(), -4, 2), -4);
}

// Covers the starting values of new records and both limits: 32 layers in a map and
// OVX_TILESET_MAX_TILES in a set.
TEST_F(TilemapFiles, CreatedRecordsStartEmptyAndLimitsAreKept)
{
    Tilemap map(ovx_create_tilemap(3, 2, 32));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->layers, 32);
    const OVX_TILEMAP_LAYER &layer = *map->layer[31];
    EXPECT_EQ(layer.width, 3);
    EXPECT_EQ(layer.height, 2);
    // Cells are addressed by row, then column. This is the last cell of the last layer.
    EXPECT_EQ(layer.data[1][2], 0);
    EXPECT_EQ(layer.x + layer.y + layer.z, 0);
    EXPECT_EQ(layer.scale, 1);
    EXPECT_EQ(layer.speed_x, 1);
    EXPECT_EQ(layer.speed_y, 1);
    EXPECT_EQ(ovx_create_tilemap(3, 2, 33), nullptr);
    EXPECT_EQ(ovx_create_tilemap_layer(-1, 2), nullptr);
    // A layer without cells is valid, but its data is null, so code that walks the rows must look
    // at the size first.
    Tilemap empty(ovx_create_tilemap(0, 0, 1));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->layer[0]->data, nullptr);

    Tileset set(ovx_create_tileset(T, T));
    // A tile may be added without an animation, which makes filling the set cheap.
    for (int i = 0; i < OVX_TILESET_MAX_TILES; i++)
        ASSERT_TRUE(ovx_add_tile(set.get(), nullptr));
    OVX_ANIMATION *extra = ovx_create_animation();
    // A refused animation stays with the caller, so the test destroys it itself below.
    EXPECT_FALSE(ovx_add_tile(set.get(), extra));
    EXPECT_EQ(set->tiles, OVX_TILESET_MAX_TILES);
    ovx_destroy_animation(extra);
}

// A set of two tiles: a plain one and an animated one with data.
Tileset sample_tileset()
{
    // Width and height differ so that swapping them in the file would be noticed.
    Tileset set(ovx_create_tileset(12, 10));
    ovx_add_tile(set.get(), still(core_make_bitmap(12, 10, 1)));
    ovx_add_tile(set.get(), still(core_make_bitmap(12, 10, 2)));
    set->flags = 0x55;
    OVX_TILE *tile = set->tile[1];
    tile->flags = OVX_TILE_FLAG_ANIMATED | OVX_TILE_FLAG_DATA;
    // The values run from -3 upwards, which covers a negative number as well as large ones.
    for (int i = 0; i < OVX_TILE_MAX_DATA; i++)
        tile->data[i] = i * 1000 - 3;
    tile->frames = 2;
    // The frames are listed in reverse, so a loader that ignored the stored order would be caught.
    tile->frame[0] = 1;
    tile->frame[1] = 0;
    return set;
}

// Builds the expected bytes by hand next to the saver's output, then loads the saved bytes and
// compares the fields. A change that saver and loader made together would still fail the first
// comparison.
TEST_F(TilemapFiles, TilesetFileLayoutAndRoundTrip)
{
    Tileset set = sample_tileset();
    std::vector<uint8_t> saved =
        core_capture([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(ovx_save_tileset_f(set.get(), fp)); });

    CoreBytes expected;
    // The name has 11 characters and is padded to 16 bytes, followed by the number of tiles in 16
    // bits.
    expected.text("OVX_TILESET").zeros(5).le16(2);
    expected.append(
        core_capture([&](ALLEGRO_FILE *fp) { ovx_save_animation_f(set->tile[0]->animation, fp); }));
    // Flags and frame count of the plain tile, both zero. Without the data flag no data block is
    // written between them.
    expected.le32(0).le32(0);
    expected.append(
        core_capture([&](ALLEGRO_FILE *fp) { ovx_save_animation_f(set->tile[1]->animation, fp); }));
    // Written as a number to pin the stored bits: the animated flag and the data flag together
    // make 5, and the data block follows because of the latter.
    expected.le32(5);
    for (int i = 0; i < OVX_TILE_MAX_DATA; i++)
        expected.le32(i * 1000 - 3);
    // The frame count takes 32 bits but each frame number only 16. The set's own width, height and
    // flags come last, after all the tiles.
    expected.le32(2).le16(1).le16(0).le32(12).le32(10).le32(0x55);
    EXPECT_EQ(saved, expected.data);

    Tileset loaded = load_tileset(saved);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->tiles, 2);
    EXPECT_EQ(loaded->width, 12);
    EXPECT_EQ(loaded->height, 10);
    EXPECT_EQ(loaded->flags, 0x55);
    EXPECT_EQ(loaded->atlas, nullptr);
    const OVX_TILE &tile = *loaded->tile[1];
    EXPECT_EQ(tile.flags, 5);
    EXPECT_EQ(tile.data[15], 14997);
    EXPECT_EQ(tile.frames, 2);
    EXPECT_EQ(tile.frame[0], 1);
    // The file holds no data for this tile, so the loaded values must be zero and not left over.
    EXPECT_EQ(loaded->tile[0]->data[3], 0);
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(core_same_pixels(loaded->tile[i]->animation->bitmaps->bitmap[0],
                                     set->tile[i]->animation->bitmaps->bitmap[0]));
    }

    std::string path = test_env_make_dir("tileset") + "/set.ovxt";
    ASSERT_TRUE(ovx_save_tileset(set.get(), path.c_str()));
    EXPECT_EQ(core_read_file(path), saved);
    Tileset named(ovx_load_tileset(path.c_str()));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->tiles, 2);
    EXPECT_EQ(ovx_load_tileset((path + ".missing").c_str()), nullptr);
    // The path leads through a regular file as if it were a directory, so it cannot be opened for
    // writing.
    EXPECT_FALSE(ovx_save_tileset(set.get(), (path + "/no/dir").c_str()));
}

TEST_F(TilemapFiles, TilesetHeaderAndVersion)
{
    Tileset set = sample_tileset();
    std::vector<uint8_t> good = core_capture([&](ALLEGRO_FILE *fp) { ovx_save_tileset_f(set.get(), fp); });

    std::vector<uint8_t> newer = good;
    // The last byte of the 16-byte header acts as the version. A higher one is not an error: the
    // result is an empty set whose fields are all zero.
    newer[15] = 1;
    Tileset empty = load_tileset(newer);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->tiles, 0);
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->height, 0);
    EXPECT_EQ(empty->flags, 0);

    std::vector<uint8_t> padded = good;
    // Bytes 12 and 14 lie behind the zero that ends the name and are ignored. Byte 11 is that
    // zero, so a letter there makes a longer name and the file is refused.
    padded[12] = 'a';
    padded[14] = 'b';
    EXPECT_TRUE(load_tileset(padded));
    std::vector<uint8_t> wrong = good, longer = good;
    wrong[0] = 'X';
    longer[11] = 'S';
    EXPECT_FALSE(load_tileset(wrong));
    EXPECT_FALSE(load_tileset(longer));
}

TEST_F(TilemapFiles, DamagedTilesetsAreRefused)
{
    Tileset set = sample_tileset();
    std::vector<uint8_t> good = core_capture([&](ALLEGRO_FILE *fp) { ovx_save_tileset_f(set.get(), fp); });
    testing::internal::CaptureStdout();
    // Cuts the file at every length short of the whole, so an end of file is met inside each field
    // in turn, embedded animations included.
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(load_tileset(cut)) << n << " bytes";
    }
    // The loader's message may still sit in the C library's buffer; flushing moves it to the
    // captured output before that is read.
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("load animation failed\n"), std::string::npos);

    CoreBytes too_many, negative, frames;
    // A tile count of 1025 and one of -1 must both be refused from the count alone, since no tile
    // data follows.
    too_many.text("OVX_TILESET").zeros(5).le16(1025);
    negative.text("OVX_TILESET").zeros(5).le16(-1);
    frames.text("OVX_TILESET").zeros(5).le16(1);
    frames.append(core_capture([&](ALLEGRO_FILE *fp) { ovx_save_animation_f(set->tile[0]->animation, fp); }));
    // The tile is animated with 1025 frames, and all of them plus the closing fields are present.
    // The refusal therefore comes from the count and not from a short file.
    frames.le32(1).le32(1025);
    for (int i = 0; i < 1025; i++)
        frames.le16(0);
    frames.le32(16).le32(16).le32(0);
    for (CoreBytes *b : {&too_many, &negative, &frames})
        EXPECT_FALSE(load_tileset(b->data));
}

// One layer of 2 x 1 cells, as a writer lays it out.
CoreBytes tilemap_bytes()
{
    // After the padded name come the number of layers, then width, height and the cells 3 and -1.
    // The six numbers stored as text are x, y, z, scale and the two speeds; the layer's flags and
    // the map's flags close the file.
    CoreBytes b;
    b.text("OVX_TILEMAP").zeros(5).le16(1).le16(2).le16(1).le16(3).le16(-1);
    b.text_float("1.500000").text_float("-2.000000").text_float("10.000000");
    b.text_float("2.000000").text_float("0.500000").text_float("0.000000");
    return b.le32(OVX_TILEMAP_LAYER_FLAG_SOLID).le32(0x77);
}

// Loads the hand-made bytes first and then saves the map again, so loader and saver are each held
// to the same layout.
TEST_F(TilemapFiles, TilemapFileLayoutAndRoundTrip)
{
    CoreBytes bytes = tilemap_bytes();
    Tilemap map = load_tilemap(bytes.data);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->layers, 1);
    EXPECT_EQ(map->flags, 0x77);
    const OVX_TILEMAP_LAYER &layer = *map->layer[0];
    EXPECT_EQ(layer.width, 2);
    EXPECT_EQ(layer.height, 1);
    EXPECT_EQ(layer.data[0][0], 3);
    // Cells are signed 16-bit values, so -1 must not come back as 65535.
    EXPECT_EQ(layer.data[0][1], -1);
    EXPECT_EQ(layer.x, 1.5f);
    EXPECT_EQ(layer.y, -2);
    EXPECT_EQ(layer.z, 10);
    EXPECT_EQ(layer.scale, 2);
    EXPECT_EQ(layer.speed_x, 0.5f);
    EXPECT_EQ(layer.speed_y, 0);
    EXPECT_EQ(layer.flags, OVX_TILEMAP_LAYER_FLAG_SOLID);
    // Equal bytes also fix how numbers are written as text, with six decimals.
    EXPECT_EQ(core_capture([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(ovx_save_tilemap_f(map.get(), fp)); }),
              bytes.data);

    // Several layers of different sizes, rows kept in order, through a real file.
    Tilemap made(ovx_create_tilemap(3, 2, 2));
    // The map owns its layers, so the old one is destroyed before its slot is reused. The
    // replacement without cells checks that an empty layer can stand beside a filled one in a
    // file.
    ovx_destroy_tilemap_layer(made->layer[1]);
    made->layer[1] = ovx_create_tilemap_layer(0, 0);
    made->layer[0]->data[1][2] = 9;
    made->layer[0]->data[0][1] = 4;
    std::string path = test_env_make_dir("tilemap") + "/map.ovxm";
    ASSERT_TRUE(ovx_save_tilemap(made.get(), path.c_str()));
    Tilemap loaded(ovx_load_tilemap(path.c_str()));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->layers, 2);
    EXPECT_EQ(loaded->layer[0]->data[1][2], 9);
    EXPECT_EQ(loaded->layer[0]->data[0][1], 4);
    EXPECT_EQ(loaded->layer[1]->width, 0);
    EXPECT_EQ(ovx_load_tilemap((path + ".missing").c_str()), nullptr);
    EXPECT_FALSE(ovx_save_tilemap(made.get(), (path + "/no/dir").c_str()));
}

TEST_F(TilemapFiles, TilemapHeaderVersionAndDamage)
{
    const std::vector<uint8_t> good = tilemap_bytes().data;
    std::vector<uint8_t> newer = good;
    // As with tilesets, a higher version in the last header byte gives an empty record and not a
    // failure.
    newer[15] = 2;
    Tilemap empty = load_tilemap(newer);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->layers, 0);
    EXPECT_EQ(empty->flags, 0);
    std::vector<uint8_t> wrong = good;
    // Byte 10 is the last letter of the name, so the comparison has to cover all of it.
    wrong[10] = 'Q';
    EXPECT_FALSE(load_tilemap(wrong));

    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(load_tilemap(cut)) << n << " bytes";
    }
    CoreBytes too_many, huge, negative;
    too_many.text("OVX_TILEMAP").zeros(5).le16(33);
    // 32767 x 32767 cells of 2 bytes would need about 2 GB, while only 64 bytes follow. The loader
    // has to refuse this as it does a negative width.
    huge.text("OVX_TILEMAP").zeros(5).le16(1).le16(32767).le16(32767).zeros(64);
    negative.text("OVX_TILEMAP").zeros(5).le16(1).le16(-2).le16(1).zeros(64);
    for (CoreBytes *b : {&too_many, &huge, &negative})
        EXPECT_FALSE(load_tilemap(b->data));

    // The file stores a width in 16 signed bits, at most 32767, so 40000 cannot be saved. The
    // empty capture shows that the refusal comes before the first byte is written.
    Tilemap wide(ovx_create_tilemap(40000, 1, 1));
    EXPECT_TRUE(
        core_capture([&](ALLEGRO_FILE *fp) { EXPECT_FALSE(ovx_save_tilemap_f(wide.get(), fp)); }).empty());
}

// Draws on a real display and reads the canvas back, so whole pictures can be compared pixel by
// pixel.
class TilemapDrawing : public ModulesDisplayTest
{
  protected:
    // Draws layer 0 of the map on a cleared canvas and returns the picture.
    std::vector<uint32_t> render(OVX_TILEMAP *map, OVX_TILESET *set, float x, float y, float z = 0,
                                 int tick = 0)
    {
        // Without clearing, pixels that the layer leaves alone would still show the previous
        // picture.
        clear();
        ovx_render_tilemap(map, set, 0, tick, x, y, z, ovx_color_white);
        return pixels();
    }
};

// A 4 x 4 layer of tiles 1 to 7 in a pattern that does not repeat within it.
Tilemap patterned_map()
{
    Tilemap map(ovx_create_tilemap(4, 4, 1));
    // Cell (r, c) gets 1 + (4r + c) % 7, so (1, 1) holds 1 + 5 = 6. Tile 0 is left out because it
    // would be a hole in a normal layer.
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++)
            map->layer[0]->data[r][c] = static_cast<int16_t>(1 + (r * 4 + c) % 7);
    }
    return map;
}

TEST_F(TilemapDrawing, AScrollingLayerRepeatsOneMapSizeApart)
{
    Tileset set = coloured_tileset(8);
    Tilemap map = patterned_map();
    for (float scale : {1.0f, 1.5f}) {
        map->layer[0]->scale = scale;
        // Size of the whole layer on the screen: 4 * 16 = 64 pixels at scale 1 and 96 at scale
        // 1.5.
        const float span = 4 * T * scale;
        std::vector<uint32_t> home = render(map.get(), set.get(), 0, 0);
        EXPECT_EQ(render(map.get(), set.get(), span, 0), home) << scale;
        EXPECT_EQ(render(map.get(), set.get(), -span, 0), home) << scale;
        EXPECT_EQ(render(map.get(), set.get(), 3 * span, -2 * span), home) << scale;
        // A shift by a single tile must change the picture; otherwise the equalities above would
        // also hold for a blank canvas.
        EXPECT_NE(render(map.get(), set.get(), T * scale, 0), home) << scale;
    }
    // Cell (1, 1) of the map holds tile 6 and lands at (16, 16) to (31, 31) at scale 1.
    map->layer[0]->scale = 1;
    std::vector<uint32_t> picture = render(map.get(), set.get(), 0, 0);
    unsigned char r, g, b, a;
    al_unmap_rgba(tile_color(6), &r, &g, &b, &a);
    EXPECT_EQ(picture[20 * WIDTH + 20], modules_rgba(r, g, b, a));
    // Two layer widths to the right and one height down, the same cell shows up again.
    EXPECT_EQ(picture[(20 + 64) * WIDTH + 20 + 128], modules_rgba(r, g, b, a));
}

TEST_F(TilemapDrawing, ScrollSpeedAndDepthGiveParallax)
{
    Tileset set = coloured_tileset(8);
    Tilemap map = patterned_map();
    // A speed of zero pins the layer horizontally, so moving the camera in x changes nothing while
    // y still scrolls at the default speed of 1.
    map->layer[0]->speed_x = 0;
    std::vector<uint32_t> home = render(map.get(), set.get(), 0, 0);
    EXPECT_EQ(render(map.get(), set.get(), 23, 0), home);
    EXPECT_NE(render(map.get(), set.get(), 0, 23), home);

    // A layer one view width behind the camera shows tiles at half size.
    map->layer[0]->speed_x = 1;
    // Tiles shrink from 16 to 8 pixels, so more repetitions are needed to fill the screen; the
    // corner checks below would find a gap.
    map->layer[0]->z = 640;
    std::vector<uint32_t> far = render(map.get(), set.get(), 0, 0);
    EXPECT_NE(far, home);
    // The picture still covers the whole screen.
    for (int i : {0, WIDTH - 1, (HEIGHT - 1) * WIDTH, HEIGHT * WIDTH - 1})
        EXPECT_NE(far[i] & 0xFF, 0u) << i;
    // Behind the eye nothing is drawn.
    EXPECT_EQ(render(map.get(), set.get(), 0, 0, 2000), std::vector<uint32_t>(WIDTH * HEIGHT, 0));
}

TEST_F(TilemapDrawing, TileZeroIsAHoleInANormalLayerAndCopiedInASolidOne)
{
    Tileset set(ovx_create_tileset(T, T));
    // Tile 0 is half-transparent green (premultiplied), tile 1 opaque red.
    ovx_add_tile(set.get(), still(solid_bitmap(al_map_rgba(0, 128, 0, 128))));
    ovx_add_tile(set.get(), still(solid_bitmap(al_map_rgb(255, 0, 0))));
    // New cells hold 0, so everything except cell (0, 0) is tile 0.
    Tilemap map(ovx_create_tilemap(4, 4, 1));
    map->layer[0]->data[0][0] = 1;
    const ALLEGRO_COLOR blue = al_map_rgb(0, 0, 255);

    clear(blue);
    ovx_render_tilemap(map.get(), set.get(), 0, 0, 0, 0, 0, ovx_color_white);
    EXPECT_EQ(pixel(5, 5), modules_rgba(255, 0, 0, 255));
    // This point lies in column 2, which holds tile 0, and the blue background shows through
    // untouched.
    EXPECT_EQ(pixel(40, 5), modules_rgba(0, 0, 255, 255));

    map->layer[0]->flags = OVX_TILEMAP_LAYER_FLAG_SOLID;
    clear(blue);
    int op0, src0, dst0, op, src, dst;
    al_get_blender(&op0, &src0, &dst0);
    // Held on purpose: a solid layer needs a different blender while it draws, and the caller's
    // deferred drawing has to be still in force afterwards.
    al_hold_bitmap_drawing(true);
    ovx_render_tilemap(map.get(), set.get(), 0, 0, 0, 0, 0, ovx_color_white);
    // Deferred drawing and the blender are as they were.
    EXPECT_TRUE(al_is_bitmap_drawing_held());
    // Releasing the hold draws what is still deferred, so it must come before the pixels are read.
    al_hold_bitmap_drawing(false);
    al_get_blender(&op, &src, &dst);
    EXPECT_EQ(std::vector<int>({op, src, dst}), std::vector<int>({op0, src0, dst0}));
    EXPECT_EQ(pixel(5, 5), modules_rgba(255, 0, 0, 255));
    EXPECT_EQ(pixel(40, 5), modules_rgba(0, 128, 0, 128)); // copied, not blended over the blue
    // Far outside the 64 x 64 layer, yet covered by its repetition: 300 % 64 = 44 and 400 % 64 =
    // 16 give column 2, row 1, again tile 0.
    EXPECT_EQ(pixel(300, 400), modules_rgba(0, 128, 0, 128));
}

TEST_F(TilemapDrawing, AStaticLayerIgnoresTheCameraAndDrawsEveryCell)
{
    Tileset set = coloured_tileset(8);
    // One column and one row more than fit, so the layer covers the screen without having to
    // repeat.
    Tilemap map(ovx_create_tilemap(WIDTH / T + 1, HEIGHT / T + 1, 1));
    map->layer[0]->flags = OVX_TILEMAP_LAYER_FLAG_STATIC;
    map->layer[0]->data[2][3] = 4;
    // A depth that would shrink a normal layer. The samples below still find 16-pixel tiles, so a
    // static layer ignores it.
    map->layer[0]->z = 300;
    std::vector<uint32_t> home = render(map.get(), set.get(), 0, 0);
    EXPECT_EQ(render(map.get(), set.get(), 100, -50, 20), home);
    unsigned char r, g, b, a;
    al_unmap_rgba(tile_color(0), &r, &g, &b, &a);
    // Tile 0 is drawn here and is not a hole, unlike in a normal layer.
    EXPECT_EQ(home[0], modules_rgba(r, g, b, a));
    al_unmap_rgba(tile_color(4), &r, &g, &b, &a);
    // Row 2, column 3 covers x from 48 to 63 and y from 32 to 47, so (56, 40) lies inside it.
    EXPECT_EQ(home[40 * WIDTH + 56], modules_rgba(r, g, b, a));

    // A static layer smaller than the screen draws what it has.
    Tilemap small(ovx_create_tilemap(2, 2, 1));
    small->layer[0]->flags = OVX_TILEMAP_LAYER_FLAG_STATIC;
    std::vector<uint32_t> corner = render(small.get(), set.get(), 0, 0);
    // The 2 x 2 layer covers 32 x 32 pixels: (31, 31) is its last pixel, and (33, 33) stays clear
    // because a static layer does not repeat.
    EXPECT_NE(corner[31 * WIDTH + 31], 0u);
    EXPECT_EQ(corner[33 * WIDTH + 33], 0u);
}

TEST_F(TilemapDrawing, AnimatedTilesShowTheirFrameForTheTick)
{
    Tileset set = coloured_tileset(4);
    set->tile[1]->flags = OVX_TILE_FLAG_ANIMATED;
    set->tile[1]->frames = 2;
    set->tile[1]->frame[0] = 2;
    set->tile[1]->frame[1] = 3;
    // The single cell repeats over the whole screen, so any point shows the tile. Ticks 0, 1 and 2
    // must give tiles 2, 3 and 2.
    Tilemap map(ovx_create_tilemap(1, 1, 1));
    map->layer[0]->data[0][0] = 1;
    unsigned char r, g, b, a;
    for (int tick : {0, 1, 2}) {
        std::vector<uint32_t> picture = render(map.get(), set.get(), 0, 0, 0, tick);
        al_unmap_rgba(tile_color(tick % 2 ? 3 : 2), &r, &g, &b, &a);
        EXPECT_EQ(picture[100 * WIDTH + 100], modules_rgba(r, g, b, a)) << tick;
    }
}

TEST_F(TilemapDrawing, EmptyLayersAndSizelessTilesDrawNothing)
{
    Tileset set = coloured_tileset(2);
    const std::vector<uint32_t> nothing(WIDTH * HEIGHT, 0);
    // The normal, static and solid layers are each put through the same sizeless cases.
    for (int flags : {0, OVX_TILEMAP_LAYER_FLAG_STATIC, OVX_TILEMAP_LAYER_FLAG_SOLID}) {
        Tilemap empty(ovx_create_tilemap(0, 0, 1));
        empty->layer[0]->flags = flags;
        EXPECT_EQ(render(empty.get(), set.get(), 5, 5), nothing) << flags;
        Tilemap map(ovx_create_tilemap(4, 4, 1));
        map->layer[0]->flags = flags;
        // A tile width of zero, like the scale of zero below, leaves no step from one cell to the
        // next, so drawing has to stop before it counts cells. The width is set back first so that
        // the scale is tested alone.
        set->width = 0;
        EXPECT_EQ(render(map.get(), set.get(), 5, 5), nothing) << flags;
        set->width = T;
        map->layer[0]->scale = 0;
        EXPECT_EQ(render(map.get(), set.get(), 5, 5), nothing) << flags;
        // Cells that name no tile of the set are skipped.
        map->layer[0]->scale = 1;
        // The set has tiles 0 and 1, so neither 99 nor -7 may be used as an index. The picture is
        // not compared; the call only has to get past both cells.
        map->layer[0]->data[0][0] = 99;
        map->layer[0]->data[0][1] = -7;
        render(map.get(), set.get(), 0, 0);
    }
    // A layer index the map does not have.
    Tilemap map(ovx_create_tilemap(4, 4, 1));
    clear();
    // The map has one layer, so 1 is just past the end and -1 just before the start; both calls
    // must leave the canvas clear.
    ovx_render_tilemap(map.get(), set.get(), 1, 0, 0, 0, 0, ovx_color_white);
    ovx_render_tilemap(map.get(), set.get(), -1, 0, 0, 0, 0, ovx_color_white);
    EXPECT_EQ(pixels(), nothing);
}

TEST_F(TilemapDrawing, TheAtlasKeepsThePicture)
{
    Tileset set = coloured_tileset(8);
    Tilemap map = patterned_map();
    std::vector<uint32_t> before = render(map.get(), set.get(), 7, 3);
    // A ninth tile, 1100 pixels wide, that does not go onto the atlas. No cell of the map names
    // it, so it cannot alter the picture.
    ovx_add_tile(set.get(), still(solid_bitmap(al_map_rgb(1, 2, 3), 1100, 4)));
    testing::internal::CaptureStdout();
    // Atlasing succeeds as a whole even though one tile is left out; the message below reports
    // that tile.
    ASSERT_TRUE(ovx_atlas_tileset(set.get()));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sprite sheet failed\n");
    ASSERT_TRUE(set->atlas);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(al_get_parent_bitmap(set->tile[k]->animation->bitmaps->bitmap[0]), set->atlas->page);
    // Without a parent, the wide tile has kept a bitmap of its own and can still be drawn.
    EXPECT_EQ(al_get_parent_bitmap(set->tile[8]->animation->bitmaps->bitmap[0]), nullptr);
    EXPECT_EQ(render(map.get(), set.get(), 7, 3), before);
}

} // namespace
