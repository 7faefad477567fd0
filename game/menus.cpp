// The menu tree and its actions.
#include "game/menus.h"

OVX_GUI *menu[MAX_MENUS];
int32_t current_menu = 15;
char menu_text[MENU_TEXTS][MENU_TEXT_SIZE];
bool network_id_entry = false;
int32_t network_id_pos = 0;
int32_t title_game_mode = 0;
float logo_pos_x = 0.0f, logo_pos_y = 0.0f;
