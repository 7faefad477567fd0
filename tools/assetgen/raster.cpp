// Software rasteriser for the generated art.
#include "raster.h"

#include <algorithm>
#include <cmath>

Rgba rgb(float r, float g, float b, float a)
{
    return {r, g, b, a};
}
Rgba rgb8(int r, int g, int b, float a)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Works on straight channels and does not clamp t: 0 gives a, 1 gives b, and values outside that
// range extrapolate.
Rgba mix(Rgba a, Rgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba scale(Rgba c, float k)
{
    return {c.r * k, c.g * k, c.b * k, c.a};
}

float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Eases from 0 at e0 to 1 at e1, which must differ because their difference is a divisor. With 0
// and 2.5, x = 1 gives t = 0.4 and a result of 0.352.
float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// The fill is given straight and multiplied by its alpha here, since pixels are stored
// premultiplied.
Image image_create(int w, int h, Rgba fill)
{
    Image img;
    img.w = w;
    img.h = h;
    img.px.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < img.px.size(); i += 4) {
        img.px[i] = fill.r * fill.a;
        img.px[i + 1] = fill.g * fill.a;
        img.px[i + 2] = fill.b * fill.a;
        img.px[i + 3] = fill.a;
    }
    return img;
}

// Does no bounds check, unlike image_set, so x and y must lie inside the image. Fully transparent
// pixels return zeros rather than dividing by an alpha of 0.
Rgba image_get(const Image &img, int x, int y)
{
    const float *p = &img.px[(size_t(y) * img.w + x) * 4];
    if (p[3] <= 0)
        return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

Rgba image_sample(const Image &img, float x, float y)
{
    // Moves pixel centres onto whole numbers: x = 3.5 becomes 3, so fx is 0 and column 3 gets the
    // full weight.
    x -= 0.5f;
    y -= 0.5f;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            int sx = std::clamp(x0 + i, 0, img.w - 1), sy = std::clamp(y0 + j, 0, img.h - 1);
            // The weights apply to premultiplied values, so transparent neighbours do not bleed
            // their colour into the result. The sum is turned back into a straight colour at the
            // end.
            float wgt = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            const float *p = &img.px[(size_t(sy) * img.w + sx) * 4];
            for (int k = 0; k < 4; k++)
                acc[k] += p[k] * wgt;
        }
    }
    if (acc[3] <= 0)
        return {0, 0, 0, 0};
    return {acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], acc[3]};
}

// Replaces the pixel, alpha included, instead of blending; positions outside the image are
// ignored.
void image_set(Image &img, int x, int y, Rgba c)
{
    if (x < 0 || y < 0 || x >= img.w || y >= img.h)
        return;
    float *p = &img.px[(size_t(y) * img.w + x) * 4];
    p[0] = c.r * c.a;
    p[1] = c.g * c.a;
    p[2] = c.b * c.a;
    p[3] = c.a;
}

void image_blend(Image &img, int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= img.w || y >= img.h)
        return;
    float a = clamp01(c.a * coverage);
    if (a <= 0)
        return;
    float *p = &img.px[(size_t(y) * img.w + x) * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void image_add(Image &img, int x, int y, Rgba c, float k)
{
    if (x < 0 || y < 0 || x >= img.w || y >= img.h || k <= 0)
        return;
    float *p = &img.px[(size_t(y) * img.w + x) * 4];
    // The light is scaled by both k and the colour's alpha, then added without dimming what is
    // there. Alpha closes part of its gap to 1: 0.5 lit with a = 0.5 becomes 0.75.
    float a = clamp01(k * c.a);
    p[0] = std::min(p[0] + c.r * a, 1.0f);
    p[1] = std::min(p[1] + c.g * a, 1.0f);
    p[2] = std::min(p[2] + c.b * a, 1.0f);
    p[3] = std::min(p[3] + a * (1 - p[3]), 1.0f);
    // Premultiplied colour may not exceed alpha.
    p[3] = std::max({p[3], p[0], p[1], p[2]});
}

void image_draw(Image &dst, const Image &src, int ox, int oy, float alpha)
{
    for (int y = 0; y < src.h; y++) {
        int dy = y + oy;
        if (dy < 0 || dy >= dst.h)
            continue;
        for (int x = 0; x < src.w; x++) {
            int dx = x + ox;
            if (dx < 0 || dx >= dst.w)
                continue;
            const float *s = &src.px[(size_t(y) * src.w + x) * 4];
            float *d = &dst.px[(size_t(dy) * dst.w + dx) * 4];
            float a = s[3] * alpha;
            // The source is already premultiplied, so its colour is scaled by alpha alone; using a
            // would apply the source's own alpha twice.
            for (int k = 0; k < 3; k++)
                d[k] = s[k] * alpha + d[k] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
    }
}

// A Gaussian blur done as a horizontal pass into tmp and a vertical pass into out. A sigma of 2
// gives r = 6, so 13 + 13 samples per pixel instead of 169. Sigma must be above 0, as it is a
// divisor in the kernel.
Image image_blur(const Image &img, float sigma)
{
    int r = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; i++)
        sum += kernel[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (float &k : kernel)
        k /= sum;
    Image tmp = image_create(img.w, img.h), out = image_create(img.w, img.h);
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            for (int i = -r; i <= r; i++) {
                int sx = x + i;
                // Samples beyond the edge are dropped without rescaling the remaining weights, so
                // the outside counts as transparent and content fades near the border.
                if (sx < 0 || sx >= img.w)
                    continue;
                for (int k = 0; k < 4; k++)
                    tmp.px[(size_t(y) * img.w + x) * 4 + k] +=
                        img.px[(size_t(y) * img.w + sx) * 4 + k] * kernel[i + r];
            }
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            for (int i = -r; i <= r; i++) {
                int sy = y + i;
                if (sy < 0 || sy >= img.h)
                    continue;
                for (int k = 0; k < 4; k++)
                    out.px[(size_t(y) * img.w + x) * 4 + k] +=
                        tmp.px[(size_t(sy) * img.w + x) * 4 + k] * kernel[i + r];
            }
    return out;
}

// Scales the premultiplied colour while alpha stays put; k from 0 to 1 keeps colour from rising
// above alpha.
void image_darken(Image &img, float k)
{
    for (size_t i = 0; i < img.px.size(); i += 4)
        for (int c = 0; c < 3; c++)
            img.px[i + c] *= k;
}

float sdf_circle(float x, float y, float cx, float cy, float r)
{
    return std::hypot(x - cx, y - cy) - r;
}

float sdf_ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    // A first-order approximation, exact enough for anti-aliasing edges.
    float dx = (x - cx) / rx, dy = (y - cy) / ry;
    float k0 = std::hypot(dx, dy);
    float k1 = std::hypot(dx / rx, dy / ry);
    // At the centre the gradient length k1 is 0, so the depth is given directly as the shorter
    // radius.
    if (k1 <= 0)
        return -std::min(rx, ry);
    return k0 * (k0 - 1) / k1;
}

float sdf_segment(float x, float y, float ax, float ay, float bx, float by, float r)
{
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // t is the place of the nearest point along the segment, held between its ends, which rounds
    // the caps. A segment of zero length becomes a circle of radius r.
    float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - r;
}

float sdf_box(float x, float y, float cx, float cy, float hw, float hh, float round)
{
    // Measures from a box shrunk by round, which is subtracted again at the end to round the
    // corners. Outside, the hypot term gives the distance; inside, the larger of the two negative
    // offsets does. With hw = 10, hh = 5 and no rounding, a point 4 to the right of the centre
    // gives -6 and -5, so -5.
    float qx = std::fabs(x - cx) - hw + round, qy = std::fabs(y - cy) - hh + round;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - round;
}

// Keeps the smallest squared distance to an edge and takes one square root at the end. Points may
// run in either direction, but neighbouring points must differ, since an edge of zero length would
// divide by zero.
float sdf_polygon(float x, float y, const float *v, int n)
{
    float d = (x - v[0]) * (x - v[0]) + (y - v[1]) * (y - v[1]);
    float s = 1;
    for (int i = 0, j = n - 1; i < n; j = i, i++) {
        float ex = v[2 * j] - v[2 * i], ey = v[2 * j + 1] - v[2 * i + 1];
        float wx = x - v[2 * i], wy = y - v[2 * i + 1];
        float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        float bx = wx - ex * t, by = wy - ey * t;
        d = std::min(d, bx * bx + by * by);
        // Flips the sign when the edge crosses the horizontal ray from the point, so an odd number
        // of crossings means inside. The >= paired with < counts a vertex shared by two edges
        // once.
        bool c1 = y >= v[2 * i + 1], c2 = y<v[2 * j + 1], c3 = ex * wy> ey * wx;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
            s = -s;
    }
    return s * std::sqrt(d);
}

// Equals the plain minimum once a and b differ by k or more. Between those, it sinks below both to
// form a fillet, deepest at a == b, where it is k / 4 lower. k must not be 0.
float sdf_smooth_union(float a, float b, float k)
{
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

// Negating b turns it inside out, so the result is negative only inside a and outside b.
float sdf_subtract(float a, float b)
{
    return std::max(a, -b);
}

void paint(Image &img, const Sdf &shape, const Shader &shade)
{
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            // Turns distance at the pixel centre into coverage: -0.5 or less is full, 0 is half,
            // and 0.5 or more is none. The shader is called only for pixels that get some
            // coverage.
            float cov = clamp01(0.5f - shape(fx, fy));
            if (cov > 0)
                image_blend(img, x, y, shade(fx, fy), cov);
        }
}

void paint(Image &img, const Sdf &shape, Rgba c)
{
    paint(img, shape, [c](float, float) { return c; });
}

void glow(Image &img, const Sdf &shape, Rgba c, float radius, float intensity)
{
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            float d = shape(x + 0.5f, y + 0.5f);
            float k = d <= 0 ? 1.0f : std::exp(-d / radius);
            // Light fades out before the image's edge, so sprites keep a clear border for the atlas.
            float edge = float(std::min({x, y, img.w - 1 - x, img.h - 1 - y}));
            // The outermost pixels have edge 0 and get no light, the next ring gets about 0.35 of
            // it, and from 3 pixels in the light is unreduced.
            image_add(img, x, y, c, k * intensity * smoothstep(0.0f, 2.5f, edge));
        }
}

// Spreads the alpha of img outwards: a pixel takes the strongest alpha found within reach,
// weighted by distance. The result holds only the spread shape in colour c, also beneath the
// original, so the caller still has to draw img over it.
Image outline(const Image &img, Rgba c, float width)
{
    Image out = image_create(img.w, img.h);
    int r = int(std::ceil(width));
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            float best = 0;
            for (int j = -r; j <= r; j++)
                for (int i = -r; i <= r; i++) {
                    int sx = x + i, sy = y + j;
                    if (sx < 0 || sy < 0 || sx >= img.w || sy >= img.h)
                        continue;
                    // With a width of 2, neighbours up to 1.5 pixels away count in full and one at
                    // 2 pixels counts half, which softens the rim.
                    float fall = clamp01(width + 0.5f - std::hypot(float(i), float(j)));
                    best = std::max(best, img.px[(size_t(sy) * img.w + sx) * 4 + 3] * fall);
                }
            image_blend(out, x, y, c, best);
        }
    return out;
}

// Relies on unsigned wrap-around. Both lattice and cells draw on this, so changing a constant
// changes the noise patterns made from every seed.
uint32_t hash32(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

namespace
{

float lattice(uint32_t seed, int x, int y)
{
    return hash32(seed, uint32_t(x), uint32_t(y)) / 4294967295.0f;
}

} // namespace

float noise2(uint32_t seed, float x, float y)
{
    // floor, not a plain cast, so negative positions work: -0.3 falls in cell -1 with a fraction
    // of 0.7.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // This curve has zero slope and curvature at 0 and 1, so neighbouring cells join without
    // visible creases.
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    float a = lattice(seed, ix, iy), b = lattice(seed, ix + 1, iy);
    float c = lattice(seed, ix, iy + 1), d = lattice(seed, ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sums octaves of noise2, weighting them by powers of gain, and divides by the total weight to
// stay in 0..1. Three octaves at gain 0.5 divide by 1.75. At least one octave is needed, or the
// division is 0 / 0.
float fbm(uint32_t seed, float x, float y, int octaves, float gain)
{
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; i++) {
        sum += noise2(seed + uint32_t(i) * 1013, x, y) * amp;
        norm += amp;
        amp *= gain;
        // Rotate each octave a little so the lattice does not line up.
        float nx = x * 1.6f - y * 1.2f, ny = x * 1.2f + y * 1.6f;
        // The rotation above also doubles the frequency, as (1.6, 1.2) has length 2. The offset
        // keeps octaves from sharing a lattice point at the origin.
        x = nx + 17.3f;
        y = ny + 5.1f;
    }
    return sum / norm;
}

// Checks the 3 by 3 cells around the point. id may be null, d1 and d2 may not. The id is the
// nearest cell's hash, the same wherever that cell's point is nearest.
void cells(uint32_t seed, float x, float y, float *d1, float *d2, uint32_t *id)
{
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float best = 1e9f, second = 1e9f;
    uint32_t best_id = 0;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            uint32_t h = hash32(seed, uint32_t(ix + i), uint32_t(iy + j));
            // The low 16 bits of the hash place the point across and the high 16 bits down,
            // between 0.1 and 0.9 of the cell.
            float px = ix + i + (h & 0xFFFF) / 65535.0f * 0.8f + 0.1f;
            float py = iy + j + (h >> 16) / 65535.0f * 0.8f + 0.1f;
            float d = std::hypot(x - px, y - py);
            if (d < best) {
                // The old best has to move to second before it is overwritten.
                second = best;
                best = d;
                best_id = h;
            } else if (d < second) {
                second = d;
            }
        }
    *d1 = best;
    *d2 = second;
    if (id)
        *id = best_id;
}

// Returns the top 31 bits of the state, because the low bits of such a generator repeat after
// short periods. Each call advances the state, so an added or removed call shifts all later
// values.
uint32_t Rng::next()
{
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(s >> 33);
}

float Rng::range(float a, float b)
{
    return a + (b - a) * (next() / 2147483648.0f);
}

void image_draw_transformed(Image &dst, const Image &src, float cx, float cy, float scale, float angle,
                            Rgba tint)
{
    // Half the diagonal covers the sprite at any angle, with 2 pixels to spare. A 32 by 32 source
    // at scale 1 reaches about 24.6.
    float reach = std::hypot(float(src.w), float(src.h)) * 0.5f * scale + 2;
    float ca = std::cos(angle), sa = std::sin(angle);
    for (int y = std::max(0, int(cy - reach)); y < std::min(dst.h, int(cy + reach) + 1); y++)
        for (int x = std::max(0, int(cx - reach)); x < std::min(dst.w, int(cx + reach) + 1); x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            // Maps the destination pixel back into the source by the reverse rotation and scale,
            // so enlarging leaves no holes. Scale must not be 0.
            float sx = (dx * ca + dy * sa) / scale + src.w * 0.5f,
                  sy = (-dx * sa + dy * ca) / scale + src.h * 0.5f;
            if (sx < 0 || sy < 0 || sx >= src.w || sy >= src.h)
                continue;
            Rgba c = image_sample(src, sx, sy);
            float a = c.a * tint.a;
            if (a <= 0)
                continue;
            float *d = &dst.px[(size_t(y) * dst.w + x) * 4];
            // Tints are premultiplied like the game's, so (0, 0, 0, 0.5) is a half-dark shadow.
            d[0] = c.r * c.a * tint.r + d[0] * (1 - a);
            d[1] = c.g * c.a * tint.g + d[1] * (1 - a);
            d[2] = c.b * c.a * tint.b + d[2] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
}

// Integer division repeats source pixels: with a factor of 3, output columns 0 to 2 copy source
// column 0.
Image image_enlarge(const Image &src, int factor)
{
    Image out = image_create(src.w * factor, src.h * factor);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++)
            for (int k = 0; k < 4; k++)
                out.px[(size_t(y) * out.w + x) * 4 + k] =
                    src.px[(size_t(y / factor) * src.w + x / factor) * 4 + k];
    return out;
}
