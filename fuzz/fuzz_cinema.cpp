// Fuzzes the cutscene reader: header, counts, frames, events and the animations it embeds.
#include "fuzz/fuzz_input.h"
#include "game/front/cinema.h"

#include <allegro5/allegro.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Feeds the input to the cutscene reader and aborts, which the fuzzer reports as a crash, if an
// accepted cinema breaks a count limit, text termination or event order.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_image_system();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CINEMA *cinema = fuzz_load(data, size, [](ALLEGRO_FILE *fp) { return read_cinema_f(fp, "fuzz.cin"); });
    if (!cinema) {
        fuzz_check_nothing_registered();
        return 0;
    }
    // Checked before the loops, which use these counts as bounds for indexing.
    if (cinema->animations < 0 || cinema->animations > CINEMA_MAX_ANIMATIONS || cinema->frames < 0 ||
        cinema->frames > CINEMA_MAX_FRAMES)
        abort();
    for (int32_t i = 0; i < cinema->frames; i++) {
        const CINEMA_FRAME &frame = cinema->frame[i];
        if (frame.events < 0 || frame.events > CINEMA_MAX_EVENTS)
            abort();
        // Starts afresh for each frame, so a caption in one frame does not forbid pictures in the
        // next.
        bool text_seen = false;
        for (int32_t j = 0; j < frame.events; j++) {
            const CINEMA_EVENT &e = frame.event[j];
            // The search stops at the field's size, so unterminated text aborts before
            // cinema_speaker_prefix gets it.
            if (memchr(e.text, 0, sizeof(e.text)) == nullptr)
                abort();
            // Captions come after every picture of their frame.
            if (e.type == CINEMA_EVENT_TEXT)
                text_seen = true;
            else if (text_seen)
                abort();
            // The result is dropped; the call only exercises the function on loaded text.
            cinema_speaker_prefix(e.text);
        }
    }
    destroy_cinema(cinema);
    fuzz_check_nothing_registered();
    return 0;
}
