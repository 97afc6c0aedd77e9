#pragma once
// Room below a view for a pop-up attached to it, measured against the main navigator.

#include <QPointF>
#include <QSizeF>
#include <optional>
#include <utility>

class QWidget;

namespace qm::widgets::ContextExt {

// The room below the view down to the bottom of the main navigator, or none when the
// navigator or the view has no size yet or the view sits exactly at the origin.
std::optional<double> heightToGlobalBottom(const QWidget* context);
// The same from measured values: the navigator's size, the view's top-left corner in the
// navigator's window and the view's size.
std::optional<double> heightToGlobalBottom(QSizeF navigatorSize, QPointF corner,
                                           QSizeF contextSize);

// (vertical offset, height) for a pop-up attached below the view.
std::pair<double, double> getSafeAttachHeight(const QWidget* context, double maxHeight,
                                              double minHeight);
std::pair<double, double> safeAttachHeight(std::optional<double> room, double maxHeight,
                                           double minHeight);

}  // namespace qm::widgets::ContextExt
