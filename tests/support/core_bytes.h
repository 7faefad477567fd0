// Byte-level fixtures for the framework's file formats: build a file byte by byte, read it through
// an Allegro memory file, and capture what a writer produced.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CoreBytes {
    std::vector<uint8_t> data;

    CoreBytes &u8(int v);
    CoreBytes &le16(int v);
    CoreBytes &le32(int64_t v);
    CoreBytes &text(const std::string &s); // the characters only, no terminator
    CoreBytes &zeros(int n);
    CoreBytes &text_float(const std::string &printed); // length byte, then the characters
    CoreBytes &append(const std::vector<uint8_t> &bytes);
};

// A read-only Allegro file over the bytes (which must outlive it).
ALLEGRO_FILE *core_open_bytes(std::vector<uint8_t> &bytes);
// What `writer` wrote to an Allegro file, up to the position it left the file at.
std::vector<uint8_t> core_capture(const std::function<void(ALLEGRO_FILE *)> &writer);
// The contents of a file on disk (empty if it cannot be read).
std::vector<uint8_t> core_read_file(const std::string &path);
// Writes the bytes to a file on disk.
bool core_write_file(const std::string &path, const std::vector<uint8_t> &bytes);
