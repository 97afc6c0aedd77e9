#pragma once
// ZNScreenUtil: the measures of the program's view and the scaling of lengths drawn for a
// 1920 × 1080 design to the view's actual width. The main window configures it at every
// layout; before that it reads the primary screen.

#include <QSizeF>

namespace qm::widgets {

class ZNScreenUtil {
public:
    static constexpr QSizeF kDesignSize{1920, 1080};

    // The view's size in logical pixels and the design it is scaled from. A status bar only
    // exists on phones, so on the desktop its height is 0.
    static void configure(QSizeF viewSize, QSizeF designSize = kDesignSize,
                          double statusBarHeight = 0);
    // Back to reading the primary screen (tests).
    static void reset();

    static double screenWidth();
    static double screenHeight();
    static double statusBarHeight();
    static double screenAvailableHeight() { return screenHeight() - statusBarHeight(); }
    // Width factor of the view against the design; 1 while no size is known.
    static double scaleWidth();
    // A design width w in the view's logical pixels.
    static double setW(double w) { return w * scaleWidth(); }
};

}  // namespace qm::widgets
