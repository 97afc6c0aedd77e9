#pragma once
// The lines of text a drawing holds: runs of pixel rows with ink (grey at most 128 once laid
// on white), one run a line of text.

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace qm::test {

inline int inkLines(const QImage& image) {
    QImage onWhite(image.size(), QImage::Format_ARGB32_Premultiplied);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, image);
    const QImage g = onWhite.convertToFormat(QImage::Format_Grayscale8);
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* row = g.constScanLine(y);
        const bool ink = std::any_of(row, row + g.width(), [](uchar v) { return v <= 128; });
        runs += ink && !inRun;
        inRun = ink;
    }
    return runs;
}

}  // namespace qm::test
