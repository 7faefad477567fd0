// Native menu bridge: the item tables and their dispatch. What calls into Allegro's native-dialog
// add-on is in menu_native.cpp, so that a program without menus does not load the add-on's toolkit.
#include "ovx/menu.h"

#include "ovx/ovx.h"

ALLEGRO_MENU *ovx_menu[OVX_MAX_MENU_ITEMS];
OVX_MENU_PROC ovx_menu_proc[OVX_MAX_MENU_ITEMS];
OVX_MENU_UPDATE_PROC ovx_menu_update_proc[OVX_MAX_MENU_ITEMS];
int ovx_current_menu_id = 1;
bool ovx_menus_allowed = true;
bool ovx_refresh_menus_needed = false;

void ovx_reset_menus()
{
    ovx_current_menu_id = 1;
}

bool ovx_process_menu_click(int id, void *data)
{
    if (!ovx_menus_allowed || id < 0 || id >= ovx_current_menu_id || !ovx_menu_proc[id])
        return false;
    return ovx_menu_proc[id](id, data);
}

void ovx_refresh_menus()
{
    ovx_refresh_menus_needed = true;
}

void ovx_update_menus(void *data)
{
    if (!ovx_refresh_menus_needed)
        return;
    // The bound is read again after every call: a refresh procedure may add items.
    for (int id = 0; id < ovx_current_menu_id; id++) {
        if (ovx_menu_update_proc[id])
            ovx_menu_update_proc[id](ovx_menu[id], id, data);
    }
    ovx_refresh_menus_needed = false;
}

void ovx_enable_menus(bool allowed)
{
    ovx_menus_allowed = allowed;
}

bool ovx_menus_enabled()
{
    return ovx_menus_allowed;
}
