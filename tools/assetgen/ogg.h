// Ogg Vorbis files from synthesised sounds, through libvorbisenc.
#pragma once

#include "synth.h"

#include <cstdint>
#include <string>

// Encodes a mono sound at VBR quality -0.1 to 1.0. The stream serial number is given, not
// random, so the same sound always gives the same file.
bool ogg_write(const Sound &snd, const std::string &path, uint32_t serial, float quality);
