// Shared by the fuzz targets of the framework's optional modules: Allegro's system without a
// display, and the input as a read-only Allegro file.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include <cstdint>
#include <cstdio>

// Loaders may report bad headers on standard output; that would flood the fuzzer's console.
inline int modules_fuzz_init()
{
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    return al_install_system(ALLEGRO_VERSION_INT, nullptr) ? 0 : 1;
}

// Null for an empty input (a memory file cannot be empty).
inline ALLEGRO_FILE *modules_fuzz_open(const uint8_t *data, size_t size)
{
    if (size == 0)
        return nullptr;
    return al_open_memfile(const_cast<uint8_t *>(data), static_cast<int64_t>(size), "r");
}
