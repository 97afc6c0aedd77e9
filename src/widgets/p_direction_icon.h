#pragma once
// The print direction as a 16 × 16 icon: an upright sheet with an arrow to its top edge,
// turned clockwise by the direction's quarter turns, so the sheet lies as the label prints.

#include <QImage>
#include <QWidget>

#include "foundation/p_direction_type.h"

namespace qm::widgets {

class PDirectionIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 16;

    explicit PDirectionIcon(const PDirectionType& direction, QWidget* parent = nullptr);

    const PDirectionType& direction() const { return direction_; }
    QSize sizeHint() const override { return {kSize, kSize}; }

    // Paints the icon of a direction into a square of side `side`.
    static void paint(QPainter& painter, const PDirectionType& direction, double side = kSize);
    // The icon as a picture, transparent around the drawing.
    static QImage image(const PDirectionType& direction, int side = kSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PDirectionType direction_;
};

namespace PDirectionTypeExt {
// Both show the same picture: the chooser marks the chosen direction around the icon.
QWidget* activatedWidget(const PDirectionType& direction, QWidget* parent = nullptr);
QWidget* deactivatedWidget(const PDirectionType& direction, QWidget* parent = nullptr);
}  // namespace PDirectionTypeExt

}  // namespace qm::widgets
