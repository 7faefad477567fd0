// Start-up and shut-down of the game: the framework, the shared assets, the controller, the title.
#include "game/startup.h"

#include <allegro5/allegro_audio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/assets.h"
#include "game/controls.h"
#include "game/leaderboard.h"
#include "game/settings.h"
#include "game/state.h"
#include "game/title.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "ovx/random.h"

namespace
{

constexpr uint32_t FRAMEWORK_FLAGS = OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE | OVX_FLAG_JOYSTICK | OVX_FLAG_SOUND |
                                     OVX_FLAG_KEEP_ASPECT | OVX_FLAG_TOUCH | OVX_FLAG_FILL;

} // namespace

void process_arguments(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-v")) {
            printf("Vexmoor 1.2\n");
            exit(0);
        }
    }
}

bool initialize(int argc, char **argv)
{
    process_arguments(argc, argv);
    if (!ovx_initialize("Vexmoor", 640, 480, 60.0, logic, render, FRAMEWORK_FLAGS, nullptr))
        return false;
    ovx_set_event_handler(event_handler);

    snprintf(copyright_message, sizeof copyright_message, "\u00A9 2026 Ivra");
    copyright_message_ustr = al_ustr_new(copyright_message);
    copyright_message_uchar = al_ustr_new(" ");
    if (!copyright_message_ustr || !copyright_message_uchar)
        return false;
    al_inhibit_screensaver(true);

    if (!startup_load_data())
        return false;
    ovx_set_gui_driver(nullptr);
    controller = ovx_create_controller(8);
    if (!controller)
        return false;

    read_game_settings();
    apply_sound_settings();
    const char *section = controller_type_section(controller_type);
    if (controller_type < 0 || (section && !ovx_read_controller_config(ovx_config, section, controller)))
        detect_controller(-1);
    ovx_srand(&rng_state, static_cast<uint64_t>(time(nullptr)));
    enter_title();
    return true;
}

void uninitialize()
{
    al_ustr_free(copyright_message_ustr);
    al_ustr_free(copyright_message_uchar);
    copyright_message_ustr = copyright_message_uchar = nullptr;
    free_all_data();
    ovx_destroy_controller(controller);
    controller = nullptr;
    ivranet_destroy_leaderboard(leaderboard);
    leaderboard = nullptr;
}
