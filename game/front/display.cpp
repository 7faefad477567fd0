// Display options: the display type arrows (three window sizes or full screen), the forced 4:3
// aspect, and re-creating the display with everything that lives on it when a mode cannot be changed
// in place.
#include "game/front/display.h"

#include <allegro5/allegro.h>

#include <cstdio>

#include "game/front/menus.h"
#include "game/settings.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "ovx/view.h"

const char *display_type_name[DISPLAY_TYPES] = {"Small Window", "Medium Window", "Large Window",
                                                "Full Screen"};

namespace
{

constexpr int32_t DISPLAY_TYPE_FULL_SCREEN = 3;
// Window sizes of the types 0 to 2.
constexpr int window_size[DISPLAY_TYPE_FULL_SCREEN][2] = {{640, 480}, {960, 720}, {1280, 960}};

bool monitor_size(int *width, int *height)
{
    ALLEGRO_MONITOR_INFO info;
    if (!al_get_monitor_info(0, &info))
        return false;
    *width = info.x2 - info.x1;
    *height = info.y2 - info.y1;
    return true;
}

void select_default_view()
{
    if (ovx_default_view)
        ovx_default_view->need_update = true;
    ovx_select_view(ovx_default_view);
}

// Both buffers black, so that the letter-box bars start black.
void clear_both_buffers()
{
    al_set_target_backbuffer(ovx_display);
    al_set_clipping_rectangle(0, 0, al_get_display_width(ovx_display), al_get_display_height(ovx_display));
    al_clear_to_color(ovx_color_black);
    al_flip_display();
    al_clear_to_color(ovx_color_black);
    ovx_select_view(ovx_current_view);
}

// The display cannot be changed in place: everything on it goes, a new one comes.
bool recreate_display(int width, int height, uint32_t flags)
{
    ovx_unload_resources();
    menus_exit();
    al_unregister_event_source(ovx_queue, al_get_display_event_source(ovx_display));
    al_destroy_display(ovx_display);
    ovx_display = nullptr;
    ovx_set_gfx_mode(640, 480, flags);
    if (!ovx_display) {
        // Not even a plain window could be made: nothing can be shown any more, so quit cleanly.
        ovx_reload_resources();
        ovx_exit();
        return false;
    }
    al_register_event_source(ovx_queue, al_get_display_event_source(ovx_display));
    ovx_reload_resources();
    menus_init();
    // A new window opens at the size last saved; the chosen size comes after.
    if (!(ovx_flags & OVX_FLAG_FULLSCREEN) &&
        (al_get_display_width(ovx_display) != width || al_get_display_height(ovx_display) != height))
        ovx_set_gfx_mode(width, height, flags);
    al_hide_mouse_cursor(ovx_display);
    return true;
}

} // namespace

bool display_type_ok(int32_t type)
{
    if (type != 1 && type != 2)
        return true;
    int width, height;
    return monitor_size(&width, &height) && width > window_size[type][0] && height > window_size[type][1];
}

void initialize_video_mode()
{
    if (settings.display_type >= 0 && settings.display_type < DISPLAY_TYPES) {
        const uint32_t flags = settings.force_aspect ? OVX_FLAG_KEEP_ASPECT : 0;
        if (settings.display_type < DISPLAY_TYPE_FULL_SCREEN) {
            settings_set(SETTING_FORCE_FULLSCREEN, "false");
            set_video_mode(window_size[settings.display_type][0], window_size[settings.display_type][1],
                           flags);
        } else {
            int width = 640, height = 480;
            monitor_size(&width, &height);
            settings_set(SETTING_FORCE_FULLSCREEN, "true");
            set_video_mode(width, height, flags | OVX_FLAG_FULLSCREEN);
            select_default_view();
        }
    }
    ovx_select_view(ovx_default_view);
}

bool set_video_mode(int width, int height, uint32_t flags)
{
    if (ovx_set_gfx_mode(width, height, flags) == OVX_GFX_RECREATE && ovx_display)
        return recreate_display(width, height, flags);
    return true;
}

void display_fix_menu_text()
{
    if (settings.display_type >= 0 && settings.display_type < DISPLAY_TYPES)
        std::snprintf(menu_text[MENU_TEXT_DISPLAY_TYPE], MENU_TEXT_SIZE, "%s",
                      display_type_name[settings.display_type]);
    std::snprintf(menu_text[MENU_TEXT_ASPECT], MENU_TEXT_SIZE, "%s", settings.force_aspect ? "Yes" : "No");
    std::snprintf(menu_text[MENU_TEXT_PAUSE_INACTIVE], MENU_TEXT_SIZE, "%s",
                  settings.pause_when_inactive ? "Yes" : "No");
}

void display_step_type(int32_t step)
{
    do
        settings.display_type = (settings.display_type + step + DISPLAY_TYPES) % DISPLAY_TYPES;
    while (!display_type_ok(settings.display_type));
    initialize_video_mode();
    char value[16];
    std::snprintf(value, sizeof(value), "%d", settings.display_type);
    settings_set(SETTING_DISPLAY_TYPE, value);
    display_fix_menu_text();
}

void display_toggle_aspect(int32_t)
{
    settings.force_aspect = !settings.force_aspect;
    display_fix_menu_text();
    if (!ovx_display)
        return;
    const bool kept = ovx_flags & OVX_FLAG_KEEP_ASPECT;
    if (settings.force_aspect == kept)
        return;
    if (settings.force_aspect) {
        clear_both_buffers();
        ovx_flags |= OVX_FLAG_KEEP_ASPECT;
    } else {
        ovx_flags &= ~OVX_FLAG_KEEP_ASPECT;
    }
    // Asked for the size it already has, a window may report the resize as failed; the picture must
    // follow the new flags all the same.
    if (ovx_set_gfx_mode(al_get_display_width(ovx_display), al_get_display_height(ovx_display), ovx_flags) !=
        OVX_GFX_DONE)
        ovx_handle_view_resize();
    settings_set(SETTING_FORCE_ASPECT, settings.force_aspect ? "true" : "false");
}

void display_toggle_pause_inactive(int32_t)
{
    settings.pause_when_inactive = !settings.pause_when_inactive;
    settings_set(SETTING_PAUSE_WHEN_INACTIVE, settings.pause_when_inactive ? "true" : "false");
    display_fix_menu_text();
}
