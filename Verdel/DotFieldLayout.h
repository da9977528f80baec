#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tw {

// A calm zone of a dot field: every point within `r` of the horizontal segment from (x - a, y) to
// (x + a, y); with `a` 0 a circle.
struct DotFieldZone {
    double x = 0;
    double y = 0;
    double a = 0;
    double r = 0;
};

// A dot or bar of a dot field, in the field's space (origin top-left, y down).
struct DotFieldRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const DotFieldRect&, const DotFieldRect&) = default;
};

struct DotFieldSize {
    double width = 0;
    double height = 0;
};

// The rectangles of a dot field, in the order they are made: a grid of `cell`-sized cells centred in
// `size`, scanned row by row, each cell given a dot, a two- or three-cell bar or nothing by a seeded
// mulberry32 stream, with no marks within `margin` of the calm zones and the chance of a mark rising
// over `ramp` to `density`. The same arguments always give the same rectangles. A cell that is not
// positive or a size that is not finite (no finite grid) gives none.
std::vector<DotFieldRect> dotFieldLayout(DotFieldSize size, double cell, std::uint32_t seed, double density,
                                         double ramp, double margin, std::span<const DotFieldZone> calm);

// The stream's draw for a state: the mixing function, in [0, 1).
double mulberry32Mix(std::uint32_t state);
inline constexpr std::uint32_t mulberry32Increment = 0x6D2B79F5u;

} // namespace tw
