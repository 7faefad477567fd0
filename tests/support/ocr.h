// Reading screenshots back with Tesseract, as a stand-in for a player's eyes.
#pragma once

#include <string>
#include <vector>

// The words Tesseract reads in a PNG file, or in its band of rows [top, bottom) when bottom > top,
// in reading order; empty when it could not run.
std::vector<std::string> ocr_words(const std::string &png_path, int top = 0, int bottom = 0);
// The words of `texts` (split at spaces) that are not among `read`, each read word matching once;
// a read word may carry stray commas and full stops after the wanted one.
std::vector<std::string> ocr_missing(const std::vector<std::string> &texts, std::vector<std::string> read);
