// Blending one row of RGB565 pixels into another: the inner loops of quad drawing.
#pragma once
#include <cstdint>

// destination[i] += source[i] component by component, each clamped at full intensity.
void addSaturatedRow(uint16_t* destination, const uint16_t* source, int32_t count);
// destination[i] = source[i] * sourceWeight + destination[i] * destinationWeight, weights in 255ths,
// rounded, each component clamped at full intensity.
void blendWeightedRow(uint16_t* destination, const uint16_t* source, int32_t count, int32_t sourceWeight,
                      int32_t destinationWeight);
