/*
 * Finds the first stop at or beyond t and blends towards it from the stop before.
 */
#include "assets/generator/colour_ramp.h"

// stops must hold at least one entry, since the first is read unconditionally.
Rgb rampColour(std::span<const RampStop> stops, int t) {
    if (t <= stops.front().at) return stops.front().colour;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            // Here t lies above the previous stop, so the divisor is positive even if two stops
            // share a position. Between stops at 0 and 64, t = 16 mixes with 64 of 256.
            return mixRgb(stops[i - 1].colour, stops[i].colour,
                          (t - stops[i - 1].at) * RampOne / (stops[i].at - stops[i - 1].at));
        }
    }
    return stops.back().colour;
}
