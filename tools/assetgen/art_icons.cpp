// The desktop icon at every size the icon theme asks for. From 48 px up it is the demon sprite on
// the moor's disc; at 32 px and below the sprite's detail would blur into a smudge, so the same
// demon is drawn again face on, in a few bold shapes with its eyes two pixels wide or more.
#include "art.h"
#include "files.h"

#include <algorithm>
#include <cmath>

namespace
{

const Rgba DISC_NEAR = rgb(0.16f, 0.2f, 0.26f), DISC_FAR = rgb(0.05f, 0.06f, 0.09f);
const Rgba RING = rgb(0.45f, 0.2f, 0.6f);

// The moor disc and its violet ring on a grid of `grid` steps across.
Canvas disc(int size, float grid, float ring_width)
{
    Canvas c = canvas_create(grid, grid, size / grid);
    const float mid = grid / 2;
    c.fill([=](float x, float y) { return sdf_circle(x, y, mid, mid, mid * 0.94f); },
           [=](float x, float y) {
               return mix(DISC_NEAR, DISC_FAR,
                          clamp01(std::hypot(x - mid * 0.8f, y - mid * 0.75f) / (mid * 1.1f)));
           });
    c.fill(
        [=](float x, float y) { return std::fabs(sdf_circle(x, y, mid, mid, mid * 0.92f)) - ring_width / 2; },
        RING);
    return c;
}

Image detailed(int size)
{
    Canvas c = disc(size, 64, 2.4f);
    image_draw(c.img, art_demon(size / 32.0f), 0, 0);
    return c.img;
}

// A horned head seen from the front, on a 16-step grid.
Image bold(int size)
{
    Canvas c = disc(size, 16, 1.1f);
    auto horn = [](float x, float y) {
        const float left[] = {4.6f, 8.0f, 2.6f, 2.6f, 7.0f, 6.4f};
        const float right[] = {11.4f, 8.0f, 13.4f, 2.6f, 9.0f, 6.4f};
        return std::min(sdf_polygon(x, y, left, 3), sdf_polygon(x, y, right, 3));
    };
    auto head = [](float x, float y) { return sdf_ellipse(x, y, 8, 9.6f, 4.6f, 3.9f); };
    c.fill([&](float x, float y) { return std::min(head(x, y), horn(x, y)) - 0.5f; },
           rgb(0.09f, 0.02f, 0.01f));
    c.fill(horn, rgb(0.86f, 0.76f, 0.58f));
    // The sprite's hot rim as a solid edge, its dark hide inside.
    c.fill(head, rgb(0.92f, 0.45f, 0.2f));
    c.fill([&](float x, float y) { return head(x, y) + 0.9f; }, rgb(0.36f, 0.1f, 0.04f));
    for (float ex : {6.2f, 9.8f})
        c.fill([=](float x, float y) { return sdf_circle(x, y, ex, 9.4f, 1.1f); }, rgb(1.0f, 0.95f, 0.45f));
    // Brows slanting down to the middle cut the eyes into a glare.
    c.fill(
        [](float x, float y) {
            return std::min(sdf_segment(x, y, 4.4f, 7.4f, 7.6f, 8.9f, 0.55f),
                            sdf_segment(x, y, 11.6f, 7.4f, 8.4f, 8.9f, 0.55f));
        },
        rgb(0.09f, 0.02f, 0.01f));
    return c.img;
}

} // namespace

Image art_icon(int size)
{
    return size >= 48 ? detailed(size) : bold(size);
}

bool art_write_icons(const std::string &theme_dir, const char *name)
{
    for (int size : ART_ICON_SIZES) {
        std::string dir = theme_dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        if (!files_make_dir(dir) || !files_make_dir(dir + "/apps") ||
            !art_save(art_icon(size), dir + "/apps", name))
            return false;
    }
    return true;
}
