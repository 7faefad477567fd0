// The example games' stroke typeface.
#include "strokes.h"

#include "ovx/vector.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Each glyph as polylines of "x,y" points, the polylines separated by '|'.
struct GlyphPath {
    char c;
    const char *path;
};
// Coordinates are grid units with y growing downwards, so 0 is the cap line and 6 the baseline;
// the tails of ',' and ';' reach down to 7. Letters appear as capitals only, and the order of the
// entries is free because lookup compares each one in turn.
constexpr GlyphPath GLYPHS[] = {
    {'A', "0,6 0,2 2,0 4,2 4,6|0,4 4,4"},
    {'B', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|3,3 4,4 4,5 3,6 0,6"},
    {'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {'D', "0,0 0,6 2,6 4,4 4,2 2,0 0,0"},
    {'E', "4,0 0,0 0,6 4,6|0,3 3,3"},
    {'F', "4,0 0,0 0,6|0,3 3,3"},
    {'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3"},
    {'H', "0,0 0,6|4,0 4,6|0,3 4,3"},
    {'I', "1,0 3,0|2,0 2,6|1,6 3,6"},
    {'J', "4,0 4,5 3,6 1,6 0,5"},
    {'K', "0,0 0,6|4,0 0,4|1,3 4,6"},
    {'L', "0,0 0,6 4,6"},
    {'M', "0,6 0,0 2,3 4,0 4,6"},
    {'N', "0,6 0,0 4,6 4,0"},
    {'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {'Q', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2,4 4,6"},
    {'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
    {'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {'T', "0,0 4,0|2,0 2,6"},
    {'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
    {'V', "0,0 2,6 4,0"},
    {'W', "0,0 1,6 2,3 3,6 4,0"},
    {'X', "0,0 4,6|4,0 0,6"},
    {'Y', "0,0 2,3 4,0|2,3 2,6"},
    {'Z', "0,0 4,0 0,6 4,6"},
    {'0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|4,1 0,5"},
    {'1', "1,1 2,0 2,6|1,6 3,6"},
    {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
    {'3', "0,1 1,0 3,0 4,1 4,2 3,3 1,3|3,3 4,4 4,5 3,6 1,6 0,5"},
    {'4', "3,6 3,0 0,4 4,4"},
    {'5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"},
    {'6', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
    {'7', "0,0 4,0 1,6"},
    {'8', "1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3|1,3 0,2 0,1 1,0"},
    {'9', "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 1,6 0,5"},
    {'.', "2,5.4 2,6"},
    {',', "2,5.2 1.4,7"},
    {':', "2,1.4 2,2|2,5.4 2,6"},
    {';', "2,1.4 2,2|2,5.2 1.4,7"},
    {'!', "2,0 2,4|2,5.4 2,6"},
    {'?', "0,1 1,0 3,0 4,1 4,2 2,3 2,4|2,5.4 2,6"},
    {'-', "1,3 3,3"},
    {'+', "0,3 4,3|2,1 2,5"},
    {'=', "0,2 4,2|0,4 4,4"},
    {'\'', "2,0 2,2"},
    {'"', "1,0 1,2|3,0 3,2"},
    {'/', "0,6 4,0"},
    {'(', "3,0 2,1 2,5 3,6"},
    {')', "1,0 2,1 2,5 1,6"},
    {'<', "4,0 0,3 4,6"},
    {'>', "0,0 4,3 0,6"},
    {'_', "0,6 4,6"},
    {'*', "2,1 2,5|0,2 4,4|0,4 4,2"},
};

const GlyphPath *find(int c)
{
    // Folding case lets the capitals serve both cases: 'a' (97) is looked up as 'A' (65).
    c = toupper(c);
    for (const GlyphPath &g : GLYPHS)
        if (g.c == c)
            return &g;
    return nullptr;
}

// A polyline of n points gives n - 1 strokes. 'A' has one of five points and one of two, so it
// yields 4 + 1 = 5 strokes.
std::vector<Stroke> parse(const char *path)
{
    std::vector<Stroke> out;
    bool have_point = false;
    float px = 0, py = 0;
    for (const char *p = path; *p;) {
        if (*p == '|') {
            // Forgetting the last point lifts the pen. Without this 'A' would gain a stroke from
            // 4,6 to 0,4, where its crossbar starts.
            have_point = false;
            p++;
            continue;
        }
        if (*p == ' ') {
            p++;
            continue;
        }
        char *end;
        float x = strtof(p, &end);
        // The first strtof stops at the comma, so end + 1 is where y begins. This relies on every
        // point in the table being written as "x,y" with nothing before the comma.
        float y = strtof(end + 1, &end);
        p = end;
        if (have_point)
            out.push_back({px, py, x, y});
        px = x, py = y, have_point = true;
    }
    return out;
}

} // namespace

std::vector<Stroke> stroke_glyph(int c)
{
    const GlyphPath *g = find(c);
    return g ? parse(g->path) : std::vector<Stroke>{};
}

bool stroke_has_glyph(int c)
{
    // A space has no table entry but counts as present, being blank on purpose. The range test
    // comes first so that find sees only ASCII values.
    return c == ' ' || (c > 0 && c < 128 && find(c));
}

Image stroke_sheet(float unit, float weight)
{
    // Every cell is one advance wide and tall enough for the comma's tail, with a unit of margin.
    const int cell_w = int(STROKE_ADVANCE * unit), cell_h = int((STROKE_CAP_HEIGHT + 3) * unit);
    constexpr int PER_ROW = 16, FIRST = 32, LAST = 126;
    // Rounds up: 95 characters at 16 a row give (94 + 16) / 16 = 6 rows.
    const int rows = (LAST - FIRST + PER_ROW) / PER_ROW;
    // The yellow fill shows through wherever no cell is drawn, which leaves one-pixel lines
    // between the cells and around the whole sheet.
    Image sheet = image_create(PER_ROW * (cell_w + 1) + 1, rows * (cell_h + 1) + 1, rgb(1, 1, 0));
    for (int c = FIRST; c <= LAST; c++) {
        // With unit 2 a cell is 12 x 18 pixels, so 'A' (index 33, column 1, row 2) starts at x = 1
        // + 13 = 14, y = 1 + 2 * 19 = 39.
        const int ox = 1 + (c - FIRST) % PER_ROW * (cell_w + 1),
                  oy = 1 + (c - FIRST) / PER_ROW * (cell_h + 1);
        // Characters without strokes leave d at its huge start value, so their cells come out
        // black.
        const std::vector<Stroke> strokes = stroke_glyph(c);
        for (int y = 0; y < cell_h; y++)
            for (int x = 0; x < cell_w; x++) {
                // Glyph grid origin one unit in from the cell's top-left corner.
                float gx = x + 0.5f - unit, gy = y + 0.5f - unit, d = 1e9f;
                // Taking the nearest stroke merges them into one shape, so joints and crossings
                // are no brighter than the rest.
                for (const Stroke &s : strokes)
                    d = std::min(d, sdf_segment(gx, gy, s.x1 * unit, s.y1 * unit, s.x2 * unit, s.y2 * unit,
                                                weight * 0.5f));
                // Coverage is full half a pixel inside the edge, 0.5 on it and zero half a pixel
                // outside.
                float cover = clamp01(0.5f - d);
                image_set(sheet, ox + x, oy + y, rgb(cover, cover, cover));
            }
    }
    return sheet;
}

bool stroke_write_vector_font(const std::string &path)
{
    OVX_VECTOR_FONT *font = ovx_create_vector_font();
    bool ok = font != nullptr;
    // Both cases get a character of their own, 'a' with the same strokes as 'A', and the space
    // gets an empty object that still advances the pen.
    for (int c = 1; ok && c < 128; c++) {
        if (!stroke_has_glyph(c))
            continue;
        OVX_VECTOR_OBJECT *object = ovx_create_vector_object();
        ok = object != nullptr;
        for (const Stroke &s : stroke_glyph(c))
            ok = ok &&
                 ovx_add_vector_segment(object, s.x1, s.y1, 0, s.x2, s.y2, 0, al_map_rgb(255, 255, 255), 1);
        if (ok && !ovx_add_vector_character(font, c, object, STROKE_ADVANCE))
            ok = false;
        // An object is destroyed here only if it did not make it into the font; after a successful
        // add it is left to the font.
        if (!ok)
            ovx_destroy_vector_object(object);
    }
    // Nothing is saved once any step has failed, so an incomplete font is not written out.
    ok = ok && ovx_save_vector_font(font, path.c_str());
    ovx_destroy_vector_font(font);
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}
