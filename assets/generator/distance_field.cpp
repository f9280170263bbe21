/*
 * Approximates each pixel's distance to the mask's border with integer steps. Pixels beside the
 * border get their value at once, then a forward and a backward sweep spread it to the others.
 * Values travel only between pixels of the same kind, so inside and outside are solved in one
 * array without disturbing each other.
 */
#include "assets/generator/distance_field.h"
#include <algorithm>

bool maskAt(const Mask& mask, int x, int y) {
    return x >= 0 && y >= 0 && x < mask.width && y < mask.height &&
           mask.set[static_cast<std::size_t>(y * mask.width + x)];
}

std::vector<int> chamferDistances(const Mask& mask) {
    // Stands for a distance not found yet. A mask that is entirely set or entirely clear has no
    // border and keeps this value everywhere.
    const int far = (mask.width + mask.height) * ChamferDiagonal;
    std::vector<int> distance(mask.set.size());
    for (std::size_t i = 0; i < distance.size(); ++i) {
        const int x = static_cast<int>(i) % mask.width, y = static_cast<int>(i) / mask.width;
        const bool inside = mask.set[i];
        // A pixel beside one of the other kind is one step from the border.
        bool border = false;
        // Looks right, left, down and up. Neighbours outside the mask are skipped, so the
        // picture's edge does not count as a border.
        for (int d = 0; d < 4 && !border; ++d) {
            const int nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
            if (nx >= 0 && ny >= 0 && nx < mask.width && ny < mask.height)
                border = maskAt(mask, nx, ny) != inside;
        }
        distance[i] = border ? ChamferStep : far;
    }
    auto relax = [&](int x, int y, int dx, int dy, int cost) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= mask.width || ny >= mask.height) return;
        const std::size_t here = static_cast<std::size_t>(y * mask.width + x),
                          there = static_cast<std::size_t>(ny * mask.width + nx);
        // A neighbour of the other kind measures towards this side, so its distance says nothing
        // about this pixel.
        if (mask.set[here] == mask.set[there])
            distance[here] = std::min(distance[here], distance[there] + cost);
    };
    // Carries distances from the left and from above, neighbours this sweep has already visited.
    // Next to a border pixel at 3, a straight step gives 6 and a diagonal one 7.
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            relax(x, y, -1, 0, ChamferStep);
            relax(x, y, 0, -1, ChamferStep);
            relax(x, y, -1, -1, ChamferDiagonal);
            relax(x, y, 1, -1, ChamferDiagonal);
        }
    }
    // Runs in the opposite order, so that distances also arrive from the right and from below.
    for (int y = mask.height - 1; y >= 0; --y) {
        for (int x = mask.width - 1; x >= 0; --x) {
            relax(x, y, 1, 0, ChamferStep);
            relax(x, y, 0, 1, ChamferStep);
            relax(x, y, 1, 1, ChamferDiagonal);
            relax(x, y, -1, 1, ChamferDiagonal);
        }
    }
    return distance;
}
