// The cutscene player and its file: frames of animations and captions over the title background,
// advanced by a press or after ten seconds; and the writer the data generator uses.
#include "game/front/cinema.h"

#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/text.h"
#include "ovx/file.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "ovx/view.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

constexpr char CINEMA_MAGIC[5] = {'C', 'I', 'N', 'M', 'A'};
constexpr int CINEMA_HEADER_SIZE = 16;
constexpr const char *CINEMA_FONT = "data/fonts/moor_text.otf";
constexpr int CINEMA_FONT_SIZE = 36;
constexpr const char *CINEMA_BACKGROUND = "data/graphics/bg00.png";
constexpr int32_t CINEMA_AUTO_ADVANCE = 601; // ticks an untouched frame stays

// Reads one little-endian signed 16-bit value; false at the end of the file.
bool read16(ALLEGRO_FILE *fp, int32_t *value)
{
    unsigned char b[2];
    if (al_fread(fp, b, 2) != 2)
        return false;
    *value = static_cast<int16_t>(b[0] | (b[1] << 8));
    return true;
}

// A text float; false when the file ended inside it.
bool read_float(ALLEGRO_FILE *fp, float *value)
{
    *value = ovx_fread_float(fp);
    return !al_feof(fp) && !al_ferror(fp);
}

// Counts and lengths beyond the record's capacities, or a file ending early, would make the
// reader write past its arrays or keep half a frame; such a file is refused.
bool read_event(ALLEGRO_FILE *fp, CINEMA_EVENT *event)
{
    int type = al_fgetc(fp);
    if (type == EOF)
        return false;
    event->type = type;
    int32_t length;
    if (!read16(fp, &event->param) || !read_float(fp, &event->x) || !read_float(fp, &event->y) ||
        !read_float(fp, &event->z) || !read_float(fp, &event->extra[0]) ||
        !read_float(fp, &event->extra[1]) || !read16(fp, &length) || length < 0 || length >= CINEMA_TEXT_SIZE)
        return false;
    std::memset(event->text, 0, sizeof(event->text));
    return al_fread(fp, event->text, static_cast<size_t>(length)) == static_cast<size_t>(length);
}

bool read_frame(ALLEGRO_FILE *fp, CINEMA_FRAME *frame)
{
    if (!read16(fp, &frame->events) || frame->events < 0 || frame->events > CINEMA_MAX_EVENTS)
        return false;
    for (int32_t i = 0; i < frame->events; i++) {
        if (!read_event(fp, &frame->event[i]))
            return false;
    }
    if (!read16(fp, &frame->spare))
        return false;
    // Text goes behind the pictures so that captions are drawn over them.
    std::stable_partition(frame->event, frame->event + frame->events,
                          [](const CINEMA_EVENT &e) { return e.type != CINEMA_EVENT_TEXT; });
    return true;
}

bool read_body(CINEMA *cinema, ALLEGRO_FILE *fp, const char *filename)
{
    int32_t count;
    if (!read16(fp, &count) || count < 0 || count > CINEMA_MAX_ANIMATIONS)
        return false;
    for (int32_t i = 0; i < count; i++) {
        cinema->animation[i] = ovx_load_animation_f(fp, filename);
        if (!cinema->animation[i])
            return false;
        cinema->animations = i + 1;
    }
    if (!read16(fp, &cinema->frames) || cinema->frames < 0 || cinema->frames > CINEMA_MAX_FRAMES)
        return false;
    for (int32_t i = 0; i < cinema->frames; i++) {
        if (!read_frame(fp, &cinema->frame[i]))
            return false;
    }
    return true;
}

void write_event(ALLEGRO_FILE *fp, const CINEMA_EVENT &event)
{
    al_fputc(fp, event.type & 0xFF);
    al_fwrite16le(fp, static_cast<int16_t>(event.param));
    for (float value : {event.x, event.y, event.z, event.extra[0], event.extra[1]})
        ovx_fwrite_float(fp, value);
    size_t length = strnlen(event.text, CINEMA_TEXT_SIZE);
    al_fwrite16le(fp, static_cast<int16_t>(length));
    al_fwrite(fp, event.text, length);
}

// A resource the registry does not know (it could not register it) is destroyed by hand.
void release_resource(void *resource, void (*destroy)(void *))
{
    if (resource && !ovx_destroy_resource(resource))
        destroy(resource);
}

// A caption's later lines start under the end of its speaker prefix. Without a speaker an indent
// as wide as the whole caption would leave those lines no room at all; they start at the left.
float speaker_indent(ALLEGRO_FONT *font, const char *text)
{
    int n = cinema_speaker_prefix(text);
    if (n == 0)
        return 0.0f;
    char prefix[CINEMA_TEXT_SIZE];
    std::memcpy(prefix, text, static_cast<size_t>(n));
    prefix[n] = '\0';
    return static_cast<float>(al_get_text_width(font, prefix));
}

void draw_caption(const CINEMA *cinema, const char *text)
{
    float indent = speaker_indent(cinema->font, text);
    const OVX_VIEW *v = ovx_default_view;
    float x = v->left + TEXT_MARGIN, y = v->top + TEXT_MARGIN / 2.0f;
    float width = v->right - v->left - 2.0f * TEXT_MARGIN;
    cinema_draw_text(cinema->font, 0, text, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.8f), x + 2.0f, y + 2.0f, width,
                     indent);
    cinema_draw_text(cinema->font, 0, text, al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), x, y, width, indent);
}

} // namespace

CINEMA *create_cinema()
{
    // Zeroed: no animations, no frames, no resources.
    return new (std::nothrow) CINEMA();
}

void destroy_cinema(CINEMA *cinema)
{
    if (!cinema)
        return;
    for (int32_t i = 0; i < cinema->animations; i++)
        ovx_destroy_animation(cinema->animation[i]);
    release_resource(cinema->font, [](void *r) { al_destroy_font(static_cast<ALLEGRO_FONT *>(r)); });
    release_resource(cinema->bitmap, [](void *r) { al_destroy_bitmap(static_cast<ALLEGRO_BITMAP *>(r)); });
    delete cinema;
}

CINEMA *read_cinema_f(ALLEGRO_FILE *fp, const char *filename)
{
    char header[CINEMA_HEADER_SIZE];
    if (al_fread(fp, header, sizeof(header)) != sizeof(header) ||
        std::memcmp(header, CINEMA_MAGIC, sizeof(CINEMA_MAGIC)) != 0)
        return nullptr;
    CINEMA *cinema = create_cinema();
    if (cinema && !read_body(cinema, fp, filename)) {
        destroy_cinema(cinema);
        return nullptr;
    }
    return cinema;
}

CINEMA *load_cinema(const char *filename)
{
    CINEMA *cinema =
        ovx_load_file(filename, [filename](ALLEGRO_FILE *fp) { return read_cinema_f(fp, filename); });
    if (!cinema)
        return nullptr;
    if (!ovx_load_resource(reinterpret_cast<void **>(&cinema->bitmap), OVX_RESOURCE_TYPE_BITMAP,
                           CINEMA_BACKGROUND, 0, 0, 0) ||
        !ovx_load_resource(reinterpret_cast<void **>(&cinema->font), OVX_RESOURCE_TYPE_TTF_FONT, CINEMA_FONT,
                           CINEMA_FONT_SIZE, 0, 0)) {
        destroy_cinema(cinema);
        return nullptr;
    }
    return cinema;
}

bool save_cinema(CINEMA *cinema, const char *filename)
{
    ALLEGRO_FILE *fp = al_fopen(filename, "wb");
    if (!fp)
        return false;
    char header[CINEMA_HEADER_SIZE] = {};
    std::memcpy(header, CINEMA_MAGIC, sizeof(CINEMA_MAGIC));
    if (al_fwrite(fp, header, sizeof(header)) != sizeof(header)) {
        al_fclose(fp);
        return false;
    }
    // A picture that cannot be written leaves a file no reader can follow: that is a failure too.
    bool ok = al_fwrite16le(fp, static_cast<int16_t>(cinema->animations)) == 2;
    for (int32_t i = 0; ok && i < cinema->animations; i++)
        ok = ovx_save_animation_f(cinema->animation[i], fp);
    al_fwrite16le(fp, static_cast<int16_t>(cinema->frames));
    for (int32_t i = 0; i < cinema->frames; i++) {
        const CINEMA_FRAME &frame = cinema->frame[i];
        al_fwrite16le(fp, static_cast<int16_t>(frame.events));
        for (int32_t j = 0; j < frame.events; j++)
            write_event(fp, frame.event[j]);
        al_fwrite16le(fp, static_cast<int16_t>(frame.spare));
    }
    ok = ok && !al_ferror(fp);
    return al_fclose(fp) && ok;
}

void add_cinema_animation(CINEMA *cinema, OVX_ANIMATION *animation)
{
    if (!cinema || !animation || cinema->animations >= CINEMA_MAX_ANIMATIONS)
        return;
    cinema->animation[cinema->animations++] = animation;
}

void delete_cinema_animation(CINEMA *cinema, int32_t index)
{
    if (index < 0 || index >= cinema->animations)
        return;
    ovx_destroy_animation(cinema->animation[index]);
    std::copy(cinema->animation + index + 1, cinema->animation + cinema->animations,
              cinema->animation + index);
    cinema->animations--;
    cinema->animation[cinema->animations] = nullptr;
}

void cinema_logic(CINEMA *cinema)
{
    if (ovx_key[ALLEGRO_KEY_ESCAPE]) {
        cinema->position = cinema->frames;
        ovx_key[ALLEGRO_KEY_ESCAPE] = false;
    }
    cinema->tick++;
    bool touched = menu_touched(), button = menu_joystick_button_pressed();
    if (ovx_key[ALLEGRO_KEY_ENTER] || ovx_key[ALLEGRO_KEY_SPACE] || ((touched || button) && !front.click) ||
        cinema->tick >= CINEMA_AUTO_ADVANCE) {
        cinema->position++;
        ovx_key[ALLEGRO_KEY_SPACE] = false;
        ovx_key[ALLEGRO_KEY_ENTER] = false;
        front.click = true;
        cinema->tick = 0;
    }
    // A finger or button still down keeps the latch until it is let go.
    if (!menu_touched() && !menu_joystick_button_pressed())
        front.click = false;
}

void cinema_render(CINEMA *cinema)
{
    if (cinema->position < 0 || cinema->position >= cinema->frames)
        return;
    const CINEMA_FRAME &frame = cinema->frame[cinema->position];
    for (int32_t i = 0; i < frame.events; i++) {
        const CINEMA_EVENT &event = frame.event[i];
        if (event.type == CINEMA_EVENT_ANIMATION) {
            // An event may still name a picture that was deleted since.
            if (event.param >= 0 && event.param < cinema->animations)
                ovx_draw_animation(cinema->animation[event.param], al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), 0,
                                   event.x, event.y, event.z, 0);
        } else if (event.type == CINEMA_EVENT_TEXT && event.text[0] && cinema->font) {
            draw_caption(cinema, event.text);
        }
    }
}

int cinema_speaker_prefix(const char *text)
{
    for (int i = 1; i < CINEMA_TEXT_SIZE - 1 && text[0] && text[i]; i++) {
        if (text[i] == ' ' && text[i - 1] == ':')
            return i + 1;
    }
    return 0;
}

void cinema_create_text_line_data(TEXT_LINE_DATA *data, ALLEGRO_FONT *font, const char *text, float width,
                                  float indent)
{
    create_text_line_data(data, font, text, width, indent);
}

void cinema_draw_text_lines(TEXT_LINE_DATA *data, ALLEGRO_COLOR colour, float x, float y)
{
    draw_text_lines(data, colour, x, y);
}

void cinema_draw_text(ALLEGRO_FONT *font, int flags, const char *text, ALLEGRO_COLOR colour, float x, float y,
                      float width, float indent)
{
    draw_multiline_text(font, flags, text, colour, x, y, width, indent);
}
