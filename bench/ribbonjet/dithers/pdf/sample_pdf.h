#pragma once
// The PDF pages the benchmarks render: a busy A4 page, and a 21-up A4 label sheet (63.5 x 38.1
// mm labels, 3 across with 2.5 mm between columns, 7 down) as warehouse labels come.

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace rj::dithers::bench {

// Painter units are tenths of a millimetre.
inline QRectF mm(double x, double y, double w, double h) {
    return QRectF(x * 10, y * 10, w * 10, h * 10);
}

inline void drawLabel(QPainter& p, QRectF c) {
    for (const QRectF& edge :
         {QRectF(c.x(), c.y(), c.width(), 0.5), QRectF(c.x(), c.bottom() - 0.5, c.width(), 0.5),
          QRectF(c.x(), c.y(), 0.5, c.height()), QRectF(c.right() - 0.5, c.y(), 0.5, c.height())}) {
        p.fillRect(mm(edge.x(), edge.y(), edge.width(), edge.height()), Qt::black);
    }
    for (int i = 0; i < 30; ++i) {
        p.fillRect(mm(c.x() + 5 + i * 1.5, c.y() + 3, 0.4 + (i * 7 % 3) * 0.3, 14), Qt::black);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    p.setFont(font);
    p.drawText(mm(c.x() + 5, c.y() + 19, c.width() - 10, 6), QStringLiteral("X00ABCDE12"));
}

inline void drawSheet(QPainter& p) {
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 7; ++row) {
            drawLabel(p, QRectF(7.25 + col * 66.0 + 3, 15.15 + row * 38.1 + 4, 57.5, 30.1));
        }
    }
}

inline void drawBusyPage(QPainter& p) {
    p.fillRect(mm(15, 15, 80, 60), Qt::black);
    p.fillRect(mm(110, 150, 60, 40), QColor(90, 90, 90));
    p.setPen(QPen(Qt::black, 8));
    p.drawEllipse(mm(100, 20, 90, 90));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    p.setFont(font);
    for (int line = 0; line < 40; ++line) {
        p.drawText(
            mm(15, 90 + line * 4.8, 180, 5),
            QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line));
    }
}

// sheet: the label sheet, else the busy page. One A4 page; false when it cannot be written.
inline bool writeSample(const QString& path, bool sheet) {
    QPdfWriter writer(path);
    writer.setResolution(254);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&writer)) return false;
    sheet ? drawSheet(p) : drawBusyPage(p);
    return p.end();
}

}  // namespace rj::dithers::bench
