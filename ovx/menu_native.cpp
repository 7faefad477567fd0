// Native menu bridge: the items, their flags and the attachment, over Allegro's native-dialog menus.
#include "ovx/menu.h"

#include "ovx/ovx.h"

#include <cstdint>
#include <dlfcn.h>

namespace
{

// The dialog add-on brings in a whole GUI toolkit, whose loading would slow the start of every
// program that shows no native menu; it is opened at the first menu call instead. A program that
// makes menus has loaded it already, to create them.
struct DIALOG_API {
    decltype(&al_append_menu_item) append_menu_item;
    decltype(&al_get_menu_item_flags) get_menu_item_flags;
    decltype(&al_set_menu_item_flags) set_menu_item_flags;
    decltype(&al_get_default_menu_event_source) get_default_menu_event_source;
    decltype(&al_set_display_menu) set_display_menu;
};

// Null when the add-on cannot be opened; then no menu exists to act on either.
const DIALOG_API *dialog()
{
    static const DIALOG_API *api = []() -> const DIALOG_API * {
        void *library = dlopen("liballegro_dialog.so.5.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static DIALOG_API a;
        const struct {
            const char *name;
            void **slot;
        } symbols[] = {
            {"al_append_menu_item", reinterpret_cast<void **>(&a.append_menu_item)},
            {"al_get_menu_item_flags", reinterpret_cast<void **>(&a.get_menu_item_flags)},
            {"al_set_menu_item_flags", reinterpret_cast<void **>(&a.set_menu_item_flags)},
            {"al_get_default_menu_event_source", reinterpret_cast<void **>(&a.get_default_menu_event_source)},
            {"al_set_display_menu", reinterpret_cast<void **>(&a.set_display_menu)},
        };
        for (const auto &symbol : symbols) {
            *symbol.slot = dlsym(library, symbol.name);
            if (!*symbol.slot)
                return nullptr;
        }
        return &a;
    }();
    return api;
}

} // namespace

int ovx_add_menu_item(ALLEGRO_MENU *menu, const char *caption, int flags, ALLEGRO_MENU *submenu,
                      OVX_MENU_PROC proc, OVX_MENU_UPDATE_PROC update_proc)
{
    const DIALOG_API *api = dialog();
    if (!api)
        return -1;
    if (!caption) {
        api->append_menu_item(menu, nullptr, OVX_MENU_SEPARATOR_ID, flags, nullptr, submenu);
        return -1;
    }
    if (ovx_current_menu_id >= OVX_MAX_MENU_ITEMS)
        return -1;
    int id = ovx_current_menu_id++;
    api->append_menu_item(menu, caption, static_cast<uint16_t>(id), flags, nullptr, submenu);
    ovx_menu[id] = menu;
    ovx_menu_proc[id] = proc;
    ovx_menu_update_proc[id] = update_proc;
    return id;
}

void ovx_set_menu_item_flags(ALLEGRO_MENU *menu, int position, int flags)
{
    const DIALOG_API *api = dialog();
    if (!api)
        return;
    int current = api->get_menu_item_flags(menu, position);
    if ((current & ~ALLEGRO_MENU_ITEM_CHECKBOX) != flags)
        api->set_menu_item_flags(menu, position, flags);
}

bool ovx_attach_menu(ALLEGRO_MENU *menu)
{
    const DIALOG_API *api = dialog();
    if (!api)
        return false;
    al_register_event_source(ovx_queue, api->get_default_menu_event_source());
    // A display that is not a GTK top-level window cannot show a menu; say so instead of
    // pretending it was attached.
    return api->set_display_menu(ovx_display, menu);
}
