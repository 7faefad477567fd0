// Particles and rising score texts: tinted sparks that fade over their life, and a ring of texts
// that always has room for the newest one.
#include "game/play/particle.h"

#include "game/play/game.h"
#include "game/play/render.h"
#include "ovx/animation.h"
#include "ovx/random.h"

#include <allegro5/allegro_font.h>

#include <cmath>
#include <cstdio>

// Turns shots, deaths and pickups into short-lived sparks and floating texts, then moves, ages and
// draws them. Generators fill a slot, the logic functions advance positions and count life down,
// and the render functions derive a fade from life left over starting life. Sparks are dropped
// when the shared `particle` array is full, while a new text takes over the oldest ring slot.
// Bursts and muzzle sparks draw from session.rng_state, so the number and order of their draws
// affect whatever else uses that generator.
TEXT_PARTICLE text_particle[MAX_TEXT_PARTICLES];
int32_t current_text_particle = 0;

// Empties the text ring and rewinds it; sparks in the `particle` array are left as they are.
void particle_reset()
{
    for (TEXT_PARTICLE &t : text_particle)
        t = TEXT_PARTICLE{};
    current_text_particle = 0;
}

namespace
{

struct RGB8 {
    float r, g, b;
};

// Colour of each particle type, 8-bit channels.
constexpr RGB8 particle_colour[] = {
    {119, 255, 74}, {255, 119, 74}, {231, 0, 0},    {0, 0, 0}, {198, 97, 39}, {36, 35, 122},
    {110, 161, 23}, {185, 20, 22},  {74, 119, 255}, {0, 0, 0}, {0, 255, 0},
};
constexpr int PARTICLE_TYPES = sizeof particle_colour / sizeof particle_colour[0];

// False when every slot is in use.
bool place_particle(int32_t type, int32_t life, float x, float y, float angle, float speed)
{
    ENTITY *p = first_free_entity(particle);
    if (!p)
        return false;
    p->type = type;
    p->x = x;
    p->y = y;
    p->angle = angle;
    p->vx = cosf(angle) * speed;
    p->vy = sinf(angle) * speed;
    // timer counts down while count keeps the starting life, so that particle_render can divide
    // one by the other.
    p->timer = p->count = life;
    p->active = true;
    return true;
}

// The sparks of one burst. Their random numbers are drawn whether or not a slot is free, so a
// full array does not change what the rest of the game draws from the generators; and nothing
// frees a slot during a burst, so once the array is full it is not searched again.
struct BURST {
    bool full = false;

    void spark(int32_t type, float x, float y)
    {
        double d = 2.0 * PI * ovx_drand(&session.rng_state);
        double s = 1.0 + 1.5 * ovx_drand(&session.rng_state);
        int32_t life = 20 + ovx_random(&session.rng_state, 20);
        if (!full)
            full = !place_particle(type, life, x, y, static_cast<float>(d), static_cast<float>(s));
    }
};

} // namespace

void generate_particle(int32_t type, int32_t life, float x, float y, float angle, float speed)
{
    place_particle(type, life, x, y, angle, speed);
}

void generate_muzzle_particles(int32_t type, float x, float y, float angle, double speed)
{
    for (int i = 0; i < 2; i++) {
        // The heading strays up to a quarter radian either side of the aim; a draw of 0.5 leaves
        // it exactly on `angle`.
        double d = angle - 0.25 + 0.5 * ovx_drand(&session.rng_state);
        double s = speed + 0.5 * ovx_drand(&session.rng_state);
        int32_t life = 10 + ovx_random(&session.rng_state, 10);
        generate_particle(type, life, x, y, static_cast<float>(d), static_cast<float>(s));
    }
}

void generate_death_particles(int32_t kind, float x, float y)
{
    BURST burst;
    if (kind == 9) {
        for (int i = 0; i < 64; i++) {
            // Each coordinate is drawn in its own statement because C++ leaves the order of
            // argument evaluation open, and swapped draws would place the spark differently for
            // the same generator state.
            float px = x + 16.0f + static_cast<float>(ovx_random(&session.rng_state, 32));
            float py = y + 16.0f + static_cast<float>(ovx_random(&session.rng_state, 32));
            burst.spark(9, px, py);
        }
        return;
    }
    if (kind == 10) {
        for (int i = 0; i < 4; i++) {
            float px = x + static_cast<float>(ovx_random(&session.rng_state, 16));
            float py = y + static_cast<float>(ovx_random(&session.rng_state, 16));
            burst.spark(10, px, py);
        }
        return;
    }
    // Other kinds mix two colours: kind 4 gives six sparks of type 4 and three of type 5.
    for (int i = 0; i < 9; i++) {
        float px = x + 8.0f + static_cast<float>(ovx_random(&session.rng_state, 8) - 4);
        float py = y + 8.0f + static_cast<float>(ovx_random(&session.rng_state, 8) - 4);
        burst.spark(i < 6 ? kind : kind + 1, px, py);
    }
}

void particle_logic()
{
    for (ENTITY &p : particle) {
        if (!p.active)
            continue;
        p.x += p.vx;
        p.y += p.vy;
        p.tick++;
        // A life of 1 ends on the first update and a life of 20 on the twentieth.
        if (p.timer-- <= 1)
            p.active = false;
    }
}

void particle_render()
{
    for (const ENTITY &p : particle) {
        // The count test prevents a division by zero below, and the type tests keep the colour
        // lookup inside its table.
        if (!p.active || p.count <= 0 || p.type < 0 || p.type >= PARTICLE_TYPES ||
            !render_visible(p.x, p.y, 16.0f, 16.0f))
            continue;
        float f = static_cast<float>(p.timer) / static_cast<float>(p.count);
        const RGB8 &c = particle_colour[p.type];
        // The channels are scaled along with alpha because Allegro's default blending expects
        // premultiplied colours: at half life, a channel of 255 becomes 0.5 with alpha 0.5.
        ALLEGRO_COLOR tint = al_map_rgba_f(c.r / 255.0f * f, c.g / 255.0f * f, c.b / 255.0f * f, f);
        ovx_draw_animation(animation[ANIMATION_PARTICLE], tint, p.tick, p.x, p.y, 0.0f, 0);
    }
}

void generate_text_particle(const char *text, int32_t life, float x, float y)
{
    TEXT_PARTICLE &t = text_particle[current_text_particle];
    // The text is copied, so a caller may pass a local buffer; anything beyond 63 characters is
    // cut off.
    snprintf(t.text, sizeof t.text, "%s", text);
    t.x = x;
    t.y = y;
    t.life = t.max_life = life;
    t.active = true;
    // Slot 31 is followed by slot 0, so a 33rd text replaces the first even if that one is still
    // showing.
    current_text_particle = (current_text_particle + 1) % MAX_TEXT_PARTICLES;
}

void particle_text_logic()
{
    for (TEXT_PARTICLE &t : text_particle) {
        if (!t.active)
            continue;
        t.y -= 0.5f;
        if (t.life-- <= 1)
            t.active = false;
    }
}

void particle_text_render()
{
    for (const TEXT_PARTICLE &t : text_particle) {
        if (!t.active || t.max_life <= 0)
            continue;
        float a = static_cast<float>(t.life) / static_cast<float>(t.max_life);
        al_draw_text(font[FONT_SMALL], al_map_rgba_f(1.0f, 1.0f, 1.0f, a), t.x, t.y, ALLEGRO_ALIGN_CENTRE,
                     t.text);
    }
}
