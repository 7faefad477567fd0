// The interface images: mouse cursor, cross-hair, radar ring and dot, the particle spark, the
// logo intro's square and the desktop icon.
#include "art.h"

#include <algorithm>
#include <cmath>

namespace
{

Image cursor()
{
    // The hot spot is at (2, 0): the game draws the cursor 2 pixels left of the pointer.
    Canvas c = canvas_create(16, 22, 1);
    auto arrow = [](float x, float y) {
        const float pts[] = {2.5f,  0.8f,  2.5f,  16.5f, 6.3f,  12.8f, 9.2f,
                             19.3f, 11.8f, 18.1f, 9.0f,  11.8f, 14.0f, 11.8f};
        return sdf_polygon(x, y, pts, 7);
    };
    c.fill([&](float x, float y) { return arrow(x, y) - 1.1f; }, rgb(0.12f, 0.04f, 0.03f));
    c.fill(arrow, [](float x, float y) {
        return mix(rgb(1.0f, 0.95f, 0.85f), rgb(0.85f, 0.6f, 0.4f), clamp01((x + y) / 26));
    });
    return c.img;
}

Image crosshair()
{
    Canvas c = canvas_create(16, 16, 1);
    auto ring = [](float x, float y) { return std::fabs(sdf_circle(x, y, 8, 8, 4.5f)) - 0.55f; };
    auto ticks = [](float x, float y) {
        return std::min({sdf_segment(x, y, 8, 0.8f, 8, 3.2f, 0.55f),
                         sdf_segment(x, y, 8, 12.8f, 8, 15.2f, 0.55f),
                         sdf_segment(x, y, 0.8f, 8, 3.2f, 8, 0.55f),
                         sdf_segment(x, y, 12.8f, 8, 15.2f, 8, 0.55f), sdf_circle(x, y, 8, 8, 0.7f)});
    };
    auto both = [&](float x, float y) { return std::min(ring(x, y), ticks(x, y)); };
    c.fill([&](float x, float y) { return both(x, y) - 0.8f; }, rgb(0.1f, 0.03f, 0.0f, 0.7f));
    c.fill(both, rgb(1.0f, 0.85f, 0.55f));
    return c.img;
}

Image radar()
{
    // The game tints it to a quarter; the dots sit on a circle of radius 40 about the centre.
    Canvas c = canvas_create(84, 84, 1);
    c.fill([](float x, float y) { return std::fabs(sdf_circle(x, y, 42, 42, 40)) - 0.7f; }, rgb(1, 1, 1));
    return c.img;
}

Image radar_dot()
{
    Canvas c = canvas_create(4, 4, 1);
    c.fill([](float x, float y) { return sdf_circle(x, y, 2, 2, 1.7f); }, rgb(1, 1, 1));
    return c.img;
}

Image particle()
{
    // White on transparent: each particle type tints it with its own colour.
    Canvas c = canvas_create(16, 16, 1);
    auto core = [](float x, float y) { return sdf_circle(x, y, 8, 8, 1.2f); };
    auto glint = [](float x, float y) {
        return std::min(sdf_segment(x, y, 4, 8, 12, 8, 0.35f), sdf_segment(x, y, 8, 4, 8, 12, 0.35f));
    };
    c.glow(core, rgb(1, 1, 1), 1.5f, 0.6f);
    c.fill(glint, rgb(1, 1, 1, 0.7f));
    c.fill(core, rgb(1, 1, 1));
    return c.img;
}

Image intro_pixel()
{
    // One mosaic square of the logo intro: 10 x 10 at (1, 1), a clear border for filtering.
    Image img = image_create(12, 12);
    for (int y = 1; y <= 10; y++)
        for (int x = 1; x <= 10; x++)
            image_set(img, x, y, rgb(1, 1, 1));
    return img;
}

} // namespace

bool art_write_ui(const std::string &dir)
{
    return art_save(cursor(), dir, "cursor") && art_save(crosshair(), dir, "crosshair") &&
           art_save(radar(), dir, "radar") && art_save(radar_dot(), dir, "radar_dot") &&
           art_save(particle(), dir, "player_shot_particle") && art_save(intro_pixel(), dir, "intro_pixel") &&
           art_save(art_icon(64), dir, "icon");
}
