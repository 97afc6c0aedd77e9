#include "widgets/p_direction_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace qm::widgets {

namespace {
constexpr QRgb kIconColor = 0xFF333333;
}

PDirectionIcon::PDirectionIcon(const PDirectionType& direction, QWidget* parent)
    : QWidget(parent), direction_(direction) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PDirectionIcon::paint(QPainter& painter, const PDirectionType& direction, double side) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16-unit grid around the centre; an unknown stored direction shows as 0,
    // like its icon.
    painter.translate(side / 2, side / 2);
    painter.scale(side / kSize, side / kSize);
    painter.rotate(90.0 * direction.quarterTurns());
    painter.translate(-kSize / 2.0, -kSize / 2.0);

    const QColor color = QColor::fromRgba(kIconColor);
    // The sheet: portrait, its edges on pixel centres so they stay crisp at every turn.
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 1, 1);
    // The arrow to the sheet's top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath head;
    head.moveTo(8, 3.2);
    head.lineTo(11.2, 7.2);
    head.lineTo(4.8, 7.2);
    head.closeSubpath();
    painter.drawPath(head);
    painter.drawRect(QRectF(7, 7, 2, 5.5));
    painter.restore();
}

QImage PDirectionIcon::image(const PDirectionType& direction, int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paint(painter, direction, side);
    return out;
}

void PDirectionIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, direction_, qMin(width(), height()));
}

namespace PDirectionTypeExt {

QWidget* activatedWidget(const PDirectionType& direction, QWidget* parent) {
    return new PDirectionIcon(direction, parent);
}

QWidget* deactivatedWidget(const PDirectionType& direction, QWidget* parent) {
    return new PDirectionIcon(direction, parent);
}

}  // namespace PDirectionTypeExt

}  // namespace qm::widgets

#include "moc_p_direction_icon.cpp"
