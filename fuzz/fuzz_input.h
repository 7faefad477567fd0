// Shared by the fuzz targets of file loaders: the input as a read-only Allegro file, the set-ups
// they need before the first input, and the check that a loader leaves no resource behind.
#pragma once

#include "ovx/resource.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Allegro's system without a display. Loaders may report bad headers on standard output, which
// would flood the fuzzer's console, so it goes nowhere. libFuzzer ignores what LLVMFuzzerInitialize
// returns, so a set-up that fails aborts rather than fuzzing nothing.
inline int fuzz_init_quiet_system()
{
    if (!freopen("/dev/null", "w", stdout) || !al_install_system(ALLEGRO_VERSION_INT, nullptr))
        abort();
    return 0;
}

// The quiet system with the image add-on, for loaders of files that embed images.
inline int fuzz_init_image_system()
{
    fuzz_init_quiet_system();
    if (!al_init_image_addon())
        abort();
    return 0;
}

// Null for an empty input (a memory file cannot be empty).
inline ALLEGRO_FILE *fuzz_open(const uint8_t *data, size_t size)
{
    if (size == 0)
        return nullptr;
    return al_open_memfile(const_cast<uint8_t *>(data), static_cast<int64_t>(size), "r");
}

// What `loader` makes of the input opened as a file; null for an empty input.
template <typename Loader>
auto fuzz_load(const uint8_t *data, size_t size, Loader loader) -> decltype(loader(nullptr))
{
    ALLEGRO_FILE *fp = fuzz_open(data, size);
    if (!fp)
        return nullptr;
    auto result = loader(fp);
    al_fclose(fp);
    return result;
}

// A refused file, and a loaded one once destroyed, must leave no bitmap or font registered.
inline void fuzz_check_nothing_registered()
{
    if (ovx_resources != 0)
        abort();
}
