// Fuzzes the greedy word wrap with texts such as cutscene captions bring: any bytes, any widths and
// indents. Every line must fit its record, the line count its array, and the wrap must end.
#include "game/text.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

ALLEGRO_FONT *builtin;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!al_init() || !al_init_font_addon())
        abort();
    builtin = al_create_builtin_font();
    if (!builtin)
        abort();
    return 0;
}

// Two bytes choose the width (0 to 1023 pixels) and one the indent (0 to 255); the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    float width = static_cast<float>((data[0] | data[1] << 8) & 1023);
    float indent = static_cast<float>(data[2]);
    std::string text(reinterpret_cast<const char *>(data + 3), size - 3);
    static TEXT_LINE_DATA lines;
    create_text_line_data(&lines, builtin, text.c_str(), width, indent);
    if (lines.lines < 0 || lines.lines > TEXT_LINE_MAX_LINES || lines.font != builtin)
        abort();
    for (int i = 0; i < lines.lines; i++)
        if (memchr(lines.line[i], '\0', TEXT_LINE_SIZE) == nullptr)
            abort();
    return 0;
}
