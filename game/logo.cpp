// The maker-logo intro.
#include "game/logo.h"

// Holds the intro's pictures, sound, pixel records and counters as globals; pointers start null,
// counters at zero and the done flag false.
ALLEGRO_BITMAP *ivra_logo_bitmap = nullptr;
ALLEGRO_BITMAP *ivra_logo_pixel_parent_bitmap = nullptr;
ALLEGRO_BITMAP *ivra_logo_pixel_bitmap = nullptr;
ALLEGRO_SAMPLE *ivra_logo_sample = nullptr;
LOGO_PIXEL ivra_logo_pixel[LOGO_MAX_PIXELS];
int32_t ivra_logo_pixels = 0;
int32_t ivra_logo_pixel_list[LOGO_MAX_PIXELS];
int32_t ivra_logo_pixel_list_size = 0;
uint64_t ivra_logo_tick = 0;
uint64_t ivra_logo_fade = 0;
bool ivra_logo_done = false;
