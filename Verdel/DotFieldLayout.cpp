/*
 * Lays out the dot field deterministically from a seed. The grid is centred in the size and
 * scanned row by row. Each free cell outside the calm margin gets a draw, which is compared with a
 * threshold that rises with distance from the zones. A second draw picks a dot, a vertical bar or
 * a horizontal bar, and a third picks a bar's length. Cells covered by bars are recorded, so the
 * scan skips them later.
 */
#include "Verdel/DotFieldLayout.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace tw {

double mulberry32Mix(std::uint32_t a) {
    std::uint32_t t = (a ^ (a >> 15)) * (a | 1u);
    t = (t + ((t ^ (t >> 7)) * (t | 61u))) ^ t;
    return double(t ^ (t >> 14)) * 0x1p-32;
}

namespace {

double distanceToCalm(double px, double py, std::span<const DotFieldZone> calm) {
    // With no zones the distance stays infinite, so every cell is clear and q is infinite; t is
    // then capped at 1 and the threshold is the full density.
    double d = std::numeric_limits<double>::infinity();
    for (const DotFieldZone& zone : calm) {
        double dx = std::fabs(px - zone.x) - zone.a;
        if (dx <= 0)
            dx = 0;
        const double e = std::hypot(dx, py - zone.y) - zone.r;
        if (e < d)
            d = e;
    }
    return d;
}

} // namespace

std::vector<DotFieldRect> dotFieldLayout(DotFieldSize size, double cell, std::uint32_t seed, double density,
                                         double ramp, double margin, std::span<const DotFieldZone> calm) {
    std::vector<DotFieldRect> rects;
    // Without a positive cell and a finite size the grid has no integer dimensions; beyond what an
    // integer holds it has none either.
    if (!(cell > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return rects;
    const double columnCount = std::floor(size.width / cell);
    const double rowCount = std::floor(size.height / cell);
    constexpr double largest = double(std::numeric_limits<std::int32_t>::max());
    if (!(rowCount >= 1) || !(columnCount >= 1) || rowCount > largest || columnCount > largest)
        return rects;
    const std::int64_t columns = std::int64_t(columnCount);
    const std::int64_t rows = std::int64_t(rowCount);

    // Example: width 105 and cell 10 give 10 columns and x0 = 2.5, so column 0 is centred at 7.5.
    const double x0 = (size.width - double(columns) * cell) * 0.5;
    const double y0 = (size.height - double(rows) * cell) * 0.5;
    const double inset = 0.3 * cell;
    const double side = inset + inset;

    auto centreX = [&](std::int64_t c) { return (double(c) + 0.5) * cell + x0; };
    auto centreY = [&](std::int64_t r) { return (double(r) + 0.5) * cell + y0; };
    auto clear = [&](std::int64_t r, std::int64_t c) {
        // NaN in either side is not clear.
        return distanceToCalm(centreX(c), centreY(r), calm) >= margin;
    };
    std::unordered_set<std::int64_t> occupied;
    auto key = [](std::int64_t r, std::int64_t c) { return r * 10000 + c; };
    auto isFree = [&](std::int64_t r, std::int64_t c) { return !occupied.contains(key(r, c)); };

    std::uint32_t state = seed;
    // draw reads ahead without moving the state, and advance then moves it by the number of draws
    // used: 1 for an empty cell, 2 for a dot, 3 for a bar.
    auto draw = [&](std::uint32_t k) { return mulberry32Mix(state + k * mulberry32Increment); };
    auto advance = [&](std::uint32_t k) { state += k * mulberry32Increment; };

    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            if (!isFree(r, c) || !clear(r, c))
                continue;
            const double cx = centreX(c);
            const double cy = centreY(r);
            const double q = (distanceToCalm(cx, cy, calm) - margin) / ramp;
            const double t = q < 1 ? q : 1;
            const double threshold = t * density;
            // Example: density 0.5, ramp 20 and margin 4, with a cell 14 from the nearest zone,
            // give q 0.5 and a threshold of 0.25; a draw above that leaves the cell empty.
            if (draw(1) > threshold) {
                advance(1);
                continue;
            }
            const double u2 = draw(2);
            // u2 below 0.2 asks for a vertical bar and u2 below 0.34 for a horizontal one. If a
            // vertical bar does not fit, a horizontal bar is still tried, because u2 < 0.34 also
            // holds.
            if (r + 1 < rows && u2 < 0.2 && isFree(r + 1, c) && clear(r + 1, c)) {
                const double u3 = draw(3);
                advance(3);
                const int n = u3 < 0.3 && r + 2 < rows && isFree(r + 2, c) && clear(r + 2, c) ? 3 : 2;
                for (int k = 0; k < n; ++k)
                    occupied.insert(key(r + k, c));
                rects.push_back({cx - inset, cy - inset, side, double(n - 1) * cell + side});
            } else if (u2 < 0.34 && c + 1 < columns && isFree(r, c + 1) && clear(r, c + 1)) {
                const double u3 = draw(3);
                advance(3);
                const int n = u3 < 0.3 && c + 2 < columns && isFree(r, c + 2) && clear(r, c + 2) ? 3 : 2;
                for (int k = 0; k < n; ++k)
                    occupied.insert(key(r, c + k));
                rects.push_back({cx - inset, cy - inset, double(n - 1) * cell + side, side});
            } else {
                occupied.insert(key(r, c));
                advance(2);
                rects.push_back({cx - inset, cy - inset, side, side});
            }
        }
    }
    return rects;
}

} // namespace tw
