// The eleven level backgrounds: places on the moor at night seen from above, each its own
// ground, stones, water and relics, with mist and faint runes, kept dark so sprites stay readable.
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

// Positions in add_features are written out for this size, with 320, 240 as the centre, so
// changing it means changing them too.
constexpr int W = 640, H = 480;

// Picks what sets a place apart. CAUSEWAY, FROZEN and TARN act in ground, pixel by pixel; BURNT
// acts there and in add_features; the remaining ones except NONE are drawn by add_features alone.
enum Feature {
    NONE,
    STANDING_STONES,
    BOG,
    CAUSEWAY,
    CAIRNS,
    FROZEN,
    BURNT,
    BARROWS,
    RUNE_FIELD,
    TARN,
    HEART
};

// Everything that tells one background from another; name is also the name of the file written.
struct Place {
    const char *name;
    // Each noise layer adds its own fixed offset to this seed, so layers do not resemble one
    // another and a place is drawn the same each time. Reusing an offset makes two layers follow
    // the same pattern.
    uint32_t seed;
    Rgba peat, moss, heather;
    float stone; // share of the ground that is bare rock, 0 to 1
    float water; // share that is standing water
    bool path;   // a trodden track crosses the place
    Feature feature;
    float mist; // strength of the mist, 0 to 1
    Rgba rune;  // colour of the faint carved runes
};

// The moor from its edge to its heart, one place per level.
const Place places[] = {
    {"bg00", 11, rgb8(34, 27, 22), rgb8(30, 40, 30), rgb8(52, 32, 52), 0.15f, 0.10f, true, NONE, 0.55f,
     rgb8(90, 170, 190)},
    {"bg01", 23, rgb8(30, 28, 24), rgb8(32, 44, 36), rgb8(46, 32, 50), 0.10f, 0.05f, false, STANDING_STONES,
     0.45f, rgb8(100, 190, 210)},
    {"bg02", 37, rgb8(26, 30, 22), rgb8(30, 44, 28), rgb8(40, 38, 30), 0.05f, 0.42f, false, BOG, 0.7f,
     rgb8(90, 170, 160)},
    {"bg03", 41, rgb8(32, 27, 24), rgb8(34, 40, 34), rgb8(50, 34, 48), 0.10f, 0.12f, false, CAUSEWAY, 0.4f,
     rgb8(110, 170, 200)},
    {"bg04", 53, rgb8(32, 30, 28), rgb8(36, 40, 34), rgb8(44, 34, 44), 0.35f, 0.05f, true, CAIRNS, 0.45f,
     rgb8(100, 160, 200)},
    {"bg05", 67, rgb8(40, 44, 52), rgb8(50, 58, 66), rgb8(60, 62, 74), 0.20f, 0.35f, false, FROZEN, 0.5f,
     rgb8(150, 200, 240)},
    {"bg06", 71, rgb8(22, 19, 18), rgb8(34, 31, 30), rgb8(28, 22, 20), 0.15f, 0.0f, true, BURNT, 0.35f,
     rgb8(200, 90, 50)},
    {"bg07", 83, rgb8(30, 28, 26), rgb8(34, 42, 34), rgb8(42, 32, 44), 0.10f, 0.05f, false, BARROWS, 0.6f,
     rgb8(120, 170, 160)},
    {"bg08", 97, rgb8(28, 28, 32), rgb8(34, 40, 40), rgb8(40, 34, 46), 0.65f, 0.05f, false, RUNE_FIELD, 0.4f,
     rgb8(90, 200, 220)},
    {"bg09", 101, rgb8(26, 28, 30), rgb8(30, 38, 36), rgb8(38, 32, 42), 0.15f, 0.2f, false, TARN, 0.6f,
     rgb8(110, 150, 220)},
    {"bg10", 113, rgb8(24, 20, 28), rgb8(32, 28, 40), rgb8(40, 26, 46), 0.55f, 0.0f, false, HEART, 0.35f,
     rgb8(170, 90, 240)},
};

float luminance(Rgba c)
{
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// Height of the rock at a point: slabs split by cracks, 0 where there is no rock.
float rock_height(const Place &p, float x, float y, float cell, uint32_t *id)
{
    // Warped cells give slabs of uneven size and wandering cracks rather than a pavement.
    float wx = x + 14 * (fbm(p.seed + 50, x / 45, y / 45, 2) - 0.5f),
          wy = y + 14 * (fbm(p.seed + 51, x / 45, y / 45, 2) - 0.5f);
    float d1, d2;
    cells(p.seed + 4, wx / cell, wy / cell, &d1, &d2, id);
    // The gap between the two distances shrinks to nothing on the border of two cells. Multiplying
    // by cell turns it into pixels, so cracks keep their width whatever the slab size.
    float edge = (d2 - d1) * cell;
    // With noise from 0 to 1 the width runs from 1 to 3.5 pixels. At width 2 the rock is at height
    // 0 up to 1 pixel from the border and reaches its full height at 5.
    float width = 1.0f + 2.5f * noise2(p.seed + 52, x / 30, y / 30);
    return smoothstep(width * 0.5f, width * 2.5f, edge) * (0.75f + 0.25f * noise2(p.seed + 6, x / 6, y / 6));
}

// Distance to the winding track of a place.
float path_distance(const Place &p, float x, float y)
{
    // The seed shifts the curve: 11 % 7 = 4 gives a phase of 3.6.
    float phase = (p.seed % 7) * 0.9f;
    // The two waves add up to at most 150 pixels, so the track's centre stays between rows 90 and
    // 390.
    float centre = H * 0.5f + 120 * std::sin(x / 170 + phase) + 30 * std::sin(x / 53 + phase * 2);
    // A vertical distance, shortened a little, stands in for the true distance to the curve, which
    // would cost far more per pixel.
    return std::fabs(y - centre) * 0.9f;
}

// The height of the turf: tussocks and hummocks, for relief lighting.
float turf_height(const Place &p, float x, float y)
{
    return fbm(p.seed + 40, x / 11, y / 11, 3) * 0.7f + fbm(p.seed + 41, x / 40, y / 40, 3) * 0.3f;
}

// Builds the colour of one point in layers, each over the last: turf, track, mud and water, rock,
// then frost or ash. The order decides what covers what: water floods the track, and frost lies on
// stone and ice alike. The result depends on the arguments alone, so threads can call it side by
// side.
Rgba ground(const Place &p, float x, float y)
{
    float q = fbm(p.seed + 1, x / 170, y / 170, 3);
    // The slow noise q shifts where g is sampled, which bends the patches into streaks instead of
    // round blobs.
    float g = fbm(p.seed, x / 95 + 2.2f * q, y / 95 - 1.7f * q, 5);
    Rgba c = mix(p.peat, p.moss, smoothstep(0.35f, 0.68f, g));
    // Patches of heather and of pale dead grass break up the turf.
    float heather = fbm(p.seed + 9, x / 60, y / 60, 4);
    c = mix(c, p.heather, smoothstep(0.5f, 0.66f, heather) * 0.85f);
    float straw = fbm(p.seed + 42, x / 45, y / 45, 4);
    c = mix(c, mix(p.moss, rgb8(70, 64, 44), 0.6f), smoothstep(0.6f, 0.75f, straw) * 0.6f);
    float grain = noise2(p.seed + 7, x / 1.7f, y / 1.7f);
    // Squeezed across and stretched down, so the noise makes short upright strokes.
    float blades = noise2(p.seed + 43, x / 0.9f, y / 3.0f);
    // With noise from 0 to 1 the factor runs from 0.78 to 1.23.
    c = scale(c, 0.78f + 0.3f * grain + 0.15f * blades);
    float relief = turf_height(p, x - 1, y - 1) - turf_height(p, x + 1, y + 1);
    // Level ground gets 0.95. The clamp stops brightening at 1, so relief shows mostly as
    // darkening.
    c = scale(c, clamp01(0.95f + relief * 3.5f));

    if (p.path) {
        // The noise moves the edge by up to 4 pixels either way, so the track looks worn and not
        // ruled.
        float d = path_distance(p, x, y) + 8 * (fbm(p.seed + 12, x / 20, y / 20, 3) - 0.5f);
        // Fully trodden within 8 pixels of the centre line, untouched from 14 on.
        float trod = 1 - smoothstep(8, 14, d);
        Rgba earth = scale(rgb8(54, 50, 46), 0.75f + 0.4f * grain);
        float pebble = smoothstep(0.72f, 0.8f, noise2(p.seed + 44, x / 2.2f, y / 2.2f));
        earth = mix(earth, rgb8(86, 86, 88), pebble * 0.6f);
        c = mix(c, earth, trod * 0.8f);
    }

    // Low values are wet. The reeds in add_features work out this same noise and level again, so a
    // change here must be made there too or they will miss the shore.
    float wet = fbm(p.seed + 5, x / 150, y / 150, 4);
    // Turns the share of water into a threshold: 0.42 gives 0.28 + 0.1764 = 0.4564. Without water
    // the level is -1, which no wetness from 0 up can reach, so the branch below is skipped and
    // the rock test always finds dry land.
    float level = p.water > 0 ? 0.28f + p.water * 0.42f : -1.0f;
    if (p.feature == TARN) {
        // One great dark lake in the middle of the place.
        float r = std::hypot((x - 330) / 230, (y - 250) / 150);
        // Taking the minimum can only add water. The cap is 0.2 at the centre and reaches the
        // level of 0.44 at r = 0.53, so the lake covers at least about 123 pixels to each side and
        // 80 up and down; further out the noise decides.
        wet = std::min(wet, 0.2f + r * 0.45f);
        level = 0.44f;
    }
    if (wet < level + 0.05f) {
        // A band of dark mud, then black water holding a faint sky.
        float mud = smoothstep(level + 0.05f, level + 0.015f, wet);
        c = mix(c, scale(rgb8(30, 26, 22), 0.8f + 0.3f * grain), mud * 0.8f);
        // The edges are given high to low, so shore rises from 0 to 1 as the wetness falls from
        // level + 0.012 to level.
        float shore = smoothstep(level + 0.012f, level, wet);
        Rgba water = mix(rgb8(6, 9, 16), rgb8(22, 30, 46), fbm(p.seed + 14, x / 120, y / 90, 3));
        if (p.feature == FROZEN)
            water = mix(rgb8(40, 52, 66), rgb8(70, 86, 102), noise2(p.seed + 14, x / 40, y / 40));
        // A few stars caught in the still water.
        uint32_t h = hash32(p.seed + 15, uint32_t(x / 3), uint32_t(y / 3));
        // All nine pixels of a 3x3 block share one hash, and 3 blocks in 1024 hold a star. The
        // middle pixel is mixed by 0.5, its four neighbours by 0.1 and the corners not at all, so
        // the star is a small soft dot.
        if (p.feature != FROZEN && (h & 1023) < 3)
            water =
                mix(water, rgb8(150, 170, 200),
                    0.5f * clamp01(1.2f - std::hypot(std::fmod(x, 3.0f) - 1.5f, std::fmod(y, 3.0f) - 1.5f)));
        c = mix(c, water, shore);
        if (p.feature == FROZEN && shore > 0.5f) {
            float d1, d2;
            cells(p.seed + 16, x / 34, y / 34, &d1, &d2, nullptr);
            // The crack is brightest on the cell border and gone where the distances differ by
            // 0.04, about 1.4 pixels at this cell size.
            float crack = 1 - smoothstep(0.0f, 0.04f, d2 - d1);
            c = mix(c, rgb8(140, 170, 200), crack * 0.5f);
        }
    }

    float rock_mask = fbm(p.seed + 3, x / 110, y / 110, 3);
    float rock_share = p.stone;
    if (p.feature == CAUSEWAY) {
        // A flagged road running corner to corner.
        float d =
            std::fabs((x - 40) * 0.6f - (y - 20) * 0.8f) + 10 * (noise2(p.seed + 17, x / 30, y / 30) - 0.5f);
        // The factors 0.6 and 0.8 form a vector of length 1, so d is a true pixel distance from
        // the line through (40, 20) and (640, 470). Within 38 pixels the mask is forced to 1,
        // whatever the noise says.
        rock_mask = d < 38 ? 1.0f : rock_mask;
        // The rock test below is strict, so with a share of 0 even a mask of 1 would fail and the
        // road would vanish.
        rock_share = std::max(rock_share, 0.02f);
    }
    // Rock keeps off the water and its mud band. A share of 0.15 means that the mask must be above
    // 0.85.
    if (wet >= level + 0.05f && rock_mask > 1 - rock_share) {
        uint32_t id;
        float cell = p.feature == CAUSEWAY ? 18.0f : 34.0f;
        float h = rock_height(p, x, y, cell, &id);
        // A second sample 1.5 pixels to the upper left gives the slope: rock rising away from that
        // corner is lit, rock falling away is darkened. The cell id is not wanted there, since the
        // tone belongs to the slab under the point itself.
        float hx = rock_height(p, x - 1.5f, y - 1.5f, cell, nullptr);
        float slope = (h - hx) * 2.5f;
        // Eight bits of the cell id give each slab one tone of its own, from 0.75 for 0 to 1.25
        // for 255.
        float tone = 0.75f + 0.5f * ((id >> 8) & 255) / 255.0f;
        Rgba stone = scale(rgb8(60, 62, 66), tone * (0.85f + 0.3f * noise2(p.seed + 8, x / 3, y / 3)));
        if (p.feature == BURNT)
            stone = scale(stone, 0.6f);
        stone = scale(stone, clamp01(0.9f + slope));
        float lichen = smoothstep(0.62f, 0.75f, fbm(p.seed + 10, x / 9, y / 9, 3));
        stone = mix(stone, rgb8(62, 72, 50), lichen * 0.6f);
        // Fades the rock in over the first 0.05 above the threshold, so an outcrop has no hard
        // outline.
        float edge_fade = smoothstep(1 - rock_share, 1 - rock_share + 0.05f, rock_mask);
        // The height is 0 in the cracks, so the ground below shows through them.
        c = mix(c, stone, h * edge_fade);
    }

    if (p.feature == FROZEN) {
        float frost = fbm(p.seed + 18, x / 14, y / 14, 3);
        c = mix(c, rgb8(110, 122, 140), smoothstep(0.5f, 0.8f, frost) * 0.45f);
    }
    if (p.feature == BURNT) {
        float ash = fbm(p.seed + 19, x / 40, y / 40, 4);
        c = mix(c, rgb8(60, 58, 56), smoothstep(0.55f, 0.75f, ash) * 0.5f);
    }
    return c;
}

// Blends in the mist with a weight of at most 0.42 times the place's strength, 0.294 for the bog's
// 0.7. It runs after the features, so stones and runes are veiled as well as the ground.
Rgba apply_mist(const Place &p, Rgba c, float x, float y)
{
    float q = fbm(p.seed + 20, x / 260, y / 180, 3);
    float m = fbm(p.seed + 21, x / 210 + 1.5f * q, y / 120 + 0.8f * q, 4);
    float a = smoothstep(0.42f, 0.8f, m) * p.mist * 0.42f;
    return mix(c, rgb8(92, 104, 122), a);
}

// A stone standing or lying on the ground, seen from above, with its shadow to the lower right.
void standing_stone(Image &img, float cx, float cy, float rx, float ry, float angle, Rgba tone)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    // Makes the outline moved by an offset, so one definition serves both shadow and stone. The
    // noise is sampled at the moved position too, which gives the shadow the same ragged edge as
    // its stone.
    auto shape = [=](float ox, float oy) {
        return [=](float x, float y) {
            float dx = x - cx - ox, dy = y - cy - oy;
            // Weathered, not turned: the outline wanders a little.
            float rough = (noise2(77, (x - ox) / 4, (y - oy) / 4) - 0.5f) * 2.2f;
            // The offset from the centre is turned into the stone's own axes, where it is an
            // upright box with corners rounded by 0.6 of its shorter half.
            return sdf_box(dx * ca + dy * sa, -dx * sa + dy * ca, 0, 0, rx, ry, std::min(rx, ry) * 0.6f) +
                   rough;
        };
    };
    // Painted first so that the stone covers the near part of its shadow. For a 17 by 9 stone the
    // shadow lies 10.2 right and 12.1 down.
    paint(img, shape(rx * 0.6f, ry * 0.9f + 4), rgb(0, 0, 0, 0.55f));
    paint(img, shape(0, 0), [=](float x, float y) {
        float grain = 0.8f + 0.35f * noise2(91, x / 2.5f, y / 2.5f);
        float lichen = smoothstep(0.6f, 0.75f, noise2(93, x / 3.5f, y / 3.5f));
        Rgba face = mix(tone, rgb8(78, 92, 62), lichen * 0.6f);
        return scale(face, dome_light(x, y, cx, cy, std::max(rx, ry) * 1.1f) * grain);
    });
}

struct Segment {
    float ax, ay, bx, by;
};

// A rune of two to four strokes: a stave with branches, inside a box of the given height.
void rune(Rng &rng, float cx, float cy, float size, std::vector<Segment> &out)
{
    // A rune of size 12 has a stave 12 pixels tall and branches reaching 3.84 to one side.
    float hw = size * 0.32f, hh = size * 0.5f;
    out.push_back({cx, cy - hh, cx, cy + hh});
    // Each rune draws a varying count of random numbers, so adding or removing one changes
    // everything drawn from the same generator after it.
    int branches = 1 + int(rng.next() % 3);
    for (int i = 0; i < branches; i++) {
        float y0 = cy + rng.range(-hh, hh * 0.4f);
        float side = rng.next() % 2 ? 1.0f : -1.0f;
        float y1 = y0 + rng.range(-hh * 0.6f, hh * 0.6f);
        out.push_back({cx, y0, cx + side * hw, y1});
    }
}

void draw_runes(Image &img, const std::vector<Segment> &segs, Rgba colour, float strength)
{
    // Without strokes the bounds below would keep their starting values and describe no area.
    if (segs.empty())
        return;
    auto d = [&](float x, float y) {
        float best = 1e9f;
        for (const Segment &s : segs)
            best = std::min(best, sdf_segment(x, y, s.ax, s.ay, s.bx, s.by, 0.6f));
        return best;
    };
    // Cheap bounds test first: only pixels near some stroke pay for the full distance.
    float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
    for (const Segment &s : segs) {
        minx = std::min({minx, s.ax, s.bx});
        maxx = std::max({maxx, s.ax, s.bx});
        miny = std::min({miny, s.ay, s.by});
        maxy = std::max({maxy, s.ay, s.by});
    }
    // The margin of 12 must stay above the cut-off of 10 in the loop, or the glow would end in a
    // straight edge. The bounds are also held inside the image, as strokes may lie near its
    // border.
    int x0 = std::max(0, int(minx) - 12), x1 = std::min(img.w, int(maxx) + 12);
    int y0 = std::max(0, int(miny) - 12), y1 = std::min(img.h, int(maxy) + 12);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            float dist = d(x + 0.5f, y + 0.5f);
            if (dist > 10)
                continue;
            // Goes from 1 to 0 over one pixel across the stroke's outline, which smooths the edge.
            // The dark groove is laid down before the light is added, so the glow is not darkened
            // by it.
            float carve = clamp01(0.5f - dist);
            image_blend(img, x, y, rgb(0.02f, 0.02f, 0.03f), carve * 0.6f);
            // Full on the stroke, about 37% at 2.2 pixels and 1% at 10, so the cut-off above
            // leaves no visible step.
            float k = dist <= 0 ? 1.0f : std::exp(-dist / 2.2f);
            image_add(img, x, y, colour, k * strength);
        }
}

void add_features(const Place &p, Image &img)
{
    Rng rng(p.seed);
    // Strokes are gathered here and drawn together at the end, over the stones that carry them.
    // Each pixel then glows by its nearest stroke alone, and crossing strokes do not add up.
    std::vector<Segment> runes;
    switch (p.feature) {
    case STANDING_STONES:
        for (int i = 0; i < 9; i++) {
            float a = i * 2 * PI / 9 + 0.2f;
            float cx = 320 + 165 * std::cos(a), cy = 240 + 135 * std::sin(a);
            // One stone of the nine has fallen: it is longer, points roughly outwards instead of
            // along the ring, and carries no rune.
            if (i == 6) {
                standing_stone(img, cx, cy, 28, 9, a + 0.4f, rgb8(70, 72, 78));
                continue;
            }
            standing_stone(img, cx, cy, 17, 9, a + PI / 2, rgb8(74, 76, 82));
            rune(rng, cx - 1, cy, 11, runes);
        }
        standing_stone(img, 320, 240, 20, 13, 0.3f, rgb8(66, 66, 72));
        break;
    case CAIRNS:
        for (int k = 0; k < 7; k++) {
            float cx = rng.range(60, 580), cy = rng.range(50, 430);
            // Outer stones first, the heap's crown last, so it sits on top.
            for (int i = 0; i < 9; i++) {
                // The stones are 40 degrees apart, about 0.7 radians, and the shift is at most
                // 0.5, so they keep their order round the heap.
                float a = i * 2 * PI / 9 + rng.range(0, 0.5f), r = rng.range(11, 16);
                float s = rng.range(4, 6.5f);
                standing_stone(img, cx + r * std::cos(a), cy + r * std::sin(a), s, s * 0.75f, a,
                               rgb8(68, 70, 74));
            }
            standing_stone(img, cx, cy, 9, 7, rng.range(0, PI), rgb8(78, 80, 84));
        }
        break;
    case BARROWS:
        for (int row = 0; row < 3; row++)
            for (int i = 0; i < 4; i++) {
                // Columns start 140 pixels apart and shift by up to 15 each way, so neighbours are
                // at least 110 apart. A mound with its shadow and headstone spans about 97, so
                // they do not overlap.
                float cx = 110 + i * 140 + rng.range(-15, 15), cy = 95 + row * 150 + rng.range(-12, 12);
                // A long grassed mound and its headstone.
                paint(
                    img, [=](float x, float y) { return sdf_ellipse(x, y, cx + 5, cy + 7, 42, 15); },
                    rgb(0, 0, 0, 0.45f));
                paint(
                    img, [=](float x, float y) { return sdf_ellipse(x, y, cx, cy, 40, 14); },
                    [=](float x, float y) {
                        float tuft = noise2(p.seed + 30, x / 3, y / 3);
                        return scale(rgb8(40, 52, 38), dome_light(x, y, cx, cy, 40) * (0.8f + 0.4f * tuft));
                    });
                standing_stone(img, cx - 48, cy, 4, 9, 0, rgb8(100, 100, 104));
                rune(rng, cx - 48, cy, 8, runes);
            }
        break;
    case RUNE_FIELD:
        for (int i = 0; i < 26; i++)
            rune(rng, rng.range(30, 610), rng.range(30, 450), rng.range(16, 30), runes);
        break;
    case HEART:
        for (int ring = 0; ring < 2; ring++) {
            float r = ring ? 175.0f : 110.0f;
            int n = ring ? 96 : 64;
            for (int i = 0; i < n; i++) {
                // Each stroke covers four fifths of its step, which makes a dashed circle: on the
                // inner ring strokes of about 8.6 pixels with gaps of 2.2.
                float a0 = i * 2 * PI / n, a1 = (i + 0.8f) * 2 * PI / n;
                runes.push_back({320 + r * std::cos(a0), 240 + r * std::sin(a0), 320 + r * std::cos(a1),
                                 240 + r * std::sin(a1)});
            }
            for (int i = 0; i < (ring ? 16 : 10); i++) {
                float a = (i + 0.5f) * 2 * PI / (ring ? 16 : 10);
                // Puts both circles of runes between the two rings, at radius 110 + 16 = 126 and
                // 175 - 18 = 157.
                float rr = r + (ring ? -18 : 16);
                rune(rng, 320 + rr * std::cos(a), 240 + rr * std::sin(a), 12, runes);
            }
        }
        for (int i = 0; i < 8; i++) {
            float a = i * PI / 4 + PI / 8;
            standing_stone(img, 320 + 215 * std::cos(a), 240 + 200 * std::sin(a), 9, 9, 0, rgb8(70, 62, 80));
        }
        break;
    case BURNT:
        // Embers still glowing in the ash, dim enough not to pass for shots.
        for (int i = 0; i < 45; i++) {
            float cx = rng.range(10, 630), cy = rng.range(10, 470), r = rng.range(0.6f, 1.6f);
            glow(
                img, [=](float x, float y) { return sdf_circle(x, y, cx, cy, r); }, rgb(1.0f, 0.35f, 0.08f),
                2.0f, 0.22f);
        }
        break;
    case BOG:
        // Reeds at the water's edge.
        for (int i = 0; i < 160; i++) {
            float cx = rng.range(0, 640), cy = rng.range(0, 480);
            // The same noise and level as in ground, sampled at the tuft, so reeds follow the
            // shore already painted.
            float wet = fbm(p.seed + 5, cx / 150, cy / 150, 4);
            float level = 0.28f + p.water * 0.42f;
            // Keeps only spots 0.01 to 0.07 above the water level, on the mud and just beyond. The
            // 160 is thus a number of tries, not of tufts.
            if (std::fabs(wet - level - 0.04f) > 0.03f)
                continue;
            for (int k = 0; k < 5; k++) {
                float a = rng.range(0, 2 * PI), l = rng.range(3, 7);
                float bx = cx + rng.range(-3, 3), by = cy + rng.range(-3, 3);
                paint(
                    img,
                    [=](float x, float y) {
                        return sdf_segment(x, y, bx, by, bx + l * std::cos(a), by + l * std::sin(a), 0.5f);
                    },
                    rgb8(58, 66, 40));
            }
        }
        break;
    default:
        break;
    }
    // These four have already placed their own runes; every other feature, including those without
    // a case above, gets five here.
    if (p.feature != RUNE_FIELD && p.feature != HEART && p.feature != STANDING_STONES &&
        p.feature != BARROWS) {
        // A few old marks cut into the rock wherever rock shows.
        for (int i = 0; i < 5; i++)
            rune(rng, rng.range(40, 600), rng.range(40, 440), rng.range(10, 16), runes);
    }
    float strength = p.feature == HEART ? 0.26f : (p.feature == RUNE_FIELD ? 0.34f : 0.16f);
    draw_runes(img, runes, p.rune, strength);
}

// Paints the whole ground first, since features spread over many pixels and must find it finished.
// The second pass lays mist and shading over both and sums the brightness, which is known only at
// the end and then sets the final correction.
Image background(const Place &p)
{
    Image img = image_create(W, H);
    double lum = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            Rgba c = ground(p, x + 0.5f, y + 0.5f);
            image_set(img, x, y, c);
        }
    add_features(p, img);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            Rgba c = apply_mist(p, image_get(img, x, y), x + 0.5f, y + 0.5f);
            // Darker towards the corners, to frame the arena.
            float dx = (x - W / 2.0f) / (W / 2.0f), dy = (y - H / 2.0f) / (H / 2.0f);
            // At the middle of a side edge the factor is 1 - 0.35 * 0.6 = 0.79; in the corners the
            // clamp holds it at 0.65.
            c = scale(c, 1 - 0.35f * clamp01((dx * dx + dy * dy) * 0.6f));
            // Blending and scaling may have changed the alpha, and the asset tests require exactly
            // 1 at every sample.
            c.a = 1;
            image_set(img, x, y, c);
            lum += luminance(c);
        }
    // Every place is brought to about the same darkness, so no level drowns the sprites.
    float mean = float(lum / (W * H));
    const float target = 0.085f;
    // A mean of 0.17 gives a factor of 0.5. A mean of 0.05 would ask for 1.7 and is held to 1.6,
    // so a very dark place is not raised without limit; a black one also ends at 1.6.
    image_darken(img, std::min(1.6f, target / mean));
    return img;
}

} // namespace

// Draws all the places on threads and then saves them one by one in table order. The first failed
// save ends the work with false, and files already written stay.
bool art_write_backgrounds(const std::string &dir)
{
    constexpr size_t n = sizeof places / sizeof places[0];
    // Given its full size before the threads start, so each one writes its own element and the
    // vector never moves.
    std::vector<Image> images(n);
    std::vector<std::thread> workers;
    // Each place is independent and seeded, so drawing them side by side changes no pixel.
    for (size_t i = 0; i < n; i++)
        workers.emplace_back([&images, i] { images[i] = background(places[i]); });
    // All threads must finish before the images are read, and a thread destroyed without being
    // joined would end the program.
    for (std::thread &t : workers)
        t.join();
    for (size_t i = 0; i < n; i++)
        if (!art_save(images[i], dir, places[i].name))
            return false;
    return true;
}
