// Fuzz target: the settings file of a font (its glyph rectangles), loaded beside a fixed page
// image, then measured and wrapped.
#include "fuzz/fuzz_input.h"
#include "ovx/font.h"

#include <allegro5/allegro_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Writes each input as the settings file beside a page image made once at start-up, then loads the
// font by the image's path. An accepted font must keep its glyphs inside the page before it is
// measured and wrapped. The three paths are shared: make_page sets them, each run rewrites the
// settings file, and remove_files uses them at exit.
std::string dir, page_name, settings_name;

void remove_files()
{
    remove(settings_name.c_str());
    remove(page_name.c_str());
    // The directory goes last because it can only be removed once it is empty.
    remove(dir.c_str());
}

bool make_page()
{
    const char *tmp = getenv("TMPDIR");
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexmoor-fuzz-font-XXXXXX";
    // mkdtemp replaces the X's in dir itself, so the file names can only be built after it.
    if (!mkdtemp(dir.data()))
        return false;
    page_name = dir + "/page.png";
    settings_name = dir + "/page.ini";
    atexit(remove_files);
    ALLEGRO_BITMAP *page = al_create_bitmap(64, 32);
    if (!page)
        return false;
    al_set_target_bitmap(page);
    al_clear_to_color(al_map_rgba(255, 255, 255, 255));
    bool saved = al_save_bitmap(page_name.c_str(), page);
    al_destroy_bitmap(page);
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_image_system();
    if (!make_page()) {
        fprintf(stderr, "fuzz_font_ini: cannot set up the page image\n");
        exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Allegro's own INI parser can loop on malformed UTF-8; font settings files are plain text.
    for (size_t i = 0; i < size; i++) {
        if (data[i] >= 0x80)
            return 0;
    }
    FILE *fp = fopen(settings_name.c_str(), "wb");
    if (!fp)
        abort();
    fwrite(data, 1, size, fp);
    fclose(fp);

    OVX_FONT *font = ovx_load_font(page_name.c_str());
    if (!font)
        return 0;
    for (const OVX_FONT_GLYPH &glyph : font->glyph) {
        // The limits are the 64 by 32 size used in make_page and must change with it. A glyph at x
        // 60 may be 4 wide, but 5 would reach 65 and abort.
        if (glyph.x < 0 || glyph.y < 0 || glyph.width < 0 || glyph.height < 0 || glyph.x + glyph.width > 64 ||
            glyph.y + glyph.height > 32)
            abort();
    }
    ovx_get_text_width(font, "The quick brown fox");
    ovx_get_font_line_height(font);
    static OVX_TEXT_LINES lines;
    ovx_create_text_line_data(&lines, font, "The quick brown fox\njumps over the lazy dog", 40, 8);
    ovx_destroy_font(font);
    return 0;
}
