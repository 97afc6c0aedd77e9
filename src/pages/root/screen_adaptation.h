#pragma once
// Sizes designed for a 1920 × 1080 window, scaled to the window in use.

#include <QSizeF>

namespace qm::pages::ScreenAdaptation {

inline const QSizeF kDesignSize(1920, 1080);

void configure(const QSizeF& viewSize);
QSizeF viewSize();
// A designed width in the current window; 1 to 1 until the window has a size.
double scaleWidth(double designedWidth);

}  // namespace qm::pages::ScreenAdaptation
