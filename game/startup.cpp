// Start-up and shut-down of the game: the framework, the shared assets, the controller, the title.
#include "game/main.h"

#include <allegro5/allegro_audio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/controls.h"
#include "game/game.h"
#include "game/leaderboard.h"
#include "game/state.h"
#include "ovx/animation.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "ovx/resource.h"

namespace
{

constexpr const char *FONT_FILE = "data/fonts/isle_of_the_dead.ttf";
constexpr int FONT_SIZES[] = {60, 24, 16};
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
    if (!ovx_initialize("Vexmoor", 640, 480, 60.0, logic, render, 0x54F, nullptr))
        return false;
    ovx_set_event_handler(event_handler);

    snprintf(copyright_message, sizeof copyright_message, "\u00A9 2026 Ivra");
    copyright_message_ustr = al_ustr_new(copyright_message);
    copyright_message_uchar = al_ustr_new(" ");
    if (!copyright_message_ustr || !copyright_message_uchar)
        return false;
    al_inhibit_screensaver(true);

    animation[ANIMATION_CURSOR] = ovx_load_animation_from_bitmap("data/graphics/cursor.png");
    if (!animation[ANIMATION_CURSOR])
        return false;
    for (int i = 0; i < 3; i++) {
        if (!ovx_load_resource(reinterpret_cast<void **>(&font[i]), OVX_RESOURCE_TYPE_TTF_FONT, FONT_FILE,
                               FONT_SIZES[i], 0, 0))
            return false;
    }
    ovx_set_gui_driver(nullptr);
    controller = ovx_create_controller(8);
    if (!controller)
        return false;

    read_game_settings();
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
    for (ALLEGRO_FONT *&f : font) {
        if (f)
            ovx_destroy_resource(f);
        f = nullptr;
    }
    for (OVX_ANIMATION *&a : animation) {
        if (a)
            ovx_destroy_animation(a);
        a = nullptr;
    }
    for (ALLEGRO_SAMPLE *&s : sample) {
        if (s)
            al_destroy_sample(s);
        s = nullptr;
    }
    ovx_destroy_controller(controller);
    controller = nullptr;
    ivranet_destroy_leaderboard(leaderboard);
    leaderboard = nullptr;
}
