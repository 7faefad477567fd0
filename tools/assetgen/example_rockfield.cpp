// The rockfield example's data: the ship, its flame, three rock outlines and the shot as vector
// shapes, the stroke typeface as a vector font, and the same typeface as a generated bitmap font
// whose text layout the example's longer texts use.
#include "art.h"
#include "examples.h"
#include "files.h"
#include "imageio.h"
#include "strokes.h"

#include "ovx/font.h"
#include "ovx/vector.h"

#include <allegro5/allegro.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

struct Point {
    float x, y;
};

// A closed outline in one colour; coordinates around the shape's centre, nose along +x.
bool write_outline(const std::string &path, const std::vector<Point> &points, ALLEGRO_COLOR color,
                   bool closed = true)
{
    OVX_VECTOR_OBJECT *object = ovx_create_vector_object();
    bool ok = object != nullptr;
    const size_t n = points.size(), segments = closed ? n : n - 1;
    for (size_t i = 0; ok && i < segments; i++) {
        const Point &a = points[i], &b = points[(i + 1) % n];
        ok = ovx_add_vector_segment(object, a.x, a.y, 0, b.x, b.y, 0, color, 1);
    }
    ok = ok && ovx_save_vector_object(object, path.c_str());
    ovx_destroy_vector_object(object);
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}

// A rock of radius 1: a ring of `corners` points, each pushed in or out by a seeded amount.
std::vector<Point> rock(uint64_t seed, int corners)
{
    Rng rng(seed);
    std::vector<Point> points;
    for (int i = 0; i < corners; i++) {
        float angle = 2 * PI * i / corners, r = rng.range(0.72f, 1.0f);
        points.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return points;
}

// The typeface as the framework's own bitmap font: generated from the stroke sheet, then saved
// as its page and the settings file beside it.
bool write_text_font(const std::string &dir)
{
    const std::string sheet = dir + "/strokes_sheet.png", path = dir + "/text.png";
    bool ok = image_save_png(stroke_sheet(3, 1.6f), sheet);
    OVX_FONT *font = ok ? ovx_generate_font(sheet.c_str(), 0, 0) : nullptr;
    ok = font && ovx_save_font(font, path.c_str());
    ovx_destroy_font(font);
    remove(sheet.c_str());
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

bool example_write_rockfield(const std::string &dir)
{
    remove((dir + "/ovx.dat").c_str());
    if (!files_make_dir(dir))
        return false;
    const ALLEGRO_COLOR ship = al_map_rgb(120, 230, 255), flame = al_map_rgb(255, 170, 60),
                        stone = al_map_rgb(220, 214, 200), shot = al_map_rgb(255, 255, 160);
    bool ok = write_outline(dir + "/ship.vec", {{14, 0}, {-10, -9}, {-5, 0}, {-10, 9}}, ship) &&
              write_outline(dir + "/flame.vec", {{-7, -4}, {-16, 0}, {-7, 4}}, flame, false) &&
              write_outline(dir + "/shot.vec", {{-3, 0}, {3, 0}}, shot, false);
    for (int i = 0; ok && i < 3; i++)
        ok = write_outline(dir + "/rock" + std::to_string(i) + ".vec", rock(40 + i, 9 + 2 * i), stone);
    return ok && stroke_write_vector_font(dir + "/strokes.vecfont") && write_text_font(dir) &&
           files_write_marker(dir, "Rockfield data");
}
