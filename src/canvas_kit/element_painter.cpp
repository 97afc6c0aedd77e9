#include "canvas_kit/element_painter.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSvgRenderer>
#include <map>
#include <memory>

#include "canvas_kit/lru_cache.h"
#include "canvas_kit/shape_painter.h"
#include "canvas_kit/text_painter.h"
#include "element_model/canvas/element_geometry.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"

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

// Pictures and drawings whose decoding runs on the picture pool for the window, and who is
// told when one is done.
struct ShownDecodings {
    QMutex mutex;
    QSet<QByteArray> pending;
    std::map<int, std::function<void()>> listeners;  // on the window's thread only
    int nextListener = 0;
};

ShownDecodings& shownDecodings() {
    static auto* d = new ShownDecodings;
    return *d;
}

thread_local int shownScopes = 0;

void tellListeners() {
    // A copy: a listener may go while it is told.
    const auto listeners = shownDecodings().listeners;
    for (const auto& [id, listener] : listeners) listener();
}

// Starts `decode` on the picture pool unless it runs already for these bytes; the window's
// listeners are told on its thread when it is done.
void decodeForWindow(const QByteArray& bytes, std::function<void()> decode) {
    ShownDecodings& d = shownDecodings();
    {
        QMutexLocker lock(&d.mutex);
        if (d.pending.contains(bytes)) return;
        d.pending.insert(bytes);
    }
    rj::dithers::picturePool().start([bytes, decode = std::move(decode)] {
        try {
            decode();
        } catch (const std::exception&) {
            // Drawn as nothing, as a refused picture is.
        }
        {
            QMutexLocker lock(&shownDecodings().mutex);
            shownDecodings().pending.remove(bytes);
        }
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { tellListeners(); }, Qt::QueuedConnection);
    });
}

QMutex& svgCacheMutex() {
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
std::shared_ptr<QSvgRenderer> parsedSvg(const QByteArray& bytes) {
    std::shared_ptr<QSvgRenderer> r;
    try {
        r = std::make_shared<QSvgRenderer>(rj::dithers::PictureCodec::svgXml(bytes));
        if (!r->isValid()) r.reset();
    } catch (const rj::dithers::PictureDecodeError&) {
    }
    QMutexLocker lock(&svgCacheMutex());
    svgCache().put(bytes, r);
    return r;
}

std::shared_ptr<QSvgRenderer> svgRenderer(const QByteArray& bytes) {
    {
        QMutexLocker lock(&svgCacheMutex());
        if (auto hit = svgCache().get(bytes)) return *hit;
    }
    if (shownScopes > 0) {
        decodeForWindow(bytes, [bytes] { parsedSvg(bytes); });
        return nullptr;
    }
    return parsedSvg(bytes);
}

QImage decodeNow(const QByteArray& bytes);

}  // namespace

ShownPicturesScope::ShownPicturesScope() {
    ++shownScopes;
}

ShownPicturesScope::~ShownPicturesScope() {
    --shownScopes;
}

int addPictureShownListener(std::function<void()> listener) {
    ShownDecodings& d = shownDecodings();
    const int id = ++d.nextListener;
    d.listeners.emplace(id, std::move(listener));
    return id;
}

void removePictureShownListener(int id) {
    shownDecodings().listeners.erase(id);
}

QImage decodedPicture(const QByteArray& bytes) {
    {
        QMutexLocker lock(&pictureCacheMutex());
        if (auto hit = pictureCache().get(bytes)) return *hit;
    }
    if (shownScopes > 0) {
        decodeForWindow(bytes, [bytes] { decodeNow(bytes); });
        return {};
    }
    return decodeNow(bytes);
}

namespace {

QImage decodeNow(const QByteArray& bytes) {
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

}  // namespace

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
