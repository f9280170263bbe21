// Chamfer distances over a mask, for bevels, outlines and glows.
#pragma once
#include <vector>

inline constexpr int ChamferStep = 3;     // one pixel across or down
inline constexpr int ChamferDiagonal = 4; // one pixel diagonally

struct Mask {
    int width = 0;
    int height = 0;
    std::vector<bool> set; // row-major
};

// Whether (x, y) is set; false outside the mask.
bool maskAt(const Mask& mask, int x, int y);
// For every pixel, the chamfer distance (in ChamferStep units per pixel) to the nearest pixel whose
// membership differs: inside pixels measure to the outside and outside pixels to the inside.
std::vector<int> chamferDistances(const Mask& mask);
