/*
 * Plain arithmetic with no shared state: two roundings that work in tenths, a dot scale and an
 * aspect-keeping fit.
 */
#include "foundation/convert_ext.h"

#include <algorithm>
#include <cmath>

namespace qm {

double fixedToType(double x) {
    const double tenths = std::round(x * 10 * 1e9) / 1e9;
    return std::ceil(tenths) / 10;
}

double fixed1ToZeroOrFive(double x) {
    auto a = static_cast<long long>(std::round(x * 10));  // halves away from zero
    // The second modulo keeps d in 0 to 9 for negatives: -0.3 gives a = -3 and d = 7, then a = -10
    // and -5, so -0.5.
    const long long d = ((a % 10) + 10) % 10;
    a -= d;
    if (d >= 3 && d <= 7) {
        a += 5;
    } else if (d >= 8) {
        a += 10;
    }
    return double(a) / 10;
}

QSizeF dotToMm(const QSizeF& dots) {
    return {dots.width() / 12, dots.height() / 12};
}

QSizeF znContainIn(const QSizeF& s, const QSizeF& c, bool fillWithRadio) {
    const double w = s.width(), h = s.height();
    if (w > c.width()) {
        const QSizeF candidate(c.width(), h * c.width() / w);
        if (candidate.height() <= c.height()) return candidate;
        // At full width it is too tall, so the height decides: 200 x 100 into 100 x 40 gives 80 x
        // 40.
        return {w * c.height() / h, c.height()};
    }
    if (h <= c.height()) {
        if (!fillWithRadio || w <= 0 || h <= 0) return s;
        const double k = std::min(c.width() / w, c.height() / h);
        return {w * k, h * k};
    }
    return {w * c.height() / h, c.height()};
}

}  // namespace qm
