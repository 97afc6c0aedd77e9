#pragma once
// How things look on screen, compared as pictures: whether a stop draws its focus, and a text
// drawn at the right end of a line laid out in either direction.

#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace qm::test {

// Whether `at` looks otherwise with the focus than without it, in `window` round it; the focus
// is left on `at`.
inline bool showsFocus(QWidget* window, QWidget* at) {
    const QRect around = QRect(at->mapTo(window, QPoint()), at->size()).adjusted(-4, -4, 4, 4);
    const QImage focused = window->grab(around).toImage();
    at->clearFocus();
    const QImage resting = window->grab(around).toImage();
    at->setFocus(Qt::TabFocusReason);
    return focused != resting;
}

// `text` drawn at the right end of a line of `width` by a painter of the direction given.
inline QImage drawnText(const QString& text, Qt::LayoutDirection direction, int width = 160) {
    QImage image(width, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setLayoutDirection(direction);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, text);
    return image;
}

}  // namespace qm::test
