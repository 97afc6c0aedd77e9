/*
 * Holds the window size in one process-wide static and scales designed widths against it.
 */
#include "pages/root/screen_adaptation.h"

namespace qm::pages::ScreenAdaptation {

namespace {
QSizeF& current() {
    static QSizeF size;
    return size;
}
}  // namespace

void configure(const QSizeF& viewSize) {
    current() = viewSize;
}

QSizeF viewSize() {
    return current();
}

double scaleWidth(double designedWidth) {
    if (current().width() <= 0) return designedWidth;
    // A 960 wide window turns a designed 100 into 50.
    return designedWidth * current().width() / kDesignSize.width();
}

}  // namespace qm::pages::ScreenAdaptation
