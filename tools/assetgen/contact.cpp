// The contact sheet: every generated image at twice its size with its name, then every
// background at game scale with the sprites drawn over it the way the game draws them.
#include "contact.h"

#include "imageio.h"
#include "raster.h"

#include "game/front/cinema.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <vector>

namespace
{

// For the generated images the name is the file name without ".png", and find looks sprites up by
// it. cinema_frames puts a whole caption there instead.
struct Named {
    std::string name;
    Image img;
};

// A directory that cannot be opened gives an empty list, just like one without PNGs, and
// contact_sheet reports both as having no images.
std::vector<Named> load_all(const std::string &dir)
{
    std::vector<Named> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // The size test keeps the subtraction from wrapping on short names and drops a file called
        // just ".png", which would leave an empty name.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0)
            names.push_back(n);
    }
    closedir(d);
    // readdir promises no order. Sorting makes the sheet repeatable and fixes the index of each
    // background, which scene receives as its variant.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names)
        out.push_back({n.substr(0, n.size() - 4), image_load_png(dir + "/" + n)});
    return out;
}

// The result points into the vector, so it holds only while that vector is neither changed nor
// destroyed. A missing name gives null, which callers have to test.
const Image *find(const std::vector<Named> &all, const char *name)
{
    for (const Named &n : all)
        if (n.name == name)
            return &n.img;
    return nullptr;
}

// A moment of play over one background: the player, demons closing in, shots, spirits, sparks,
// the radar and the cross-hair, with the game's shadows and tints.
void scene(Image &sheet, const std::vector<Named> &all, const Image &bg, int ox, int oy, int variant)
{
    image_draw(sheet, bg, ox, oy);
    const Image *player = find(all, "player"), *demon = find(all, "demon"), *arch = find(all, "archdemon");
    const Image *pshot = find(all, "player_shot"), *eshot = find(all, "enemy_shot"),
                *spirit = find(all, "spirit0");
    const Image *spark = find(all, "player_shot_particle"), *radar = find(all, "radar"),
                *dot = find(all, "radar_dot");
    const Image *cross = find(all, "crosshair"), *orb = find(all, "dark_orb0"),
                *shield = find(all, "dark_orb_shield");
    // With a sprite missing, the scene stays a bare background, since that has been drawn already.
    if (!player || !demon || !arch || !pshot || !eshot || !spirit || !spark || !radar || !dot || !cross ||
        !orb || !shield)
        return;
    const Rgba white = {1, 1, 1, 1}, shadow = {0, 0, 0, 0.5f};
    float px = ox + 320.0f, py = oy + 260.0f;
    struct Foe {
        const Image *img;
        float x, y;
    };
    // Positions are relative to the scene's top left corner, so they are the same over each
    // background.
    const Foe foes[] = {{demon, 180, 150}, {demon, 470, 330}, {demon, 120, 380},
                        {arch, 500, 120},  {arch, 250, 420},  {demon, 560, 230}};
    for (const Foe &f : foes) {
        float fx = ox + f.x, fy = oy + f.y;
        // The angle points from the foe to the player, with y growing downwards. The demon at
        // (180, 150) sees the player at (320, 260) along (140, 110), about 0.67 radians.
        float a = std::atan2(py - fy, px - fx);
        // The shadow is the same sprite tinted black at half strength and moved 4 pixels right and
        // down. It has to be drawn first, or it would darken the sprite.
        image_draw_transformed(sheet, *f.img, fx + 4, fy + 4, 1, a, shadow);
        image_draw_transformed(sheet, *f.img, fx, fy, 1, a, white);
    }
    image_draw_transformed(sheet, *player, px + 4, py + 4, 1, -0.6f, shadow);
    image_draw_transformed(sheet, *player, px, py, 1, -0.6f, white);
    for (int i = 0; i < 4; i++)
        image_draw_transformed(sheet, *pshot, px + 30 + 36 * i, py - 20 - 25 * i, 1, 0, white);
    image_draw_transformed(sheet, *eshot, ox + 450.0f, oy + 160.0f, 1, 0, white);
    image_draw_transformed(sheet, *eshot, ox + 380.0f, oy + 300.0f, 1, 0, white);
    for (int i = 0; i < 3; i++)
        image_draw_transformed(sheet, *spirit, ox + 220.0f + 30 * i, oy + 250.0f + 14 * i, 1, 0,
                               rgb(0.8f, 0.8f, 0.8f, 0.8f));
    const int colours[][3] = {{198, 97, 39}, {36, 35, 122}, {119, 255, 74}, {74, 119, 255}};
    for (int i = 0; i < 12; i++) {
        const int *c = colours[i % 4];
        // The strength climbs from 0.4 to 0.95 over the twelve sparks. It scales the colour as
        // well as the alpha below because pixels and tints are premultiplied.
        float f = 0.4f + 0.05f * i;
        // The remainder scatters the sparks vertically without a random generator: the offsets run
        // 0, 7, 14, 21, 28, 5 and so on, so the sheet comes out the same each time.
        image_draw_transformed(sheet, *spark, ox + 140.0f + 9 * i, oy + 200.0f + ((i * 37) % 30), 1, 0,
                               rgb(c[0] / 255.0f * f, c[1] / 255.0f * f, c[2] / 255.0f * f, f));
    }
    image_draw_transformed(sheet, *radar, px, py, 1, 0, rgb(0.25f, 0.25f, 0.25f, 0.25f));
    for (const Foe &f : foes) {
        // This is the opposite direction to the foes' own angle above, from player to foe. The dot
        // shows the bearing alone: however far the foe is, it sits 40 pixels from the player.
        float a = std::atan2(oy + f.y - py, ox + f.x - px);
        image_draw_transformed(sheet, *dot, px + 40 * std::cos(a), py + 40 * std::sin(a), 1, 0,
                               rgb(0.25f, 0.25f, 0.25f, 0.25f));
    }
    // The yellow dot marks the player's own heading. Its -0.6 has to stay equal to the angle the
    // player sprite is drawn with.
    image_draw_transformed(sheet, *dot, px + 37 * std::cos(-0.6f), py + 37 * std::sin(-0.6f), 1, 0,
                           rgb(0.75f, 0.75f, 0, 0.75f));
    image_draw_transformed(sheet, *cross, px + 170, py - 120, 1, 0, white);
    // The variant is the background's index in name order, so this is the eleventh 640 x 480
    // image. Adding a background that sorts earlier moves the orb to another picture.
    if (variant == 10) {
        // The boss arena: the orb as the game draws it, a black silhouette, with part of its shield.
        image_draw_transformed(sheet, *orb, ox + 324.0f, oy + 84.0f, 1, 0, shadow);
        image_draw_transformed(sheet, *orb, ox + 320.0f, oy + 80.0f, 1, 0, rgb(0, 0, 0, 1));
        // Sixteen steps of PI / 8 go once round the orb at radius 96, with each piece turned to
        // its own angle.
        for (int i = 0; i < 16; i++) {
            float a = i * PI / 8;
            image_draw_transformed(sheet, *shield, ox + 320 + 96 * std::cos(a), oy + 80 + 96 * std::sin(a), 1,
                                   a, white);
        }
    }
}

// Every frame of a cutscene file as the player shows it over the background (the breathing
// effect at rest), named by file and frame, with its caption as the label.
void cinema_frames(const std::string &path, const Image &bg, std::vector<Named> *out)
{
    // A cutscene that cannot be opened or read adds no frames and is not an error, so the rest of
    // the sheet is still made.
    ALLEGRO_FILE *fp = al_fopen(path.c_str(), "rb");
    if (!fp)
        return;
    // Memory bitmaps need no display. The flag applies to bitmaps created after this call, so it
    // must come before the cinema is read, and it stays set afterwards.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    CINEMA *cinema = read_cinema_f(fp, path.c_str());
    al_fclose(fp);
    if (!cinema)
        return;
    std::vector<Image> pictures;
    for (int32_t i = 0; i < cinema->animations; i++) {
        // The first bitmap stands for the whole animation. One picture is pushed per animation,
        // which keeps the indices equal to the event parameters used below.
        Image img = image_from_bitmap(cinema->animation[i]->bitmaps->bitmap[0]);
        // The loader premultiplied the pictures already, and image_from_bitmap did it again.
        for (size_t k = 0; k < img.px.size(); k += 4) {
            // One division undoes one of the two multiplications: white at alpha 0.5 arrives as
            // 0.25 and goes back to 0.5. Fully transparent pixels are set to 0 to avoid dividing
            // by zero.
            float a = img.px[k + 3];
            for (int c = 0; c < 3; c++)
                img.px[k + c] = a > 0 ? img.px[k + c] / a : 0;
        }
        pictures.push_back(img);
    }
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is kept.
    const std::string file = path.substr(path.rfind('/') + 1);
    for (int32_t f = 0; f < cinema->frames; f++) {
        // Each frame starts from a fresh copy of the background, so pictures do not carry over
        // from the frame before. Numbers start at 1, as in "intro.cin 1: ".
        Named frame{file + " " + std::to_string(f + 1) + ": ", bg};
        for (int32_t e = 0; e < cinema->frame[f].events; e++) {
            const CINEMA_EVENT &event = cinema->frame[f].event[e];
            if (event.type == CINEMA_EVENT_ANIMATION && event.param >= 0 && event.param < cinema->animations)
                image_draw(frame.img, pictures[event.param], int(event.x), int(event.y));
            else if (event.type == CINEMA_EVENT_TEXT)
                frame.name += event.text;
        }
        out->push_back(frame);
    }
    destroy_cinema(cinema);
}

// A label of at most two lines, broken at a space.
Image two_line_label(const std::string &text)
{
    constexpr size_t line = 78;
    if (text.size() <= line)
        return label_image(text);
    // The search starts at index 78 itself, so a space right after 78 characters still leaves a
    // full first line.
    size_t cut = text.rfind(' ', line);
    cut = cut == std::string::npos ? line : cut;
    Image first = label_image(text.substr(0, cut)), second = label_image(text.substr(cut + 1));
    Image both = image_create(std::max(first.w, second.w), first.h + second.h);
    image_draw(both, first, 0, 0);
    image_draw(both, second, 0, first.h);
    return both;
}

} // namespace

// Positions are all worked out first, because the sheet's height must be known before it can be
// created; drawing follows in the same order.
bool contact_sheet(const std::string &graphics_dir, const std::string &cinema_dir,
                   const std::string &out_path)
{
    std::vector<Named> all = load_all(graphics_dir);
    if (all.empty()) {
        fprintf(stderr, "assetgen: no images in %s\n", graphics_dir.c_str());
        return false;
    }
    std::vector<const Named *> small, backgrounds;
    // The size alone decides: an image of exactly 640 x 480 is a background. The pointers lead
    // into all, which must not change from here on.
    for (const Named &n : all)
        (n.img.w == 640 && n.img.h == 480 ? backgrounds : small).push_back(&n);

    // This gives 2610 pixels: room for four pictures at game scale, or two doubled backgrounds,
    // which need 2590.
    const int pad = 10, width = 4 * (640 + pad) + pad;
    // First pass lays out the small images in rows; then the backgrounds two by two; then scenes.
    struct Place {
        const Named *n;
        int x, y;
    };
    std::vector<Place> places;
    int x = pad, y = pad, row_h = 0;
    for (const Named *n : small) {
        // A cell is as wide as the doubled image or its label, whichever is wider, so long names
        // do not run into the next cell. The extra 14 pixels hold the label.
        int w = std::max(n->img.w * 2, label_image(n->name).w), h = n->img.h * 2 + 14;
        if (x + w > width - pad) {
            x = pad;
            y += row_h + pad;
            row_h = 0;
        }
        places.push_back({n, x, y});
        x += w + pad;
        row_h = std::max(row_h, h);
    }
    y += row_h + pad;
    for (size_t i = 0; i < backgrounds.size(); i++)
        places.push_back(
            {backgrounds[i], int(pad + (i % 2) * (1280 + pad)), int(y + (i / 2) * (960 + 14 + pad))});
    // Adding 1 before halving rounds up, so an odd last background still gets a row. The blocks of
    // four below add 3 for the same reason: 11 scenes take 3 rows.
    y += int((backgrounds.size() + 1) / 2) * (960 + 14 + pad);
    int scenes_y = y;
    y += int((backgrounds.size() + 3) / 4) * (480 + 14 + pad);
    std::vector<Named> frames;
    // Cutscene frames need a background to lie on; without bg00 they are left out.
    if (const Image *bg = find(all, "bg00")) {
        cinema_frames(cinema_dir + "/intro.cin", *bg, &frames);
        cinema_frames(cinema_dir + "/ending.cin", *bg, &frames);
    }
    int frames_y = y;
    // Rows are 10 pixels taller than those of the scenes because a caption may take two lines.
    y += int((frames.size() + 3) / 4) * (480 + 24 + pad);

    Image sheet = image_create(width, y, rgb(0.22f, 0.22f, 0.24f));
    for (const Place &p : places) {
        image_draw(sheet, image_enlarge(p.n->img, 2), p.x, p.y);
        image_draw(sheet, label_image(p.n->name), p.x, p.y + p.n->img.h * 2 + 2);
    }
    for (size_t i = 0; i < backgrounds.size(); i++) {
        int sx = int(pad + (i % 4) * (640 + pad)), sy = int(scenes_y + (i / 4) * (480 + 14 + pad));
        scene(sheet, all, backgrounds[i]->img, sx, sy, int(i));
        image_draw(sheet, label_image(backgrounds[i]->name + " at game scale"), sx, sy + 482);
    }
    for (size_t i = 0; i < frames.size(); i++) {
        int sx = int(pad + (i % 4) * (640 + pad)), sy = int(frames_y + (i / 4) * (480 + 24 + pad));
        image_draw(sheet, frames[i].img, sx, sy);
        image_draw(sheet, two_line_label(frames[i].name), sx, sy + 482);
    }
    if (!image_save_png(sheet, out_path)) {
        fprintf(stderr, "assetgen: cannot write %s\n", out_path.c_str());
        return false;
    }
    return true;
}
