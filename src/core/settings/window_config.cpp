#include "core/settings/window_config.h"

#include <algorithm>

namespace qm::core {

QSizeF kWindowCalcDefaultSize(QSizeF display) {
    return {std::min(display.width() * 0.9, 1440.0), std::min(display.height() * 0.85, 810.0)};
}

QSizeF kWindowMinSize(QSizeF display) {
    return {std::min(display.width(), 1060.0), std::min(display.height(), 740.0)};
}

}  // namespace qm::core
