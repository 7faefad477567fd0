// The line-art typeface of the example games: each glyph a few straight strokes on a 4 x 6 grid,
// written as a vector font and drawn into the bitmap-font sheets the framework grabs fonts from.
#pragma once

#include "raster.h"

#include <string>
#include <vector>

// Grid units a glyph advances the pen by; its strokes lie within x 0 to 4, y 0 (cap) to 6 (baseline).
constexpr float STROKE_ADVANCE = 6;
constexpr float STROKE_CAP_HEIGHT = 6;

struct Stroke {
    float x1, y1, x2, y2;
};

// The strokes of a byte value: upper case for letters of either case, none for a space or a byte
// the typeface lacks (stroke_has_glyph tells those apart).
std::vector<Stroke> stroke_glyph(int c);
bool stroke_has_glyph(int c);

// A sheet of the characters 32 to 126 as the framework's sheet loader reads them: white strokes
// on black cells, cells separated by yellow. `unit` pixels per grid step, strokes `weight` wide.
Image stroke_sheet(float unit, float weight);

// Writes the typeface as a framework vector font (coordinates in grid units), every segment in
// the colour given (drawing tints it anyway) and 1 unit thick.
bool stroke_write_vector_font(const std::string &path);
