// The story cutscenes: pictures drawn from the game's own sprites at cutscene scale, laid out in
// frames with captions and written with the game's cutscene and animation writers.
#include "art.h"
#include "imageio.h"

#include "game/front/cinema.h"
#include "ovx/animation.h"
#include "ovx/ovx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Pictures cover the screen below the captions; their top edge fades out so no line shows.
constexpr int PIC_W = 640, PIC_H = 320;
constexpr float PIC_Y = 160;
// Where the wanderer stands on screen, and its picture's size.
constexpr int WANDERER_SIZE = 160;
constexpr float WANDERER_X = 240, WANDERER_Y = 250;
// The point of the picture the demons and spirits gather round: the wanderer's centre.
constexpr float FOCUS_X = WANDERER_X + WANDERER_SIZE / 2, FOCUS_Y = WANDERER_Y + WANDERER_SIZE / 2 - PIC_Y;

float top_fade(float y)
{
    return smoothstep(0, 70, y);
}

// Draws a sprite with the game's half-dark shadow under it.
void sprite_with_shadow(Image &dst, const Image &src, float cx, float cy, float angle, float alpha = 1)
{
    image_draw_transformed(dst, src, cx + 6, cy + 6, 1, angle, rgb(0, 0, 0, 0.5f * alpha));
    image_draw_transformed(dst, src, cx, cy, 1, angle, rgb(alpha, alpha, alpha, alpha));
}

// Cold moonlight pooled round the wanderer and mist drifting over the peat.
Image moonlit_mist()
{
    Image img = image_create(PIC_W, PIC_H);
    for (int y = 0; y < PIC_H; y++)
        for (int x = 0; x < PIC_W; x++) {
            float mist = smoothstep(0.42f, 0.8f, fbm(301, x / 90.0f, y / 40.0f, 4)) * 0.4f;
            float pool = 0.22f * clamp01(1 - std::hypot(x - FOCUS_X, (y - FOCUS_Y) * 1.4f) / 300);
            Rgba c = mix(rgb(0.55f, 0.65f, 0.8f), rgb(0.8f, 0.86f, 0.95f), pool / 0.22f);
            image_blend(img, x, y, c, clamp01(mist + pool) * top_fade(float(y)));
        }
    return img;
}

// The lone figure with the warm light of its firebrand on the ground, facing up the moor.
Image wanderer()
{
    Image img = image_create(WANDERER_SIZE, WANDERER_SIZE);
    const float c = WANDERER_SIZE / 2.0f;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            float d = std::hypot(x + 0.5f - c, y + 0.5f - c) / c;
            image_blend(img, x, y, rgb(1.0f, 0.62f, 0.25f), 0.4f * std::pow(clamp01(1 - d), 1.6f));
        }
    sprite_with_shadow(img, art_player(3), c, c, -PI / 2);
    return img;
}

// Demons pouring in from beyond the edges, all turned towards the wanderer.
Image horde()
{
    Image img = image_create(PIC_W, PIC_H);
    const Image demon = art_demon(2);
    Rng rng(77);
    for (int i = 0; i < 28; i++) {
        float x, y;
        int side = i % 4;
        if (side == 0) {
            x = rng.range(-10, 110), y = rng.range(40, 300);
        } else if (side == 1) {
            x = rng.range(530, 650), y = rng.range(40, 300);
        } else {
            x = rng.range(60, 580), y = side == 2 ? rng.range(36, 80) : rng.range(280, 330);
        }
        // None steps into the wanderer's light.
        if (std::hypot(x - FOCUS_X, y - FOCUS_Y) < 150)
            continue;
        sprite_with_shadow(img, demon, x, y, std::atan2(FOCUS_Y - y, FOCUS_X - x) + rng.range(-0.3f, 0.3f));
    }
    return img;
}

// Freed spirits drifting up and away round the wanderer.
Image spirits()
{
    Image img = image_create(PIC_W, PIC_H);
    const Image wisp[2] = {art_spirit(0, 3), art_spirit(1, 3)};
    Rng rng(91);
    for (int i = 0; i < 16; i++) {
        float angle = rng.range(0, 2 * PI), r = rng.range(100, 300);
        float x = FOCUS_X + std::cos(angle) * r, y = FOCUS_Y + std::sin(angle) * r * 0.6f;
        if (y < 40 || y > PIC_H - 20)
            continue;
        float a = rng.range(0.55f, 1.0f);
        image_draw_transformed(img, wisp[i % 2], x, y, 1, 0, rgb(a, a, a, a));
    }
    return img;
}

// A violet halo round a sphere of the orb's size at scale 4.
void orb_halo(Image &img, float cx, float cy, float reach, float strength)
{
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            image_add(img, x, y, rgb(0.45f, 0.12f, 0.7f), strength * std::pow(clamp01(1 - d / reach), 2));
        }
}

constexpr int ORB_SIZE = 320;

Image dark_orb_looming()
{
    Image img = image_create(ORB_SIZE, ORB_SIZE);
    orb_halo(img, ORB_SIZE / 2.0f, ORB_SIZE / 2.0f, 160, 0.5f);
    image_draw_transformed(img, art_dark_orb(0, 4), ORB_SIZE / 2.0f, ORB_SIZE / 2.0f, 1, 0, rgb(1, 1, 1));
    return img;
}

// Segments of a jagged crack from the centre out, in the picture's pixels.
void crack(Image &img, Rng &rng, float cx, float cy, float angle, float length)
{
    float x = cx, y = cy;
    for (float run = 0; run < length;) {
        float step = rng.range(8, 18);
        angle += rng.range(-0.5f, 0.5f);
        float nx = x + std::cos(angle) * step, ny = y + std::sin(angle) * step;
        float w = 2.4f * (1 - run / length) + 0.6f;
        auto seg = [=](float px, float py) { return sdf_segment(px, py, x, y, nx, ny, w); };
        glow(img, seg, rgb(0.75f, 0.35f, 1.0f), 3, 0.6f);
        paint(img, seg, rgb(1.0f, 0.9f, 1.0f));
        x = nx, y = ny;
        run += step;
    }
}

// The orb split by cracks of light, its shield shards flung outwards.
Image dark_orb_falling()
{
    Image img = image_create(ORB_SIZE + 160, ORB_SIZE);
    const float cx = img.w / 2.0f, cy = img.h / 2.0f;
    orb_halo(img, cx, cy, 230, 0.9f);
    image_draw_transformed(img, art_dark_orb(1, 4), cx, cy, 1, 0.4f, rgb(1, 1, 1));
    Rng rng(13);
    for (int i = 0; i < 6; i++)
        crack(img, rng, cx + rng.range(-8, 8), cy + rng.range(-8, 8), i * PI / 3 + rng.range(-0.3f, 0.3f),
              rng.range(60, 95));
    const Image shard = art_dark_orb_shield(3);
    for (int i = 0; i < 9; i++) {
        float a = i * 2 * PI / 9 + rng.range(-0.2f, 0.2f), r = rng.range(125, 150);
        image_draw_transformed(img, shard, cx + std::cos(a) * r * 1.3f, cy + std::sin(a) * r, 1,
                               a + rng.range(-0.6f, 0.6f), rgb(1, 1, 1));
    }
    return img;
}

// First light: a warm wash from the east over the whole moor, brightest where the sun rises,
// and kept low behind the captions so they stay readable.
Image dawn()
{
    Image img = image_create(640, 480);
    const float sx = 700, sy = -60;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            float light = clamp01(1 - std::hypot(x - sx, y - sy) / 900);
            float ray = 0.5f + 0.5f * std::sin(std::atan2(y - sy, x - sx) * 23);
            float mist = smoothstep(0.45f, 0.8f, fbm(311, x / 80.0f, y / 36.0f, 4));
            Rgba c = mix(rgb(1.0f, 0.5f, 0.28f), rgb(1.0f, 0.86f, 0.5f), light);
            float a = 0.62f * std::pow(light, 1.2f) * (0.82f + 0.18f * ray) + 0.3f * mist * light;
            float caption = 0.45f + 0.55f * smoothstep(60, 150, float(y));
            image_blend(img, x, y, c, clamp01(a) * caption);
        }
    return img;
}

struct Placed {
    int picture; // index into the cutscene's animations
    float x, y;
};

struct Frame {
    std::vector<Placed> pictures;
    const char *caption;
};

bool write_cinema(const std::string &path, const std::vector<Image> &pictures,
                  const std::vector<Frame> &frames)
{
    CINEMA *cinema = create_cinema();
    if (!cinema)
        return false;
    bool ok = true;
    for (const Image &picture : pictures) {
        OVX_ANIMATION *ap = ovx_create_animation();
        ALLEGRO_BITMAP *bp = image_to_bitmap(picture);
        if (!ap || !bp || !ovx_animation_add_bitmap(ap, bp)) {
            ovx_destroy_animation(ap);
            al_destroy_bitmap(bp);
            ok = false;
            break;
        }
        ok = ovx_animation_add_frame(ap, 0, 0, 0, 0, -1, -1, 0, 1, 0);
        add_cinema_animation(cinema, ap);
    }
    for (const Frame &f : frames) {
        CINEMA_FRAME &frame = cinema->frame[cinema->frames++];
        for (const Placed &p : f.pictures) {
            CINEMA_EVENT &e = frame.event[frame.events++];
            e.type = CINEMA_EVENT_ANIMATION;
            e.param = p.picture;
            e.x = p.x;
            e.y = p.y;
        }
        CINEMA_EVENT &e = frame.event[frame.events++];
        e.type = CINEMA_EVENT_TEXT;
        snprintf(e.text, sizeof(e.text), "%s", f.caption);
    }
    ok = ok && save_cinema(cinema, path.c_str());
    destroy_cinema(cinema);
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

bool art_write_cinema(const std::string &cinema_dir)
{
    return art_with_scratch_dir(cinema_dir, [&cinema_dir] {
        const Image mist = moonlit_mist(), figure = wanderer(), freed = spirits();
        const Placed mist_at{0, 0, PIC_Y}, figure_at{1, WANDERER_X, WANDERER_Y};
        const float orb_x = (PIC_W - ORB_SIZE) / 2.0f;
        bool ok = write_cinema(
            cinema_dir + "/intro.cin", {mist, figure, horde(), freed, dark_orb_looming()},
            {
                {{mist_at, figure_at},
                 "Narrator: On the haunted moor the night never ends, and one lone wanderer keeps watch."},
                {{mist_at, {2, 0, PIC_Y}, figure_at},
                 "Narrator: Then the demons came, pouring in from beyond the edges of the world."},
                {{mist_at, {3, 0, PIC_Y}, figure_at},
                 "Wanderer: Each demon struck down sets a spirit free, and each spirit feeds my fire."},
                {{mist_at, {4, orb_x, 60}, {1, WANDERER_X, 320}},
                 "Narrator: Behind them all waits the dark orb, the black heart of the haunting."},
                {{mist_at, figure_at}, "Wanderer: Ten nights of battle, then. Let them come."},
            });
        const Image fall = dark_orb_falling(), light = dawn();
        ok = ok &&
             write_cinema(cinema_dir + "/ending.cin", {mist, figure, freed, fall, light},
                          {
                              {{mist_at, {3, (PIC_W - fall.w) / 2.0f, 110}},
                               "Narrator: With a scream that shook the standing stones, the dark orb split "
                               "apart."},
                              {{{4, 0, 0}, {2, 0, PIC_Y}, figure_at},
                               "Wanderer: The spirits are free. The night is over."},
                              {{{4, 0, 0}, figure_at},
                               "Narrator: And for the first time in a hundred years, dawn came to the moor."},
                          });
        return ok;
    });
}
