// Menu GUI: a flat list of text and image elements, one of which may be selected, moved by keys or
// buttons, hovered by mouse or touch, activated, and drawn through a small driver table.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

constexpr int OVX_GUI_MAX_ELEMENTS = 128;

constexpr int OVX_GUI_TYPE_TEXT = 0;
constexpr int OVX_GUI_TYPE_IMAGE = 1;

constexpr int OVX_GUI_FLAG_STATIC = 0x01;   // skipped by selection moves and by hover
constexpr int OVX_GUI_FLAG_CENTERED = 0x02; // ox is the element's horizontal centre
constexpr int OVX_GUI_FLAG_SHADOW = 0x04;
constexpr int OVX_GUI_FLAG_HOVER_ONLY = 0x08;   // drawn only while the hover line lies in the element's row
constexpr int OVX_GUI_FLAG_OWN_DATA = 0x10;     // text, description and image are the element's own copies
constexpr int OVX_GUI_FLAG_TOUCH_REPEAT = 0x20; // a touch held on it activates it on every processing call

struct OVX_GUI;

// Called on activation with the data given to processing or activation; the result is ignored.
typedef int (*OVX_GUI_PROC)(void *data, int element, OVX_GUI *gui);

struct OVX_GUI_ELEMENT {
    int type;
    const char *text;
    void *resource; // address of the caller's ALLEGRO_FONT * (text) or ALLEGRO_BITMAP * (image)
    ALLEGRO_COLOR color;
    int flags;
    OVX_GUI_PROC proc;
    const char *description;    // stored for the application
    int ox, oy;                 // relative to the GUI's offset
    int sx, sy;                 // shadow offset, and the lift of the drawn element
    ALLEGRO_BITMAP *own_bitmap; // an OVX_GUI_FLAG_OWN_DATA image element's copy, registered for reloading
};

struct OVX_GUI {
    OVX_GUI_ELEMENT element[OVX_GUI_MAX_ELEMENTS];
    int elements;
    int ox, oy;
    int selected; // -1 for none
    // Shrink every element's hover area.
    int inset_top, inset_bottom, inset_left, inset_right;
};

struct OVX_GUI_DRIVER {
    float (*get_element_width)(OVX_GUI_ELEMENT *element);
    float (*get_element_height)(OVX_GUI_ELEMENT *element);
    void (*render_element)(OVX_GUI *gui, int element, bool hovered);
};

extern OVX_GUI_DRIVER ovx_gui_allegro_driver;

// State shared by every GUI.
extern OVX_GUI_DRIVER *ovx_gui_current_driver;
// The mouse position seen at the previous processing call.
extern float ovx_gui_mouse_x, ovx_gui_mouse_y;
extern float ovx_gui_hover_y;     // the hover line
extern bool ovx_gui_left_clicked; // set by an activation until the press ends

// Null installs the built-in Allegro driver.
void ovx_set_gui_driver(OVX_GUI_DRIVER *driver);

OVX_GUI *ovx_create_gui(int ox, int oy);
void ovx_destroy_gui(OVX_GUI *gui);

// Both return false only when the GUI is full or a copy cannot be made. font and bitmap are the
// addresses of the caller's variables, read at every use.
bool ovx_add_gui_text_element(OVX_GUI *gui, OVX_GUI_PROC proc, const char *text, ALLEGRO_FONT **font, int ox,
                              int oy, ALLEGRO_COLOR color, int flags);
bool ovx_add_gui_image_element(OVX_GUI *gui, OVX_GUI_PROC proc, ALLEGRO_BITMAP **bitmap, int ox, int oy,
                               int flags);
bool ovx_describe_last_gui_element(OVX_GUI *gui, const char *text);

// Sets the GUI's oy so that its elements are centred vertically between top and bottom.
void ovx_center_gui(OVX_GUI *gui, float top, float bottom);
// Applies to the elements already added.
void ovx_set_gui_shadow(OVX_GUI *gui, float sx, float sy);

void ovx_select_previous_gui_element(OVX_GUI *gui);
void ovx_select_next_gui_element(OVX_GUI *gui);
void ovx_activate_selected_gui_element(OVX_GUI *gui, void *data);
// Once per logic tick: mouse and touch hover and activation. A null GUI still tracks the pointer.
void ovx_process_gui(OVX_GUI *gui, void *data);

void ovx_render_gui_element(OVX_GUI *gui, int element, bool hovered);
void ovx_render_gui(OVX_GUI *gui);

OVX_END_DECLS
