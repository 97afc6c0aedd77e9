#include "canvas_kit/element_painter.h"

#include <QHash>
#include <QMutex>
#include <QSvgRenderer>
#include <memory>

#include "canvas_kit/lru_cache.h"
#include "canvas_kit/shape_painter.h"
#include "canvas_kit/text_painter.h"
#include "element_model/canvas/element_geometry.h"
#include "ribbonjet/dithers/codec/picture_codec.h"

namespace qm::canvas {

namespace {

struct BytesHash {
    std::size_t operator()(const QByteArray& b) const { return qHash(b); }
};

constexpr std::size_t kPictureCacheCapacity = 64;
// Decoded pictures kept together: each may be as large as the picture limit allows, and a
// template of many such pictures would otherwise keep every one of them. Eight 12-megapixel
// photos fit; with the decodings running at once, the process stays within 1 GB.
constexpr std::size_t kPictureCacheBytes = 384 * 1024 * 1024;
static_assert(kPictureCacheBytes + rj::dithers::PictureCodec::kConcurrentDecodingBytes <
              900 * 1024 * 1024);

// Enough for a 340 mm label at 12 dots a millimetre.
constexpr QSize kLargestKeptPicture(4096, 4096);

std::size_t imageBytes(const QImage& image) {
    return std::size_t(image.sizeInBytes());
}

LruCache<QByteArray, QImage, BytesHash>& pictureCache() {
    static LruCache<QByteArray, QImage, BytesHash> cache(kPictureCacheCapacity, kPictureCacheBytes,
                                                         imageBytes);
    return cache;
}

// Print pages and thumbnails may draw on other threads than the editor.
QMutex& pictureCacheMutex() {
    static QMutex mutex;
    return mutex;
}

LruCache<QByteArray, std::shared_ptr<QSvgRenderer>, BytesHash>& svgCache() {
    static LruCache<QByteArray, std::shared_ptr<QSvgRenderer>, BytesHash> cache(
        kPictureCacheCapacity);
    return cache;
}

// Material bytes come from outside: a compressed drawing is inflated within the picture
// limits before the renderer sees it, and one that is refused draws nothing.
std::shared_ptr<QSvgRenderer> svgRenderer(const QByteArray& bytes) {
    if (auto hit = svgCache().get(bytes)) return *hit;
    std::shared_ptr<QSvgRenderer> r;
    try {
        r = std::make_shared<QSvgRenderer>(rj::dithers::PictureCodec::svgXml(bytes));
        if (!r->isValid()) r.reset();
    } catch (const rj::dithers::PictureDecodeError&) {
    }
    svgCache().put(bytes, r);
    return r;
}

}  // namespace

QImage decodedPicture(const QByteArray& bytes) {
    {
        QMutexLocker lock(&pictureCacheMutex());
        if (auto hit = pictureCache().get(bytes)) return *hit;
    }
    // Only a raster format, checked against the allocation limit first: Qt's own format
    // guess would hand compressed SVG to its SVG reader, which inflates without a bound.
    // What the decoder holds for the picture's depth and layout is counted, not its size alone.
    QImage image;
    try {
        image = rj::dithers::PictureCodec::decodeImage(bytes);
    } catch (const rj::dithers::PictureDecodeError&) {
        // A photo beyond the limit as stored is drawn from a smaller reading, as print takes it.
        try {
            image = rj::dithers::PictureCodec::decodeImageWithin(bytes, kLargestKeptPicture);
        } catch (const rj::dithers::PictureDecodeError&) {
        }
    }
    QMutexLocker lock(&pictureCacheMutex());
    pictureCache().put(bytes, image);
    return image;
}

void ShowMaterialWidget::paint(QPainter& painter, const model::DrawAttributeItem& e) {
    if (!model::isRealMaterial(e) || !e.materialItem->svgOriginalBytes) return;
    const QByteArray& bytes = *e.materialItem->svgOriginalBytes;
    const QRectF box(QPointF(0, 0), e.size);
    if (e.materialItem->format == model::KELMaterialFormat::png) {
        const QImage image = decodedPicture(bytes);
        if (!image.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(box, image);
            painter.restore();
            return;
        }
    }
    if (const auto svg = svgRenderer(bytes)) {
        svg->setAspectRatioMode(Qt::IgnoreAspectRatio);
        svg->render(&painter, box);
    }
}

void ShowPictureWidget::paint(QPainter& painter, const model::DrawAttributeItem& e) {
    if (!e.pictureItem || !e.pictureItem->imageModel.afterDitherImageModel) return;
    const QByteArray& bytes = e.pictureItem->imageModel.afterDitherImageModel->fileBytes;
    if (bytes.isEmpty()) return;
    const QImage image = decodedPicture(bytes);
    if (image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), e.size), image);
    painter.restore();
}

void CanvasCaseItemWidget::paintContent(QPainter& painter, const model::DrawAttributeItem& e,
                                        ShowItemType showType) {
    using model::EditType;
    switch (e.editType) {
        case EditType::text:
            TextContainerWidget::paint(painter, e);
            break;
        case EditType::oneCode:
        case EditType::twoCode:
            ShowCodeWidget::paint(painter, e, showType);
            break;
        case EditType::serialNumber:
            if (model::isRealSerialNumber(e)) TextContainerWidget::paint(painter, e);
            break;
        case EditType::date:
            if (model::isRealDate(e)) TextContainerWidget::paint(painter, e);
            break;
        case EditType::shape:
            ShowShapeWidget::paint(painter, e);
            break;
        case EditType::decal:
        case EditType::border:
            ShowMaterialWidget::paint(painter, e);
            break;
        case EditType::picture:
            ShowPictureWidget::paint(painter, e);
            break;
        default:
            break;
    }
}

void CanvasCaseItemWidget::paint(QPainter& painter, const model::DrawAttributeItem& e,
                                 ShowItemType showType) {
    if (!e.isShow) return;
    painter.save();
    painter.translate(e.origin);
    if (e.angle != 0) {
        const QPointF c(e.size.width() / 2, e.size.height() / 2);
        painter.translate(c);
        painter.rotate(e.angle);
        painter.translate(-c);
    }
    CanvasCaseItemWidget::paintContent(painter, e, showType);
    painter.restore();
}

}  // namespace qm::canvas
