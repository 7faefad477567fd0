// A tiny software rasteriser for the generated art: float RGBA images, anti-aliased shapes given
// as signed distance functions, soft glows, blurs and seeded noise.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A straight (not premultiplied) colour, channels 0 to 1.
struct Rgba {
    float r, g, b, a;
};

Rgba rgb(float r, float g, float b, float a = 1.0f);
// Colour from 8-bit channels.
Rgba rgb8(int r, int g, int b, float a = 1.0f);
Rgba mix(Rgba a, Rgba b, float t);
Rgba scale(Rgba c, float k);

// Pixels are stored premultiplied, row by row.
struct Image {
    int w = 0, h = 0;
    std::vector<float> px;
};

Image image_create(int w, int h, Rgba fill = {0, 0, 0, 0});
// Straight colour of one pixel.
Rgba image_get(const Image &img, int x, int y);
// Bilinear sample at pixel coordinates (pixel centres at +0.5), clamped to the edges.
Rgba image_sample(const Image &img, float x, float y);
void image_set(Image &img, int x, int y, Rgba c);
// Source-over of colour c with its alpha scaled by coverage.
void image_blend(Image &img, int x, int y, Rgba c, float coverage);
// Adds light: colour scaled by k is added and alpha raised towards 1.
void image_add(Image &img, int x, int y, Rgba c, float k);
// Draws src over dst with its top-left at (ox, oy).
void image_draw(Image &dst, const Image &src, int ox, int oy, float alpha = 1.0f);
Image image_blur(const Image &img, float sigma);
// Multiplies every pixel's colour (not alpha) by k.
void image_darken(Image &img, float k);

// Signed distance in pixels, negative inside.
using Sdf = std::function<float(float x, float y)>;
// Colour chosen per pixel (for shading inside a shape).
using Shader = std::function<Rgba(float x, float y)>;

float sdf_circle(float x, float y, float cx, float cy, float r);
float sdf_ellipse(float x, float y, float cx, float cy, float rx, float ry);
float sdf_segment(float x, float y, float ax, float ay, float bx, float by, float r);
float sdf_box(float x, float y, float cx, float cy, float hw, float hh, float round = 0.0f);
// A closed polygon of n points (xy pairs).
float sdf_polygon(float x, float y, const float *xy, int n);
float sdf_smooth_union(float a, float b, float k);
float sdf_subtract(float a, float b);

// Fills the shape, anti-aliased over one pixel, with a flat colour or a shader.
void paint(Image &img, const Sdf &shape, Rgba c);
void paint(Image &img, const Sdf &shape, const Shader &shade);
// A light halo: intensity * exp(-d / radius) outside the shape, full inside.
void glow(Image &img, const Sdf &shape, Rgba c, float radius, float intensity);
// A dark outline of the given width around the shape's alpha (drawn under it).
Image outline(const Image &img, Rgba c, float width);

// Seeded value noise in 0..1 with smooth interpolation, and fractal sums of it.
float noise2(uint32_t seed, float x, float y);
float fbm(uint32_t seed, float x, float y, int octaves, float gain = 0.5f);
// Distance to the nearest and second nearest feature point of a jittered grid (cell size 1).
void cells(uint32_t seed, float x, float y, float *d1, float *d2, uint32_t *id);
uint32_t hash32(uint32_t a, uint32_t b = 0, uint32_t c = 0);
// A deterministic generator for placement decisions.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next();
    // Uniform in [a, b).
    float range(float a, float b);
};

float clamp01(float v);
float smoothstep(float e0, float e1, float x);
constexpr float PI = 3.14159265358979f;

// Draws src scaled by `scale` and rotated by `angle` about its centre, which lands on (cx, cy),
// with every premultiplied channel multiplied by tint (the way the game tints sprites).
void image_draw_transformed(Image &dst, const Image &src, float cx, float cy, float scale, float angle,
                            Rgba tint);
// Enlarges by an integer factor, keeping pixels sharp.
Image image_enlarge(const Image &src, int factor);
