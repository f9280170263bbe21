// Colour gradients given by stops along 0..RampOne.
#pragma once
#include "assets/generator/image.h"
#include <span>

inline constexpr int RampOne = 256;

struct RampStop {
    int at; // 0..RampOne, ascending along the ramp
    Rgb colour;
};

// The colour at t, mixed linearly between the stops around it; the end colours beyond the ends.
Rgb rampColour(std::span<const RampStop> stops, int t);
