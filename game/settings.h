// The game's settings globals, the keys of the settings file they are read from, and the game's one
// controller and random state that start-up sets up from them.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/play/game.h"
#include "ovx/controller.h"

// Control layouts (controller_type); negative means detect.
constexpr int32_t CONTROLLER_TYPE_NORMAL = 0;
constexpr int32_t CONTROLLER_TYPE_MOUSE = 1;
constexpr int32_t CONTROLLER_TYPE_ANALOG = 2;
constexpr int32_t CONTROLLER_TYPE_TOUCH = 3; // 4 and 5 are the larger touch sticks
constexpr int32_t CONTROLLER_TYPES = 6;

constexpr int HIGH_SCORES = 16;
constexpr int NETWORK_ID_SIZE = 256;

// The "Save Data" key of each game mode's best score.
inline constexpr const char *high_score_key[GAME_MODES] = {"High Score (S)", "High Score (SE)",
                                                           "High Score (E)"};

extern bool first_run;                  // the first-run question has not been shown yet
extern int32_t controller_type;         // CONTROLLER_TYPE_*; negative: detect
extern int32_t high_score[HIGH_SCORES]; // best score per game mode
extern bool upload_scores;
extern char network_id[NETWORK_ID_SIZE]; // the player's name on the leaderboards
extern int32_t display_type;
extern bool force_aspect;
extern bool pause_when_inactive; // the game pauses when its window loses the focus
// Music and effects volumes in percent, VOLUME_STEP apart, 0 to VOLUME_MAX.
constexpr int32_t VOLUME_STEP = 10;
constexpr int32_t VOLUME_MAX = 100;
extern int32_t music_volume;
extern int32_t effects_volume;
extern uint64_t rng_state;
extern OVX_CONTROLLER *controller; // the game's one controller, 8 bindings

// The names that place the game's folders: its settings in $XDG_CONFIG_HOME/ivra/Vexmoor, its data
// looked for as the package "vexmoor"'s.
constexpr char GAME_ORGANIZATION[] = "ivra";
constexpr char GAME_PACKAGE[] = "vexmoor";

// Gives the framework the game's names and its install's data directories; before ovx_initialize.
void settings_name_the_game();
// The settings globals back to their values before start-up; the controller is not touched.
void settings_reset();
// Reads the game's keys from ovx_config into the settings globals.
void read_game_settings();
// Hands music_volume and effects_volume to the music player and the sound effects, and writes them
// to ovx_config.
void apply_sound_settings();
