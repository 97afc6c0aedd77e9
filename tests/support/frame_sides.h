#pragma once
// A frame's sides as a page holds them: the box of its dark dots, and for each side whether
// it runs whole (a dark dot within the side's band at every place along it), how thick it is
// and whether anything is dark inside the frame.

#include <algorithm>
#include <string>
#include <vector>

namespace qm::test {

struct FrameSides {
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // the dark dots' box, inclusive
    // Places along each side (top, right, bottom, left) where its band has no dark dot.
    int gaps[4] = {0, 0, 0, 0};
    // The least and the most dark dots across each side's band along its length.
    int thinnest[4] = {0, 0, 0, 0};
    int thickest[4] = {0, 0, 0, 0};
    // Dark dots inside the box, past each side's band.
    int inside = 0;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool whole() const {
        return found && std::all_of(std::begin(gaps), std::end(gaps), [](int g) { return g == 0; });
    }
    std::string describe() const {
        if (!found) return "no dark dot";
        static const char* const kNames[] = {"top", "right", "bottom", "left"};
        std::string s = std::to_string(width()) + " x " + std::to_string(height()) + " dots;";
        for (int i = 0; i < 4; ++i)
            s += std::string(" ") + kNames[i] + " " + std::to_string(gaps[i]) + " gaps, " +
                 std::to_string(thinnest[i]) + "-" + std::to_string(thickest[i]) + " thick;";
        return s + " " + std::to_string(inside) + " inside";
    }
};

// `dark(x, y)` for 0 <= x < width, 0 <= y < height; `band` dots from the box's edge count as
// the side. Corners (a band's width from each end) are left out of the thickness.
template <class Dark>
FrameSides frameSides(int width, int height, Dark dark, int band) {
    FrameSides f;
    f.left = width;
    f.top = height;
    f.right = -1;
    f.bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) continue;
            f.left = std::min(f.left, x);
            f.right = std::max(f.right, x);
            f.top = std::min(f.top, y);
            f.bottom = std::max(f.bottom, y);
        }
    }
    if (f.right < 0) return f;
    f.found = true;
    // Dark dots across the band of a side at a place along it.
    const auto across = [&](int side, int at) {
        int n = 0;
        for (int k = 0; k < band; ++k) {
            switch (side) {
                case 0:
                    n += f.top + k <= f.bottom && dark(at, f.top + k);
                    break;
                case 1:
                    n += f.right - k >= f.left && dark(f.right - k, at);
                    break;
                case 2:
                    n += f.bottom - k >= f.top && dark(at, f.bottom - k);
                    break;
                default:
                    n += f.left + k <= f.right && dark(f.left + k, at);
                    break;
            }
        }
        return n;
    };
    for (int side = 0; side < 4; ++side) {
        const bool row = side % 2 == 0;
        const int from = row ? f.left : f.top;
        const int to = row ? f.right : f.bottom;
        f.thinnest[side] = band;
        f.thickest[side] = 0;
        for (int at = from; at <= to; ++at) {
            const int n = across(side, at);
            if (n == 0) ++f.gaps[side];
            if (at < from + band || at > to - band) continue;
            f.thinnest[side] = std::min(f.thinnest[side], n);
            f.thickest[side] = std::max(f.thickest[side], n);
        }
    }
    for (int y = f.top + band; y <= f.bottom - band; ++y)
        for (int x = f.left + band; x <= f.right - band; ++x) f.inside += dark(x, y) ? 1 : 0;
    return f;
}

}  // namespace qm::test
