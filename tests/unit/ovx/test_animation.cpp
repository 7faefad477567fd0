// Animations: frame lists, frame selection, mirroring, limits, the file format (versions 1 and 0)
// against fixtures built byte by byte, cloning and the registry hand-off of their bitmaps.
#include "ovx/animation.h"

#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace
{

// Runs each test on memory bitmaps and afterwards checks that the resource registry is empty. The
// test's local variables, including its animations, are destroyed when the body returns, before
// TearDown runs, so a record still counted there was left behind by the library.
class Animation : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        // The flag applies only to bitmaps created later on this thread, so it comes before the
        // first one. Memory bitmaps need no display.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        // Used as the tint of the draw calls below. White multiplies pixels by one, so an opaque
        // picture stays opaque and covered() can find it.
        ovx_color_white = al_map_rgb(255, 255, 255);
    }
    void TearDown() override
    {
        for (ALLEGRO_BITMAP *bp : references)
            al_destroy_bitmap(bp);
        // Every animation a test made is destroyed, so nothing of it may stay registered.
        EXPECT_EQ(ovx_resources, 0);
    }
    // The fixture owns the result and frees it in TearDown. Such a bitmap must not be added to an
    // animation, which would free it as well.
    ALLEGRO_BITMAP *reference(int w, int h, int seed)
    {
        references.push_back(core_make_bitmap(w, h, seed));
        return references.back();
    }
    std::vector<ALLEGRO_BITMAP *> references;
};

// Frees the animation even when a failed ASSERT leaves the test early. unique_ptr skips the
// deleter for null, so a failed load can be wrapped too.
struct AnimationDeleter {
    void operator()(OVX_ANIMATION *ap) const { ovx_destroy_animation(ap); }
};
using Anim = std::unique_ptr<OVX_ANIMATION, AnimationDeleter>;

// Opaque in every pixel, so whatever is drawn from it shows its exact bounds in covered(). The
// caller owns the bitmap until it is added to an animation.
ALLEGRO_BITMAP *solid(int w, int h)
{
    ALLEGRO_BITMAP *bp = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    // Clearing needs the new bitmap as target. Saving and restoring the state keeps the target
    // that a test has already chosen.
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bp);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    al_restore_state(&state);
    return bp;
}

// An animation of one 8 x 8 bitmap and frames of the given durations.
Anim with_ticks(std::initializer_list<int> ticks)
{
    Anim ap(ovx_create_animation());
    ovx_animation_add_bitmap(ap.get(), solid(8, 8));
    // Size -1, -1 takes the whole bitmap, here 8 x 8. Zero and negative durations are accepted as
    // well; such a frame counts in ap->frames but never shows.
    for (int t : ticks)
        EXPECT_TRUE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, -1, -1, 0, t, 0));
    return ap;
}

// Translates the returned pointer into a position in ap->frame by comparing addresses. The result
// is -1 when the tick selects no frame.
int frame_index(OVX_ANIMATION *ap, int tick)
{
    OVX_ANIMATION_FRAME *f = ovx_animation_get_frame(ap, tick);
    for (int i = 0; i < ap->frames; i++) {
        if (ap->frame[i] == f)
            return i;
    }
    return -1;
}

// Frame fields in file order; floats as their printed text.
CoreBytes &frame_bytes(CoreBytes &b, int bitmap, std::array<const char *, 6> floats, int32_t ticks,
                       int32_t flags)
{
    // Appends to the caller's buffer and returns it for chaining: a 16-bit bitmap index, x, y, z,
    // width, height and angle as text, then ticks and flags of 32 bits each.
    b.le16(bitmap);
    for (const char *f : floats)
        b.text_float(f);
    return b.le32(ticks).le32(flags);
}

// Twelve bytes: five letters, six zeros and the version at offset 11. Position checks further down
// count on this length.
CoreBytes header(int version)
{
    return CoreBytes().text("ZRVAS").zeros(6).u8(version);
}

// Bounding box of the opaque pixels as left, top, right, bottom, with right and bottom exclusive.
// An 8 x 4 picture at (102, 53) gives {102, 53, 110, 57}. With nothing drawn the start values
// remain, so box[2] is still -1.
std::array<int, 4> covered(ALLEGRO_BITMAP *bp)
{
    std::array<int, 4> box = {INT32_MAX, INT32_MAX, -1, -1};
    for (int y = 0; y < al_get_bitmap_height(bp); y++) {
        for (int x = 0; x < al_get_bitmap_width(bp); x++) {
            if (al_get_pixel(bp, x, y).a > 0.5f)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                       std::max(box[3], y + 1)};
        }
    }
    return box;
}

// Loads from memory, so the name is just handed to the loader and no file of that name is written.
// Tests that clone or reload an animation write a real file instead, because the bitmaps are then
// read again by name.
OVX_ANIMATION *load_bytes(std::vector<uint8_t> &bytes, const char *name, int64_t *position = nullptr)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    OVX_ANIMATION *ap = ovx_load_animation_f(fp, name);
    // Has to be read before the file is closed. It shows how far the loader got, also when the
    // load failed.
    if (position)
        *position = al_ftell(fp);
    al_fclose(fp);
    return ap;
}

} // namespace

TEST_F(Animation, FrameListAndTickSelection)
{
    Anim ap = with_ticks({2, 0, 3});
    // Each frame index is listed once per tick, so durations 2, 0 and 3 give five entries and
    // frame 1 gets none.
    ASSERT_EQ(ap->frame_list_total, 5);
    EXPECT_EQ(std::vector<int>(ap->frame_list, ap->frame_list + 5), (std::vector<int>{0, 0, 2, 2, 2}));
    // Ticks wrap at the cycle length: 5 shows what 0 shows, and 10 starts the third round.
    int expected[] = {0, 0, 2, 2, 2, 0, 0, 2, 2, 2, 0};
    for (int t = 0; t < 11; t++)
        EXPECT_EQ(frame_index(ap.get(), t), expected[t]) << t;
    // Played once, the animation holds its last entry instead of wrapping, so ticks 5, 6 and 1000
    // all show frame 2, as tick 4 does.
    ap->flags = OVX_ANIMATION_PLAY_ONCE;
    for (int t : {4, 5, 6, 1000})
        EXPECT_EQ(frame_index(ap.get(), t), 2) << t;
    EXPECT_EQ(frame_index(ap.get(), 1), 0);
    EXPECT_NE(ovx_animation_get_frame(ap.get(), -3), nullptr); // never outside the list
    // Without frame 0 the durations are 0 and 3, so the list must be rebuilt with three entries.
    // Two frames remain, which puts index 2 out of range.
    ASSERT_TRUE(ovx_animation_delete_frame(ap.get(), 0));
    EXPECT_EQ(ap->frame_list_total, 3);
    EXPECT_FALSE(ovx_animation_delete_frame(ap.get(), 2));
}

TEST_F(Animation, OnlyZeroTickFramesShowNothing)
{
    // Neither duration adds an entry, so the cycle length is zero and there is nothing to wrap a
    // tick by. Lookups must return null and the draw calls must do nothing.
    Anim ap = with_ticks({0, -4});
    ALLEGRO_BITMAP *target = reference(32, 32, 0);
    al_set_target_bitmap(target);
    // The reference picture has pixels of its own; without clearing, covered() would find those.
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    for (int t : {0, 1, 99}) {
        EXPECT_EQ(ovx_animation_get_frame(ap.get(), t), nullptr);
        EXPECT_EQ(ovx_animation_get_bitmap(ap.get(), t), nullptr);
        ovx_draw_animation(ap.get(), ovx_color_white, t, 0, 0, 0, 0);
        ovx_draw_rotated_animation(ap.get(), ovx_color_white, t, 0, 0, 0, 0, 0, 1, 0);
    }
    EXPECT_EQ(covered(target)[2], -1);
}

TEST_F(Animation, AddFrameDefaultsAndLimits)
{
    Anim ap(ovx_create_animation());
    ALLEGRO_BITMAP *bp = solid(24, 10);
    ASSERT_TRUE(ovx_animation_add_bitmap(ap.get(), bp));
    ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 0, 1, 2, 3, -1, -1, 0.5f, 4, 1));
    EXPECT_EQ(ap->frame[0]->width, 24);
    EXPECT_EQ(ap->frame[0]->height, 10);
    // The cycle already holds 4 ticks from the frame above. Adding 1021 would pass the limit of
    // 1024 by one, 1020 reaches it exactly, and after that even a single tick is refused.
    EXPECT_FALSE(ovx_animation_add_frame(ap.get(), 1, 0, 0, 0, 8, 8, 0, 1, 0));    // no bitmap 1
    EXPECT_FALSE(ovx_animation_add_frame(ap.get(), -1, 0, 0, 0, 8, 8, 0, 1, 0));   // nor -1
    EXPECT_FALSE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 8, 8, 0, 1021, 0)); // cycle 1025
    EXPECT_TRUE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 8, 8, 0, 1020, 0));  // cycle 1024
    EXPECT_FALSE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 8, 8, 0, 1, 0));
    // Added to the 1024 ticks present, this value would overflow a 32-bit int, so a limit check on
    // a wrapped sum could let it pass.
    EXPECT_FALSE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 8, 8, 0, INT32_MAX, 0));
    // Zero-tick frames still fit into a full cycle, which tests the frame limit on its own. ASSERT
    // is needed here: a refused frame leaves ap->frames unchanged and the loop would never end.
    while (ap->frames < OVX_ANIMATION_MAX_FRAMES)
        ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 8, 8, 0, 0, 0));
    EXPECT_FALSE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 8, 8, 0, 0, 0));
    EXPECT_EQ(ap->frame_list_total, 1024);

    Anim many(ovx_create_animation());
    for (int i = 0; i < OVX_ANIMATION_MAX_BITMAPS; i++)
        ASSERT_TRUE(ovx_animation_add_bitmap(many.get(), solid(1, 1)));
    ALLEGRO_BITMAP *extra = solid(1, 1);
    // A refused bitmap stays with the caller, which is why it is destroyed by hand.
    EXPECT_FALSE(ovx_animation_add_bitmap(many.get(), extra));
    al_destroy_bitmap(extra);
    EXPECT_FALSE(ovx_animation_add_bitmap(many.get(), nullptr));
}

TEST_F(Animation, MirroringKeepsThePictureInPlace)
{
    // First frame at x = 0, width 16; the second at x = 2, width 8 mirrors to x = 6 (about x = 8).
    Anim ap(ovx_create_animation());
    ovx_animation_add_bitmap(ap.get(), solid(16, 16));
    ovx_animation_add_bitmap(ap.get(), solid(8, 4));
    ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 0, 16, 16, 0, 1, 0));
    ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 1, 2, 3, 0, 8, 4, 0, 1, 0));
    ALLEGRO_BITMAP *target = reference(200, 200, 0);
    struct Case {
        const char *name;
        int frame_flags;
        std::function<void()> draw;
        std::array<int, 4> box;
    };
    // Both frames last one tick, so tick 1 picks the second one, drawn relative to (100, 50).
    auto draw = [&](int flags) { ovx_draw_animation(ap.get(), ovx_color_white, 1, 100, 50, 0, flags); };
    // Pivot (0, 0) and angle 0 leave the picture upright, so the result can be compared with the
    // unrotated boxes.
    auto rotated = [&](int flags) {
        ovx_draw_rotated_animation(ap.get(), ovx_color_white, 1, 0, 0, 100, 50, 0, 0, flags);
    };
    // Mirroring happens inside the first frame's 16 x 16 area: x becomes 16 - 2 - 8 = 6 and y
    // becomes 16 - 3 - 4 = 9. Frame and call flags cancel when both are set. Scaling applies to
    // the offset too: mirrored at scale 2, x = 6 and y = 3 become 12 and 6, and the size becomes
    // 16 x 8.
    Case cases[] = {
        {"plain", 0, [&] { draw(0); }, {102, 53, 110, 57}},
        {"horizontal", 0, [&] { draw(ALLEGRO_FLIP_HORIZONTAL); }, {106, 53, 114, 57}},
        {"vertical", 0, [&] { draw(ALLEGRO_FLIP_VERTICAL); }, {102, 59, 110, 63}},
        {"frame and call cancel out", 1, [&] { draw(1); }, {102, 53, 110, 57}},
        {"frame mirrored alone", 1, [&] { draw(0); }, {106, 53, 114, 57}},
        {"scaled by 2",
         0,
         [&] { ovx_draw_scaled_animation(ap.get(), ovx_color_white, 1, 0, 0, 0, 2, 1); },
         {12, 6, 28, 14}},
        {"rotated plain", 0, [&] { rotated(0); }, {102, 53, 110, 57}},
        {"rotated mirrored", 0, [&] { rotated(1); }, {106, 53, 114, 57}},
        {"rotated scaled by 2",
         0,
         [&] { ovx_draw_rotated_scaled_animation(ap.get(), ovx_color_white, 1, 0, 0, 100, 50, 0, 0, 2, 0); },
         {104, 56, 120, 64}},
        {"region of the first frame, mirroring ignored",
         1,
         [&] {
             // Tick 0 selects the first frame, whose offset is zero, so the 8 x 4 region starts
             // exactly at (100, 50).
             ovx_draw_scaled_rotated_animation_region(ap.get(), 0, 0, 0, 8, 4, ovx_color_white, 0, 0, 100, 50,
                                                      0, 1, 0, 0);
         },
         {100, 50, 108, 54}},
    };
    for (Case &c : cases) {
        // Flag and target are set anew for each case, so no case sees the leftovers of the one
        // before.
        ap->frame[1]->flags = c.frame_flags;
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        c.draw();
        EXPECT_EQ(covered(target), c.box) << c.name;
    }
}

TEST_F(Animation, VersionOneFileIsByteExact)
{
    Anim ap(ovx_create_animation());
    ALLEGRO_BITMAP *a = core_make_bitmap(5, 4, 1);
    ALLEGRO_BITMAP *b = core_make_bitmap(3, 6, 2);
    std::vector<uint8_t> png_a = core_png_bytes(a), png_b = core_png_bytes(b);
    ovx_animation_add_bitmap(ap.get(), a);
    ovx_animation_add_bitmap(ap.get(), b);
    // The size -1, -1 resolves to that of bitmap 1, hence the 3.000000 and 6.000000 in the
    // expected bytes.
    ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 1, 1.5f, -0.25f, 0, -1, -1, 0.75f, 3, 2));
    // A frame that never shows must still be written, otherwise later frames would change their
    // index.
    ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 0, 0, 0, 10, 20, 8, 0, 0, 0));
    ap->flags = OVX_ANIMATION_PLAY_ONCE;

    // Layout of version 1: header, 16-bit bitmap count, each PNG behind its 32-bit length, 16-bit
    // frame count, the frames, and the animation's flags in 32 bits.
    CoreBytes expected = header(1).le16(2);
    expected.le32(static_cast<int64_t>(png_a.size()))
        .append(png_a)
        .le32(static_cast<int64_t>(png_b.size()))
        .append(png_b);
    expected.le16(2);
    frame_bytes(expected, 1, {"1.500000", "-0.250000", "0.000000", "3.000000", "6.000000", "0.750000"}, 3, 2);
    frame_bytes(expected, 0, {"0.000000", "0.000000", "10.000000", "20.000000", "8.000000", "0.000000"}, 0,
                0);
    expected.le32(1);
    std::vector<uint8_t> written =
        core_capture([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(ovx_save_animation_f(ap.get(), fp)); });
    EXPECT_EQ(written, expected.data);

    // The hand-built fixture loads back with equal frames, flags and pixels; the file may go on.
    expected.text("the rest of a cutscene");
    int64_t position;
    Anim loaded(load_bytes(expected.data, "fixture.ani", &position));
    ASSERT_TRUE(loaded);
    // The loader must stop right behind the flags, so that whoever embeds an animation can go on
    // reading from there.
    EXPECT_EQ(position, static_cast<int64_t>(written.size()));
    ASSERT_EQ(loaded->bitmaps->count, 2);
    EXPECT_TRUE(core_same_pixels(loaded->bitmaps->bitmap[0], a));
    EXPECT_TRUE(core_same_pixels(loaded->bitmaps->bitmap[1], b));
    ASSERT_EQ(loaded->frames, 2);
    for (int i = 0; i < 2; i++) {
        const OVX_ANIMATION_FRAME &f = *loaded->frame[i], &g = *ap->frame[i];
        // Exact comparison of floats works because values such as 1.5, -0.25 and 0.75 survive six
        // decimals and binary storage unchanged.
        EXPECT_EQ(std::make_tuple(f.bitmap, f.x, f.y, f.z, f.width, f.height, f.angle, f.ticks, f.flags),
                  std::make_tuple(g.bitmap, g.x, g.y, g.z, g.width, g.height, g.angle, g.ticks, g.flags));
    }
    EXPECT_EQ(loaded->flags, OVX_ANIMATION_PLAY_ONCE);
    EXPECT_EQ(loaded->frame_list_total, 3);
}

TEST_F(Animation, SaveAndLoadByName)
{
    Anim ap(ovx_create_animation());
    ovx_animation_add_bitmap(ap.get(), core_make_bitmap(7, 7, 9));
    ASSERT_TRUE(ovx_animation_add_frame(ap.get(), 0, 0.1f, 2, 3, -1, -1, 1.0f / 3, 5, 3));
    std::string path = test_env_home() + "/saved.ani";
    ASSERT_TRUE(ovx_save_animation(ap.get(), path.c_str()));
    EXPECT_EQ(core_read_file(path)[11], 1); // always version 1
    Anim loaded(ovx_load_animation(path.c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(core_same_pixels(loaded->bitmaps->bitmap[0], ap->bitmaps->bitmap[0]));
    // 0.1 is written as 0.100000 and reads back as the same float, while a third loses its digits
    // beyond the sixth.
    EXPECT_EQ(loaded->frame[0]->x, 0.1f);
    EXPECT_EQ(loaded->frame[0]->angle, 0.333333f); // six decimals survive
    EXPECT_EQ(loaded->frame[0]->flags, 3);
    EXPECT_FALSE(ovx_load_animation((test_env_home() + "/missing.ani").c_str()));
    EXPECT_FALSE(ovx_save_animation(ap.get(), (test_env_home() + "/no/dir/x.ani").c_str()));
}

TEST_F(Animation, VersionZeroReadsBarePngs)
{
    ALLEGRO_BITMAP *a = reference(4, 3, 5), *b = reference(6, 2, 6);
    // Version 0 stores no lengths, so the loader finds the second PNG only if it stops exactly at
    // the end of the first.
    CoreBytes file = header(0).le16(2).append(core_png_bytes(a)).append(core_png_bytes(b)).le16(1);
    frame_bytes(file, 1, {"0.000000", "0.000000", "0.000000", "6.000000", "2.000000", "0.000000"}, 2, 0);
    file.le32(0).text("more");
    std::string path = test_env_home() + "/old.ani";
    ASSERT_TRUE(core_write_file(path, file.data));
    Anim ap(ovx_load_animation(path.c_str()));
    ASSERT_TRUE(ap);
    ASSERT_EQ(ap->bitmaps->count, 2);
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], a));
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[1], b));
    EXPECT_EQ(ovx_animation_get_bitmap(ap.get(), 1), ap->bitmaps->bitmap[1]);
    // Both are registered by name and position, and come back after a reload.
    ovx_unload_resources();
    // Unloading clears the slot in the animation's own list, and reloading fills that same slot.
    // The list must therefore not move while its bitmaps are registered.
    EXPECT_EQ(ap->bitmaps->bitmap[0], nullptr);
    ovx_reload_resources();
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], a));
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[1], b));
}

TEST_F(Animation, EmbeddedBitmapsReloadByNameAndPosition)
{
    ALLEGRO_BITMAP *a = reference(9, 5, 7), *b = reference(2, 8, 8);
    CoreBytes file = CoreBytes().text("cutscene prefix");
    file.append(header(1).le16(2).data);
    for (ALLEGRO_BITMAP *bp : {a, b}) {
        std::vector<uint8_t> png = core_png_bytes(bp);
        file.le32(static_cast<int64_t>(png.size())).append(png);
    }
    frame_bytes(file.le16(1), 0, {"0.000000", "0.000000", "0.000000", "9.000000", "5.000000", "0.000000"}, 1,
                0);
    file.le32(0);
    std::string path = test_env_home() + "/scene.cin";
    ASSERT_TRUE(core_write_file(path, file.data));
    ALLEGRO_FILE *fp = al_fopen(path.c_str(), "rb");
    // Skips the 15 characters of the prefix, so the animation starts in the middle of the file.
    al_fseek(fp, 15, ALLEGRO_SEEK_SET);
    Anim ap(ovx_load_animation_f(fp, path.c_str()));
    al_fclose(fp);
    ASSERT_TRUE(ap);
    ASSERT_EQ(ovx_resources, 2);
    // Prefix, header and bitmap count add up to 29. The recorded position is that of the length
    // field, not of the PNG four bytes later.
    EXPECT_EQ(ovx_resource[0].position, 15 + 12 + 2);
    // The file handle is closed by now, so the reload depends on the recorded name and position
    // alone.
    ovx_unload_resources();
    ovx_reload_resources();
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], a));
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[1], b));
}

TEST_F(Animation, DamagedFilesAreRejected)
{
    std::vector<uint8_t> png = core_png_bytes(reference(2, 2, 1));
    auto one_bitmap = [&](int version) {
        CoreBytes b = header(version).le16(1);
        if (version == 1)
            b.le32(static_cast<int64_t>(png.size()));
        return b.append(png);
    };
    // Takes its buffer by value and returns the extended copy, so calls can be nested to append
    // several frames.
    auto frame = [](CoreBytes b, int bitmap, int32_t ticks) {
        frame_bytes(b, bitmap, {"0.000000", "0.000000", "0.000000", "2.000000", "2.000000", "0.000000"},
                    ticks, 0);
        return b;
    };
    // The smallest complete animation: one bitmap, one frame, no flags. It is loaded after the
    // damaged cases to show that the damage, not the fixture, caused their rejection.
    CoreBytes good = frame(one_bitmap(1).le16(1), 0, 1).le32(0);
    std::vector<uint8_t> cut = good.data;
    cut.pop_back();
    // Some cases are wrong only in sum: 1000 and 25 ticks are fine alone but make a cycle of 1025.
    // The truncated frame loses 12 bytes, which are its ticks, its flags and the animation's
    // flags, so the file ends right after the floats.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", CoreBytes().text("ZRVAT").zeros(6).u8(1).le16(0).le16(0).le32(0).data},
        {"non-zero padding", CoreBytes().text("ZRVAS").zeros(5).u8(1).u8(1).le16(0).le16(0).le32(0).data},
        {"negative version", header(-1).le16(0).le16(0).le32(0).data},
        {"short header", CoreBytes().text("ZRVAS").data},
        {"257 bitmaps", header(1).le16(257).data},
        {"negative bitmap count", header(1).le16(-1).le16(0).le32(0).data},
        {"missing embedded bitmap", header(1).le16(1).le32(0).le16(0).le32(0).data},
        {"undecodable bare PNG", header(0).le16(1).text("garbage").le16(0).le32(0).data},
        {"1025 frames", one_bitmap(1).le16(1025).data},
        {"negative frame count", one_bitmap(1).le16(-2).le32(0).data},
        {"bitmap index = count", frame(one_bitmap(1).le16(1), 1, 1).le32(0).data},
        {"negative bitmap index", frame(one_bitmap(1).le16(1), -1, 1).le32(0).data},
        {"frame without a bitmap", frame(header(1).le16(0).le16(1), 0, 1).le32(0).data},
        {"cycle of 1025", frame(frame(one_bitmap(1).le16(2), 0, 1000), 0, 25).le32(0).data},
        {"huge ticks", frame(one_bitmap(1).le16(1), 0, INT32_MAX).le32(0).data},
        {"truncated flags", cut},
        {"truncated frame", std::vector<uint8_t>(good.data.begin(), good.data.end() - 12)},
    };
    for (Case &c : cases)
        EXPECT_EQ(load_bytes(c.bytes, "damaged.ani"), nullptr) << c.name;
    // Several cases fail after their bitmap was read, so rejection has to undo its registration.
    EXPECT_EQ(ovx_resources, 0); // nothing of a rejected file stays registered

    Anim ok(load_bytes(good.data, "good.ani"));
    EXPECT_TRUE(ok);
    ok.reset(load_bytes(frame(one_bitmap(1).le16(1), 0, 1024).le32(0).data, "longest.ani"));
    EXPECT_TRUE(ok);
    // A file cannot make its own bitmaps someone else's (they would never be freed).
    ok.reset(load_bytes(frame(one_bitmap(1).le16(1), 0, 1).le32(-1).data, "all_flags.ani"));
    ASSERT_TRUE(ok);
    // All 32 bits were set in the file; the loader clears the sharing bit and keeps the others.
    EXPECT_EQ(ok->flags, ~OVX_ANIMATION_SHARED_BITMAPS);
    ok.reset();
    // An unknown version is an empty animation, and nothing after the header is read.
    std::vector<uint8_t> future = header(2).le16(1).data;
    int64_t position;
    // The two bytes behind the header announce a bitmap that does not follow. Reading them would
    // move the position past 12.
    Anim empty(load_bytes(future, "future.ani", &position));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->frames, 0);
    EXPECT_EQ(empty->bitmaps->count, 0);
    EXPECT_EQ(position, 12);
}

TEST_F(Animation, FromBitmapShowsOneFrameEveryTick)
{
    ALLEGRO_BITMAP *picture = reference(12, 5, 3);
    std::string path = test_env_home() + "/picture.png";
    ASSERT_TRUE(core_save_png(picture, path));
    Anim ap(ovx_load_animation_from_bitmap(path.c_str()));
    ASSERT_TRUE(ap);
    ASSERT_EQ(ap->frames, 1);
    EXPECT_EQ(ap->frame[0]->width, 12);
    EXPECT_EQ(ap->frame[0]->height, 5);
    EXPECT_EQ(ap->frame[0]->ticks, 1);
    // With a cycle of one tick, every tick wraps to the single entry.
    for (int t : {0, 1, 59, 100000})
        EXPECT_EQ(ovx_animation_get_bitmap(ap.get(), t), ap->bitmaps->bitmap[0]);
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], picture));
    EXPECT_EQ(ovx_resources, 1);
    EXPECT_FALSE(ovx_load_animation_from_bitmap((test_env_home() + "/none.png").c_str()));
}

TEST_F(Animation, CloneLoadsFreshBitmaps)
{
    ALLEGRO_BITMAP *picture = reference(6, 6, 4);
    std::string path = test_env_home() + "/clone.png";
    ASSERT_TRUE(core_save_png(picture, path));
    Anim ap(ovx_load_animation_from_bitmap(path.c_str()));
    ASSERT_TRUE(ap);
    ap->flags = OVX_ANIMATION_PLAY_ONCE;
    Anim copy(ovx_clone_animation(ap.get()));
    ASSERT_TRUE(copy);
    // The clone reads the picture again from its file rather than sharing the pointer, so there
    // are two registry records and each animation can be destroyed on its own.
    EXPECT_NE(copy->bitmaps->bitmap[0], ap->bitmaps->bitmap[0]);
    EXPECT_TRUE(core_same_pixels(copy->bitmaps->bitmap[0], picture));
    EXPECT_EQ(copy->frames, 1);
    EXPECT_EQ(copy->flags, OVX_ANIMATION_PLAY_ONCE);
    EXPECT_EQ(ovx_resources, 2);

    // A shared list is shared by the clone too, and survives it.
    Anim shared(ovx_create_animation());
    // Kept because the next line replaces the only pointer to it. An animation with a shared list
    // does not free that list, so this empty one is freed by hand below.
    OVX_ANIMATION_BITMAPS *own = shared->bitmaps;
    shared->bitmaps = ap->bitmaps;
    // Without this flag, destroying the borrower would free the bitmaps that ap still owns.
    shared->flags = OVX_ANIMATION_SHARED_BITMAPS;
    ASSERT_TRUE(ovx_animation_add_frame(shared.get(), 0, 0, 0, 0, -1, -1, 0, 1, 0));
    Anim shared_copy(ovx_clone_animation(shared.get()));
    ASSERT_TRUE(shared_copy);
    EXPECT_EQ(shared_copy->bitmaps, ap->bitmaps);
    shared_copy.reset();
    shared.reset();
    free(own);
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], picture));

    // A bitmap added by hand was never registered and cannot be loaded again.
    Anim by_hand = with_ticks({1});
    // The failure message goes to standard output; capturing it allows an exact check.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ovx_clone_animation(by_hand.get()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to clone bitmap\n");
}

TEST_F(Animation, DeletedBitmapsKeepTheRegistryInStep)
{
    // Different sizes and seeds make a bitmap that returns to the wrong slot show up as a
    // mismatch.
    ALLEGRO_BITMAP *pictures[3] = {reference(3, 3, 1), reference(4, 4, 2), reference(5, 5, 3)};
    CoreBytes file = header(1).le16(3);
    for (ALLEGRO_BITMAP *bp : pictures) {
        std::vector<uint8_t> png = core_png_bytes(bp);
        file.le32(static_cast<int64_t>(png.size())).append(png);
    }
    file.le16(0).le32(0);
    std::string path = test_env_home() + "/three.ani";
    ASSERT_TRUE(core_write_file(path, file.data));
    Anim ap(ovx_load_animation(path.c_str()));
    ASSERT_TRUE(ap);
    // The later bitmaps move down one slot, so their registry records must follow to the new
    // addresses. Two bitmaps remain, hence index 2 is refused next.
    ASSERT_TRUE(ovx_animation_delete_bitmap(ap.get(), 0));
    EXPECT_FALSE(ovx_animation_delete_bitmap(ap.get(), 2));
    ASSERT_EQ(ap->bitmaps->count, 2);
    EXPECT_EQ(ovx_resources, 2);
    // After a display loss every entry gets its own bitmap back, not its old neighbour's.
    ovx_unload_resources();
    ovx_reload_resources();
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], pictures[1]));
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[1], pictures[2]));
    // The vacated slot stays null after the reload, which shows that no record still points at it.
    EXPECT_EQ(ap->bitmaps->bitmap[2], nullptr);
}

TEST_F(Animation, DestroyedWhileUnloadedForgetsItsRecords)
{
    ALLEGRO_BITMAP *picture = reference(3, 3, 1);
    std::string path = test_env_home() + "/gone.png";
    ASSERT_TRUE(core_save_png(picture, path));
    // A plain pointer, because the animation has to be destroyed at a chosen moment, between
    // unload and reload.
    OVX_ANIMATION *ap = ovx_load_animation_from_bitmap(path.c_str());
    ASSERT_TRUE(ap);
    ovx_unload_resources();
    // The unload has set the slot to null, so the record cannot be found through the bitmap's
    // address and has to be dropped some other way.
    ovx_destroy_animation(ap);
    EXPECT_EQ(ovx_resources, 0);
    ovx_reload_resources(); // must not write into the freed list
}
