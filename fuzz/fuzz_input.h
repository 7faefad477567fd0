// Shared by the fuzz targets of file loaders: the input as a read-only Allegro file, and the
// set-ups they need before the first input.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdio>

// Allegro's system without a display. Loaders may report bad headers on standard output, which
// would flood the fuzzer's console, so it goes nowhere. 0 on success, as LLVMFuzzerInitialize returns.
inline int fuzz_init_quiet_system()
{
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    return al_install_system(ALLEGRO_VERSION_INT, nullptr) ? 0 : 1;
}

// Null for an empty input (a memory file cannot be empty).
inline ALLEGRO_FILE *fuzz_open(const uint8_t *data, size_t size)
{
    if (size == 0)
        return nullptr;
    return al_open_memfile(const_cast<uint8_t *>(data), static_cast<int64_t>(size), "r");
}
