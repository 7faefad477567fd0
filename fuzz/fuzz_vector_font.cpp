// Fuzz target: the vector-font loader and measuring what it accepted.
#include "fuzz/fuzz_input.h"
#include "ovx/vector.h"

#include <cstdlib>

// Loads a vector font from the input, aborts on a negative height, and measures a text with the
// accepted font.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_quiet_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OVX_VECTOR_FONT *font = fuzz_load(data, size, ovx_load_vector_font_f);
    if (!font)
        return 0;
    if (font->height < 0)
        abort();
    char text[256];
    // Fills the text with the byte values 1 to 255, so every character code but the terminating
    // zero is measured.
    for (int i = 0; i < 255; i++)
        text[i] = static_cast<char>(i + 1);
    text[255] = 0;
    ovx_get_morphed_vector_text_width(font, text, 2);
    ovx_destroy_vector_font(font);
    return 0;
}
