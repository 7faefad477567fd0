// Start-up and shut-down of the game: the framework, the shared assets, the controller, the title.
#include "game/startup.h"

#include <allegro5/allegro_audio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/assets.h"
#include "game/front/controls.h"
#include "game/front/daily.h"
#include "game/front/demo.h"
#include "game/front/leaderboard.h"
#include "game/front/logo.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/front/watch.h"
#include "game/instance.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/record/bot.h"
#include "game/record/headless.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ovx/data.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "ovx/random.h"

namespace
{

// The replay --replay asked for, played once start-up is done.
REPLAY watched_replay;
// Set as the last step of process_arguments, once the replay has loaded. initialize reads it
// twice: to leave the settings folder unclaimed, and to start the replay after the title is set
// up.
bool watching = false;
// The first game of a session the bot plays in the window (--bot without --headless), or -1.
int32_t piloted_mode = -1;
// Has a meaning only while piloted_mode is not -1; headless_game_arguments is handed the addresses
// of both.
uint64_t piloted_seed = 0;
// Ticks a second of the logic's clock: a piloted session may run it faster to finish sooner.
constexpr double TICKS_PER_SECOND = 60.0;
constexpr long MAX_SPEED = 20;
// Multiplies TICKS_PER_SECOND when the framework is started, so 1 gives 60 ticks a second and
// MAX_SPEED gives 1200.
long speed = 1;

// The window's title and the settings folder's name, and the folder above it (the framework's).
constexpr const char *GAME_NAME = "Vexmoor";
// The same text as GAME_ORGANIZATION in settings.h. The two have to agree, or
// claim_settings_folder would claim another folder than the one that holds the settings.
constexpr const char *ORGANIZATION_NAME = "ivra";

constexpr uint32_t FRAMEWORK_FLAGS = OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE | OVX_FLAG_JOYSTICK | OVX_FLAG_SOUND |
                                     OVX_FLAG_KEEP_ASPECT | OVX_FLAG_TOUCH;

// A printf format whose one %s takes VEXMOOR_VERSION, so a literal percent sign added here would
// have to be doubled.
constexpr const char *VERSION_TEXT = "vexmoor %s\n"
                                     "Copyright (C) 2026 Ivra\n"
                                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                                     "This is free software: you are free to change and redistribute it.\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\n";

void print_help()
{
    printf("Usage: vexmoor [OPTION]\n"
           "A single-player arena shooter on a haunted moor.\n"
           "\n"
           "  -v          print a one-line version banner and exit\n"
           "  --help      print this help and exit\n"
           "  --version   print the version and licence and exit\n"
           "  --replay FILE  watch the replay FILE in the window (Space pauses, F changes\n"
           "              the speed, Escape leaves)\n"
           "  --bot --headless --mode MODE --seed N [--record FILE]\n"
           "              play one game with the built-in pilot and no window, MODE being\n"
           "              story, story-easy or eternal; write its replay to FILE and print\n"
           "              'score S level L ticks T'\n"
           "  --bot --mode MODE --seed N [--speed K]\n"
           "              the built-in pilot plays every game of this session in the window,\n"
           "              the first one at once, as the player would: its replays are marked\n"
           "              as the bot's and its scores never uploaded; the game's clock runs K\n"
           "              times as fast (1 to 20)\n"
           "\n"
           "Settings, bindings and high scores: $XDG_CONFIG_HOME/ivra/Vexmoor/settings.ini\n"
           "(XDG_CONFIG_HOME is ~/.config when unset).\n"
           "Game data: the data/ folder of the first of $VEXMOOR_DATA (when set, the only\n"
           "place looked at), the working directory, the program's directory,\n"
           "%s relative to the program, and %s.\n"
           "\n"
           "Exit status: 0 when the game is quit, 2 for an unknown option, other non-zero\n"
           "when start-up fails (one line on standard output says why).\n"
           "\n"
           "Full documentation: man 6 vexmoor\n",
           ovx_data_relative_directory(GAME_PACKAGE), ovx_data_install_directory(GAME_PACKAGE));
}

// The folder the framework keeps the settings in, as it will find it.
void claim_settings_folder()
{
    // Allegro has to be running before its path functions can be used. If it does not start, no
    // claim is made and initialize goes on to ovx_initialize.
    if (!al_init())
        return;
    // al_get_standard_path builds the settings path from the application and organization names,
    // so both are set before it is called.
    al_set_app_name(GAME_NAME);
    al_set_org_name(ORGANIZATION_NAME);
    ALLEGRO_PATH *folder = al_get_standard_path(ALLEGRO_USER_SETTINGS_PATH);
    // Having no folder counts as being alone, since there is nothing to claim. The test also keeps
    // a null path from al_path_cstr, here and in the message below, which is reached only with a
    // folder.
    const bool alone = !folder || instance_claim(al_path_cstr(folder, '/'));
    if (!alone) {
        printf("Vexmoor is already running with the settings in %s; this copy ends.\n",
               al_path_cstr(folder, '/'));
        fflush(stdout);
        exit(1);
    }
    // The path belongs to the caller and is freed here; the claim itself is kept until
    // uninitialize calls instance_release.
    al_destroy_path(folder);
}

} // namespace

// Works in stages: a pass for "-v" alone, a pass that gathers the options into locals, checks on
// how they combine, and then the values that initialize uses later. It returns only when start-up
// should go on; the other outcomes end the process through exit.
void process_arguments(int argc, char **argv)
{
    // "-v" anywhere wins, whatever else is given, as it always has.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-v")) {
            printf("Vexmoor %s\n", VEXMOOR_VERSION);
            exit(0);
        }
    }
    bool bot = false, headless = false;
    // These belong to this file, so reset_game_globals cannot reach them. Without the reset a
    // second initialize in one process would inherit the options of the first.
    piloted_mode = -1;
    speed = 1;
    const char *mode = nullptr, *seed = nullptr, *record = nullptr, *replay = nullptr, *faster = nullptr;
    const struct {
        const char *name;
        // Points at the local to fill, which stays null when the option is absent; the checks
        // further down rely on that.
        const char **value;
    } valued[] = {{"--mode", &mode},
                  {"--seed", &seed},
                  {"--record", &record},
                  {"--replay", &replay},
                  {"--speed", &faster}};
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--bot")) {
            bot = true;
            continue;
        }
        if (!strcmp(argv[i], "--headless")) {
            headless = true;
            continue;
        }
        // Carries a match out of the inner loop, whose own continue cannot reach the outer one.
        // Without it a matched option would run on into the unknown-option refusal.
        bool taken = false;
        for (const auto &v : valued) {
            if (strcmp(argv[i], v.name))
                continue;
            if (i + 1 >= argc) {
                fprintf(stderr, "vexmoor: option '%s' needs a value; try 'vexmoor --help'\n", v.name);
                exit(2);
            }
            *v.value = argv[++i];
            taken = true;
        }
        if (taken)
            continue;
        // Answered in the order given: "--help --foo" prints the help with status 0, while "--foo
        // --help" stops at the unknown option with status 2.
        if (!strcmp(argv[i], "--help")) {
            print_help();
            exit(0);
        }
        if (!strcmp(argv[i], "--version")) {
            printf(VERSION_TEXT, VEXMOOR_VERSION);
            exit(0);
        }
        fprintf(stderr, "vexmoor: unknown option '%s'; try 'vexmoor --help'\n", argv[i]);
        exit(2);
    }
    // --record is not in this list because the next check ties it to --headless, which this one
    // already ties to --bot.
    if ((headless || mode || seed || faster) && !bot) {
        fprintf(stderr,
                "vexmoor: --headless, --mode, --seed and --speed go with --bot; try 'vexmoor --help'\n");
        exit(2);
    }
    if ((record && !headless) || (faster && headless)) {
        fprintf(stderr, "vexmoor: --record goes with --headless, --speed without it; try 'vexmoor --help'\n");
        exit(2);
    }
    if (bot && replay) {
        fprintf(stderr, "vexmoor: --replay plays a replay in the window, not with the bot\n");
        exit(2);
    }
    // The whole headless game runs inside this call and its result becomes the exit status, so
    // initialize gets no further and no window is opened.
    if (bot && headless)
        exit(headless_bot_command(mode, seed, record));
    // In the window the game starts much later, at the end of initialize, so mode and seed are
    // kept until then. A piloted_mode of 0 or more is what starts it.
    if (bot && !headless_game_arguments(mode, seed, &piloted_mode, &piloted_seed))
        exit(2);
    if (faster) {
        char *end = nullptr;
        speed = strtol(faster, &end, 10);
        // An empty value fails the first test and "5x" the second, as strtol stops at the x. A
        // number too large for a long comes back as the largest long and fails the range.
        if (!*faster || *end || speed < 1 || speed > MAX_SPEED) {
            fprintf(stderr, "vexmoor: --speed takes a whole number from 1 to %ld\n", MAX_SPEED);
            exit(2);
        }
    }
    std::string reason;
    // Loaded before there is a window, so a damaged file is reported on the command line and
    // nothing opens.
    if (replay && !replay_load(replay, &watched_replay, &reason)) {
        fprintf(stderr, "vexmoor: %s: damaged: %s\n", replay, reason.c_str());
        exit(2);
    }
    watching = replay != nullptr;
}

// The controller is not reset here: settings_reset leaves it alone, and uninitialize has destroyed
// and nulled it before a second start.
void reset_game_globals()
{
    settings_reset();
    game_reset();
    particle_reset();
    player_reset();
    replay_reset();
    state_reset();
    demo_reset();
    watch_reset();
    menus_reset();
    title_reset();
    leaderboard_reset();
    daily_reset();
    logo_reset();
}

bool initialize(int argc, char **argv)
{
    // The defaults and the game's names come before process_arguments because that call may run a
    // whole headless game and exit, and such a game needs them too.
    reset_game_globals();
    settings_name_the_game();
    process_arguments(argc, argv);
    // Before the window: a second copy says so at once. Watching a replay changes nothing of the
    // player's, so it may run beside the game.
    if (!watching)
        claim_settings_folder();
    ovx_window_class = VEXMOOR_APP_ID;
    if (!ovx_initialize(GAME_NAME, 640, 480, TICKS_PER_SECOND * static_cast<double>(speed), logic, render,
                        FRAMEWORK_FLAGS, nullptr))
        return false;
    // ovx_initialize can succeed without the game data having been found, so that is asked for
    // separately; null means there is nothing to report.
    if (const char *missing = ovx_data_error()) {
        printf("%s\n", missing);
        return false;
    }
    ovx_set_event_handler(event_handler);

    snprintf(copyright_message, sizeof copyright_message, "\u00A9 2026 Ivra");
    copyright_message_ustr = al_ustr_new(copyright_message);
    // A scratch string for draw_copyright_message, which replaces its first character for every
    // glyph. It therefore starts with one character in it, not empty.
    copyright_message_uchar = al_ustr_new(" ");
    if (!copyright_message_ustr || !copyright_message_uchar) {
        printf("vexmoor: start-up failed: out of memory for the copyright line\n");
        return false;
    }
    al_inhibit_screensaver(true);

    if (!assets_load_startup())
        return false;
    ovx_set_gui_driver(nullptr);
    // The menus in title.cpp read the bindings up to state[7], so fewer than eight would put them
    // out of range.
    controller = ovx_create_controller(8);
    if (!controller) {
        printf("vexmoor: start-up failed: out of memory for the controller\n");
        return false;
    }

    settings_read();
    // Must follow settings_read: it also writes the volumes back to ovx_config, and would
    // otherwise replace the player's values with the defaults.
    settings_apply_sound();
    // Null stands for a layout without a section of bindings, which is then kept as it is.
    // Detection runs for a negative type, or when a section exists but its bindings cannot be
    // read.
    const char *section = controls_type_section(settings.controller_type);
    if (settings.controller_type < 0 ||
        (section && !ovx_read_controller_config(ovx_config, section, controller)))
        detect_controller(-1);
    ovx_srand(&session.rng_state, static_cast<uint64_t>(time(nullptr)));
    leaderboard_start();
    enter_title();
    // After enter_title, so the title's music, art and menus are already set up when the replay
    // starts.
    if (watching)
        watch_replay(&watched_replay, SCREEN_REQUEST_TITLE);
    if (piloted_mode >= 0) {
        // Installed before the game is prepared and started, so the bot is the input source from
        // its first tick.
        player_input_source = bot_input;
        prepare_seeded_game(piloted_mode, piloted_seed, CONTROLLER_TYPE_MOUSE);
        play_game(piloted_mode);
    }
    return true;
}

// After an initialize that stopped early the strings may still be null, which al_ustr_free
// accepts. The strings and the controller are nulled once freed, so that a later start finds no
// dangling pointers.
void uninitialize()
{
    instance_release();
    al_ustr_free(copyright_message_ustr);
    al_ustr_free(copyright_message_uchar);
    copyright_message_ustr = copyright_message_uchar = nullptr;
    assets_free_all();
    ovx_destroy_controller(controller);
    controller = nullptr;
    leaderboard_stop();
}
