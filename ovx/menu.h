/// @file
/// Native menu bridge: items of the window's own menu bar with a click procedure and a refresh
/// procedure each, dispatched by item id.
/// The menus themselves are made with Allegro's dialog add-on, which a program that uses them links
/// and initialises; the framework opens that add-on only at its first menu call.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_native_dialog.h>

#include "ovx/api.h"

OVX_BEGIN_DECLS

constexpr int OVX_MAX_MENU_ITEMS = 512; ///< ids run from 1 to 511
/// The id given to separators.
constexpr int OVX_MENU_SEPARATOR_ID = 65535;

/// Runs when the item is clicked; its result goes back to ovx_process_menu_click's caller.
typedef bool (*OVX_MENU_PROC)(int id, void *data);
/// Refreshes the item (checked, enabled, caption).
typedef void (*OVX_MENU_UPDATE_PROC)(ALLEGRO_MENU *menu, int id, void *data);

/// Indexed by item id.
extern ALLEGRO_MENU *ovx_menu[OVX_MAX_MENU_ITEMS];
/// each item's click procedure, by id
extern OVX_MENU_PROC ovx_menu_proc[OVX_MAX_MENU_ITEMS];
/// each item's refresh procedure, by id
extern OVX_MENU_UPDATE_PROC ovx_menu_update_proc[OVX_MAX_MENU_ITEMS];
extern int ovx_current_menu_id; ///< the next id to hand out
extern bool ovx_menus_allowed;  ///< while false, clicks are ignored
/// a refresh was asked for and has not run yet
extern bool ovx_refresh_menus_needed;

/// Restarts id numbering at 1; later items overwrite the tables.
void ovx_reset_menus();
/// Appends an item and returns its id; a null caption appends a separator and returns -1, as does
/// a full table.
int ovx_add_menu_item(ALLEGRO_MENU *menu, const char *caption, int flags, ALLEGRO_MENU *submenu,
                      OVX_MENU_PROC proc, OVX_MENU_UPDATE_PROC update_proc);
/// Sets an item's flags only when they differ (the current checkbox bit aside), so that refreshing
/// every tick does not touch the native menu.
void ovx_set_menu_item_flags(ALLEGRO_MENU *menu, int position, int flags);
/// Runs the item's click procedure if menus are allowed; false otherwise.
bool ovx_process_menu_click(int id, void *data);
/// Requests a refresh; ovx_update_menus runs every refresh procedure once per request.
void ovx_refresh_menus();
/// Runs every refresh procedure with data if a refresh was asked for.
void ovx_update_menus(void *data);
/// Routes the menu's clicks to the framework's queue and attaches the menu to the display.
/// False when the display cannot show a menu (it was not made as a GTK top-level window).
bool ovx_attach_menu(ALLEGRO_MENU *menu);
/// Allows or ignores clicks on menu items.
void ovx_enable_menus(bool allowed);
/// Whether clicks on menu items are allowed.
bool ovx_menus_enabled();

OVX_END_DECLS
