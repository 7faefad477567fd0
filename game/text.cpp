// Greedy word wrap and drawing of text that may come from files.
#include "game/text.h"

#include <algorithm>
#include <cstring>

#include "ovx/chars.h"
#include "ovx/hold.h"

namespace
{

// The length in bytes of the well-formed UTF-8 character at byte i of `text`, or 0 for a byte that
// starts none. Allegro's text measuring never returns from some malformed sequences (code points past
// U+10FFFF), and captions come from files, so nothing else may reach it.
size_t utf8_length(const char *text, size_t i)
{
    return ovx_utf8_char_size(text + i, strnlen(text + i, 4));
}

// Copies one character of `text` into `out` (room for 4 bytes), a malformed byte as "?"; its length,
// the same in both.
size_t copy_character(const char *text, size_t i, char *out)
{
    size_t n = utf8_length(text, i);
    if (n == 0) {
        out[0] = '?';
        return 1;
    }
    std::memcpy(out, text + i, n);
    return n;
}

void store_line(TEXT_LINE_DATA *data, const char *buffer)
{
    // Lines past the last slot are dropped.
    if (data->lines >= TEXT_LINE_MAX_LINES)
        return;
    std::strcpy(data->line[data->lines++], buffer);
}

} // namespace

float font_line_height(ALLEGRO_FONT *f)
{
    return f ? static_cast<float>(al_get_font_line_height(f)) : 0.0f;
}

void create_text_line_data(TEXT_LINE_DATA *data, ALLEGRO_FONT *font_used, const char *text, float width,
                           float indent)
{
    data->font = font_used;
    data->indent = indent;
    data->lines = 0;
    data->line[0][0] = '\0';
    if (!text || !text[0] || !font_used)
        return;
    char buffer[TEXT_LINE_SIZE];
    size_t length = 0;
    size_t start = 0;     // where the buffer's text begins in `text`
    long last_space = -1; // buffer index of the last space added
    size_t i = 0;
    while (text[i] && data->lines < TEXT_LINE_MAX_LINES) {
        if (text[i] == '\n') {
            buffer[length] = '\0';
            store_line(data, buffer);
            length = 0;
            last_space = -1;
            start = ++i;
            continue;
        }
        const size_t n = std::max<size_t>(utf8_length(text, i), 1);
        const bool full = length + n >= TEXT_LINE_SIZE;
        if (!full) {
            copy_character(text, i, buffer + length);
            buffer[length + n] = '\0';
            if (text[i] == ' ')
                last_space = static_cast<long>(length);
        }
        float allowed = data->lines == 0 ? width : width - indent;
        if (full || al_get_text_width(font_used, buffer) > allowed) {
            if (last_space >= 0) {
                // The word that did not fit starts the next line; the space is dropped.
                buffer[last_space] = '\0';
                i = start + static_cast<size_t>(last_space) + 1;
            } else if (length > 0) {
                // A word wider than the line is broken where it overflows.
                buffer[length] = '\0';
            } else {
                // Not even one character fits: it gets a line of its own.
                length = n;
                i += n;
                continue;
            }
            store_line(data, buffer);
            length = 0;
            last_space = -1;
            start = i;
            continue;
        }
        length += n;
        i += n;
    }
    if (data->lines < TEXT_LINE_MAX_LINES) {
        buffer[length] = '\0';
        store_line(data, buffer);
    }
}

void draw_text_lines(TEXT_LINE_DATA *data, ALLEGRO_COLOR colour, float x, float y)
{
    if (!data->font)
        return;
    float lh = font_line_height(data->font);
    for (int k = 0; k < data->lines; k++)
        al_draw_text(data->font, colour, k == 0 ? x : x + data->indent, y + static_cast<float>(k) * lh, 0,
                     data->line[k]);
}

void draw_multiline_text(ALLEGRO_FONT *font_used, int, const char *text, ALLEGRO_COLOR colour, float x,
                         float y, float width, float indent)
{
    if (!text || !text[0] || !font_used)
        return;
    OVX_DRAWING_HOLD hold(true);
    if (width > 0.0f) {
        TEXT_LINE_DATA data;
        create_text_line_data(&data, font_used, text, width, indent);
        draw_text_lines(&data, colour, x, y);
    } else {
        // One line, as a line of the record holds it.
        char line[TEXT_LINE_SIZE];
        size_t length = 0;
        for (size_t i = 0; text[i] && length + std::max<size_t>(utf8_length(text, i), 1) < TEXT_LINE_SIZE;) {
            size_t n = copy_character(text, i, line + length);
            length += n;
            i += n;
        }
        line[length] = '\0';
        al_draw_text(font_used, colour, x, y, 0, line);
    }
}
