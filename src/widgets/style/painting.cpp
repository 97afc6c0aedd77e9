#include "widgets/style/painting.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace qm::widgets {

void paintFocusRing(QPainter& painter, const QRectF& box, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Ui::color(Ui::kAccent), 2));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void paintToggleFocusRing(QPainter& painter, const QRectF& box, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Ui::color(Ui::kText), 2));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QPainterPath roundedPath(const QRectF& r, const Corners& c) {
    // Clockwise from the top edge; each arc turns 90 degrees clockwise (a negative sweep).
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    const auto corner = [&](double radius, QPointF point, double x, double y, double start) {
        if (radius <= 0) {
            path.lineTo(point);
            return;
        }
        path.arcTo(
            QRectF(point.x() + x * radius * 2, point.y() + y * radius * 2, radius * 2, radius * 2),
            start, -90);
    };
    corner(c.topRight, r.topRight(), -1, 0, 90);
    corner(c.bottomRight, r.bottomRight(), -1, -1, 0);
    corner(c.bottomLeft, r.bottomLeft(), 0, -1, 270);
    corner(c.topLeft, r.topLeft(), 0, 0, 180);
    path.closeSubpath();
    return path;
}

namespace {

// One pass of a running-sum box blur over the rows (or the columns) of an 8-bit mask.
void boxBlur(QImage& mask, int radius, bool rows) {
    const int w = mask.width(), h = mask.height();
    const int lines = rows ? h : w, length = rows ? w : h;
    std::vector<int> line(static_cast<std::size_t>(length));
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> uchar& {
            return rows ? mask.scanLine(l)[i] : mask.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i) line[std::size_t(i)] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / span);
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= line[std::size_t(out)];
            if (in < length) sum += line[std::size_t(in)];
        }
    }
}

// The rounded box as a soft shape: Gaussian-like (three box passes with the blur's sigma) on a
// mask of `pixels` with the box at (margin, margin).
QImage softShape(QSizeF size, double radius, double blur, QRgb colour, qreal dpr) {
    const int margin = int(std::ceil(blur * 1.5));
    const QSize pixels = ((size + QSizeF(2 * margin, 2 * margin)) * dpr).toSize();
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
        p.fillPath(path, Qt::black);
    }
    // Three box passes of this radius come close to a Gaussian of the sigma.
    const int box = shadowBoxRadius(blur, dpr);
    if (box > 0)
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(mask, box, true);
            boxBlur(mask, box, false);
        }
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Ui::color(colour));
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    tinted.setDevicePixelRatio(dpr);
    return tinted;
}

using ShapeCache = QHash<QString, QImage>;

const QImage& cachedShape(ShapeCache& cache, const QString& key,
                          const std::function<QImage()>& make) {
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    if (cache.size() > 24) cache.clear();
    return *cache.insert(key, make());
}

QString shapeKey(QSizeF size, double radius, double blur, QRgb colour, qreal dpr) {
    return QStringLiteral("%1x%2 r%3 b%4 c%5 @%6")
        .arg(size.width())
        .arg(size.height())
        .arg(radius)
        .arg(blur)
        .arg(colour)
        .arg(dpr);
}

// Along a straight edge the blurred shape does not change: columns between the corners' arcs
// are equal before the blur, and those at least three box radii inside them after it. A box
// long enough is drawn from the shape of a shorter one: the parts before a middle column and
// after it as they are, that column repeated over the removed length. Every piece is copied
// unscaled, so the pixels are those of the full shape, and a dialog's shadow costs a small
// picture instead of one of its size.
struct Slice {
    int cut = 0;    // pixels left out of the small shape
    int split = 0;  // the repeated column (row) of the small shape
};

Slice sliceOf(double length, double margin, double radius, int box) {
    const int first = int(std::ceil(margin + radius)) + 1;
    const int last = int(std::floor(margin + length - radius)) - 2;
    const int keep = 6 * box + 3;  // equal columns left in the small shape
    const int cut = (last - first + 1) - keep;
    if (cut <= 0) return {};
    return {cut, first + 3 * box + 1};
}

// The repeated column (row) is held this many times, drawn as often as the length needs.
constexpr int kTile = 64;

// The small shape with its split column and row each repeated kTile times.
QImage widened(const QImage& small, const Slice& across, const Slice& down) {
    const int tx = across.cut ? kTile : 1, ty = down.cut ? kTile : 1;
    const int sx = across.cut ? across.split : small.width();
    const int sy = down.cut ? down.split : small.height();
    const auto source = [](int i, int split, int tile) {
        return i < split ? i : (i < split + tile ? split : i - tile + 1);
    };
    QImage out(small.width() + tx - 1, small.height() + ty - 1, small.format());
    for (int y = 0; y < out.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(small.constScanLine(source(y, sy, ty)));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = in[source(x, sx, tx)];
    }
    out.setDevicePixelRatio(small.devicePixelRatio());
    return out;
}

struct Span {
    int from, to, size;  // in the widened shape, in the painted one, length
};

// The pieces of one axis: before the split, the split in tiles, after it.
std::vector<Span> spansOf(const Slice& s, int widenedLength) {
    if (s.cut == 0) return {{0, 0, widenedLength}};
    std::vector<Span> spans{{0, 0, s.split}};
    const int repeated = s.cut + 1;
    for (int done = 0; done < repeated; done += kTile)
        spans.push_back({s.split, s.split + done, std::min(kTile, repeated - done)});
    spans.push_back({s.split + kTile, s.split + repeated, widenedLength - s.split - kTile});
    return spans;
}

}  // namespace

namespace detail {

QImage fullShadowShape(QSizeF size, double radius, double blur, QRgb colour, qreal dpr) {
    return softShape(size, radius, blur, colour, dpr);
}

}  // namespace detail

int shadowBoxRadius(double blur, qreal dpr) {
    const double sigma = blur / 2 * dpr;
    return std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

void paintShadow(QPainter& painter, const QRectF& box, double radius, const Ui::Shadow& shadow) {
    if (box.isEmpty() || shadow.alpha <= 0) return;
    static ShapeCache cache;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = std::ceil(shadow.blur * 1.5);
    const QPointF origin = box.topLeft() + shadow.offset - QPointF(margin, margin);
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(shadow.alpha, 0.0, 1.0));
    // Slices meet exactly only on whole device pixels.
    const QTransform& t = painter.combinedTransform();
    const QPointF at = t.map(origin);
    const bool whole = dpr == 1.0 && t.type() <= QTransform::TxTranslate &&
                       at == QPointF(std::round(at.x()), std::round(at.y()));
    const int blurBox = shadowBoxRadius(shadow.blur, dpr);
    const Slice across = whole ? sliceOf(box.width(), margin, radius, blurBox) : Slice{};
    const Slice down = whole ? sliceOf(box.height(), margin, radius, blurBox) : Slice{};
    if (across.cut == 0 && down.cut == 0) {
        const QString key = shapeKey(box.size(), radius, shadow.blur, shadow.color, dpr);
        painter.drawImage(origin, cachedShape(cache, key, [&] {
                              return softShape(box.size(), radius, shadow.blur, shadow.color, dpr);
                          }));
        painter.restore();
        return;
    }
    const QSizeF smallSize = box.size() - QSizeF(across.cut, down.cut);
    const QString key = shapeKey(smallSize, radius, shadow.blur, shadow.color, dpr) +
                        QStringLiteral(" cut%1,%2").arg(across.cut > 0).arg(down.cut > 0);
    const QImage& shape = cachedShape(cache, key, [&] {
        return widened(softShape(smallSize, radius, shadow.blur, shadow.color, dpr), across, down);
    });
    const QPoint o(int(std::round(at.x())), int(std::round(at.y())));
    // Device pixels from here: the transform is a whole translation.
    painter.resetTransform();
    for (const Span& x : spansOf(across, shape.width()))
        for (const Span& y : spansOf(down, shape.height()))
            painter.drawImage(QPoint(o.x() + x.to, o.y() + y.to), shape,
                              QRect(x.from, y.from, x.size, y.size));
    painter.restore();
}

void paintShadows(QPainter& painter, const QRectF& box, double radius,
                  const Ui::ShadowPair& shadows) {
    for (const auto& s : shadows) paintShadow(painter, box, radius, s);
}

double shadowReach(const Ui::ShadowPair& shadows) {
    // The blur is two standard deviations of the fall-off: one blur past the shifted edge the
    // shadow is below one grey level, while half a blur still leaves a visible step where the
    // view clips it.
    double reach = 0;
    for (const auto& s : shadows)
        reach = std::max(reach, s.blur + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
    return reach;
}

}  // namespace qm::widgets
