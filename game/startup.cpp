// Start-up and shut-down of the game, and its settings keys.
#include "game/main.h"

bool first_run = true;
int32_t controller_type = -1;
int32_t high_score[HIGH_SCORES] = {10000, 10000, 10000};
bool upload_scores = true;
char network_id[NETWORK_ID_SIZE] = "Anonymous";
int32_t display_type = 0;
bool force_aspect = true;
uint64_t rng_state = 0;
OVX_CONTROLLER *controller = nullptr;
char copyright_message[COPYRIGHT_MESSAGE_SIZE];
ALLEGRO_USTR *copyright_message_ustr = nullptr;
ALLEGRO_USTR *copyright_message_uchar = nullptr;
