// The game's entry: the version switch, start-up with the game's settings keys and shared assets,
// and shut-down.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/detect.h"
#include "ovx/controller.h"

constexpr int HIGH_SCORES = 16;
constexpr int NETWORK_ID_SIZE = 256;
constexpr int COPYRIGHT_MESSAGE_SIZE = 256;

// Slots of start-up's shared assets.
constexpr int ANIMATION_CURSOR = 9;
constexpr int FONT_LARGE = 0;  // size 60: menus
constexpr int FONT_MEDIUM = 1; // size 24: status line, leaderboard rows
constexpr int FONT_SMALL = 2;  // size 16: score texts, boss label

extern bool first_run;                  // the first-run question has not been shown yet
extern int32_t controller_type;         // CONTROLLER_TYPE_*; negative: detect
extern int32_t high_score[HIGH_SCORES]; // best score per game mode
extern bool upload_scores;
extern char network_id[NETWORK_ID_SIZE]; // the player's name on the leaderboards
extern int32_t display_type;
extern bool force_aspect;
extern uint64_t rng_state;
extern OVX_CONTROLLER *controller; // the game's one controller, 8 bindings
extern char copyright_message[COPYRIGHT_MESSAGE_SIZE];
extern ALLEGRO_USTR *copyright_message_ustr;
extern ALLEGRO_USTR *copyright_message_uchar; // one-character scratch string

// Everything start-up does; false if a required step failed. "-v" ends the process here.
bool initialize(int argc, char **argv);
// Frees what start-up and the screens left loaded.
void uninitialize();
// Prints the version banner and ends the process when an argument is "-v".
void process_arguments(int argc, char **argv);
// Reads the game's keys from ovx_config into the settings globals.
void read_game_settings();
