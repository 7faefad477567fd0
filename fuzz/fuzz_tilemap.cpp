// Fuzz target: the tilemap loader, and saving what it accepted.
#include "fuzz/fuzz_input.h"
#include "ovx/tilemap.h"

#include <cstdlib>
#include <vector>

// Loads a tilemap from the input, checks its layer count, saves it to memory and loads the result
// again. The second map must have the same layers, sizes and cells, or the run aborts. Refused
// input ends the run, and a failed save only skips the comparison.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_init_quiet_system();
}

namespace
{

OVX_TILEMAP *load(const uint8_t *data, size_t size)
{
    return fuzz_load(data, size, ovx_load_tilemap_f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OVX_TILEMAP *tilemap = load(data, size);
    if (!tilemap)
        return 0;
    if (tilemap->layers < 0 || tilemap->layers > OVX_TILEMAP_MAX_LAYERS)
        abort();
    // The same layout again: cells as read, six text floats of at most 256 bytes per layer.
    std::vector<uint8_t> saved(size + tilemap->layers * 6 * 256 + 64);
    // With two layers the buffer has room for the input size plus 3136 bytes: 2 * 6 * 256 + 64.
    ALLEGRO_FILE *fp = al_open_memfile(saved.data(), static_cast<int64_t>(saved.size()), "w");
    if (fp && ovx_save_tilemap_f(tilemap, fp)) {
        int64_t length = al_ftell(fp);
        al_fclose(fp);
        // Marks the file as closed, so the close further down acts only when the save failed.
        fp = nullptr;
        OVX_TILEMAP *again = load(saved.data(), static_cast<size_t>(length));
        if (!again || again->layers != tilemap->layers)
            abort();
        for (int i = 0; i < tilemap->layers; i++) {
            const OVX_TILEMAP_LAYER *a = tilemap->layer[i], *b = again->layer[i];
            // Sizes are compared first, so the cell loops stay within both layers.
            if (a->width != b->width || a->height != b->height)
                abort();
            for (int r = 0; r < a->height; r++) {
                for (int c = 0; c < a->width; c++) {
                    if (a->data[r][c] != b->data[r][c])
                        abort();
                }
            }
        }
        ovx_destroy_tilemap(again);
    }
    if (fp)
        al_fclose(fp);
    ovx_destroy_tilemap(tilemap);
    return 0;
}
