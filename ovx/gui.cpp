// Menu GUI: building, centring, selection, pointer and touch processing, and drawing.
#include "ovx/gui.h"

#include "ovx/ovx.h"
#include "ovx/resource.h"

#include <cmath>
#include <cstring>

namespace
{

// Keeps a menu as a fixed array of text and image elements, finds the one under the mouse or
// finger, runs its procedure, and draws through a replaceable driver. Elements hold the address of
// a font or bitmap variable and read it anew on each use, so a reloaded resource is picked up
// without rebuilding the menu. Callers add elements, then process and render the GUI repeatedly;
// processing sets the selected index, which rendering shows as hovered. The last mouse position,
// the hover line and the click latch are globals shared by all GUIs.
ALLEGRO_FONT *element_font(const OVX_GUI_ELEMENT *e)
{
    return *static_cast<ALLEGRO_FONT **>(e->resource);
}

ALLEGRO_BITMAP *element_bitmap(const OVX_GUI_ELEMENT *e)
{
    return *static_cast<ALLEGRO_BITMAP **>(e->resource);
}

// Fonts and bitmaps can be null while the display is lost, and a text may be missing.
bool text_drawable(const OVX_GUI_ELEMENT *e)
{
    return e->text && element_font(e);
}

float allegro_get_element_width(OVX_GUI_ELEMENT *e)
{
    switch (e->type) {
    case OVX_GUI_TYPE_TEXT:
        return text_drawable(e) ? static_cast<float>(al_get_text_width(element_font(e), e->text)) : 0.0f;
    case OVX_GUI_TYPE_IMAGE:
        return element_bitmap(e) ? static_cast<float>(al_get_bitmap_width(element_bitmap(e))) : 0.0f;
    default:
        return 0.0f;
    }
}

// A text element needs just its font here, so one with a missing text still has its line height.
float allegro_get_element_height(OVX_GUI_ELEMENT *e)
{
    switch (e->type) {
    case OVX_GUI_TYPE_TEXT:
        return element_font(e) ? static_cast<float>(al_get_font_line_height(element_font(e))) : 0.0f;
    case OVX_GUI_TYPE_IMAGE:
        return element_bitmap(e) ? static_cast<float>(al_get_bitmap_height(element_bitmap(e))) : 0.0f;
    default:
        return 0.0f;
    }
}

float element_x(const OVX_GUI *gui, const OVX_GUI_ELEMENT *e)
{
    return static_cast<float>(gui->ox + e->ox);
}

float element_y(const OVX_GUI *gui, const OVX_GUI_ELEMENT *e)
{
    return static_cast<float>(gui->oy + e->oy);
}

// Half-open range, narrowed by the insets: a top of 100, a height of 20 and insets of 2 and 3
// accept 102 up to, but not including, 117.
bool in_band(const OVX_GUI *gui, OVX_GUI_ELEMENT *e, float y)
{
    float y0 = element_y(gui, e);
    float h = ovx_gui_current_driver->get_element_height(e);
    return y >= y0 + gui->inset_top && y < y0 + h - gui->inset_bottom;
}

// For a centred element x0 is the middle, so a width of 100 at 400 covers 350 up to 450; the side
// insets apply to the left-aligned case.
bool hovered_by(const OVX_GUI *gui, OVX_GUI_ELEMENT *e, float x, float y)
{
    float x0 = element_x(gui, e);
    float w = ovx_gui_current_driver->get_element_width(e);
    bool across = (e->flags & OVX_GUI_FLAG_CENTERED)
                      ? (x >= x0 - w / 2.0f && x < x0 + w / 2.0f)
                      : (x >= x0 + gui->inset_left && x < x0 + w - gui->inset_right);
    return across && in_band(gui, e, y);
}

// A hover-only element shows only while the hover line is in its row, and never when static.
bool shown(const OVX_GUI *gui, OVX_GUI_ELEMENT *e)
{
    if (!(e->flags & OVX_GUI_FLAG_HOVER_ONLY)) {
        return true;
    }
    return !(e->flags & OVX_GUI_FLAG_STATIC) && in_band(gui, e, ovx_gui_hover_y);
}

// Needed before using the selected index, which is -1 while nothing is selected.
bool valid_index(const OVX_GUI *gui, int i)
{
    return i >= 0 && i < gui->elements;
}

// The shadow stays at the element's position and the face moves up and left from it. With an
// offset of 2 the face sits at x - 2, and at x - 4 while hovered, so it seems to lift.
void allegro_render_element(OVX_GUI *gui, int i, bool hovered)
{
    OVX_GUI_ELEMENT *e = &gui->element[i];
    float x = element_x(gui, e);
    float y = element_y(gui, e);
    float dx = static_cast<float>(hovered ? 2 * e->sx : e->sx);
    float dy = static_cast<float>(hovered ? 2 * e->sy : e->sy);
    const ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
    switch (e->type) {
    case OVX_GUI_TYPE_TEXT: {
        if (!shown(gui, e) || !text_drawable(e)) {
            return;
        }
        int align = (e->flags & OVX_GUI_FLAG_CENTERED) ? ALLEGRO_ALIGN_CENTRE : ALLEGRO_ALIGN_LEFT;
        if (e->flags & OVX_GUI_FLAG_SHADOW) {
            al_draw_text(element_font(e), shadow, x, y, align, e->text);
        }
        al_draw_text(element_font(e), e->color, x - dx, y - dy, align, e->text);
        break;
    }
    case OVX_GUI_TYPE_IMAGE: {
        ALLEGRO_BITMAP *bitmap = element_bitmap(e);
        if (!bitmap) {
            return;
        }
        // An image is centred in both directions, while the text alignment above works across the
        // line alone.
        if (e->flags & OVX_GUI_FLAG_CENTERED) {
            x -= al_get_bitmap_width(bitmap) / 2.0f;
            y -= al_get_bitmap_height(bitmap) / 2.0f;
        }
        if (e->flags & OVX_GUI_FLAG_SHADOW) {
            al_draw_tinted_bitmap(bitmap, shadow, x, y, 0);
        }
        al_draw_bitmap(bitmap, x - dx, y - dy, 0);
        break;
    }
    default:
        break;
    }
}

// Uses al_malloc so that free_text can release the copy with al_free. The text must not be null;
// callers test that first.
char *copy_text(const char *text)
{
    size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(al_malloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// Accepts null, as al_free does, so elements without a text or description need no test.
void free_text(const char *text)
{
    al_free(const_cast<char *>(text));
}

// The next free element, or null when the GUI is full.
OVX_GUI_ELEMENT *new_element(OVX_GUI *gui)
{
    if (gui->elements < 0 || gui->elements >= OVX_GUI_MAX_ELEMENTS) {
        return nullptr;
    }
    // The count is not raised here: the add functions do that as their last step, so a failed add
    // leaves the GUI as it was and the slot is cleared again next time.
    OVX_GUI_ELEMENT *e = &gui->element[gui->elements];
    *e = OVX_GUI_ELEMENT{};
    e->sx = 2;
    e->sy = 2;
    return e;
}

} // namespace

OVX_GUI_DRIVER ovx_gui_allegro_driver = {allegro_get_element_width, allegro_get_element_height,
                                         allegro_render_element};

// Called without a null test throughout; ovx_set_gui_driver keeps that valid by turning null into
// the default driver.
OVX_GUI_DRIVER *ovx_gui_current_driver = &ovx_gui_allegro_driver;
// Mouse position at the previous ovx_process_gui call, kept to tell a moving mouse from a resting
// one.
float ovx_gui_mouse_x = 0.0f;
float ovx_gui_mouse_y = 0.0f;
// The height at which hover-only elements are tested: the pointer's while it is in use, else the
// top of the selected element.
float ovx_gui_hover_y = 0.0f;
// Set when a press has run a procedure and cleared once the press is over, so holding the mouse
// button fires once.
bool ovx_gui_left_clicked = false;

void ovx_set_gui_driver(OVX_GUI_DRIVER *driver)
{
    ovx_gui_current_driver = driver ? driver : &ovx_gui_allegro_driver;
}

OVX_GUI *ovx_create_gui(int ox, int oy)
{
    OVX_GUI *gui = static_cast<OVX_GUI *>(al_calloc(1, sizeof(OVX_GUI)));
    if (gui) {
        gui->ox = ox;
        gui->oy = oy;
        gui->selected = -1;
    }
    return gui;
}

void ovx_destroy_gui(OVX_GUI *gui)
{
    if (!gui) {
        return;
    }
    for (int i = 0; i < gui->elements; i++) {
        OVX_GUI_ELEMENT *e = &gui->element[i];
        // Without this flag the text, description and bitmap belong to the caller and are left
        // alone.
        if (!(e->flags & OVX_GUI_FLAG_OWN_DATA)) {
            continue;
        }
        if (e->type == OVX_GUI_TYPE_TEXT) {
            free_text(e->text);
        } else if (e->type == OVX_GUI_TYPE_IMAGE) {
            // When ovx_destroy_resource returns false, the bitmap is destroyed directly.
            if (e->own_bitmap && !ovx_destroy_resource(e->own_bitmap)) {
                al_destroy_bitmap(e->own_bitmap);
            }
            // An unloaded copy keeps its record, which must not outlive the element it reloads into.
            ovx_move_resource_owner(reinterpret_cast<void **>(&e->own_bitmap), nullptr);
        }
        free_text(e->description);
    }
    al_free(gui);
}

// Keeps the address of the font variable, not the font, so that variable must outlive the GUI.
// With OVX_GUI_FLAG_OWN_DATA the text is copied; otherwise the caller's string must stay valid
// too.
bool ovx_add_gui_text_element(OVX_GUI *gui, OVX_GUI_PROC proc, const char *text, ALLEGRO_FONT **font, int ox,
                              int oy, ALLEGRO_COLOR color, int flags)
{
    OVX_GUI_ELEMENT *e = new_element(gui);
    if (!e) {
        return false;
    }
    if (flags & OVX_GUI_FLAG_OWN_DATA) {
        e->text = text ? copy_text(text) : nullptr;
        if (text && !e->text) {
            return false;
        }
    } else {
        e->text = text;
    }
    e->type = OVX_GUI_TYPE_TEXT;
    e->proc = proc;
    e->resource = font;
    e->ox = ox;
    e->oy = oy;
    e->color = color;
    e->flags = flags;
    gui->elements++;
    return true;
}

bool ovx_add_gui_image_element(OVX_GUI *gui, OVX_GUI_PROC proc, ALLEGRO_BITMAP **bitmap, int ox, int oy,
                               int flags)
{
    OVX_GUI_ELEMENT *e = new_element(gui);
    if (!e) {
        return false;
    }
    if (flags & OVX_GUI_FLAG_OWN_DATA) {
        // The copy lives in the element, where the registry can reload it after a display loss; a
        // bitmap the registry does not know is copied directly and so cannot be reloaded.
        if (*bitmap && !ovx_clone_resource(reinterpret_cast<void **>(&e->own_bitmap), *bitmap)) {
            e->own_bitmap = al_clone_bitmap(*bitmap);
            if (!e->own_bitmap) {
                return false;
            }
        }
        // The element now points into itself, so a GUI must not be copied or moved in memory once
        // it holds such an image.
        e->resource = &e->own_bitmap;
    } else {
        e->resource = bitmap;
    }
    e->type = OVX_GUI_TYPE_IMAGE;
    e->proc = proc;
    e->ox = ox;
    e->oy = oy;
    e->color = al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f);
    e->flags = flags;
    gui->elements++;
    return true;
}

bool ovx_describe_last_gui_element(OVX_GUI *gui, const char *text)
{
    if (gui->elements <= 0) {
        return false;
    }
    OVX_GUI_ELEMENT *e = &gui->element[gui->elements - 1];
    if (e->flags & OVX_GUI_FLAG_OWN_DATA) {
        // The new copy is made before the old description is freed, so a failed allocation leaves
        // the old one in place.
        const char *copy = text ? copy_text(text) : nullptr;
        if (text && !copy) {
            return false;
        }
        free_text(e->description);
        e->description = copy;
    } else {
        e->description = text;
    }
    return true;
}

// Moves the whole GUI vertically and leaves the elements' own offsets alone, so repeated calls
// agree. With top 0, bottom 480 and elements spanning 20 to 120, the middle gives 240 - 50 = 190,
// and oy becomes 190 - 20 = 170.
void ovx_center_gui(OVX_GUI *gui, float top, float bottom)
{
    float smallest = 1000.0f;
    float largest = 0.0f;
    for (int i = 0; i < gui->elements; i++) {
        OVX_GUI_ELEMENT *e = &gui->element[i];
        float oy = static_cast<float>(e->oy);
        float end = oy + ovx_gui_current_driver->get_element_height(e);
        smallest = std::fmin(smallest, oy);
        largest = std::fmax(largest, end);
    }
    double centre = static_cast<double>(top) + (static_cast<double>(bottom) - top) * 0.5 -
                    (static_cast<double>(largest) - smallest) * 0.5;
    gui->oy = static_cast<int>(static_cast<float>(centre) - smallest);
}

// Affects the elements added so far; later ones start with an offset of 2 again. Fractions are
// dropped, so 2.9 becomes 2.
void ovx_set_gui_shadow(OVX_GUI *gui, float sx, float sy)
{
    for (int i = 0; i < gui->elements; i++) {
        gui->element[i].sx = static_cast<int>(sx);
        gui->element[i].sy = static_cast<int>(sy);
    }
}

// Walks backwards past static elements and wraps from the first to the last; with nothing selected
// it starts at the last. The step count bounds the walk, so a menu of static elements alone keeps
// its selection.
void ovx_select_previous_gui_element(OVX_GUI *gui)
{
    int i = gui->selected;
    for (int step = 0; step < gui->elements; step++) {
        i = (i <= 0 || i > gui->elements) ? gui->elements - 1 : i - 1;
        if (!(gui->element[i].flags & OVX_GUI_FLAG_STATIC)) {
            gui->selected = i;
            return;
        }
    }
}

void ovx_select_next_gui_element(OVX_GUI *gui)
{
    int i = gui->selected;
    for (int step = 0; step < gui->elements; step++) {
        // No selection and the last element both lead to index 0.
        i = (i < 0 || i + 1 >= gui->elements) ? 0 : i + 1;
        if (!(gui->element[i].flags & OVX_GUI_FLAG_STATIC)) {
            gui->selected = i;
            return;
        }
    }
}

void ovx_activate_selected_gui_element(OVX_GUI *gui, void *data)
{
    if (valid_index(gui, gui->selected) && gui->element[gui->selected].proc) {
        gui->element[gui->selected].proc(data, gui->selected, gui);
    }
}

void ovx_process_gui(OVX_GUI *gui, void *data)
{
    bool mouse_down = ovx_mouse_button[0];
    // Movement under half a unit counts as rest, which keeps a selection made by keys from being
    // lost to jitter.
    bool active = std::fabs(ovx_mouse_x - ovx_gui_mouse_x) >= 0.5f ||
                  std::fabs(ovx_mouse_y - ovx_gui_mouse_y) >= 0.5f || mouse_down;
    // Saved even without a GUI, so a menu opened later does not take old movement for new.
    ovx_gui_mouse_x = ovx_mouse_x;
    ovx_gui_mouse_y = ovx_mouse_y;
    float px = ovx_mouse_x;
    float py = ovx_mouse_y;

    // Record 0 mirrors the mouse; the fingers follow.
    bool touch_held = false;
    int touch_released = -1;
    // The first finger in use, by index, replaces the mouse position; a held one marks the pointer
    // active, a lifted one is remembered for the click below.
    for (int t = 1; t < OVX_MAX_TOUCHES; t++) {
        if (ovx_touch[t].active || ovx_touch[t].released) {
            if (ovx_touch[t].active) {
                active = true;
                touch_held = true;
            } else {
                touch_released = t;
            }
            px = ovx_touch[t].x;
            py = ovx_touch[t].y;
            break;
        }
    }
    if (!gui) {
        return;
    }

    if (active || touch_released >= 0) {
        ovx_gui_hover_y = py;
        // Cleared before the search, so a pointer moved off every element deselects. The first
        // match in adding order wins.
        gui->selected = -1;
        for (int i = 0; i < gui->elements; i++) {
            OVX_GUI_ELEMENT *e = &gui->element[i];
            if (!(e->flags & OVX_GUI_FLAG_STATIC) && hovered_by(gui, e, px, py)) {
                gui->selected = i;
                break;
            }
        }
    } else if (valid_index(gui, gui->selected)) {
        // A selection made by keys or buttons survives while the pointer rests.
        ovx_gui_hover_y = element_y(gui, &gui->element[gui->selected]);
    }

    bool selected = valid_index(gui, gui->selected);
    // A held finger normally waits for its release. With the repeat flag it fires on every call,
    // because the latch is cleared again below while the mouse button is up.
    bool repeat = touch_held && selected && (gui->element[gui->selected].flags & OVX_GUI_FLAG_TOUCH_REPEAT);
    if ((mouse_down || touch_released >= 0 || repeat) && !ovx_gui_left_clicked && selected) {
        OVX_GUI_ELEMENT *e = &gui->element[gui->selected];
        ovx_gui_left_clicked = true;
        // Marks the release as used, so the next call does not fire on it again.
        ovx_touch[touch_released >= 0 ? touch_released : 0].released = false;
        // Last, since a procedure may destroy this GUI (the display options rebuild every menu).
        if (e->proc) {
            e->proc(data, gui->selected, gui);
        }
    }
    // Uses locals and globals but not the GUI, which the procedure may have destroyed. A release
    // keeps the latch set until a later call.
    if (!mouse_down && touch_released < 0) {
        ovx_gui_left_clicked = false;
    }
}

void ovx_render_gui_element(OVX_GUI *gui, int i, bool hovered)
{
    // Checks visibility before the driver is called, so a custom driver gets the same hover-only
    // behaviour without testing it itself.
    if (!gui || !valid_index(gui, i) || !shown(gui, &gui->element[i])) {
        return;
    }
    ovx_gui_current_driver->render_element(gui, i, hovered);
}

void ovx_render_gui(OVX_GUI *gui)
{
    if (!gui) {
        return;
    }
    // Elements are drawn in adding order, so later ones cover earlier ones.
    for (int i = 0; i < gui->elements; i++) {
        ovx_render_gui_element(gui, i, i == gui->selected);
    }
}
