// The font module: measuring, word wrapping, drawing with alignment, sheets, generation with and
// without outline, the image plus INI file format (and damaged INI files), and the registry slots.
#include "ovx/font.h"

#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/modules_display.h"
#include "support/test_env.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{

// Checks fonts from measuring up to reloading through the resource registry. Layout tests use
// fonts put together by hand with known glyph sizes, so widths, breaks and pen positions can be
// worked out as exact numbers. Drawing tests read the canvas or the font's page back as packed
// pixels and look at extents, outlines and coverage. File tests save a page image with an INI file
// beside it, then load it back or damage one of the two. The generation tests need the TrueType
// file named here to be installed.
const char *const TTF = "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf";

// Lets a font be released when a failed ASSERT leaves the test early; unique_ptr does not call the
// deleter for a null pointer.
struct FontDeleter {
    void operator()(OVX_FONT *font) const { ovx_destroy_font(font); }
};
using Font = std::unique_ptr<OVX_FONT, FontDeleter>;

// A font by hand: a white page, glyph c of widths[c] x height pixels (0: empty), laid out in a row.
Font hand_font(const std::vector<std::pair<unsigned char, int>> &widths, int height, float adjust,
               float scale)
{
    // Zeroed memory makes every glyph that is not listed an empty one: null bitmap, zero size. The
    // font is handed to ovx_destroy_font in the end.
    Font font(static_cast<OVX_FONT *>(calloc(1, sizeof(OVX_FONT))));
    font->page = al_create_bitmap(256, 64);
    ALLEGRO_STATE state;
    // Clearing the page changes the current target, so the caller's target is stored and put back.
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(font->page);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    al_restore_state(&state);
    int x = 0;
    for (auto [c, w] : widths) {
        // Sub-bitmaps share the page's pixels, so they depend on the page staying alive. With
        // {'a', 10}, {'b', 12} the first covers columns 0 to 9 and the second 10 to 21.
        font->glyph[c] = {al_create_sub_bitmap(font->page, x, 0, w, height), x, 0, w, height};
        x += w;
    }
    font->adjust = adjust;
    font->scale = scale;
    return font;
}

// Every glyph 10 pixels wide (all cut from the same place), no overlap: a text of n bytes
// measures 2 + 10 n.
Font ten_pixel_font()
{
    Font font = hand_font({}, 12, 0, 1);
    // Codes 0 and 128 to 255 stay empty; the texts in the wrapping tests use none of them.
    for (int c = 1; c < 128; c++)
        font->glyph[c] = {al_create_sub_bitmap(font->page, 0, 0, 10, 12), 0, 0, 10, 12};
    return font;
}

std::vector<std::string> wrap(OVX_FONT *font, const std::string &text, float width, float tab = 0)
{
    OVX_TEXT_LINES lines;
    ovx_create_text_line_data(&lines, font, text.c_str(), width, tab);
    // The line data must carry the font and indent along, because ovx_draw_text_lines receives
    // neither as an argument.
    EXPECT_EQ(lines.font, font);
    EXPECT_EQ(lines.tab, tab);
    // Copied into strings so that the result outlives the local line data.
    return std::vector<std::string>(lines.line, lines.line + lines.lines);
}

class FontLayout : public ModulesHeadlessTest
{
};

TEST_F(FontLayout, TextWidthAndLineHeight)
{
    Font font = hand_font({{'a', 10}, {'b', 12}, {' ', 4}}, 14, 1, 1);
    // The width is 2 plus each glyph's width less the overlap: 2 + (10 - 1) + (12 - 1) = 22. An
    // empty text therefore still measures 2.
    EXPECT_FLOAT_EQ(ovx_get_text_width(font.get(), "ab"), 22);
    EXPECT_FLOAT_EQ(ovx_get_text_width(font.get(), ""), 2);
    // An empty glyph has width 0 but still takes off the overlap of 1, which gives 10 here.
    EXPECT_FLOAT_EQ(ovx_get_text_width(font.get(), "a?"), 2 + 9 - 1); // a glyph without picture
    EXPECT_FLOAT_EQ(ovx_get_font_line_height(font.get()), 12);
    font->scale = 2;
    // The scale applies to the glyph advances, 9 and 11, but not to the constant 2: 2 + 18 + 22 =
    // 42.
    EXPECT_FLOAT_EQ(ovx_get_text_width(font.get(), "ab"), 2 + 18 + 22);
    EXPECT_FLOAT_EQ(ovx_get_font_line_height(font.get()), 24);
}

TEST_F(FontLayout, WrappingAtSpacesLineFeedsAndTheIndent)
{
    Font font = ten_pixel_font();
    // Room for 6 glyphs on a line of 62 pixels.
    EXPECT_EQ(wrap(font.get(), "aaa bbb ccc", 62), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
    // "aa bb" measures 52 and fits; adding " cc" would make it 82.
    EXPECT_EQ(wrap(font.get(), "aa bb cc dd", 62), (std::vector<std::string>{"aa bb", "cc dd"}));
    // The line feed stays at the end of the line it closes. When it ends the text, an empty line
    // follows it.
    EXPECT_EQ(wrap(font.get(), "ab\ncd", 1000), (std::vector<std::string>{"ab\n", "cd"}));
    EXPECT_EQ(wrap(font.get(), "ab\n", 1000), (std::vector<std::string>{"ab\n", ""}));
    EXPECT_EQ(wrap(font.get(), "", 1000), (std::vector<std::string>{""}));
    // Later lines have the room less the indent.
    EXPECT_EQ(wrap(font.get(), "aaaa bbbb cc dd", 62, 20),
              (std::vector<std::string>{"aaaa", "bbbb", "cc", "dd"}));
    // Without the indent "bb cc" fits in 62 pixels again and shares a line.
    EXPECT_EQ(wrap(font.get(), "aaaa bb cc dd", 62, 0), (std::vector<std::string>{"aaaa", "bb cc", "dd"}));
}

TEST_F(FontLayout, WordsLongerThanALineAndTheLimits)
{
    Font font = ten_pixel_font();
    // A word that does not fit is cut at the last glyph that does: six of the ten, then the other
    // four.
    EXPECT_EQ(wrap(font.get(), "aaaaaaaaaa", 62), (std::vector<std::string>{"aaaaaa", "aaaa"}));
    // The long word starts on a fresh line rather than filling up the one with "x", then breaks
    // into 6 + 6 + 1.
    EXPECT_EQ(wrap(font.get(), "x aaaaaaaaaaaaa", 62),
              (std::vector<std::string>{"x", "aaaaaa", "aaaaaa", "a"}));
    // A line narrower than one glyph still takes one glyph per line.
    EXPECT_EQ(wrap(font.get(), "abc", 5), (std::vector<std::string>{"a", "b", "c"}));
    // An indent wider than the line does no harm to a text that fits on the first line, 52 of 62
    // pixels.
    EXPECT_EQ(wrap(font.get(), "ab cd", 62, 100), (std::vector<std::string>{"ab cd"}));

    std::string words;
    for (int i = 0; i < 100; i++)
        words += "w ";
    // "w" measures 12 and "w w" 32, so each word takes its own line. A hundred words would need
    // more than the 64 lines kept, and the rest is dropped.
    std::vector<std::string> lines = wrap(font.get(), words, 20);
    EXPECT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[63], "w");

    std::string long_line(300, 'q');
    // The width is no limit here, so the break after 255 characters comes from the capacity of a
    // line; the remaining 45 move to the next one.
    lines = wrap(font.get(), long_line, 1e9f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'q'));
    EXPECT_EQ(lines[1], std::string(45, 'q'));
}

class FontDrawing : public ModulesDisplayTest
{
  protected:
    // The first and last columns with any drawn pixel in row y, or -1.
    std::pair<int, int> extent(int y)
    {
        std::vector<uint32_t> p = pixels();
        int first = -1, last = -1;
        for (int x = 0; x < WIDTH; x++) {
            // Any non-zero pixel counts as drawn, so this relies on a canvas that was cleared
            // before the draw.
            if (p[y * WIDTH + x]) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return {first, last};
    }
};

TEST_F(FontDrawing, AlignmentPlacesThePenFromTheMeasuredWidth)
{
    Font font = hand_font({{'a', 10}, {'b', 12}}, 14, 1, 1);
    const ALLEGRO_COLOR white = ovx_color_white;
    // The pen starts at x - adjust x scale; glyphs overlap by one pixel.
    ovx_draw_text(font.get(), 0, "ab", white, 100, 50, 0, 0, 0);
    // "a" covers columns 99 to 108; the pen then moves 10 - 1 = 9, so "b" starts on column 108 and
    // ends on 119.
    EXPECT_EQ(extent(55), std::make_pair(99, 99 + 9 + 12 - 1));
    EXPECT_EQ(extent(48), std::make_pair(-1, -1)); // y starts at 50 - 1
    EXPECT_NE(extent(49).first, -1);
    clear();
    ovx_draw_text(font.get(), OVX_FONT_ALIGN_CENTER, "ab", white, 100, 50, 0, 0, 0);
    // Centring moves the start left by half the measured width, 22 / 2 = 11, to column 88.
    EXPECT_EQ(extent(55).first, 100 - 1 - 11);
    clear();
    ovx_draw_text(font.get(), OVX_FONT_ALIGN_RIGHT, "ab", white, 100, 50, 0, 0, 0);
    // Right alignment moves it left by the full 22, to column 77.
    EXPECT_EQ(extent(55).first, 100 - 1 - 22);
    clear();
    // With both flags set, centring wins.
    ovx_draw_text(font.get(), OVX_FONT_ALIGN_CENTER | OVX_FONT_ALIGN_RIGHT, "ab", white, 100, 50, 0, 0, 0);
    EXPECT_EQ(extent(55).first, 100 - 1 - 11);
    clear();
    // The formatted form must place the text exactly as the first draw did.
    ovx_draw_textf(font.get(), 0, white, 100, 50, 0, 0, 0, "%c%c", 'a', 'b');
    EXPECT_EQ(extent(55), std::make_pair(99, 99 + 9 + 12 - 1));
    // Drawing must not leave Allegro's bitmap drawing held, or later draws would be put off until
    // someone releases it.
    EXPECT_FALSE(al_is_bitmap_drawing_held());
}

TEST_F(FontDrawing, ALineFeedDrawsNothingAndWrappedLinesStackWithTheIndent)
{
    // The line feed gets a 30 pixel picture on purpose: if it were drawn or moved the pen, the two
    // canvases would differ.
    Font font = hand_font({{'a', 10}, {'b', 12}, {' ', 6}, {'\n', 30}}, 14, 1, 1);
    ovx_draw_text(font.get(), 0, "ab", ovx_color_white, 100, 50, 0, 0, 0);
    std::vector<uint32_t> plain = pixels();
    clear();
    ovx_draw_text(font.get(), 0, "a\nb", ovx_color_white, 100, 50, 0, 0, 0);
    EXPECT_EQ(pixels(), plain);

    // Wrapped: "a\n" on the first line, "b" one line height (14 - 2) lower and 7 further right.
    clear();
    // A width above 0 turns on wrapping, and the first line then starts at column 99 despite the
    // right alignment flag.
    ovx_draw_text(font.get(), OVX_FONT_ALIGN_RIGHT, "a\nb", ovx_color_white, 100, 50, 0, 500, 7);
    EXPECT_EQ(extent(55), std::make_pair(99, 108));
    // Row 67 is row 55 plus the line height of 12. "b" starts at 100 + 7 - 1 = 106 and is 12
    // pixels wide, so it ends at 117.
    EXPECT_EQ(extent(67), std::make_pair(106, 117));
    // Drawing the line data directly gives the same picture.
    std::vector<uint32_t> wrapped = pixels();
    clear();
    OVX_TEXT_LINES lines;
    ovx_create_text_line_data(&lines, font.get(), "a\nb", 500, 7);
    ovx_draw_text_lines(&lines, ovx_color_white, 100, 50, 0);
    EXPECT_EQ(pixels(), wrapped);
    clear();
    // An empty text still goes through the wrapping path but must leave the canvas untouched.
    ovx_draw_text(font.get(), 0, "", ovx_color_white, 100, 50, 0, 500, 7);
    EXPECT_EQ(extent(55), std::make_pair(-1, -1));
}

// Bytes of the page of a generated font, 8-bit RGBA packed as in the canvas.
std::vector<uint32_t> page_pixels(ALLEGRO_BITMAP *page)
{
    const int w = al_get_bitmap_width(page), h = al_get_bitmap_height(page);
    std::vector<uint32_t> result(size_t(w) * h);
    // Locking converts the page to four bytes per pixel in the order red, green, blue, alpha,
    // whatever format it is stored in.
    ALLEGRO_LOCKED_REGION *region =
        al_lock_bitmap(page, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    for (int y = 0; region && y < h; y++) {
        // Rows are found through the pitch, which may hold padding or be negative, so the width
        // must not be used in its place.
        const uint8_t *row = static_cast<const uint8_t *>(region->data) + y * region->pitch;
        for (int x = 0; x < w; x++)
            result[size_t(y) * w + x] =
                modules_rgba(row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
    }
    if (region)
        al_unlock_bitmap(page);
    return result;
}

// Whether every clearly white pixel of the glyph's rectangle has only covered 4-neighbours, and
// whether the rectangle holds opaque black pixels.
struct Edges {
    // `white` and `black` count pixels, but `bare` counts uncovered neighbours, so one white pixel
    // can add up to four.
    int white = 0, bare = 0, black = 0;
};

Edges glyph_edges(const OVX_FONT *font, const std::vector<uint32_t> &page, int c)
{
    const int w = al_get_bitmap_width(font->page), h = al_get_bitmap_height(font->page);
    const OVX_FONT_GLYPH &g = font->glyph[c];
    Edges e;
    // Neighbours are looked up on the whole page, beyond the glyph's own rectangle. A place off
    // the page reads as 0 and so counts as uncovered.
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0u : page[size_t(y) * w + x]; };
    for (int y = g.y; y < g.y + g.height; y++) {
        for (int x = g.x; x < g.x + g.width; x++) {
            uint32_t p = at(x, y);
            // The top byte is red and the low byte is coverage. The gap between 40 and 200 keeps
            // the smoothed grey edge pixels out of both counts.
            if ((p >> 24) < 40 && (p & 0xFF) > 200)
                e.black++;
            if ((p >> 24) > 200 && (p & 0xFF) > 200) {
                e.white++;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    e.bare += (at(x + dx, y + dy) & 0xFF) == 0;
            }
        }
    }
    return e;
}

TEST_F(FontDrawing, GeneratedFontsWithAndWithoutOutline)
{
    Font outlined(ovx_generate_font(TTF, 24, OVX_FONT_OUTLINE));
    Font plain(ovx_generate_font(TTF, 24, 0));
    ASSERT_TRUE(outlined && plain);
    EXPECT_EQ(outlined->adjust, 1);
    EXPECT_EQ(plain->adjust, 0);
    EXPECT_EQ(outlined->scale, 1);

    // Every rectangle lies on the page and no two overlap.
    for (const OVX_FONT *font : {outlined.get(), plain.get()}) {
        const int size = al_get_bitmap_width(font->page);
        EXPECT_GE(size, 256);
        // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299
        // is 296.
        EXPECT_EQ(size & (size - 1), 0) << size;
        for (int c = 0; c < OVX_FONT_GLYPHS; c++) {
            const OVX_FONT_GLYPH &g = font->glyph[c];
            ASSERT_TRUE(g.bitmap) << c;
            EXPECT_EQ(al_get_bitmap_width(g.bitmap), g.width);
            // The page's width serves as the limit for both directions, so the page is taken to be
            // square.
            EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.width <= size && g.y + g.height <= size) << c;
            // Starting at c + 1 compares each pair once.
            for (int d = c + 1; d < OVX_FONT_GLYPHS; d++) {
                const OVX_FONT_GLYPH &o = font->glyph[d];
                // Two rectangles are apart when one ends at or before the start of the other on
                // either axis; touching edges are allowed, since the end is exclusive.
                bool apart = g.x + g.width <= o.x || o.x + o.width <= g.x || g.y + g.height <= o.y ||
                             o.y + o.height <= g.y;
                EXPECT_TRUE(apart || !g.width || !o.width || !g.height) << c << " and " << d;
            }
        }
    }

    std::vector<uint32_t> with = page_pixels(outlined->page), without = page_pixels(plain->page);
    int plain_bare = 0;
    for (int c : {'A', 'H', 'o', 'x', '7', '&'}) {
        Edges e = glyph_edges(outlined.get(), with, c);
        EXPECT_GT(e.white, 10) << char(c);
        EXPECT_GT(e.black, 10) << char(c);
        // The outline must surround every clearly white pixel, so a single uncovered neighbour
        // fails the glyph.
        EXPECT_EQ(e.bare, 0) << char(c);
        Edges p = glyph_edges(plain.get(), without, c);
        EXPECT_GT(p.white, 10) << char(c);
        EXPECT_EQ(p.black, 0) << char(c);
        // Summed over all six characters, so no single one has to show a bare edge.
        plain_bare += p.bare;
    }
    EXPECT_GT(plain_bare, 0); // white next to nothing: no outline
    EXPECT_GT(ovx_get_text_width(outlined.get(), "Vexmoor"), ovx_get_text_width(outlined.get(), "Vex"));
    EXPECT_GT(ovx_get_font_line_height(outlined.get()), 10);

    testing::internal::CaptureStdout();
    // Failure gives null and exactly one line of output, compared as a whole.
    EXPECT_EQ(ovx_generate_font((test_env_home() + "/missing.TTF").c_str(), 24, 0), nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "font did not load\n");
}

TEST_F(FontDrawing, LargeSizesDoubleThePage)
{
    Font big(ovx_generate_font(TTF, 60, OVX_FONT_OUTLINE));
    ASSERT_TRUE(big);
    // At size 60 the glyphs must have pushed the page to four times the smallest width of 256 or
    // more.
    EXPECT_GE(al_get_bitmap_width(big->page), 1024);
    const int size = al_get_bitmap_width(big->page);
    // After the page has grown, the rectangles must still lie on the final one.
    for (const OVX_FONT_GLYPH &g : big->glyph)
        EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.width <= size && g.y + g.height <= size);
}

// A bitmap-font sheet of the characters 32 to 126: a yellow grid of 6 x 8 boxes with a magenta
// background; box 'A' holds a red pixel of 200 (grey 200 once prepared) and a transparent one.
std::string write_sheet()
{
    // 126 - 32 + 1 = 95 characters. With one grid line between the boxes and around them the sheet
    // is 1 + 95 x 7 = 666 pixels wide and 10 high.
    const int box_w = 6, box_h = 8, count = 95;
    ALLEGRO_STATE state;
    // Both the target and the new-bitmap flags are changed below; storing the two keeps the
    // memory-bitmap setting from reaching bitmaps made later.
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *sheet = al_create_bitmap(1 + count * (box_w + 1), box_h + 2);
    al_set_target_bitmap(sheet);
    al_clear_to_color(al_map_rgb(255, 255, 0));
    for (int i = 0; i < count; i++) {
        // Box 33, the one for 'A', starts at 1 + 33 x 7 = 232.
        int x0 = 1 + i * (box_w + 1);
        for (int y = 1; y <= box_h; y++) {
            for (int x = x0; x < x0 + box_w; x++)
                al_put_pixel(x, y, al_map_rgb(255, 0, 255));
        }
        if (i == 'A' - 32) {
            // Boxes start at row 1, so row 3 is the glyph's own row 2, and the pixel sits at (2,
            // 2) inside the glyph.
            al_put_pixel(x0 + 2, 3, al_map_rgb(200, 10, 10));
            al_put_pixel(x0 + 3, 3, al_map_rgba(0, 0, 0, 0));
        }
    }
    // Puts the caller's target back before the sheet, the current target until now, is destroyed.
    al_restore_state(&state);
    std::string path = test_env_make_dir("sheet") + "/sheet.png";
    EXPECT_TRUE(al_save_bitmap(path.c_str(), sheet));
    al_destroy_bitmap(sheet);
    return path;
}

TEST_F(FontDrawing, SheetsBecomeGreyCoverageFonts)
{
    std::string sheet = write_sheet();
    ALLEGRO_FONT *font = ovx_load_bitmap_font(sheet.c_str());
    ASSERT_TRUE(font);
    // The glyph is the 6 x 8 box itself, without the yellow grid lines.
    EXPECT_EQ(al_get_text_width(font, "A"), 6);
    EXPECT_EQ(al_get_font_line_height(font), 8);
    ALLEGRO_BITMAP *target = al_create_bitmap(16, 16);
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    al_draw_text(font, ovx_color_white, 0, 0, 0, "A");
    // 0xC8 is 200: the pixel (200, 10, 10) ends up as 200 in all four channels, as a white text
    // drawn at that coverage.
    EXPECT_EQ(core_pixel(target, 2, 2), 0xC8C8C8C8u); // grey 200 at coverage 200
    EXPECT_EQ(core_pixel(target, 0, 0), 0u);          // magenta became transparent
    al_destroy_bitmap(target);
    al_destroy_font(font);
    EXPECT_EQ(ovx_load_bitmap_font((sheet + ".missing").c_str()), nullptr);

    Font generated(ovx_generate_font(sheet.c_str(), 0, 0));
    ASSERT_TRUE(generated);
    // Generating from the sheet gives 'A' a rectangle of 5 x 7, one less each way than its box.
    EXPECT_EQ(generated->glyph['A'].width, 6 + 1 - 2);
    EXPECT_EQ(generated->glyph['A'].height, 8 + 1 - 2);
}

std::string ini_of(const std::string &image)
{
    // Swaps what follows the last dot, so "font.png" leads to "font.ini"; the name must have an
    // extension.
    return image.substr(0, image.rfind('.')) + ".ini";
}

void write_text(const std::string &path, const std::string &text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // loader opens it. Earlier content is replaced.
    std::ofstream(path) << text;
}

TEST_F(FontDrawing, SavedFontsLoadBackWithTheirRectangles)
{
    Font font(ovx_generate_font(TTF, 18, OVX_FONT_OUTLINE));
    ASSERT_TRUE(font);
    // A value other than the default 1 shows that the scale is really saved and not just filled in
    // on loading.
    font->scale = 1.5f;
    std::string path = test_env_make_dir("font") + "/font.png";
    ASSERT_TRUE(ovx_save_font(font.get(), path.c_str()));

    // The INI file as the format lays it out.
    std::ifstream in(ini_of(path));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Settings]\nadjust=1.000000\nscale=1.500000\n"), std::string::npos);
    const OVX_FONT_GLYPH &a = font->glyph['A'];
    // Sections are named by character code, 65 for 'A', and the search also fixes the order of the
    // four keys.
    std::string section = "[glyph 65]\nx=" + std::to_string(a.x) + "\ny=" + std::to_string(a.y) +
                          "\nwidth=" + std::to_string(a.width) + "\nheight=" + std::to_string(a.height) +
                          "\n";
    EXPECT_NE(text.find(section), std::string::npos) << text.substr(0, 300);

    Font loaded(ovx_load_font(path.c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->adjust, 1);
    EXPECT_EQ(loaded->scale, 1.5f);
    for (int c = 0; c < OVX_FONT_GLYPHS; c++) {
        const OVX_FONT_GLYPH &g = font->glyph[c], &l = loaded->glyph[c];
        EXPECT_EQ(std::vector<int>({l.x, l.y, l.width, l.height}),
                  std::vector<int>({g.x, g.y, g.width, g.height}));
    }
    // PNG keeps colours unpremultiplied, so half-covered pixels may come back a little off.
    std::vector<uint32_t> before = page_pixels(font->page), after = page_pixels(loaded->page);
    ASSERT_EQ(after.size(), before.size());
    int off = 0;
    for (size_t i = 0; i < before.size(); i++) {
        // Each of the four channels is compared on its own, and a difference of up to 2 passes.
        for (int shift = 0; shift < 32; shift += 8)
            off += std::abs(int((before[i] >> shift) & 0xFF) - int((after[i] >> shift) & 0xFF)) > 2;
    }
    EXPECT_EQ(off, 0);
    EXPECT_FLOAT_EQ(ovx_get_text_width(loaded.get(), "Moor"), ovx_get_text_width(font.get(), "Moor"));
    // The path leads through font.png, which is a file and not a directory, so nothing can be
    // created there.
    EXPECT_FALSE(ovx_save_font(font.get(), (path + "/no/dir/f.png").c_str()));
}

TEST_F(FontDrawing, FontFilesWrittenByHandAndDamagedOnes)
{
    std::string dir = test_env_make_dir("inifont");
    std::string path = dir + "/f.png";
    ALLEGRO_BITMAP *page = core_make_bitmap(64, 32, 3);
    ASSERT_TRUE(al_save_bitmap(path.c_str(), page));
    al_destroy_bitmap(page);

    // Without a settings file every glyph is empty.
    Font bare(ovx_load_font(path.c_str()));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->adjust, 0);
    EXPECT_EQ(bare->scale, 1);
    EXPECT_EQ(bare->glyph['a'].bitmap, nullptr);
    // Three empty glyphs without overlap add nothing to the constant 2.
    EXPECT_FLOAT_EQ(ovx_get_text_width(bare.get(), "abc"), 2);

    // The scale is left out to test its default next to a given adjust. Glyph 97 fits the 64 x 32
    // page, and glyph 98 has no height.
    write_text(ini_of(path), "[Settings]\nadjust=0.5\n[glyph 97]\nx=10\ny=4\nwidth=12\nheight=20\n"
                             "[glyph 98]\nx=60\nwidth=4\n");
    Font font(ovx_load_font(path.c_str()));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->adjust, 0.5f);
    EXPECT_EQ(font->scale, 1);
    ASSERT_TRUE(font->glyph['a'].bitmap);
    EXPECT_EQ(al_get_bitmap_width(font->glyph['a'].bitmap), 12);
    EXPECT_EQ(al_get_bitmap_height(font->glyph['a'].bitmap), 20);
    EXPECT_EQ(font->glyph['b'].bitmap, nullptr); // no height: an empty rectangle
    EXPECT_EQ(font->glyph['b'].x, 60);
    // "a" advances by 12 - 0.5 = 11.5 and the empty "b" by -0.5, so the text measures 13.
    EXPECT_FLOAT_EQ(ovx_get_text_width(font.get(), "ab"), 2 + 11.5f - 0.5f);

    // One bad value refuses the whole font. The first two miss the 64 x 32 page by a single pixel:
    // 60 + 5 = 65 and 30 + 3 = 33. In the fifth, x + width would overflow 32 bits if it were added
    // up unchecked.
    const char *damaged[] = {
        "[glyph 1]\nx=60\nwidth=5\nheight=1\n",         // off the right edge
        "[glyph 1]\ny=30\nwidth=1\nheight=3\n",         // off the bottom
        "[glyph 1]\nx=-1\nwidth=1\nheight=1\n",         // left of the page
        "[glyph 1]\nwidth=-4\nheight=1\n",              // negative size
        "[glyph 1]\nx=2147483647\nwidth=2\nheight=1\n", // past the end of the integers
        "[glyph 1]\nx=99999999999\n",                   // not a 32-bit number
        "[glyph 1]\nx=abc\n",                           // not a number
        "[glyph 1]\nx=5px\n",                           // trailing characters
        "[Settings]\nscale=nan\n",                      // not finite
        "[Settings]\nadjust=1e50\n",                    // beyond a float
    };
    for (const char *ini : damaged) {
        // The page image stays intact throughout, so a refusal can be put down to the INI text.
        write_text(ini_of(path), ini);
        EXPECT_EQ(ovx_load_font(path.c_str()), nullptr) << ini;
    }
    EXPECT_EQ(ovx_load_font((dir + "/missing.png").c_str()), nullptr);
}

// A page or sheet cut short is refused and leaves nothing behind that the display must deal with:
// the library's own PNG loader left a broken bitmap after such a file, and destroying the display
// then never returned.
TEST_F(FontDrawing, PagesAndSheetsCutShortAreRefused)
{
    std::string path = test_env_make_dir("cutfont") + "/f.png";
    ALLEGRO_BITMAP *page = core_make_bitmap(256, 256, 5);
    ASSERT_TRUE(al_save_bitmap(path.c_str(), page));
    al_destroy_bitmap(page);
    std::ifstream in(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A third of the file keeps the PNG signature but loses much of the pixel data, so the damage
    // shows up during decoding.
    write_text(path, png.substr(0, png.size() / 3));
    EXPECT_EQ(ovx_load_font(path.c_str()), nullptr);
    EXPECT_EQ(ovx_load_bitmap_font(path.c_str()), nullptr);
    // The load is repeated with a second display current, because destroying that display is the
    // step that must still return.
    ALLEGRO_DISPLAY *display = al_create_display(64, 64);
    ASSERT_TRUE(display);
    EXPECT_EQ(ovx_load_font(path.c_str()), nullptr);
    al_destroy_display(display);
    // The target belonged to the display just destroyed, so the fixture's own display is made the
    // target again.
    al_set_target_backbuffer(ovx_display);
}

TEST_F(FontDrawing, RegistrySlotsLoadAndReloadFontsOfTheModule)
{
    std::string sheet = write_sheet();
    Font saved(ovx_generate_font(TTF, 16, 0));
    std::string file = test_env_make_dir("regfont") + "/font.png";
    ASSERT_TRUE(saved && ovx_save_font(saved.get(), file.c_str()));

    // The registry is given the addresses of these variables and writes to them again on unload
    // and reload, so they must outlive their registration.
    void *sheet_font = nullptr, *generated = nullptr, *from_file = nullptr;
    ASSERT_TRUE(ovx_load_resource(&sheet_font, OVX_RESOURCE_TYPE_BITMAP_FONT, sheet.c_str(), 1, 0, 0));
    ASSERT_TRUE(
        ovx_load_resource(&generated, OVX_RESOURCE_TYPE_GENERATED_FONT, TTF, 16, OVX_FONT_OUTLINE, 0));
    ASSERT_TRUE(ovx_load_resource(&from_file, OVX_RESOURCE_TYPE_FONT_FILE, file.c_str(), 0, 0, 0));
    EXPECT_EQ(al_get_text_width(static_cast<ALLEGRO_FONT *>(sheet_font), "A"), 6);
    EXPECT_EQ(static_cast<OVX_FONT *>(generated)->adjust, 1);
    EXPECT_EQ(static_cast<OVX_FONT *>(from_file)->glyph['Q'].width, saved->glyph['Q'].width);

    ovx_unload_resources();
    // Unloading clears the caller's variable, so a stale pointer cannot be used in between.
    EXPECT_EQ(generated, nullptr);
    ovx_reload_resources();
    // Reloading fills the same variables from the remembered names and parameters, without a new
    // call for each font.
    ASSERT_TRUE(sheet_font && generated && from_file);
    EXPECT_EQ(al_get_text_width(static_cast<ALLEGRO_FONT *>(sheet_font), "A"), 6);
    // At the same size, the outlined 'Q' is 3 pixels wider than the plain one, which shows that
    // the outline flag survived the reload.
    EXPECT_EQ(static_cast<OVX_FONT *>(generated)->glyph['Q'].width, saved->glyph['Q'].width + 3);
    EXPECT_EQ(static_cast<OVX_FONT *>(from_file)->glyph['Q'].x, saved->glyph['Q'].x);

    // Only by name and from the start of the file.
    void *other = nullptr;
    // The last argument is not 0 in these two calls, and both font types refuse it.
    EXPECT_EQ(ovx_load_resource(&other, OVX_RESOURCE_TYPE_FONT_FILE, file.c_str(), 0, 0, 8), nullptr);
    EXPECT_EQ(ovx_load_resource(&other, OVX_RESOURCE_TYPE_GENERATED_FONT, TTF, 16, 0, 8), nullptr);
    for (void *font : {sheet_font, generated, from_file})
        EXPECT_TRUE(ovx_destroy_resource(font));
    EXPECT_EQ(ovx_resources, 0);
}

} // namespace
