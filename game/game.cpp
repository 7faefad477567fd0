// The game session's globals, entity arrays and shared asset arrays.
#include "game/game.h"

const char *game_mode_text[GAME_MODES] = {"Story", "Story-Easy", "Eternal"};

int32_t game_mode = GAME_MODE_STORY;
GAME_PROC enemy_spawn_logic = nullptr;
int32_t score = 0;
bool got_high_score = false;
int32_t multiplier = 1;
int32_t multiplier_tick = 0;
int32_t lives = 3;
int32_t weapon = WEAPON_SINGLE;
int32_t current_level = 0;
LEVEL level;
int32_t game_state = GAME_STATE_PLAY, resume_state = GAME_STATE_PLAY, die_state = GAME_STATE_PLAY;
int32_t death_time = 0;
int32_t flash_time = 0, fade_time = 0;
bool fire = false;
float fire_angle = 0.0f;
int32_t enemy_spawners = 0;
float enemy_spawner[MAX_ENEMY_SPAWNERS][2];
TOUCH_STICK touch_stick[MAX_TOUCH_STICKS];

ENTITY player[MAX_PLAYERS];
ENTITY enemy[MAX_ENEMIES];
ENTITY player_shot[MAX_PLAYER_SHOTS];
ENTITY enemy_shot[MAX_ENEMY_SHOTS];
ENTITY powerup[MAX_POWERUPS];
ENTITY particle[MAX_PARTICLES];

OVX_ANIMATION *animation[MAX_ANIMATIONS];
ALLEGRO_FONT *font[MAX_FONTS];
ALLEGRO_SAMPLE *sample[MAX_SAMPLES];
ALLEGRO_BITMAP *bitmap[MAX_BITMAPS];
OVX_ATLAS *atlas = nullptr;
