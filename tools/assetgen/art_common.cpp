// Shared helpers of the art families.
#include "art.h"
#include "imageio.h"

#include "ovx/ovx.h"

#include <cmath>
#include <cstdio>

// Saves pictures as PNGs, lets shapes be drawn in design units at any scale, and lends writers a
// temporary data path. Canvas drawing divides pixel coordinates by the canvas's pixels per unit
// before asking a shape or shader. Failures come back as false.
bool art_save(const Image &img, const std::string &dir, const char *name)
{
    std::string path = dir + "/" + name + ".png";
    if (image_save_png(img, path))
        return true;
    fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
}

Canvas canvas_create(float w, float h, float unit)
{
    Canvas c;
    c.img = image_create(int(std::lround(w * unit)), int(std::lround(h * unit)));
    c.unit = unit;
    return c;
}

void Canvas::fill(const Sdf &shape, Rgba c)
{
    float u = unit;
    paint(
        img, [&](float x, float y) { return shape(x / u, y / u) * u; }, c);
}

void Canvas::fill(const Sdf &shape, const Shader &shade)
{
    float u = unit;
    paint(
        img, [&](float x, float y) { return shape(x / u, y / u) * u; },
        [&](float x, float y) { return shade(x / u, y / u); });
}

void Canvas::glow(const Sdf &shape, Rgba c, float radius, float intensity)
{
    // Unlike in fill, the distance stays in canvas units, so the radius scales with the picture:
    // 1.4 spans 4.2 pixels at unit 3.
    float u = unit;
    ::glow(
        img, [&](float x, float y) { return shape(x / u, y / u); }, c, radius, intensity);
}

float dome_light(float x, float y, float cx, float cy, float r)
{
    float nx = (x - cx) / r, ny = (y - cy) / r;
    float d2 = nx * nx + ny * ny;
    // Past the rim the square root would be of a negative number, so the normal lies flat there.
    float nz = d2 < 1 ? std::sqrt(1 - d2) : 0;
    // Moonlight from the upper left, a little in front.
    const float lx = -0.48f, ly = -0.58f, lz = 0.66f;
    float lambert = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    // Unlit sides keep 0.3; the dome's centre gets 0.3 + 0.9 * 0.66, about 0.89.
    return 0.3f + 0.9f * lambert;
}

bool art_with_scratch_dir(const std::string &dir, const std::function<bool()> &write)
{
    // The global path is borrowed: write runs only if the new path exists, and the old one returns
    // even when write fails.
    ALLEGRO_PATH *saved = ovx_data_path;
    ovx_data_path = al_create_path_for_directory(dir.c_str());
    bool ok = ovx_data_path && write();
    al_destroy_path(ovx_data_path);
    ovx_data_path = saved;
    return ok;
}
