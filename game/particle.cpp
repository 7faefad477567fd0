// Particles and score texts.
#include "game/particle.h"

TEXT_PARTICLE text_particle[MAX_TEXT_PARTICLES];
int32_t current_text_particle = 0;
