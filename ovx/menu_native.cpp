// Native menu bridge: the items, their flags and the attachment, over Allegro's native-dialog menus.
#include "ovx/menu.h"

#include "ovx/ovx.h"

#include <cstdint>

int ovx_add_menu_item(ALLEGRO_MENU *menu, const char *caption, int flags, ALLEGRO_MENU *submenu,
                      OVX_MENU_PROC proc, OVX_MENU_UPDATE_PROC update_proc)
{
    if (!caption) {
        al_append_menu_item(menu, nullptr, OVX_MENU_SEPARATOR_ID, flags, nullptr, submenu);
        return -1;
    }
    if (ovx_current_menu_id >= OVX_MAX_MENU_ITEMS)
        return -1;
    int id = ovx_current_menu_id++;
    al_append_menu_item(menu, caption, static_cast<uint16_t>(id), flags, nullptr, submenu);
    ovx_menu[id] = menu;
    ovx_menu_proc[id] = proc;
    ovx_menu_update_proc[id] = update_proc;
    return id;
}

void ovx_set_menu_item_flags(ALLEGRO_MENU *menu, int position, int flags)
{
    int current = al_get_menu_item_flags(menu, position);
    if ((current & ~ALLEGRO_MENU_ITEM_CHECKBOX) != flags)
        al_set_menu_item_flags(menu, position, flags);
}

bool ovx_attach_menu(ALLEGRO_MENU *menu)
{
    al_register_event_source(ovx_queue, al_get_default_menu_event_source());
    // A display that is not a GTK top-level window cannot show a menu; say so instead of
    // pretending it was attached.
    return al_set_display_menu(ovx_display, menu);
}
