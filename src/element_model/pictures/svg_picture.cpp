#include "element_model/pictures/svg_picture.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

#include "element_model/pictures/picture_limits.h"

namespace qm::model {

namespace {

// A plain or "px" length of the root element, kept as a real (the renderer rounds it).
std::optional<double> pixelLength(QStringView text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*([0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(px)?\\s*$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toDouble();
}

QSizeF intrinsicSize(const QByteArray& svg, const QSvgRenderer& renderer) {
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const auto attrs = xml.attributes();
            const auto w = pixelLength(attrs.value(QLatin1String("width")));
            const auto h = pixelLength(attrs.value(QLatin1String("height")));
            if (w && h) return QSizeF(*w, *h);
            break;
        }
    }
    return renderer.defaultSize();
}

}  // namespace

SvgPictureInfo SvgUint8ListToImage::toPictureInfo(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) throw SvgPictureError("the SVG picture cannot be read");
    return {svg, intrinsicSize(svg, renderer)};
}

QImage SvgUint8ListToImage::pictureInfoToImage(const QByteArray& svg) {
    return PictureInfoExt::pictureInfoToImage(toPictureInfo(svg));
}

QImage PictureInfoExt::pictureInfoToImage(const SvgPictureInfo& info) {
    const double w = std::trunc(info.size.width());
    const double h = std::trunc(info.size.height());
    if (!(w >= 1 && h >= 1)) throw SvgPictureError("the SVG picture is smaller than one pixel");
    if (w > 1e6 || h > 1e6 || !PictureLimits::fitsAllocationLimit(QSize(int(w), int(h)))) {
        throw SvgPictureError("the SVG picture is too large to draw");
    }
    QSvgRenderer renderer(info.svg);
    if (!renderer.isValid()) throw SvgPictureError("the SVG picture cannot be read");
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw SvgPictureError("no memory for the SVG picture");
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawn at scale 1 into the intrinsic rectangle; the truncated edge is clipped.
    renderer.render(&painter, QRectF(QPointF(0, 0), info.size));
    painter.end();
    return image;
}

}  // namespace qm::model
