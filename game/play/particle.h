// Particles and rising score texts: purely visual effects of the game.
#pragma once

#include <cstdint>

constexpr int MAX_TEXT_PARTICLES = 32;
constexpr int TEXT_PARTICLE_SIZE = 64;

struct TEXT_PARTICLE {
    char text[TEXT_PARTICLE_SIZE];
    float x, y; // centre-top of the text
    int32_t life;
    int32_t max_life;
    bool active;
};

extern TEXT_PARTICLE text_particle[MAX_TEXT_PARTICLES]; // used as a ring
extern int32_t current_text_particle;                   // the slot the next text takes

// The score texts back to their values before any game.
void particle_reset();
void generate_particle(int32_t type, int32_t life, float x, float y, float angle, float speed);
// Two sparks fanning out around `angle` from a muzzle, at `speed` plus up to a half.
void generate_muzzle_particles(int32_t type, float x, float y, float angle, double speed);
// A burst for a death; x, y is the top-left of the dying thing.
void generate_death_particles(int32_t kind, float x, float y);
void particle_logic();
void particle_render();
void generate_text_particle(const char *text, int32_t life, float x, float y);
void particle_text_logic();
void particle_text_render();
