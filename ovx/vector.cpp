// Vector shapes and vector fonts: building, the two file formats, measuring and drawing.
#include "ovx/vector.h"

#include "ovx/file.h"
#include "ovx/format.h"
#include "ovx/view.h"

#include <allegro5/allegro_primitives.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{

// Builds vector shapes from heap-allocated line segments, groups shapes into fonts indexed by byte
// value, and reads, writes, measures and draws both. Ownership runs downward: a font frees its
// glyphs, a glyph's object goes with it, and an object frees its segments. The public drawing
// calls only choose a tint, scales and extrusion; text drawing places one object after another and
// every line ends up in draw_segments. A font file embeds complete object records, so the font
// reader and writer call the object ones, and a change to the object format changes fonts too.
constexpr char object_magic[] = "OVXV";
constexpr char font_magic[] = "OVXVF";

// Everything drawn goes through here; a null tint keeps each segment's own colour.
void draw_segments(const OVX_VECTOR_OBJECT *object, const ALLEGRO_COLOR *tint, float x, float y, float z,
                   float sx, float sy, float sz, float depth, bool extrude, float thickness)
{
    // Segments are drawn in array order, so where lines overlap the later one is drawn over the
    // earlier.
    for (int i = 0; i < object->segments; i++) {
        const OVX_VECTOR_SEGMENT *s = object->segment[i];
        // Scaling is about the object's own origin and comes before the move: x1 = 3 with sx = 2
        // and x = 10 gives 16. A negative scale mirrors the shape.
        float x1 = s->x1 * sx + x, y1 = s->y1 * sy + y, z1 = s->z1 * sz + z;
        float x2 = s->x2 * sx + x, y2 = s->y2 * sy + y, z2 = s->z2 * sz + z;
        // The segment's own end point is replaced by its start point pushed along z. The depth is
        // added after scaling, so sz does not stretch it: z1 = 3, sz = 2, z = 10 and depth = 5
        // give a line from z 16 to z 21.
        if (extrude) {
            x2 = x1;
            y2 = y1;
            z2 = z1 + depth;
        }
        // Half a pixel lands the line on pixel centres.
        al_draw_line(ovx_project_x(x1, z1) + 0.5f, ovx_project_y(y1, z1) + 0.5f, ovx_project_x(x2, z2) + 0.5f,
                     ovx_project_y(y2, z2) + 0.5f, tint ? *tint : s->color, s->thickness * thickness);
    }
}

// Draws the glyphs left to right with x as the pen. All of them share one tint, so the segments'
// own colours are not used for text.
void draw_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z, float sx, float sy,
               float sz, float depth, bool extrude, float thickness, const char *text)
{
    // The bytes must be read as unsigned: with a signed char, values from 128 up would become
    // negative indices into the glyph table. Text is handled byte by byte, so a multi-byte
    // character is looked up as several separate glyphs.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++) {
        const OVX_VECTOR_CHARACTER *glyph = font->character[*c];
        // A byte without a glyph leaves the pen where it is, which keeps drawing in step with
        // ovx_get_morphed_vector_text_width.
        if (!glyph)
            continue;
        draw_segments(glyph->object, &color, x, y, z, sx, sy, sz, depth, extrude, thickness);
        x += glyph->width * sx;
    }
}

} // namespace

// Zeroed memory is already a valid empty object: no segments and null slots. Returns null when
// memory runs out.
OVX_VECTOR_OBJECT *ovx_create_vector_object()
{
    return static_cast<OVX_VECTOR_OBJECT *>(calloc(1, sizeof(OVX_VECTOR_OBJECT)));
}

void ovx_destroy_vector_object(OVX_VECTOR_OBJECT *object)
{
    if (!object)
        return;
    // Only the first `segments` slots are visited, which relies on adding and removing to keep the
    // array without gaps.
    for (int i = 0; i < object->segments; i++)
        free(object->segment[i]);
    free(object);
}

bool ovx_add_vector_segment(OVX_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2, float y2,
                            float z2, ALLEGRO_COLOR color, float thickness)
{
    if (object->segments >= OVX_VECTOR_MAX_SEGMENTS)
        return false;
    // Allocated before the object is touched, so a failure leaves the count and the slots as they
    // were.
    auto *segment = static_cast<OVX_VECTOR_SEGMENT *>(malloc(sizeof(OVX_VECTOR_SEGMENT)));
    if (!segment)
        return false;
    *segment = {x1, y1, z1, x2, y2, z2, color, thickness};
    object->segment[object->segments++] = segment;
    return true;
}

bool ovx_remove_vector_segment(OVX_VECTOR_OBJECT *object, int index)
{
    if (index < 0 || index >= object->segments)
        return false;
    free(object->segment[index]);
    // Closes the gap while keeping the drawing order. With 5 segments and index 1, three pointers
    // move down; for the last segment nothing moves.
    memmove(&object->segment[index], &object->segment[index + 1],
            (object->segments - index - 1) * sizeof(object->segment[0]));
    // The last slot still holds a copy of the pointer that moved down, or the freed one, so it is
    // cleared as the count drops.
    object->segment[--object->segments] = nullptr;
    return true;
}

// Starts with no glyphs and height 0. Adding characters does not update the height; only loading a
// font computes it.
OVX_VECTOR_FONT *ovx_create_vector_font()
{
    return static_cast<OVX_VECTOR_FONT *>(calloc(1, sizeof(OVX_VECTOR_FONT)));
}

void ovx_destroy_vector_font(OVX_VECTOR_FONT *font)
{
    if (!font)
        return;
    // Every slot is tried, since glyphs may sit at any byte value and removing an empty one does
    // nothing.
    for (int c = 0; c < OVX_VECTOR_MAX_CHARACTERS; c++)
        ovx_remove_vector_character(font, c);
    free(font);
}

bool ovx_add_vector_character(OVX_VECTOR_FONT *font, int c, OVX_VECTOR_OBJECT *object, float width)
{
    if (c < 0 || c >= OVX_VECTOR_MAX_CHARACTERS || !object)
        return false;
    // The new glyph is allocated before the old one is released, so running out of memory leaves
    // the existing character in place.
    auto *glyph = static_cast<OVX_VECTOR_CHARACTER *>(malloc(sizeof(OVX_VECTOR_CHARACTER)));
    if (!glyph)
        return false;
    glyph->object = object;
    glyph->width = width;
    OVX_VECTOR_CHARACTER *old = font->character[c];
    if (old) {
        // Re-adding a glyph's own object only changes its width.
        if (old->object != object)
            ovx_destroy_vector_object(old->object);
        free(old);
    }
    font->character[c] = glyph;
    return true;
}

// Returns true on every path: a code out of range or an empty slot counts as already removed.
bool ovx_remove_vector_character(OVX_VECTOR_FONT *font, int c)
{
    if (c < 0 || c >= OVX_VECTOR_MAX_CHARACTERS || !font->character[c])
        return true;
    ovx_destroy_vector_object(font->character[c]->object);
    free(font->character[c]);
    font->character[c] = nullptr;
    return true;
}

OVX_VECTOR_OBJECT *ovx_load_vector_object_f(ALLEGRO_FILE *fp)
{
    if (!ovx_read_format_header(fp, object_magic, nullptr))
        return nullptr;
    int32_t count = al_fread32le(fp);
    // The count is checked before any segment is read. 256 is accepted because it exactly fills
    // the array; 257 or a negative count rejects the file.
    if (!ovx_file_ok(fp) || count < 0 || count > OVX_VECTOR_MAX_SEGMENTS)
        return nullptr;
    OVX_VECTOR_OBJECT *object = ovx_create_vector_object();
    if (!object)
        return nullptr;
    // Each record is six coordinates, four colour bytes and the thickness, in the same order that
    // ovx_save_vector_object_f writes them.
    for (int i = 0; i < count; i++) {
        float p[6];
        for (float &v : p)
            v = ovx_fread_float(fp);
        unsigned char rgba[4];
        bool read = al_fread(fp, rgba, 4) == 4;
        float thickness = ovx_fread_float(fp);
        // The reads are checked before the segment is added, so a truncated record never enters
        // the object. On failure the segments read so far are freed with it.
        if (!read || !ovx_file_ok(fp) ||
            !ovx_add_vector_segment(object, p[0], p[1], p[2], p[3], p[4], p[5],
                                    al_map_rgba(rgba[0], rgba[1], rgba[2], rgba[3]), thickness)) {
            ovx_destroy_vector_object(object);
            return nullptr;
        }
    }
    return object;
}

OVX_VECTOR_OBJECT *ovx_load_vector_object(const char *fn)
{
    return ovx_load_file(fn, ovx_load_vector_object_f);
}

bool ovx_save_vector_object_f(OVX_VECTOR_OBJECT *object, ALLEGRO_FILE *fp)
{
    if (!ovx_write_format_header(fp, object_magic))
        return false;
    al_fwrite32le(fp, object->segments);
    for (int i = 0; i < object->segments; i++) {
        const OVX_VECTOR_SEGMENT *s = object->segment[i];
        for (float v : {s->x1, s->y1, s->z1, s->x2, s->y2, s->z2})
            ovx_fwrite_float(fp, v);
        unsigned char rgba[4];
        // Colours are stored as 8 bits per channel, so a component that falls between two steps
        // comes back slightly changed after saving and loading.
        al_unmap_rgba(s->color, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        al_fwrite(fp, rgba, 4);
        ovx_fwrite_float(fp, s->thickness);
    }
    return true;
}

bool ovx_save_vector_object(OVX_VECTOR_OBJECT *object, const char *fn)
{
    // The lambda carries the object along, because the callback receives only the open file.
    return ovx_save_file(fn, [object](ALLEGRO_FILE *fp) { return ovx_save_vector_object_f(object, fp); });
}

OVX_VECTOR_FONT *ovx_load_vector_font_f(ALLEGRO_FILE *fp)
{
    if (!ovx_read_format_header(fp, font_magic, nullptr))
        return nullptr;
    OVX_VECTOR_FONT *font = ovx_create_vector_font();
    if (!font)
        return nullptr;
    float height = 0;
    for (int c = 0; c < OVX_VECTOR_MAX_CHARACTERS; c++) {
        // Each of the 256 codes has a presence byte, even when it has no glyph. Any nonzero value
        // means that an object and its width follow.
        int present = al_fgetc(fp);
        if (present == EOF) {
            ovx_destroy_vector_font(font);
            return nullptr;
        }
        if (!present)
            continue;
        OVX_VECTOR_OBJECT *object = ovx_load_vector_object_f(fp);
        float width = ovx_fread_float(fp);
        // The font takes the object only if the add succeeds, and the add is the last test. In
        // this branch the object therefore still belongs to the loader, or is null, and destroying
        // it separately from the font frees nothing twice.
        if (!object || !ovx_file_ok(fp) || !ovx_add_vector_character(font, c, object, width)) {
            ovx_destroy_vector_object(object);
            ovx_destroy_vector_font(font);
            return nullptr;
        }
        // The object is now owned by the font but still valid to read. Both ends of each segment
        // are compared, since either may have the larger y; starting from 0 keeps a font drawn
        // entirely at negative y at height 0.
        for (int i = 0; i < object->segments; i++) {
            if (object->segment[i]->y1 > height)
                height = object->segment[i]->y1;
            if (object->segment[i]->y2 > height)
                height = object->segment[i]->y2;
        }
    }
    font->height = height;
    return font;
}

OVX_VECTOR_FONT *ovx_load_vector_font(const char *fn)
{
    return ovx_load_file(fn, ovx_load_vector_font_f);
}

bool ovx_save_vector_font_f(OVX_VECTOR_FONT *font, ALLEGRO_FILE *fp)
{
    if (!ovx_write_format_header(fp, font_magic))
        return false;
    for (int c = 0; c < OVX_VECTOR_MAX_CHARACTERS; c++) {
        const OVX_VECTOR_CHARACTER *glyph = font->character[c];
        al_fputc(fp, glyph ? 1 : 0);
        if (!glyph)
            continue;
        // The glyph's object is written with its own header, which the font loader expects when it
        // reads the object back.
        ovx_save_vector_object_f(glyph->object, fp);
        ovx_fwrite_float(fp, glyph->width);
    }
    return true;
}

bool ovx_save_vector_font(OVX_VECTOR_FONT *font, const char *fn)
{
    return ovx_save_file(fn, [font](ALLEGRO_FILE *fp) { return ovx_save_vector_font_f(font, fp); });
}

float ovx_get_vector_text_width(OVX_VECTOR_FONT *font, const char *text)
{
    return ovx_get_morphed_vector_text_width(font, text, 1.0f);
}

float ovx_get_morphed_vector_text_width(OVX_VECTOR_FONT *font, const char *text, float sx)
{
    float width = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++) {
        // Each advance is scaled just as the pen is in draw_text: widths 8 and 6 with sx = 2 give
        // 28. The result is the sum of advances, not the extent of the drawn lines.
        if (font->character[*c])
            width += font->character[*c]->width * sx;
    }
    return width;
}

float ovx_get_vector_text_height(OVX_VECTOR_FONT *font)
{
    return font->height;
}

float ovx_get_morphed_vector_text_height(OVX_VECTOR_FONT *font, float sy)
{
    return font->height * sy;
}

void ovx_draw_vector_object(OVX_VECTOR_OBJECT *object, float x, float y, float z, float thickness)
{
    // The null tint keeps the segment colours and the unit scales keep the size. The depth of 0 is
    // ignored because extrusion is off.
    draw_segments(object, nullptr, x, y, z, 1, 1, 1, 0, false, thickness);
}

void ovx_draw_morphed_vector_object(OVX_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                    float sz, float thickness)
{
    draw_segments(object, nullptr, x, y, z, sx, sy, sz, 0, false, thickness);
}

void ovx_draw_tinted_vector_object(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x, float y, float z,
                                   float thickness)
{
    // The pointer refers to this call's own copy of the colour, which outlives the drawing.
    draw_segments(object, &color, x, y, z, 1, 1, 1, 0, false, thickness);
}

void ovx_draw_tinted_morphed_vector_object(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x, float y,
                                           float z, float sx, float sy, float sz, float thickness)
{
    draw_segments(object, &color, x, y, z, sx, sy, sz, 0, false, thickness);
}

void ovx_draw_morphed_vector_object_extrusion(OVX_VECTOR_OBJECT *object, float x, float y, float z, float sx,
                                              float sy, float sz, float depth, float thickness)
{
    draw_segments(object, nullptr, x, y, z, sx, sy, sz, depth, true, thickness);
}

void ovx_draw_tinted_morphed_vector_object_extrusion(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x,
                                                     float y, float z, float sx, float sy, float sz,
                                                     float depth, float thickness)
{
    draw_segments(object, &color, x, y, z, sx, sy, sz, depth, true, thickness);
}

void ovx_draw_vector_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                          float thickness, const char *text)
{
    draw_text(font, color, x, y, z, 1, 1, 1, 0, false, thickness, text);
}

void ovx_draw_morphed_vector_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                                  float sx, float sy, float sz, float thickness, const char *text)
{
    draw_text(font, color, x, y, z, sx, sy, sz, 0, false, thickness, text);
}

void ovx_draw_morphed_vector_text_extrusion(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y,
                                            float z, float sx, float sy, float sz, float depth,
                                            float thickness, const char *text)
{
    draw_text(font, color, x, y, z, sx, sy, sz, depth, true, thickness, text);
}
