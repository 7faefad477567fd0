// The moving things of the game, seen from above and facing right: the player, demons,
// archdemons, shots, spirits and the dark orb with its shield.
#include "art.h"

#include <algorithm>
#include <cmath>

namespace
{

Rgba shaded(Rgba base, float light)
{
    return {clamp01(base.r * light), clamp01(base.g * light), clamp01(base.b * light), base.a};
}

// A tapering horn or claw: a chain of segments whose radius shrinks from r0 to r1.
float sdf_taper(float x, float y, const float *pts, int n, float r0, float r1)
{
    float d = 1e9f;
    for (int i = 0; i + 1 < n; i++) {
        float t = float(i) / float(n - 1), t2 = float(i + 1) / float(n - 1);
        float ra = r0 + (r1 - r0) * t, rb = r0 + (r1 - r0) * t2;
        float seg = sdf_segment(x, y, pts[2 * i], pts[2 * i + 1], pts[2 * i + 2], pts[2 * i + 3], 0);
        // Radius interpolated along the segment by the nearer end is close enough at sprite size.
        float ax = x - pts[2 * i], ay = y - pts[2 * i + 1];
        float bx = pts[2 * i + 2] - pts[2 * i], by = pts[2 * i + 3] - pts[2 * i + 1];
        float u = clamp01((ax * bx + ay * by) / (bx * bx + by * by));
        d = std::min(d, seg - (ra + (rb - ra) * u));
    }
    return d;
}

// Mirrors a shape across the sprite's horizontal axis at y = 16 (left and right of the heading).
Sdf mirrored(Sdf s)
{
    return [s](float x, float y) { return std::min(s(x, y), s(x, 32 - y)); };
}

// Two glowing eyes looking along the heading.
void eyes(Canvas &c, float x, float dy, float r, Rgba core, Rgba halo)
{
    auto e = [=](float px, float py) {
        return std::min(sdf_circle(px, py, x, 16 - dy, r), sdf_circle(px, py, x, 16 + dy, r));
    };
    c.glow(e, halo, 1.4f, 0.55f);
    c.fill(e, core);
}

} // namespace

Image art_player(float scale)
{
    Canvas c = canvas_create(32, 32, scale);
    // A crimson cape over broad shoulders, trailing behind the heading.
    auto cape = [](float x, float y) {
        return sdf_smooth_union(sdf_ellipse(x, y, 12.5f, 16, 8.5f, 9.5f),
                                sdf_ellipse(x, y, 17, 16, 4.5f, 9.5f), 3.0f);
    };
    // The firebrand held out in front.
    auto brand = [](float x, float y) { return sdf_segment(x, y, 18, 21.5f, 27, 20, 1.2f); };
    auto hood = [](float x, float y) { return sdf_circle(x, y, 18, 16, 4.8f); };
    c.fill(
        [&](float x, float y) {
            return std::min({cape(x, y), brand(x, y), hood(x, y)}) - 1.0f;
        },
        rgb(0.12f, 0.03f, 0.02f));
    c.fill(cape, [&](float x, float y) {
        float d = cape(x, y);
        // Folds fan out from the shoulders towards the hem.
        float a = std::atan2(y - 16, x - 19);
        float fold = 0.82f + 0.18f * std::cos(a * 7);
        Rgba cloth = shaded(rgb(0.7f, 0.16f, 0.09f), dome_light(x, y, 15, 16, 11) * fold);
        // A gold hem catches the light.
        return mix(cloth, rgb(1.0f, 0.72f, 0.3f), smoothstep(-1.6f, -0.4f, d) * 0.85f);
    });
    c.fill(brand,
           [](float x, float y) { return shaded(rgb(0.5f, 0.32f, 0.16f), dome_light(x, y, 22, 20, 6)); });
    c.fill(hood,
           [](float x, float y) { return shaded(rgb(0.9f, 0.56f, 0.24f), dome_light(x, y, 18, 16, 4.8f)); });
    c.fill([](float x, float y) { return sdf_ellipse(x, y, 21.4f, 16, 1.3f, 2.4f); },
           rgb(0.18f, 0.06f, 0.03f));
    // The flame at the brand's tip: warm light the player carries across the cold moor.
    auto flame = [](float x, float y) { return sdf_circle(x, y, 28, 19.8f, 1.7f); };
    c.glow(flame, rgb(1.0f, 0.6f, 0.15f), 1.8f, 0.85f);
    c.fill(flame, rgb(1.0f, 0.96f, 0.72f));
    return c.img;
}

Image art_demon(float scale)
{
    Canvas c = canvas_create(32, 32, scale);
    const Rgba rim = rgb(0.92f, 0.45f, 0.2f);
    auto horn = mirrored([](float x, float y) {
        const float pts[] = {21.5f, 12.8f, 22.5f, 9.5f, 21, 6.5f, 18, 4.5f};
        return sdf_taper(x, y, pts, 4, 1.5f, 0.3f);
    });
    auto claw = mirrored([](float x, float y) {
        const float pts[] = {15, 10, 20, 8, 25, 9, 28.5f, 12};
        return sdf_taper(x, y, pts, 4, 1.8f, 0.45f);
    });
    auto tail = [](float x, float y) {
        const float pts[] = {8, 16, 4.5f, 17.5f, 2.5f, 21, 1.5f, 24};
        return sdf_taper(x, y, pts, 4, 1.6f, 0.4f);
    };
    auto body = [](float x, float y) {
        return sdf_smooth_union(sdf_ellipse(x, y, 13.5f, 16, 7, 7.5f), sdf_circle(x, y, 21, 16, 4.3f), 2.0f);
    };
    auto all = [&](float x, float y) { return std::min({body(x, y), claw(x, y), tail(x, y), horn(x, y)}); };
    // A hot rim all round makes the dark silhouette readable on the dark moor.
    c.fill([&](float x, float y) { return all(x, y) - 0.9f; }, rgb(0.09f, 0.02f, 0.01f));
    c.fill(all, [&](float x, float y) {
        float inner = clamp01(-all(x, y) / 2.2f);
        Rgba base = mix(rim, rgb(0.36f, 0.13f, 0.06f), inner);
        return shaded(base, dome_light(x, y, 15, 16, 10));
    });
    c.fill(horn, [](float x, float) { return shaded(rgb(0.78f, 0.7f, 0.56f), 0.6f + 0.02f * (x - 20)); });
    // Ridged back: darker spines along the body.
    c.fill([](float x, float y) { return sdf_segment(x, y, 8, 16, 17, 16, 0.7f); },
           rgb(0.16f, 0.05f, 0.02f, 0.8f));
    eyes(c, 23.4f, 1.8f, 0.95f, rgb(1.0f, 0.95f, 0.45f), rgb(1.0f, 0.75f, 0.1f));
    return c.img;
}

namespace
{

Image archdemon()
{
    Canvas c = canvas_create(32, 32, 1);
    // Bat wings spread to both sides of the heading.
    auto wing = mirrored([](float x, float y) {
        const float pts[] = {17, 12, 21, 6, 20, 1, 16, 3.5f, 13, 0.5f, 10.5f, 4, 7, 2.5f, 6, 7, 11, 12};
        return sdf_polygon(x, y, pts, 9);
    });
    auto bones = mirrored([](float x, float y) {
        return std::min({sdf_segment(x, y, 15, 11, 20, 1.5f, 0.45f), sdf_segment(x, y, 14, 11, 13, 1, 0.4f),
                         sdf_segment(x, y, 13, 11, 7, 3, 0.4f)});
    });
    auto body = [](float x, float y) {
        return sdf_smooth_union(sdf_ellipse(x, y, 14, 16, 7.5f, 6.5f), sdf_circle(x, y, 22, 16, 4.6f), 2.0f);
    };
    auto horn = mirrored([](float x, float y) {
        const float a[] = {23, 12.5f, 26, 10.5f, 29, 11, 31, 13};
        const float b[] = {20.5f, 12.3f, 21.5f, 9.5f, 24, 8};
        return std::min(sdf_taper(x, y, a, 4, 1.4f, 0.3f), sdf_taper(x, y, b, 3, 1.0f, 0.3f));
    });
    auto tail = [](float x, float y) {
        const float pts[] = {8, 16, 4, 15, 1.5f, 12.5f, 1, 10};
        return sdf_taper(x, y, pts, 4, 1.7f, 0.4f);
    };
    auto solid = [&](float x, float y) { return std::min({body(x, y), horn(x, y), tail(x, y)}); };
    c.fill(
        [&](float x, float y) {
            return std::min({wing(x, y), bones(x, y), solid(x, y)}) - 0.9f;
        },
        rgb(0.02f, 0.05f, 0.01f));
    // Membranes let a little light through: dark red between the bones.
    c.fill(wing, [](float x, float y) {
        float vein = 0.75f + 0.25f * std::sin(x * 1.7f + y * 0.6f);
        return shaded(rgb(0.42f, 0.07f, 0.07f), vein * (0.5f + 0.04f * std::fabs(y - 16)));
    });
    c.fill(bones, rgb(0.2f, 0.28f, 0.1f));
    c.fill(solid, [&](float x, float y) {
        float inner = clamp01(-solid(x, y) / 2.2f);
        Rgba base = mix(rgb(0.45f, 0.62f, 0.16f), rgb(0.15f, 0.23f, 0.06f), inner);
        return shaded(base, dome_light(x, y, 16, 16, 10));
    });
    c.fill(horn, [](float x, float) { return shaded(rgb(0.2f, 0.18f, 0.14f), 0.8f + 0.03f * (x - 20)); });
    c.fill([](float x, float y) { return sdf_segment(x, y, 8, 16, 18, 16, 0.8f); },
           rgb(0.06f, 0.1f, 0.02f, 0.85f));
    eyes(c, 24.3f, 2.0f, 1.05f, rgb(1.0f, 0.9f, 0.75f), rgb(1.0f, 0.1f, 0.05f));
    return c.img;
}

Image player_shot()
{
    Canvas c = canvas_create(16, 16, 1);
    auto core = [](float x, float y) { return sdf_circle(x, y, 8, 8, 2.3f); };
    c.glow(core, rgb(1.0f, 0.45f, 0.08f), 1.7f, 0.85f);
    c.glow(core, rgb(1.0f, 0.8f, 0.3f), 0.8f, 0.9f);
    c.fill(core, rgb(1.0f, 0.98f, 0.85f));
    return c.img;
}

Image enemy_shot()
{
    Canvas c = canvas_create(16, 16, 1);
    // A four-pointed thorn of cursed light, unlike the player's round ember.
    auto thorn = [](float x, float y) {
        float dx = std::fabs(x - 8), dy = std::fabs(y - 8);
        float star = std::pow(dx, 0.6f) + std::pow(dy, 0.6f) - 2.6f;
        return std::min(star * 1.6f, sdf_circle(x, y, 8, 8, 3.2f));
    };
    c.glow(thorn, rgb(0.9f, 0.05f, 0.35f), 1.5f, 0.7f);
    c.fill([&](float x, float y) { return thorn(x, y) - 0.6f; }, rgb(0.25f, 0.0f, 0.08f));
    c.fill(thorn, [](float x, float y) {
        float d = std::hypot(x - 8, y - 8);
        return mix(rgb(1.0f, 0.9f, 0.95f), rgb(1.0f, 0.12f, 0.4f), clamp01(d / 3.5f));
    });
    return c.img;
}

} // namespace

Image art_spirit(int frame, float scale)
{
    Canvas c = canvas_create(16, 16, scale);
    float sway = frame ? 1.2f : -1.2f;
    // A wisp: a soft head with a tail curling away.
    auto wisp = [sway](float x, float y) {
        float head = sdf_circle(x, y, 8, 7, 3.1f);
        float tail = sdf_segment(x, y, 8, 8, 8 + sway, 13.5f, 1.0f);
        return sdf_smooth_union(head, tail, 2.2f);
    };
    c.glow(wisp, rgb(0.35f, 0.6f, 1.0f), frame ? 1.9f : 1.6f, 0.7f);
    c.fill(wisp, [](float x, float y) {
        float d = std::hypot(x - 8, y - 6.5f);
        return mix(rgb(0.95f, 0.99f, 1.0f, 0.95f), rgb(0.55f, 0.78f, 1.0f, 0.85f), clamp01(d / 4.5f));
    });
    // Two dark eye-holes make it a soul rather than a light.
    for (float ex : {6.7f, 9.3f})
        c.fill([ex](float x, float y) { return sdf_circle(x, y, ex, 6.8f, 0.65f); },
               rgb(0.15f, 0.3f, 0.55f, 0.8f));
    return c.img;
}

Image art_dark_orb(int frame, float scale)
{
    Canvas c = canvas_create(64, 64, scale);
    float phase = frame * 0.31f;
    // A corona of dark tendrils writhing around the sphere.
    auto corona = [phase](float x, float y) {
        float dx = x - 32, dy = y - 32;
        float a = std::atan2(dy, dx), r = std::hypot(dx, dy);
        float wave = 0.5f + 0.5f * std::sin(a * 9 + phase * 6 + std::sin(a * 4 - phase * 3) * 1.5f);
        float reach = 22 + 6.5f * std::pow(wave, 2.5f) + 2 * std::sin(a * 5 - phase * 4);
        return r - reach;
    };
    c.fill(corona, [](float x, float y) {
        float r = std::hypot(x - 32, y - 32);
        return rgb(0.32f, 0.06f, 0.45f, clamp01(1.2f - (r - 20) / 10));
    });
    auto sphere = [](float x, float y) { return sdf_circle(x, y, 32, 32, 21.5f); };
    c.fill(sphere, [frame](float x, float y) {
        float r = std::hypot(x - 32, y - 32) / 21.5f;
        float rim = std::pow(clamp01(r), frame ? 5.0f : 6.0f);
        // A faint sheen at upper left keeps it a sphere, not a hole.
        float sheen = 0.08f * clamp01(1 - std::hypot(x - 25, y - 24) / 9);
        return rgb(0.02f + 0.78f * rim + sheen, 0.01f + 0.2f * rim + sheen,
                   0.04f + 0.95f * rim + sheen * 1.4f);
    });
    return c.img;
}

Image art_dark_orb_shield(float scale)
{
    Canvas c = canvas_create(16, 16, scale);
    // A shard of rune stone, bowed outwards; at angle 0 it stands on the orb's right.
    auto shard = [](float x, float y) {
        float bow = sdf_ellipse(x, y, 7, 8, 4.2f, 7.2f);
        return sdf_subtract(bow, sdf_ellipse(x, y, 2.2f, 8, 3.5f, 6.5f));
    };
    c.fill([&](float x, float y) { return shard(x, y) - 0.8f; }, rgb(0.06f, 0.01f, 0.09f));
    c.fill(shard,
           [](float x, float y) { return shaded(rgb(0.36f, 0.16f, 0.5f), dome_light(x, y, 8, 8, 7)); });
    auto rune = [](float x, float y) {
        return std::min({sdf_segment(x, y, 8.5f, 4, 8.5f, 12, 0.45f),
                         sdf_segment(x, y, 8.5f, 6, 10.3f, 8, 0.4f),
                         sdf_segment(x, y, 8.5f, 10, 10.3f, 8, 0.4f)});
    };
    c.glow(rune, rgb(0.8f, 0.4f, 1.0f), 1.0f, 0.6f);
    c.fill(rune, rgb(0.95f, 0.8f, 1.0f));
    return c.img;
}

bool art_write_sprites(const std::string &dir)
{
    return art_save(art_player(1), dir, "player") && art_save(art_demon(1), dir, "demon") &&
           art_save(archdemon(), dir, "archdemon") && art_save(player_shot(), dir, "player_shot") &&
           art_save(enemy_shot(), dir, "enemy_shot") && art_save(art_spirit(0, 1), dir, "spirit0") &&
           art_save(art_spirit(1, 1), dir, "spirit1") && art_save(art_dark_orb(0, 1), dir, "dark_orb0") &&
           art_save(art_dark_orb(1, 1), dir, "dark_orb1") &&
           art_save(art_dark_orb_shield(1), dir, "dark_orb_shield");
}
