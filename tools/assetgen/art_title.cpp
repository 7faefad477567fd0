// The title logo, its eyes layer and the maker's logo of the intro.
#include "art.h"
#include "imageio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Logo canvas: wide enough for the word, low enough that logo, "Game" and the copyright line fit
// a 480-pixel screen with room between them.
constexpr int LOGO_W = 560, LOGO_H = 250;
// Where the demon's eyes look out of the cowl above the word.
constexpr float EYE_X = 280, EYE_Y = 70, EYE_DX = 25;

float alpha_at(const Image &img, int x, int y)
{
    x = std::clamp(x, 0, img.w - 1);
    y = std::clamp(y, 0, img.h - 1);
    return img.px[(size_t(y) * img.w + x) * 4 + 3];
}

// A slanted eye slit, the shape cut out of the cowl and lit in the eyes layer.
float eye_slit(float x, float y, float cx, float cy, float slant)
{
    float dx = x - cx, dy = y - cy;
    float ca = std::cos(slant), sa = std::sin(slant);
    return sdf_ellipse(dx * ca + dy * sa, -dx * sa + dy * ca, 0, 0, 11, 4.2f);
}

float eyes_shape(float x, float y)
{
    return std::min(eye_slit(x, y, EYE_X - EYE_DX, EYE_Y, 0.32f),
                    eye_slit(x, y, EYE_X + EYE_DX, EYE_Y, -0.32f));
}

// A horned cowl over the word: the dark presence on the moor.
float cowl_shape(float x, float y)
{
    float head = sdf_ellipse(x, y, EYE_X, EYE_Y + 6, 60, 42);
    float horns = 1e9f;
    for (int side = -1; side <= 1; side += 2) {
        float pts[10];
        const float base[] = {36, -2, 72, -14, 100, -30, 116, -44, 120, -54};
        for (int i = 0; i < 5; i++) {
            pts[2 * i] = EYE_X + side * base[2 * i];
            pts[2 * i + 1] = EYE_Y - 10 + base[2 * i + 1];
        }
        for (int i = 0; i < 4; i++) {
            float r0 = 13 - i * 3.0f, r1 = 13 - (i + 1) * 3.0f;
            float d = sdf_segment(x, y, pts[2 * i], pts[2 * i + 1], pts[2 * i + 2], pts[2 * i + 3], 0);
            float ax = x - pts[2 * i], ay = y - pts[2 * i + 1];
            float bx = pts[2 * i + 2] - pts[2 * i], by = pts[2 * i + 3] - pts[2 * i + 1];
            float u = clamp01((ax * bx + ay * by) / (bx * bx + by * by));
            horns = std::min(horns, d - std::max(0.8f, r0 + (r1 - r0) * u));
        }
    }
    return sdf_subtract(sdf_smooth_union(head, horns, 5), eyes_shape(x, y) + 1.0f);
}

// The face's capital V has a closed bowl-like top and reads as a D at title size, so the word's
// V is our own: a broad-nib stroke down from the left, a hairline from the right, meeting in a
// point, with the face's lozenge finials. Coordinates are fractions of the letter's box.
float blackletter_v(float u, float v)
{
    const float thick[] = {0.02f, 0.11f, 0.34f, 0.0f, 0.63f, 0.95f, 0.5f, 1.0f};
    const float thin[] = {0.83f, 0.03f, 0.97f, 0.07f, 0.6f, 0.98f, 0.52f, 0.9f};
    const float left_finial[] = {-0.06f, 0.1f, 0.08f, 0.02f, 0.16f, 0.12f, 0.03f, 0.2f};
    const float right_finial[] = {0.78f, 0.05f, 0.92f, -0.03f, 1.02f, 0.05f, 0.9f, 0.13f};
    return std::min({sdf_polygon(u, v, thick, 4), sdf_polygon(u, v, thin, 4),
                     sdf_polygon(u, v, left_finial, 4), sdf_polygon(u, v, right_finial, 4)});
}

// The face's x has a hooked, open left half and reads as a z or an epsilon, so the word's x is ours
// too: a broad-nib stroke falling from the left, a hairline crossing it, lozenge finials.
float blackletter_x(float u, float v)
{
    const float thick[] = {0.0f, 0.0f, 0.3f, 0.0f, 1.0f, 1.0f, 0.7f, 1.0f};
    const float thin[] = {0.86f, 0.0f, 0.97f, 0.0f, 0.14f, 1.0f, 0.03f, 1.0f};
    const float top_finial[] = {0.8f, 0.02f, 0.93f, -0.08f, 1.04f, 0.02f, 0.92f, 0.11f};
    const float foot_finial[] = {-0.04f, 0.98f, 0.08f, 0.89f, 0.2f, 0.98f, 0.08f, 1.07f};
    return std::min({sdf_polygon(u, v, thick, 4), sdf_polygon(u, v, thin, 4),
                     sdf_polygon(u, v, top_finial, 4), sdf_polygon(u, v, foot_finial, 4)});
}

// A drawn letter of `w` x `h` pixels on a canvas with the text images' margin.
Image drawn_letter(float (*letter)(float u, float v), float w, float h, int margin)
{
    Image img = image_create(int(w) + 2 * margin, int(h) + 2 * margin);
    paint(
        img, [&](float x, float y) { return letter((x - margin) / w, (y - margin) / h) * w; }, rgb(1, 1, 1));
    return img;
}

// "Vexmoor" in the game face, its V and x drawn by blackletter_v and blackletter_x at the face's cap
// and x heights.
Image title_word(const std::string &font_path)
{
    constexpr int size = 150, margin = 8;
    Image cap = text_image(font_path, size, "V", margin), e = text_image(font_path, size, "e", margin),
          moor = text_image(font_path, size, "moor", margin);
    if (!cap.w || !e.w || !moor.w)
        return Image();
    const float h = float(cap.h - 2 * margin), xh = float(e.h - 2 * margin);
    const int gap = int(std::round(h * 0.07f));
    const Image pieces[] = {drawn_letter(blackletter_v, std::round(h * 0.78f), h, margin), e,
                            drawn_letter(blackletter_x, std::round(xh * 0.95f), xh, margin), moor};
    int width = 2 * margin;
    for (const Image &p : pieces)
        width += p.w - 2 * margin + gap;
    Image word = image_create(width - gap, cap.h);
    // Every piece sits on the baseline: the bottom of its ink.
    int x = 0;
    for (const Image &p : pieces) {
        image_draw(word, p, x, cap.h - p.h);
        x += p.w - 2 * margin + gap;
    }
    return word;
}

Image title_logo(const std::string &font_path)
{
    Image word = title_word(font_path);
    if (!word.w)
        return Image();
    Image mask = image_create(LOGO_W, LOGO_H);
    image_draw(mask, word, (LOGO_W - word.w) / 2, LOGO_H - word.h - 2);
    Image logo = image_create(LOGO_W, LOGO_H);

    // Violet haze behind everything.
    Canvas cowl_c{image_create(LOGO_W, LOGO_H), 1};
    cowl_c.fill(cowl_shape, [](float x, float y) {
        float light = dome_light(x, y, EYE_X, EYE_Y + 20, 120);
        return scale(rgb(0.14f, 0.1f, 0.17f), light * (0.8f + 0.4f * fbm(5, x / 9, y / 9, 3)));
    });
    Image haze = image_blur(mask, 6);
    for (size_t i = 0; i < haze.px.size(); i += 4) {
        float a = std::min(1.0f, haze.px[i + 3] * 0.8f);
        haze.px[i] = 0.42f * a;
        haze.px[i + 1] = 0.12f * a;
        haze.px[i + 2] = 0.62f * a;
        haze.px[i + 3] = a;
    }
    image_draw(logo, haze, 0, 0);
    image_draw(logo, outline(cowl_c.img, rgb(0.02f, 0.0f, 0.04f), 2), 0, 0);
    image_draw(logo, cowl_c.img, 0, 0);
    image_draw(logo, outline(mask, rgb(0.03f, 0.01f, 0.05f), 3), 0, 0);

    // The word in moonlit stone: bevelled from its own edges, cracked and weathered.
    Image soft = image_blur(mask, 1.5f);
    for (int y = 0; y < LOGO_H; y++)
        for (int x = 0; x < LOGO_W; x++) {
            float a = alpha_at(mask, x, y);
            if (a <= 0)
                continue;
            float bevel = alpha_at(soft, x - 1, y - 1) - alpha_at(soft, x + 1, y + 1);
            float t = clamp01((y - (LOGO_H - word.h)) / float(word.h));
            Rgba stone = mix(rgb(0.86f, 0.88f, 0.94f), rgb(0.34f, 0.34f, 0.42f), t);
            float grain = 0.8f + 0.35f * fbm(9, x / 5.0f, y / 5.0f, 4);
            float d1, d2;
            cells(13, x / 22.0f, y / 22.0f, &d1, &d2, nullptr);
            float crack = 1 - smoothstep(0.0f, 0.05f, d2 - d1);
            stone = scale(stone, grain * (1 - 0.45f * crack) * (0.9f + 0.6f * bevel));
            float moss = smoothstep(0.62f, 0.78f, fbm(17, x / 12.0f, y / 12.0f, 3)) * t;
            stone = mix(stone, rgb(0.25f, 0.35f, 0.2f), moss * 0.7f);
            image_blend(logo, x, y, stone, a);
        }
    // Cut the eye slits clean through every layer: the eyes layer shines through them.
    for (int y = 0; y < LOGO_H; y++)
        for (int x = 0; x < LOGO_W; x++) {
            float keep = 1 - clamp01(0.5f - eyes_shape(x + 0.5f, y + 0.5f));
            for (int k = 0; k < 4; k++)
                logo.px[(size_t(y) * LOGO_W + x) * 4 + k] *= keep;
        }
    return logo;
}

Image title_logo_eyes()
{
    Canvas c{image_create(LOGO_W, LOGO_H), 1};
    c.glow(eyes_shape, rgb(1.0f, 0.35f, 0.05f), 9, 0.5f);
    c.glow(eyes_shape, rgb(1.0f, 0.8f, 0.3f), 2.5f, 0.9f);
    c.fill(eyes_shape, [](float x, float y) {
        float near = std::min(std::hypot(x - (EYE_X - EYE_DX), y - EYE_Y),
                              std::hypot(x - (EYE_X + EYE_DX), y - EYE_Y));
        return mix(rgb(1.0f, 1.0f, 0.85f), rgb(1.0f, 0.6f, 0.1f), clamp01(near / 10));
    });
    // Slit pupils.
    for (float ex : {EYE_X - EYE_DX, EYE_X + EYE_DX})
        c.fill([ex](float x, float y) { return sdf_ellipse(x, y, ex, EYE_Y, 1.5f, 3.8f); },
               rgb(0.25f, 0.03f, 0.0f));
    return c.img;
}

// The maker's name in letters of our own: the face's blackletter I and v read as J and o, and the
// mosaic of the intro must keep the name readable at ten pixels a square. Strokes are 14 pixels
// wide on a baseline at y 372; the word is centred on the logo.
float ivra_word(float x, float y)
{
    constexpr float base = 372, cap = base - 72, xh = base - 50, r = 7;
    constexpr float i_x = 118, v_x = 150, r_x = 213, a_x = 270;
    float i = std::min({sdf_segment(x, y, i_x, cap + 3, i_x, base - 3, r),
                        sdf_segment(x, y, i_x - 13, cap + 2, i_x + 13, cap + 2, 5),
                        sdf_segment(x, y, i_x - 13, base - 2, i_x + 13, base - 2, 5)});
    float v = std::min(sdf_segment(x, y, v_x, xh + 3, v_x + 21, base - 3, r),
                       sdf_segment(x, y, v_x + 21, base - 3, v_x + 42, xh + 3, r));
    // The r: a stem and the upper left of a ring as its shoulder, ending just past the top.
    constexpr float sx = r_x + 18, sy = xh + 17;
    float shoulder = std::max({std::fabs(sdf_circle(x, y, sx, sy, 17)) - r, y - sy, x - (sx + 9)});
    float rr = std::min(sdf_segment(x, y, r_x, xh + 3, r_x, base - 3, r), shoulder);
    // A single-storey a: a round bowl closed by a stem on its right.
    float bowl = std::fabs(sdf_circle(x, y, a_x, base - 21, 16)) - r;
    float a = std::min(bowl, sdf_segment(x, y, a_x + 17, xh + 3, a_x + 17, base - 3, r));
    return std::min({i, v, rr, a});
}

Image maker_logo()
{
    // Drawn for a white screen; the intro samples it on a 40 x 40 grid and flies in a square
    // for every opaque sample, so the picture must stay under 1,024 opaque samples.
    Canvas c{image_create(400, 400), 1};
    auto disc = [](float x, float y) { return sdf_circle(x, y, 200, 160, 118); };
    c.fill(disc, [](float, float y) {
        float t = clamp01((y - 42) / 236);
        return mix(rgb(0.42f, 0.2f, 0.62f), rgb(0.12f, 0.06f, 0.26f), t);
    });
    auto moon = [](float x, float y) {
        return sdf_subtract(sdf_circle(x, y, 178, 140, 62), sdf_circle(x, y, 205, 122, 56));
    };
    c.fill(moon, [](float, float y) {
        return mix(rgb(1.0f, 0.9f, 0.6f), rgb(0.95f, 0.7f, 0.35f), clamp01((y - 80) / 120));
    });
    auto star = [](float x, float y) {
        float dx = std::fabs(x - 248), dy = std::fabs(y - 190);
        return (std::pow(dx, 0.55f) + std::pow(dy, 0.55f) - 4.2f) * 3;
    };
    c.fill(star, rgb(1.0f, 0.95f, 0.8f));
    c.fill(ivra_word, rgb(0.16f, 0.08f, 0.3f));
    return c.img;
}

} // namespace

bool art_write_title(const std::string &dir, const std::string &font_path)
{
    Image logo = title_logo(font_path), maker = maker_logo();
    if (!logo.w || !maker.w) {
        fprintf(stderr, "assetgen: cannot render text with %s\n", font_path.c_str());
        return false;
    }
    return art_save(logo, dir, "title_logo") && art_save(title_logo_eyes(), dir, "title_logo_eyes") &&
           art_save(maker, dir, "logo");
}
