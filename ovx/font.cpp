// The framework's bitmap fonts: sheet preparation, generation onto a growing page, the image plus
// INI file format, measuring, drawing and word wrapping.
#include "ovx/font.h"

#include "ovx/bitmap.h"
#include "ovx/file.h"
#include "ovx/hold.h"

#include <allegro5/allegro_ttf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

// Pages start at 256 by 256 and double until all glyphs fit: 256, 512, 1024 and so on while the
// size stays within the limit from page_limit.
constexpr int first_page_size = 256;
// Where page doubling stops when no display can say how large a bitmap may be.
constexpr int fallback_page_limit = 8192;

// Whether the name ends in the extension, in any letter case.
bool has_extension(const char *fn, const char *extension)
{
    // The length test comes first because fn + n - e would point before the name if it were
    // shorter than the extension. For "a.PNG" and ".png", n is 5 and e is 4, so the comparison
    // starts at the point.
    size_t n = strlen(fn), e = strlen(extension);
    return n >= e && !strcasecmp(fn + n - e, extension);
}

// PNG files go through the framework's reader made for untrusted input: the library's own loader
// refuses a file cut short but leaves a broken bitmap behind, and destroying the display then
// never returns.
ALLEGRO_BITMAP *load_image(const char *fn)
{
    if (!ovx_is_data_file(fn))
        return nullptr;
    if (!has_extension(fn, ".png"))
        return al_load_bitmap(fn);
    ALLEGRO_FILE *fp = al_fopen(fn, "rb");
    // A file that does not open and a picture that does not decode both end as null. The file is
    // closed here in either case, so the reader must leave it open.
    ALLEGRO_BITMAP *bp = fp ? ovx_load_png_f(fp) : nullptr;
    if (fp)
        al_fclose(fp);
    return bp;
}

// Width in unscaled page pixels. A character without a bitmap counts as 0, so text may contain
// bytes for which a loaded font has no rectangle.
float glyph_width(const OVX_FONT *font, unsigned char c)
{
    const ALLEGRO_BITMAP *bitmap = font->glyph[c].bitmap;
    return bitmap ? al_get_bitmap_width(const_cast<ALLEGRO_BITMAP *>(bitmap)) : 0;
}

// Glyph bitmaps are sub-bitmaps of the page, so this has to run before the page is destroyed. Each
// entry is reset to zeros, which makes a second call harmless and lets generate_pages start over
// with the same font.
void destroy_glyphs(OVX_FONT *font)
{
    for (OVX_FONT_GLYPH &glyph : font->glyph) {
        if (glyph.bitmap)
            al_destroy_bitmap(glyph.bitmap);
        glyph = {};
    }
}

// The settings file beside a font image: the same name with the extension ".ini".
ALLEGRO_PATH *settings_path(const char *fn)
{
    ALLEGRO_PATH *path = al_create_path(fn);
    // Setting the extension fails when the name has no file part, for example when it ends in a
    // separator. Otherwise "a/b.png" becomes "a/b.ini", and the caller destroys the path.
    if (path && !al_set_path_extension(path, ".ini")) {
        al_destroy_path(path);
        return nullptr;
    }
    return path;
}

// Makes a transparent square page and leaves it as the target bitmap with an identity transform.
// fill_page draws without choosing a target of its own, so it relies on this; ovx_generate_font
// puts the caller's target and transform back afterwards.
ALLEGRO_BITMAP *new_page(int size)
{
    ALLEGRO_BITMAP *page = al_create_bitmap(size, size);
    if (page) {
        al_set_target_bitmap(page);
        ALLEGRO_TRANSFORM identity;
        al_identity_transform(&identity);
        al_use_transform(&identity);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    }
    return page;
}

// Only "full" is worth another try on a larger page; "failed" means a sub-bitmap could not be
// made, and ends generation.
enum class Fill { done, full, failed };

// Draws all 256 glyphs row by row onto the font's page and cuts their sub-bitmaps.
Fill fill_page(OVX_FONT *font, ALLEGRO_FONT *main_font, ALLEGRO_FONT *half_font, ALLEGRO_USTR *text,
               int flags)
{
    const bool outline = flags & OVX_FONT_OUTLINE;
    // With an outline, a face 10 wide and 20 high takes a cell of 14 by 24. The glyph cut from it
    // is 12 by 22, which is the face plus one pixel of outline on each side, and the other two
    // pixels keep neighbours apart.
    const int pad = outline ? 4 : 1;
    const int size = al_get_bitmap_width(font->page);
    const ALLEGRO_COLOR black = al_map_rgba_f(0, 0, 0, 1), white = al_map_rgba_f(1, 1, 1, 1);
    int x = 1, y = 1;
    for (int c = 0; c < OVX_FONT_GLYPHS; c++) {
        al_ustr_truncate(text, 0);
        // The loop counter is used as a Unicode code point, so the 256 entries follow Latin-1.
        // Drawing later indexes them by single bytes, which means text must be Latin-1 too: a
        // multi-byte UTF-8 character would show as several glyphs.
        al_ustr_append_chr(text, c);
        ALLEGRO_FONT *f = main_font;
        int w = al_get_ustr_width(f, text);
        if (c == 179 && w == 0) {
            // A half-size 3 where the face has no superscript three.
            f = half_font;
            al_ustr_assign_cstr(text, "3");
            w = al_get_ustr_width(f, text);
        }
        w += pad;
        int h = al_get_font_line_height(f) + pad;
        int bbx, bby, bbw, bbh;
        al_get_ustr_dimensions(f, text, &bbx, &bby, &bbw, &bbh);
        // A glyph reaching left of its origin gets that much room before it.
        int shift = bbx < 0 ? -bbx : 0;
        x += shift;
        w += shift;
        if (x + w > size) {
            y += h;
            x = 1 + shift;
        }
        // Checked after the move to a new row, so a glyph wider than the whole page also counts as
        // full. On a 256 page with cells 24 high, rows start at 1, 25 and so on up to 217; the
        // next, at 241, would reach 265 and is refused.
        if (x + w > size || y + h >= size)
            return Fill::full;
        // Four black copies, one pixel above, below, left and right of the final position, form
        // the outline. They must come before the white copy, which would otherwise be partly
        // covered.
        if (outline) {
            al_draw_ustr(f, black, x + 1, y, 0, text);
            al_draw_ustr(f, black, x + 1, y + 2, 0, text);
            al_draw_ustr(f, black, x, y + 1, 0, text);
            al_draw_ustr(f, black, x + 2, y + 1, 0, text);
        }
        al_draw_ustr(f, white, x + 1, y + 1, 0, text);
        OVX_FONT_GLYPH &glyph = font->glyph[c];
        // The lower bound of 0 matters for characters without width: unoutlined, such a cell is 1
        // wide and 1 - 2 would be negative.
        glyph = {nullptr, x - shift, y, std::max(w - 2, 0), std::max(h - 2, 0)};
        glyph.bitmap = al_create_sub_bitmap(font->page, glyph.x, glyph.y, glyph.width, glyph.height);
        if (!glyph.bitmap) {
            printf("could not create sub-bitmap\n");
            return Fill::failed;
        }
        x += w;
    }
    return Fill::done;
}

// Largest page side to try. The display's own limit is used when there is a current display that
// reports one above 0.
int page_limit()
{
    ALLEGRO_DISPLAY *display = al_get_current_display();
    int limit = display ? al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE) : 0;
    return limit > 0 ? limit : fallback_page_limit;
}

// Redraws everything from the start on each larger page, since positions depend on the page width.
// When it returns false the font may hold a page and some glyphs, and the caller must destroy it.
// A limit below 256 means no page is tried at all.
bool generate_pages(OVX_FONT *font, ALLEGRO_FONT *main_font, ALLEGRO_FONT *half_font, int flags)
{
    ALLEGRO_USTR *text = al_ustr_new("");
    if (!text)
        return false;
    const int limit = page_limit();
    Fill fill = Fill::full;
    for (int size = first_page_size; fill == Fill::full && size <= limit; size *= 2) {
        // Sub-bitmaps of the smaller page go first, then the page they were cut from.
        destroy_glyphs(font);
        if (font->page)
            al_destroy_bitmap(font->page);
        font->page = new_page(size);
        if (!font->page)
            break;
        fill = fill_page(font, main_font, half_font, text, flags);
    }
    al_ustr_free(text);
    return fill == Fill::done;
}

// The whole value must be an integer that fits 32 bits.
bool parse_int(const char *text, int32_t *value)
{
    char *end;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good value look bad.
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (end == text || *end || errno || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Accepts the text only as a whole, so "1.5x" and an empty value fail. Infinity, NaN and numbers
// too large for a float fail the finite test. The target is written only on success.
bool parse_float(const char *text, float *value)
{
    char *end;
    float v = strtof(text, &end);
    if (end == text || *end || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// A key that is absent keeps its default; one that is present must parse.
bool read_float(const ALLEGRO_CONFIG *config, const char *section, const char *key, float *value)
{
    const char *text = al_get_config_value(config, section, key);
    return !text || parse_float(text, value);
}

// Fills the font's numbers and rectangles from the settings but makes no bitmaps. The page must
// already be loaded, because the rectangles are checked against its size. A glyph with no section
// keeps the zeros from calloc and so stays empty.
bool read_glyphs(OVX_FONT *font, const ALLEGRO_CONFIG *config)
{
    if (!read_float(config, "Settings", "adjust", &font->adjust) ||
        !read_float(config, "Settings", "scale", &font->scale))
        return false;
    const int64_t page_width = al_get_bitmap_width(font->page),
                  page_height = al_get_bitmap_height(font->page);
    for (int c = 0; c < OVX_FONT_GLYPHS; c++) {
        char section[32];
        snprintf(section, sizeof section, "glyph %d", c);
        OVX_FONT_GLYPH &glyph = font->glyph[c];
        int32_t *fields[] = {&glyph.x, &glyph.y, &glyph.width, &glyph.height};
        const char *keys[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; i++) {
            const char *text = al_get_config_value(config, section, keys[i]);
            if (text && !parse_int(text, fields[i]))
                return false;
        }
        // A rectangle off the page would let drawing read outside it.
        if (glyph.x < 0 || glyph.y < 0 || glyph.width < 0 || glyph.height < 0 ||
            glyph.x + int64_t(glyph.width) > page_width || glyph.y + int64_t(glyph.height) > page_height)
            return false;
    }
    return true;
}

// Bitmaps hold premultiplied colours but PNG files straight ones; saving the page as it is would
// darken every half-covered pixel each time the font is saved and loaded again.
bool save_page(ALLEGRO_BITMAP *page, const char *fn)
{
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_TARGET_BITMAP);
    // The clone is a memory bitmap, so its pixels can be read and changed one by one without
    // touching the font's page.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *straight = al_clone_bitmap(page);
    bool saved = false;
    if (straight && al_lock_bitmap(straight, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READWRITE)) {
        al_set_target_bitmap(straight);
        for (int y = 0; y < al_get_bitmap_height(straight); y++) {
            for (int x = 0; x < al_get_bitmap_width(straight); x++) {
                float r, g, b, a;
                al_unmap_rgba_f(al_get_pixel(straight, x, y), &r, &g, &b, &a);
                // Fully transparent pixels are skipped to avoid dividing by zero. Half-covered
                // white, stored as 0.5 in all four channels, becomes colour 1, 1, 1 with alpha
                // 0.5.
                if (a > 0)
                    al_put_pixel(x, y, al_map_rgba_f(r / a, g / a, b / a, a));
            }
        }
        al_unlock_bitmap(straight);
        saved = al_save_bitmap(fn, straight);
    }
    if (straight)
        al_destroy_bitmap(straight);
    al_restore_state(&state);
    return saved;
}

// Draws one line with x and y at the edge of the face rather than of its outline: the pen starts k
// up and to the left. Neighbouring glyphs overlap by k so their outlines share a column. With
// adjust 1, scale 2 and a glyph 12 wide, k is 2, the drawn width 24 and the step 22.
void draw_line(OVX_FONT *font, int flags, const char *text, ALLEGRO_COLOR color, float x, float y, float z)
{
    const float k = font->adjust * font->scale;
    float px = x - k;
    if (flags & OVX_FONT_ALIGN_CENTER)
        px -= ovx_get_text_width(font, text) / 2;
    else if (flags & OVX_FONT_ALIGN_RIGHT)
        px -= ovx_get_text_width(font, text);
    const float py = y - k;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++) {
        // Lines stored by ovx_create_text_line_data keep their line feed, which must not show as a
        // glyph.
        if (*c == '\n')
            continue;
        ALLEGRO_BITMAP *bitmap = font->glyph[*c].bitmap;
        float w = glyph_width(font, *c) * font->scale;
        if (bitmap)
            ovx_draw_scaled_bitmap(bitmap, color, px, py, z, w, al_get_bitmap_height(bitmap) * font->scale,
                                   0);
        px += w - k;
    }
}

// Does not check for room: callers make sure that fewer than OVX_TEXT_MAX_LINES lines are stored.
void store_line(OVX_TEXT_LINES *lines, const char *line)
{
    snprintf(lines->line[lines->lines++], OVX_TEXT_MAX_LINE_LENGTH, "%s", line);
}

} // namespace

// Turns a sheet into white glyphs whose coverage is the red channel, then lets Allegro cut it into
// a font for characters 32 to 126. The pixels are changed in a memory bitmap, and the caller's
// bitmap settings and target are restored.
ALLEGRO_FONT *ovx_load_bitmap_font(const char *fn)
{
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *sheet = load_image(fn);
    al_restore_state(&state);
    if (!sheet)
        return nullptr;

    if (!al_lock_bitmap(sheet, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READWRITE)) {
        al_destroy_bitmap(sheet);
        return nullptr;
    }
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(sheet);
    for (int y = 0; y < al_get_bitmap_height(sheet); y++) {
        for (int x = 0; x < al_get_bitmap_width(sheet); x++) {
            unsigned char r, g, b, a;
            al_unmap_rgba(al_get_pixel(sheet, x, y), &r, &g, &b, &a);
            // Magenta becomes transparent, and pure yellow stays because al_grab_font_from_bitmap
            // finds glyphs by a border in the colour of the sheet's top left pixel. Any other
            // visible pixel takes its red value in all four channels: red 128 gives premultiplied
            // white at about half coverage.
            if (r == 255 && g == 0 && b == 255)
                al_put_pixel(x, y, al_map_rgba(0, 0, 0, 0));
            else if (a != 0 && !(r == 255 && g == 255 && b == 0))
                al_put_pixel(x, y, al_map_rgba(r, r, r, r));
        }
    }
    al_restore_state(&state);
    al_unlock_bitmap(sheet);

    int ranges[] = {32, 126};
    ALLEGRO_FONT *font = al_grab_font_from_bitmap(sheet, 1, ranges);
    al_destroy_bitmap(sheet);
    return font;
}

// Renders a TrueType face or a glyph sheet onto a page of the font's own, so both source fonts can
// be freed at the end whatever happened. The size applies only to TrueType; a sheet keeps the size
// it was drawn in. The caller frees the result with ovx_destroy_font.
OVX_FONT *ovx_generate_font(const char *fn, int size, int flags)
{
    ALLEGRO_FONT *main_font, *half_font;
    if (has_extension(fn, ".ttf")) {
        bool readable = ovx_is_data_file(fn);
        main_font = readable ? al_load_ttf_font(fn, size, 0) : nullptr;
        half_font = readable ? al_load_ttf_font(fn, size / 2, 0) : nullptr;
    } else {
        main_font = ovx_load_bitmap_font(fn);
        half_font = ovx_load_bitmap_font(fn);
    }
    OVX_FONT *font = nullptr;
    if (!main_font || !half_font) {
        printf("font did not load\n");
    } else if ((font = static_cast<OVX_FONT *>(calloc(1, sizeof(OVX_FONT))))) {
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM);
        bool made = generate_pages(font, main_font, half_font, flags);
        al_restore_state(&state);
        if (made) {
            // An adjust of 1 tells measuring and drawing about the one-pixel outline around each
            // glyph.
            font->adjust = (flags & OVX_FONT_OUTLINE) ? 1.0f : 0.0f;
            font->scale = 1.0f;
        } else {
            ovx_destroy_font(font);
            font = nullptr;
        }
    }
    if (main_font)
        al_destroy_font(main_font);
    if (half_font)
        al_destroy_font(half_font);
    return font;
}

// Also takes fonts that are only partly built, as the failure paths of generating and loading do;
// calloc left their unused pointers null.
void ovx_destroy_font(OVX_FONT *font)
{
    if (!font)
        return;
    destroy_glyphs(font);
    if (font->page)
        al_destroy_bitmap(font->page);
    free(font);
}

OVX_FONT *ovx_load_font(const char *fn)
{
    auto *font = static_cast<OVX_FONT *>(calloc(1, sizeof(OVX_FONT)));
    if (!font)
        return nullptr;
    // Default for settings without a scale; the zero from calloc would make all text vanish.
    font->scale = 1.0f;
    font->page = load_image(fn);
    ALLEGRO_PATH *path = font->page ? settings_path(fn) : nullptr;
    ALLEGRO_CONFIG *config =
        path ? ovx_load_config_file(al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP)) : nullptr;
    // Settings that are missing or that ovx_load_config_file refuses do not fail the load: all
    // rectangles stay empty and the font draws nothing. Settings that load but hold a bad number
    // or a rectangle off the page do fail it.
    bool loaded = path && (!config || read_glyphs(font, config));
    if (config)
        al_destroy_config(config);
    if (path)
        al_destroy_path(path);
    for (int c = 0; loaded && c < OVX_FONT_GLYPHS; c++) {
        OVX_FONT_GLYPH &glyph = font->glyph[c];
        if (glyph.width > 0 && glyph.height > 0) {
            glyph.bitmap = al_create_sub_bitmap(font->page, glyph.x, glyph.y, glyph.width, glyph.height);
            loaded = glyph.bitmap != nullptr;
        }
    }
    if (!loaded) {
        ovx_destroy_font(font);
        return nullptr;
    }
    return font;
}

// Writes the image first and the settings only if that worked. The keys and section names must
// match those in read_glyphs.
bool ovx_save_font(OVX_FONT *font, const char *fn)
{
    ALLEGRO_PATH *path = settings_path(fn);
    ALLEGRO_CONFIG *config = path ? al_create_config() : nullptr;
    bool saved = config && save_page(font->page, fn);
    if (saved) {
        char value[64];
        snprintf(value, sizeof value, "%f", font->adjust);
        al_set_config_value(config, "Settings", "adjust", value);
        snprintf(value, sizeof value, "%f", font->scale);
        al_set_config_value(config, "Settings", "scale", value);
        for (int c = 0; c < OVX_FONT_GLYPHS; c++) {
            const OVX_FONT_GLYPH &glyph = font->glyph[c];
            char section[32];
            snprintf(section, sizeof section, "glyph %d", c);
            const char *keys[] = {"x", "y", "width", "height"};
            const int32_t fields[] = {glyph.x, glyph.y, glyph.width, glyph.height};
            for (int i = 0; i < 4; i++) {
                snprintf(value, sizeof value, "%d", fields[i]);
                al_set_config_value(config, section, keys[i], value);
            }
        }
        saved = al_save_config_file(al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP), config);
    }
    if (config)
        al_destroy_config(config);
    if (path)
        al_destroy_path(path);
    return saved;
}

// Uses the same step per glyph as draw_line, plus a fixed 2 pixels that are not scaled. Three
// outlined glyphs 12 wide at scale 1 give 2 + 3 * 11 = 35, and an empty text gives 2.
float ovx_get_text_width(OVX_FONT *font, const char *text)
{
    float width = 2;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++)
        width += (glyph_width(font, *c) - font->adjust) * font->scale;
    return width;
}

// Taken from the space glyph without its outline above and below: an outlined glyph 22 high gives
// 20 at scale 1.
float ovx_get_font_line_height(OVX_FONT *font)
{
    ALLEGRO_BITMAP *space = font->glyph[static_cast<unsigned char>(' ')].bitmap;
    double height = space ? al_get_bitmap_height(space) : 0;
    return static_cast<double>(font->scale) * (height - 2.0 * font->adjust);
}

// Breaks text at line feeds, at the last space before the width is exceeded, or inside a word that
// has no space before it. The first line may use the full width, later ones width - tab, since
// they are drawn indented. Text beyond OVX_TEXT_MAX_LINES is dropped. The characters are copied
// but the font is only pointed to, so it must outlive the lines.
void ovx_create_text_line_data(OVX_TEXT_LINES *lines, OVX_FONT *font, const char *text, float width,
                               float tab)
{
    lines->font = font;
    lines->tab = tab;
    lines->lines = 0;
    lines->line[0][0] = 0;

    char line[OVX_TEXT_MAX_LINE_LENGTH];
    int length = 0;
    int space = -1;           // the last space of the line, as a place in the line
    size_t space_in_text = 0; // and in the text
    float room = width;
    size_t i = 0;
    while (text[i] && lines->lines < OVX_TEXT_MAX_LINES) {
        const char c = text[i];
        const bool full = length == OVX_TEXT_MAX_LINE_LENGTH - 1;
        if (!full) {
            line[length++] = c;
            line[length] = 0;
        }
        // A space is noted without measuring, so a space that runs past the edge does not break
        // the line by itself.
        if (!full && c == ' ') {
            space = length - 1;
            space_in_text = i;
        } else if (!full && c == '\n') {
            store_line(lines, line);
            length = 0;
            space = -1;
            room = width - tab;
        } else if (full || (length > 1 && ovx_get_text_width(font, line) > room)) {
            if (space >= 0) {
                // The word that did not fit starts the next line; the space is dropped.
                line[space] = 0;
                // In "ab cd", if d does not fit, the stored line is "ab" and i goes back to 2; the
                // increment below makes the next line start at c.
                i = space_in_text;
            } else {
                // A word longer than a whole line is cut where the line is full.
                line[full ? length : length - 1] = 0;
                // Cancels the increment below, so the character that did not fit is read again as
                // the first of the next line.
                i--;
            }
            store_line(lines, line);
            length = 0;
            space = -1;
            room = width - tab;
        }
        i++;
    }
    if (lines->lines < OVX_TEXT_MAX_LINES) {
        // After a stored line the buffer still holds its characters, so it is ended here at the
        // current length. Text that ends in a line feed therefore gives one more, empty line.
        line[length] = 0;
        store_line(lines, line);
    }
}

// Each line after the first is indented by tab. Alignment flags do not apply here.
void ovx_draw_text_lines(OVX_TEXT_LINES *lines, ALLEGRO_COLOR color, float x, float y, float z)
{
    const float line_height = ovx_get_font_line_height(lines->font);
    for (int i = 0; i < lines->lines; i++)
        draw_line(lines->font, 0, lines->line[i], color, i ? x + lines->tab : x, y + i * line_height, z);
}

// A positive w wraps the text and ignores the alignment flags; otherwise the text is one line, tab
// is unused and line feeds are skipped.
void ovx_draw_text(OVX_FONT *font, int flags, const char *text, ALLEGRO_COLOR color, float x, float y,
                   float z, float w, float tab)
{
    if (!text || !*text)
        return;
    OVX_DRAWING_HOLD hold(true);
    if (w > 0) {
        OVX_TEXT_LINES lines;
        ovx_create_text_line_data(&lines, font, text, w, tab);
        ovx_draw_text_lines(&lines, color, x, y, z);
    } else {
        draw_line(font, flags, text, color, x, y, z);
    }
}

void ovx_draw_textf(OVX_FONT *font, int flags, ALLEGRO_COLOR color, float x, float y, float z, float w,
                    float tab, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Results longer than 1023 characters are cut to fit, and the text always ends in a zero.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ovx_draw_text(font, flags, text, color, x, y, z, w, tab);
}
