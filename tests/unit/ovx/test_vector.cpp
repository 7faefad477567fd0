// Vector objects and fonts: segment limits and removal, glyph tables, measuring, both file formats
// byte by byte, damaged files, and drawing under a real display.
#include "ovx/vector.h"

#include "ovx/view.h"
#include "support/core_bytes.h"
#include "support/modules_display.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Handing the pointers to the library's own destroy functions means that an ASSERT which leaves a
// test early still frees them. A unique_ptr doesn't call its deleter for null, so a refused load
// needs no special case.
struct ObjectDeleter {
    void operator()(OVX_VECTOR_OBJECT *object) const { ovx_destroy_vector_object(object); }
};
struct FontDeleter {
    void operator()(OVX_VECTOR_FONT *font) const { ovx_destroy_vector_font(font); }
};
using Object = std::unique_ptr<OVX_VECTOR_OBJECT, ObjectDeleter>;
using Font = std::unique_ptr<OVX_VECTOR_FONT, FontDeleter>;

ALLEGRO_COLOR rgba(int r, int g, int b, int a)
{
    return al_map_rgba(r, g, b, a);
}

// An object of one segment from (x1, y1) to (x2, y2) at depth 0.
OVX_VECTOR_OBJECT *line_object(float x1, float y1, float x2, float y2,
                               ALLEGRO_COLOR color = rgba(255, 0, 0, 255))
{
    // The pointer is returned raw because its owner differs by caller: the drawing tests wrap it
    // in Object, while the font tests hand it to ovx_add_vector_character, after which the font
    // owns it.
    OVX_VECTOR_OBJECT *object = ovx_create_vector_object();
    ovx_add_vector_segment(object, x1, y1, 0, x2, y2, 0, color, 1);
    return object;
}

Object load_object(std::vector<uint8_t> &bytes)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    Object object(ovx_load_vector_object_f(fp));
    // The handle is closed here whether or not the load succeeded, so the loader must leave it
    // open. A loaded object is used after this point and cannot depend on the file.
    al_fclose(fp);
    return object;
}

Font load_font(std::vector<uint8_t> &bytes)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    Font font(ovx_load_vector_font_f(fp));
    al_fclose(fp);
    return font;
}

// One segment as the format lays it out.
CoreBytes &segment_bytes(CoreBytes &b, const char *y1, const char *y2)
{
    // The order is x1, y1, z1, x2, y2, z2, then four colour bytes, then the thickness. Floats are
    // stored as text with six decimals. Only the two y values vary, because a font's height is
    // derived from them.
    b.text_float("1.500000").text_float(y1).text_float("0.000000");
    b.text_float("-2.250000").text_float(y2).text_float("3.000000");
    return b.u8(10).u8(20).u8(30).u8(255).text_float("2.000000");
}

CoreBytes object_bytes(const char *y1 = "4.000000", const char *y2 = "12.000000")
{
    CoreBytes b;
    // The header is 16 bytes, four letters and twelve zeros, followed by the segment count as a
    // 32-bit little-endian number.
    b.text("OVXV").zeros(12).le32(1);
    // segment_bytes returns a reference to the local b, but this function returns by value, so the
    // bytes are copied out before b goes away.
    return segment_bytes(b, y1, y2);
}

TEST(VectorObject, HoldsAtMost256Segments)
{
    Object object(ovx_create_vector_object());
    // Each x1 holds its own index, so slot 255 can be recognised below by its value 255.
    for (int i = 0; i < OVX_VECTOR_MAX_SEGMENTS; i++)
        ASSERT_TRUE(ovx_add_vector_segment(object.get(), i, 0, 0, 0, 0, 0, rgba(0, 0, 0, 255), 1));
    // Keeping the pointer of the last slot lets the test show that the refused add neither
    // replaced that segment nor wrote 999 into it.
    OVX_VECTOR_SEGMENT *last = object->segment[255];
    EXPECT_FALSE(ovx_add_vector_segment(object.get(), 999, 0, 0, 0, 0, 0, rgba(0, 0, 0, 255), 1));
    EXPECT_EQ(object->segments, 256);
    EXPECT_EQ(object->segment[255], last);
    EXPECT_EQ(object->segment[255]->x1, 255);
}

TEST(VectorObject, RemovingASegmentMovesTheLaterOnesDown)
{
    Object object(ovx_create_vector_object());
    // The x1 values are 0, 10 and 20, so after slot 0 is removed the remaining order must read 10,
    // 20.
    for (int i = 0; i < 3; i++)
        ovx_add_vector_segment(object.get(), 10.0f * i, 0, 0, 0, 0, 0, rgba(0, 0, 0, 255), 1);
    EXPECT_TRUE(ovx_remove_vector_segment(object.get(), 0));
    ASSERT_EQ(object->segments, 2);
    EXPECT_EQ(object->segment[0]->x1, 10);
    EXPECT_EQ(object->segment[1]->x1, 20);
    // The slot vacated at the end must be null, not a second pointer to the segment that moved
    // down.
    EXPECT_EQ(object->segment[2], nullptr);
    // Index 2 was valid before the removal but now equals the count, so it is out of range.
    EXPECT_FALSE(ovx_remove_vector_segment(object.get(), 2));
    EXPECT_FALSE(ovx_remove_vector_segment(object.get(), -1));
    EXPECT_TRUE(ovx_remove_vector_segment(object.get(), 1));
    EXPECT_EQ(object->segments, 1);
    EXPECT_EQ(object->segment[0]->x1, 10);
}

TEST(VectorFont, MeasuresOnlyTheGlyphsItHas)
{
    Font font(ovx_create_vector_font());
    EXPECT_EQ(font->height, 0);
    // The advance width is given separately from the shape: this line reaches x = 5 but the glyph
    // measures 7.
    ASSERT_TRUE(ovx_add_vector_character(font.get(), 'A', line_object(0, 0, 5, 5), 7));
    ASSERT_TRUE(ovx_add_vector_character(font.get(), 0xE9, line_object(0, 0, 1, 1), 3));
    // The '?' has no glyph and adds nothing: 7 + 0 + 7 = 14.
    EXPECT_FLOAT_EQ(ovx_get_vector_text_width(font.get(), "A?A"), 14);
    // The literal is split because 'A' is a hex digit and would otherwise be read as part of the
    // \xE9 escape. The byte must be looked up as unsigned 233 even where char is signed; the sum
    // is 3 + 7 = 10.
    EXPECT_FLOAT_EQ(ovx_get_vector_text_width(font.get(), "\xE9"
                                                          "A"),
                    10);
    EXPECT_FLOAT_EQ(ovx_get_morphed_vector_text_width(font.get(), "AA", 0.5f), 7);
    EXPECT_FLOAT_EQ(ovx_get_vector_text_width(font.get(), ""), 0);

    // Replacing a glyph destroys the old one (no leak under the sanitizers); re-adding its own
    // object keeps it.
    ASSERT_TRUE(ovx_add_vector_character(font.get(), 'A', line_object(0, 0, 2, 2), 4));
    // The address is kept so the next call can pass the font an object it already holds. Only the
    // width may change then, from 4 to 6; destroying the old glyph first would leave the slot with
    // a dangling pointer.
    OVX_VECTOR_OBJECT *own = font->character['A']->object;
    ASSERT_TRUE(ovx_add_vector_character(font.get(), 'A', own, 6));
    EXPECT_EQ(font->character['A']->object, own);
    EXPECT_FLOAT_EQ(ovx_get_vector_text_width(font.get(), "A"), 6);
    EXPECT_FALSE(ovx_add_vector_character(font.get(), 'B', nullptr, 1));
    // Codes stop at 255. The refused call doesn't take ownership, so own still belongs to slot 'A'
    // alone.
    EXPECT_FALSE(ovx_add_vector_character(font.get(), 256, own, 1));

    EXPECT_TRUE(ovx_remove_vector_character(font.get(), 'A'));
    EXPECT_EQ(font->character['A'], nullptr);
    // Removing from a slot that is already empty also reports success.
    EXPECT_TRUE(ovx_remove_vector_character(font.get(), 'A'));
    EXPECT_FLOAT_EQ(ovx_get_vector_text_width(font.get(), "A"), 0);
}

TEST(VectorObjectFile, ReadsAndWritesTheFormatByteForByte)
{
    CoreBytes bytes = object_bytes();
    Object object = load_object(bytes.data);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->segments, 1);
    const OVX_VECTOR_SEGMENT &s = *object->segment[0];
    // Exact comparison works because 1.5, 4, -2.25, 3 and 2 all have exact binary representations.
    EXPECT_EQ(s.x1, 1.5f);
    EXPECT_EQ(s.y1, 4);
    EXPECT_EQ(s.x2, -2.25f);
    EXPECT_EQ(s.z2, 3);
    EXPECT_EQ(s.thickness, 2);
    unsigned char r, g, b, a;
    al_unmap_rgba(s.color, &r, &g, &b, &a);
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{10, 20, 30, 255}));
    // Saving must reproduce the input completely, including the zeros in the header and the six
    // decimals of each number.
    EXPECT_EQ(
        core_capture([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(ovx_save_vector_object_f(object.get(), fp)); }),
        bytes.data);
}

TEST(VectorObjectFile, RoundTripKeepsSixDecimalsAndEightBitColours)
{
    Object object(ovx_create_vector_object());
    // The values test rounding to six decimals: 1.2345678 is written as 1.234568, and -0.0000004
    // becomes a negative zero, which still compares equal to 0.
    ovx_add_vector_segment(object.get(), 1.2345678f, -0.0000004f, 100.5f, 3, 4, 5,
                           al_map_rgba_f(0.5f, 0.2f, 1, 0.75f), 0.333333f);
    ovx_add_vector_segment(object.get(), 0, 0, 0, 0, 0, 0, rgba(1, 2, 3, 4), 9);
    std::string path = test_env_make_dir("vector") + "/shape.ovxv";
    ASSERT_TRUE(ovx_save_vector_object(object.get(), path.c_str()));
    Object loaded(ovx_load_vector_object(path.c_str()));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->segments, 2);
    const OVX_VECTOR_SEGMENT &s = *loaded->segment[0];
    EXPECT_EQ(s.x1, 1.234568f);
    EXPECT_EQ(s.y1, 0); // "-0.000000"
    EXPECT_EQ(s.z1, 100.5f);
    EXPECT_EQ(s.thickness, 0.333333f);
    unsigned char r, g, b, a;
    al_unmap_rgba(s.color, &r, &g, &b, &a);
    // The other channels scale by 255 in the same way: 0.2 gives 51, 1 gives 255, and 0.75 gives
    // 191.25, stored as 191.
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{127, 51, 255, 191})); // 127.5 truncated
    EXPECT_EQ(loaded->segment[1]->thickness, 9);
    EXPECT_EQ(ovx_load_vector_object((path + ".missing").c_str()), nullptr);
    // The path treats the file just saved as a directory, so it cannot be opened for writing.
    EXPECT_FALSE(ovx_save_vector_object(object.get(), (path + "/no/dir").c_str()));
}

TEST(VectorObjectFile, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = object_bytes().data;
    // Each proper prefix is tried, from the empty file to one byte short, so the cut falls inside
    // the header, the count, the number texts and the colour bytes in turn.
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(load_object(cut)) << n << " bytes";
    }
    CoreBytes too_many, negative, wrong, longer;
    // All 257 segments really follow the count, so the refusal must come from the limit and not
    // from the data running out.
    too_many.text("OVXV").zeros(12).le32(257);
    for (int i = 0; i < 257; i++)
        segment_bytes(too_many, "0.000000", "0.000000");
    negative.text("OVXV").zeros(12).le32(-1);
    wrong = object_bytes();
    wrong.data[3] = 'W';
    longer = object_bytes();
    longer.data[4] = 'F'; // "OVXVF" is a font, not an object
    for (CoreBytes *b : {&too_many, &negative, &wrong, &longer})
        EXPECT_FALSE(load_object(b->data));
    CoreBytes exactly;
    // This is the accepted side of the limit: 256 segments load where 257 do not.
    exactly.text("OVXV").zeros(12).le32(256);
    for (int i = 0; i < 256; i++)
        segment_bytes(exactly, "0.000000", "0.000000");
    Object full = load_object(exactly.data);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->segments, 256);
}

TEST(VectorFontFile, LayoutAndHeight)
{
    // Glyphs for 'A' (segments reaching y = 12) and byte 200 (all above the baseline).
    CoreBytes b;
    // The font's magic is one letter longer, so eleven zeros bring the header to the same 16
    // bytes.
    b.text("OVXVF").zeros(11);
    // The font has one record for each of the 256 codes in order: a presence byte and, if it is 1,
    // a complete object with its own header, then the width as text.
    for (int c = 0; c < 256; c++) {
        if (c == 'A')
            b.u8(1).append(object_bytes("4.000000", "12.000000").data).text_float("8.000000");
        else if (c == 200)
            b.u8(1).append(object_bytes("-4.000000", "-1.000000").data).text_float("5.500000");
        else
            b.u8(0);
    }
    Font font = load_font(b.data);
    ASSERT_TRUE(font);
    // The height is the largest y among the segments, here 12 from 'A'. It has no field in the
    // file, so it must be worked out while loading.
    EXPECT_EQ(font->height, 12);
    ASSERT_TRUE(font->character['A'] && font->character[200]);
    EXPECT_EQ(font->character['A']->width, 8);
    EXPECT_EQ(font->character[200]->width, 5.5f);
    EXPECT_EQ(font->character['B'], nullptr);
    EXPECT_FLOAT_EQ(ovx_get_morphed_vector_text_height(font.get(), 0.5f), 6);
    EXPECT_EQ(core_capture([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(ovx_save_vector_font_f(font.get(), fp)); }),
              b.data);

    // A font whose segments all lie above y = 0 has height 0.
    ovx_remove_vector_character(font.get(), 'A');
    std::string path = test_env_make_dir("vfont") + "/font.ovxvf";
    ASSERT_TRUE(ovx_save_vector_font(font.get(), path.c_str()));
    // With 'A' gone the largest y left is -1, so the result of 0 shows that the search for the
    // height has 0 as its floor.
    Font negative(ovx_load_vector_font(path.c_str()));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->height, 0);
    EXPECT_TRUE(negative->character[200]);
}

TEST(VectorFontFile, DamagedFilesAreRefused)
{
    CoreBytes good;
    good.text("OVXVF").zeros(11).u8(1).append(object_bytes().data).text_float("8.000000");
    // The glyph above fills slot 0, and these zeros mark the other 255 slots as empty, which
    // completes the table of 256.
    good.zeros(255);
    for (size_t n = 0; n < good.data.size(); n++) {
        std::vector<uint8_t> cut(good.data.begin(), good.data.begin() + n);
        EXPECT_FALSE(load_font(cut)) << n << " bytes";
    }
    CoreBytes bad_glyph = good, wrong = good;
    // Offset 20 skips the 16-byte font header and the presence byte of slot 0, and lands on the
    // fourth letter of the glyph's magic.
    bad_glyph.data[16 + 1 + 3] = '?'; // the glyph's own header
    wrong.data[4] = 'G';
    EXPECT_FALSE(load_font(bad_glyph.data));
    EXPECT_FALSE(load_font(wrong.data));
    // The uncut file must load, otherwise the refusals above could have some other cause.
    EXPECT_TRUE(load_font(good.data));
}

class VectorDrawing : public ModulesDisplayTest
{
};

bool differs(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    // Comparing through a bool keeps the pixel values out of the failure message that EXPECT_EQ
    // would print.
    return a != b;
}

TEST_F(VectorDrawing, SegmentsAreProjectedAndDrawnInTheirColourOrTheTint)
{
    Object object(line_object(100, 50, 200, 50, rgba(255, 0, 0, 255)));
    ovx_draw_vector_object(object.get(), 0, 0, 0, 1);
    EXPECT_EQ(pixel(150, 50), modules_rgba(255, 0, 0, 255));
    EXPECT_EQ(pixel(150, 52), 0u);
    EXPECT_EQ(pixel(90, 50), 0u);

    clear();
    ovx_draw_tinted_morphed_vector_object(object.get(), rgba(0, 255, 0, 255), 10, 20, 0, 2, 1, 1, 1);
    EXPECT_EQ(pixel(400, 70), modules_rgba(0, 255, 0, 255)); // x 210 to 410 at y 70
    EXPECT_EQ(pixel(205, 70), 0u);

    // At a depth of the view's width everything halves towards the vanishing point (320, 240).
    clear();
    // The factor is 640 / (640 + 640) = 1/2, so x 100 becomes 320 - 220 / 2 = 210 and y 50 becomes
    // 240 - 190 / 2 = 145.
    ovx_draw_tinted_vector_object(object.get(), rgba(0, 0, 255, 255), 0, 0, 640, 1);
    EXPECT_EQ(pixel(230, 145), modules_rgba(0, 0, 255, 255)); // (210..260, 145)
    EXPECT_EQ(pixel(205, 145), 0u);
}

TEST_F(VectorDrawing, ExtrusionRunsFromEachStartPointIntoTheDepth)
{
    // The line lies at the height of the vanishing point, so the extrusion stays on row 240 and
    // can be checked there.
    Object object(line_object(0, 240, 100, 240));
    ovx_draw_morphed_vector_object_extrusion(object.get(), 0, 0, 0, 1, 1, 1, 640, 1);
    // From (0, 240) towards the vanishing point, ending halfway at (160, 240); the segment's own
    // line is not drawn.
    EXPECT_EQ(pixel(80, 240), modules_rgba(255, 0, 0, 255));
    // The second point, x = 100, would extrude as far as 210 and cover this pixel, so its
    // emptiness shows that only start points are extruded.
    EXPECT_EQ(pixel(170, 240), 0u);
    clear();
    ovx_draw_tinted_morphed_vector_object_extrusion(object.get(), rgba(0, 255, 0, 255), 0, 0, 0, 1, 1, 1, 640,
                                                    1);
    EXPECT_EQ(pixel(80, 240), modules_rgba(0, 255, 0, 255));
}

TEST_F(VectorDrawing, TextAdvancesOnlyOverGlyphsItHas)
{
    Font font(ovx_create_vector_font());
    ovx_add_vector_character(font.get(), 'I', line_object(0, 0, 0, 20), 10);
    ovx_draw_vector_text(font.get(), rgba(255, 255, 255, 255), 100, 100, 0, 1, "I?I");
    std::vector<uint32_t> with_gap = pixels();
    EXPECT_EQ(pixel(100, 110), modules_rgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(110, 110), modules_rgba(255, 255, 255, 255));
    // If the missing '?' had advanced by 10, the second stroke would stand here instead of at 110.
    EXPECT_EQ(pixel(120, 110), 0u);
    clear();
    ovx_draw_vector_text(font.get(), rgba(255, 255, 255, 255), 100, 100, 0, 1, "II");
    EXPECT_FALSE(differs(pixels(), with_gap));

    clear();
    // The horizontal scale of 3 applies to the advance as well: 10 * 3 puts the second glyph at
    // 130.
    ovx_draw_morphed_vector_text(font.get(), rgba(255, 255, 255, 255), 100, 100, 0, 3, 1, 1, 1, "II");
    EXPECT_EQ(pixel(130, 110), modules_rgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(110, 110), 0u);
    clear();
    ovx_draw_morphed_vector_text_extrusion(font.get(), rgba(255, 255, 255, 255), 0, 240, 0, 1, 1, 1, 640, 1,
                                           "I");
    EXPECT_EQ(pixel(80, 240), modules_rgba(255, 255, 255, 255));
}

} // namespace
