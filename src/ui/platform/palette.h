// The 16 colours of the attribute byte (bits 0-3 the foreground index, 4-7 the background) and
// their mapping on a monochrome display.
#pragma once

#include <cstdint>

namespace kelp::platform {

struct Rgb {
    uint8_t r, g, b;
};

// Index 6 is 192,128,0 and index 11 is 0,128,255, as programs were drawn for.
constexpr Rgb kPalette[16] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},   {128, 0, 128},   {192, 128, 0}, {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 128, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0}, {255, 255, 255},
};

// An attribute as a monochrome display shows it: 0x70 up to 0x8F become reverse (0x70); the
// others become blue on black (9 bright, 1 not) when their foreground is blue, else grey (14
// bright, 7 not).
constexpr uint8_t mono_attribute(uint8_t a) {
    if (a >= 0x70 && a <= 0x8F) return 0x70;
    uint8_t fg = a & 0x0F;
    bool bright = fg & 0x08;
    if ((fg & 0x07) == 1) return bright ? 9 : 1;
    return bright ? 14 : 7;
}

}  // namespace kelp::platform
