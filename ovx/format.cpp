// Helpers shared by the binary formats of the framework's optional modules.
#include "ovx/format.h"

#include <cstring>

// Reads, writes and compares the fixed-size header that opens a binary file, and reports whether
// and how far that file can still be read.
bool ovx_format_header_matches(const char *header, const char *magic)
{
    size_t n = strnlen(header, OVX_FORMAT_HEADER_SIZE);
    return n == strlen(magic) && !memcmp(header, magic, n);
}

bool ovx_read_format_header(ALLEGRO_FILE *fp, const char *magic, int *version)
{
    char header[OVX_FORMAT_HEADER_SIZE] = {};
    if (al_fread(fp, header, OVX_FORMAT_HEADER_SIZE) != size_t(OVX_FORMAT_HEADER_SIZE))
        return false;
    // Stored before the magic text is compared, so it is set even on a mismatch; a byte of 255
    // arrives as -1.
    if (version)
        *version = static_cast<signed char>(header[OVX_FORMAT_HEADER_SIZE - 1]);
    return ovx_format_header_matches(header, magic);
}

bool ovx_write_format_header(ALLEGRO_FILE *fp, const char *magic)
{
    char header[OVX_FORMAT_HEADER_SIZE] = {};
    // Copies at most 15 bytes, so the version byte stays 0 even for a longer magic text.
    memcpy(header, magic, strnlen(magic, OVX_FORMAT_HEADER_SIZE - 1));
    return al_fwrite(fp, header, OVX_FORMAT_HEADER_SIZE) == size_t(OVX_FORMAT_HEADER_SIZE);
}

bool ovx_file_ok(ALLEGRO_FILE *fp)
{
    return !al_feof(fp) && !al_ferror(fp);
}

int64_t ovx_file_bytes_left(ALLEGRO_FILE *fp)
{
    int64_t size = al_fsize(fp), position = al_ftell(fp);
    if (size < 0 || position < 0)
        return int64_t(1) << 26;
    return size - position;
}
