/// @file
/// Menu GUI: a flat list of text and image elements, one of which may be selected, moved by keys or
/// buttons, hovered by mouse or touch, activated, and drawn through a small driver table.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Most elements one GUI holds.
constexpr int OVX_GUI_MAX_ELEMENTS = 128;

/// Element type: a line of text in a font.
constexpr int OVX_GUI_TYPE_TEXT = 0;
/// Element type: an image.
constexpr int OVX_GUI_TYPE_IMAGE = 1;

constexpr int OVX_GUI_FLAG_STATIC = 0x01;   ///< skipped by selection moves and by hover
constexpr int OVX_GUI_FLAG_CENTERED = 0x02; ///< ox is the element's horizontal centre
/// the element is drawn with a shadow (ovx_set_gui_shadow)
constexpr int OVX_GUI_FLAG_SHADOW = 0x04;
constexpr int OVX_GUI_FLAG_HOVER_ONLY = 0x08;   ///< drawn only while the hover line lies in the element's row
constexpr int OVX_GUI_FLAG_OWN_DATA = 0x10;     ///< text, description and image are the element's own copies
constexpr int OVX_GUI_FLAG_TOUCH_REPEAT = 0x20; ///< a touch held on it activates it on every processing call

struct OVX_GUI;

/// Called on activation with the data given to processing or activation; the result is ignored.
typedef int (*OVX_GUI_PROC)(void *data, int element, OVX_GUI *gui);

/// One item of a menu: a text or an image, where it is, how it looks and what it does.
struct OVX_GUI_ELEMENT {
    int type;                   ///< OVX_GUI_TYPE_TEXT or OVX_GUI_TYPE_IMAGE
    const char *text;           ///< a text element's text
    void *resource;             ///< address of the caller's ALLEGRO_FONT * (text) or ALLEGRO_BITMAP * (image)
    ALLEGRO_COLOR color;        ///< the text's colour, or the image's tint
    int flags;                  ///< OVX_GUI_FLAG_* bits
    OVX_GUI_PROC proc;          ///< called when the element is activated; null for none
    const char *description;    ///< stored for the application
    int ox;                     ///< relative to the GUI's offset
    int oy;                     ///< relative to the GUI's offset
    int sx;                     ///< shadow offset, and the lift of the drawn element
    int sy;                     ///< shadow offset, and the lift of the drawn element
    ALLEGRO_BITMAP *own_bitmap; ///< an OVX_GUI_FLAG_OWN_DATA image element's copy, registered for reloading
};

/// A menu: a flat list of elements, where it sits, and which element is selected.
struct OVX_GUI {
    OVX_GUI_ELEMENT element[OVX_GUI_MAX_ELEMENTS]; ///< the elements, `elements` of them in use
    int elements;                                  ///< elements in use
    int ox;                                        ///< where the GUI sits: every element's offset adds to it
    int oy;                                        ///< where the GUI sits: every element's offset adds to it
    int selected;                                  ///< -1 for none
    /// Shrink every element's hover area.
    int inset_top;
    int inset_bottom; ///< the bottom inset of every element's hover area
    int inset_left;   ///< the left inset of every element's hover area
    int inset_right;  ///< the right inset of every element's hover area
};

/// How elements are measured and drawn; replaceable so that a program can draw its menus its own way.
struct OVX_GUI_DRIVER {
    /// an element's width in virtual pixels
    float (*get_element_width)(OVX_GUI_ELEMENT *element);
    /// an element's height in virtual pixels
    float (*get_element_height)(OVX_GUI_ELEMENT *element);
    /// draws one element, hovered or not
    void (*render_element)(OVX_GUI *gui, int element, bool hovered);
};

/// The built-in driver, which draws with Allegro's fonts and bitmaps.
extern OVX_GUI_DRIVER ovx_gui_allegro_driver;

/// State shared by every GUI.
extern OVX_GUI_DRIVER *ovx_gui_current_driver;
/// The mouse position seen at the previous processing call.
extern float ovx_gui_mouse_x;
/// The mouse's y at the previous processing call.
extern float ovx_gui_mouse_y;
extern float ovx_gui_hover_y;     ///< the hover line
extern bool ovx_gui_left_clicked; ///< set by an activation until the press ends

/// Null installs the built-in Allegro driver.
void ovx_set_gui_driver(OVX_GUI_DRIVER *driver);

/// A GUI with no elements at (ox, oy), nothing selected; null when memory is short. Pair with
/// ovx_destroy_gui.
OVX_GUI *ovx_create_gui(int ox, int oy);
/// Frees the GUI and the copies its elements own; accepts null.
void ovx_destroy_gui(OVX_GUI *gui);

/// Both return false only when the GUI is full or a copy cannot be made. font and bitmap are the
/// addresses of the caller's variables, read at every use.
bool ovx_add_gui_text_element(OVX_GUI *gui, OVX_GUI_PROC proc, const char *text, ALLEGRO_FONT **font, int ox,
                              int oy, ALLEGRO_COLOR color, int flags);
/// An image element showing *bitmap.
bool ovx_add_gui_image_element(OVX_GUI *gui, OVX_GUI_PROC proc, ALLEGRO_BITMAP **bitmap, int ox, int oy,
                               int flags);
/// Sets the last element's description (copied for an OVX_GUI_FLAG_OWN_DATA element); false without elements.
bool ovx_describe_last_gui_element(OVX_GUI *gui, const char *text);

/// Sets the GUI's oy so that its elements are centred vertically between top and bottom.
void ovx_center_gui(OVX_GUI *gui, float top, float bottom);
/// Applies to the elements already added.
void ovx_set_gui_shadow(OVX_GUI *gui, float sx, float sy);

/// Moves the selection to the previous element that is not static, wrapping around.
void ovx_select_previous_gui_element(OVX_GUI *gui);
/// Moves the selection to the next element that is not static, wrapping around.
void ovx_select_next_gui_element(OVX_GUI *gui);
/// Calls the selected element's procedure with data; nothing happens without a selection.
void ovx_activate_selected_gui_element(OVX_GUI *gui, void *data);
/// Once per logic tick: mouse and touch hover and activation. A null GUI still tracks the pointer.
void ovx_process_gui(OVX_GUI *gui, void *data);

/// Draws one element through the current driver.
void ovx_render_gui_element(OVX_GUI *gui, int element, bool hovered);
/// Draws every element, the selected one hovered.
void ovx_render_gui(OVX_GUI *gui);

OVX_END_DECLS
