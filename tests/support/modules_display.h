// Fixtures for the framework's optional modules. For drawing, the framework runs with a real
// 640 x 480 window (virtual 640 x 480) under Xvfb, and tests draw through the default view into an
// off-screen canvas of the same size whose pixels they read back.
#pragma once

#include <allegro5/allegro.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class ModulesDisplayTest : public testing::Test
{
  protected:
    static constexpr int WIDTH = 640, HEIGHT = 480;

    void SetUp() override;
    void TearDown() override;

    // Clears the canvas to transparent black (or the colour) and draws on it from now on.
    void clear(ALLEGRO_COLOR color = al_map_rgba(0, 0, 0, 0));
    // Every pixel of the canvas as 8-bit RGBA packed into 0xRRGGBBAA, row by row.
    std::vector<uint32_t> pixels();
    uint32_t pixel(int x, int y) { return pixels()[y * WIDTH + x]; }

    ALLEGRO_BITMAP *canvas = nullptr;
};

// The framework without a display: files, memory bitmaps and measuring.
class ModulesHeadlessTest : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
};

// A pixel value of the canvas.
constexpr uint32_t modules_rgba(int r, int g, int b, int a)
{
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}
