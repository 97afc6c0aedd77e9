#pragma once
// Number and size conversions of the editor and the print workbench.

#include <QSizeF>

namespace qm {

// x rounded up to one decimal: ceil(x × 10) / 10. The product is first rounded to 1e-9, so a
// computed 1.2 (12.000000000000002 tenths) stays 1.2 instead of climbing to 1.3.
double fixedToType(double x);

// x brought to a multiple of 0.5 by its first decimal: 1.24 → 1.0, 1.25 → 1.5, 1.74 → 1.5,
// 1.77 → 2.0, −0.3 → −0.5.
double fixed1ToZeroOrFive(double x);

// Printer dots to millimetres at 12 dots per millimetre.
QSizeF dotToMm(const QSizeF& dots);

// Fits size s into container c keeping its aspect ratio; with fillWithRadio a size that already
// fits is scaled up until one side touches the container.
QSizeF znContainIn(const QSizeF& s, const QSizeF& c, bool fillWithRadio = true);

}  // namespace qm
