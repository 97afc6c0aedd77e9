#pragma once
// What the benchmarks share: labels of pictures and texts laid out in a grid, and the
// process's memory figures from /proc.

#include <malloc.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "element_model/items/draw_attribute_item.h"

namespace qm::bench {

// A value of the process's status, "VmRSS:" or "VmHWM:", in megabytes; 0 when unreadable.
inline double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ')[0].toDouble() / 1024.0;
        }
    }
    return 0;
}

inline double residentMb() {
    return statusMb("VmRSS:");
}

// Hands freed memory back first, so a step's peak is not hidden in memory the allocator
// kept; then resets the peak to the current resident size.
inline void resetPeak() {
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

inline long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Element i of a label `columns` elements wide: a picture whose edited and original images
// are both `image`.
inline model::DrawAttributeItem picture(int i, int columns, const rj::models::RjFileImage& image) {
    model::DrawAttributeItem e;
    e.id = QStringLiteral("pic-%1").arg(i);
    e.editType = model::EditType::picture;
    e.origin = QPointF(i % columns, i / columns);
    e.size = QSizeF(30, 30);
    model::KELPictureItem p;
    p.imageModel.editImageModel = image;
    p.imageModel.originImageModel = image;
    e.pictureItem = p;
    return e;
}

inline model::DrawAttributeItem text(int i, int columns, const QString& content = {}) {
    model::DrawAttributeItem e;
    e.id = QStringLiteral("text-%1").arg(i);
    e.editType = model::EditType::text;
    e.origin = QPointF(i % columns, i / columns);
    e.size = QSizeF(20, 5);
    e.textItem = model::KELTextItem{};
    e.textItem->content = content;
    return e;
}

}  // namespace qm::bench
