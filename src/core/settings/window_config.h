#pragma once
// Window sizes derived from the primary display's size in logical pixels.

#include <QSizeF>

namespace qm::core {

// The size a new window opens with.
QSizeF kWindowCalcDefaultSize(QSizeF display);
// The smallest size the window may be made.
QSizeF kWindowMinSize(QSizeF display);

}  // namespace qm::core
