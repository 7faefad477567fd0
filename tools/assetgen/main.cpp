// assetgen: writes every file of the game's data directory from code kept in this folder.
//   assetgen [--out DIR] [--contact-sheet FILE.png] [--icons THEME_DIR NAME]
//   assetgen --example platformer|rockfield DIR
// With --contact-sheet it also draws the generated images onto one sheet for review; with --icons
// it writes the desktop icon at every theme size as THEME_DIR/NxN/apps/NAME.png.
// --example writes the data folder of one of the framework's example games instead.
// The marker data/ovx.dat is written last, so its presence means the directory is complete.
#include "art.h"
#include "contact.h"
#include "examples.h"
#include "files.h"
#include "imageio.h"
#include "music.h"
#include "sfx.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    std::string out = "data", sheet, icons, icon_name, example;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--example") && i + 2 < argc) {
            example = argv[++i];
            out = argv[++i];
        } else if (!strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!strcmp(argv[i], "--contact-sheet") && i + 1 < argc) {
            sheet = argv[++i];
        } else if (!strcmp(argv[i], "--icons") && i + 2 < argc) {
            icons = argv[++i];
            icon_name = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: assetgen [--out DIR] [--contact-sheet FILE.png] [--icons THEME_DIR NAME]\n"
                    "       assetgen --example platformer|rockfield DIR\n");
            return 2;
        }
    }
    if (!imageio_init()) {
        fprintf(stderr, "assetgen: cannot start Allegro and its image and font add-ons\n");
        return 1;
    }
    if (example == "platformer")
        return example_write_platformer(out) ? 0 : 1;
    if (example == "rockfield")
        return example_write_rockfield(out) ? 0 : 1;
    if (!example.empty()) {
        fprintf(stderr, "assetgen: no example called %s\n", example.c_str());
        return 2;
    }
    // A stale marker must not vouch for a half-written directory.
    remove((out + "/ovx.dat").c_str());
    const std::string graphics = out + "/graphics", fonts = out + "/fonts", sounds = out + "/sounds",
                      music = out + "/music", cinema = out + "/cinema";
    bool ok = files_make_dir(out) && files_make_dir(graphics) && files_make_dir(fonts) &&
              files_make_dir(sounds) && files_make_dir(music) && files_make_dir(cinema) &&
              music_write_all(music) && files_write_fonts(fonts) && sfx_write_all(sounds) &&
              art_write_sprites(graphics) && art_write_ui(graphics) && art_write_backgrounds(graphics) &&
              art_write_title(graphics, fonts + "/isle_of_the_dead.ttf") && art_write_cinema(cinema) &&
              files_write_marker(out, "Vexmoor data");
    if (ok && !icons.empty())
        ok = files_make_dir(icons) && art_write_icons(icons, icon_name.c_str());
    if (ok && !sheet.empty())
        ok = contact_sheet(graphics, cinema, sheet);
    return ok ? 0 : 1;
}
