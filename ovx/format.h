/// @file
/// Helpers shared by the binary formats of the framework's optional modules: the 16-byte header of
/// magic text and zero bytes, and what a file can still hold.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Bytes of the header every framework file format starts with: a magic text, zero bytes, a version byte.
constexpr int OVX_FORMAT_HEADER_SIZE = 16;

/// The header's bytes up to its first zero byte equal the magic text exactly.
bool ovx_format_header_matches(const char *header, const char *magic);
/// Reads a header; false when it is short or does not match. Its last byte (the format version of
/// most formats) goes to *version when that is not null.
bool ovx_read_format_header(ALLEGRO_FILE *fp, const char *magic, int *version);
/// The magic text, zero bytes, and a version byte of 0; false when it could not all be written.
bool ovx_write_format_header(ALLEGRO_FILE *fp, const char *magic);
/// Neither the end of the file nor an error was met.
bool ovx_file_ok(ALLEGRO_FILE *fp);
/// Bytes between the position and the end; a file of unknown size counts as holding 64 MiB more,
/// so counts read from a file never allocate beyond what it can hold.
int64_t ovx_file_bytes_left(ALLEGRO_FILE *fp);

OVX_END_DECLS
