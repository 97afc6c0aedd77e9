#include "canvas_kit/element_painter.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QSvgRenderer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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

constexpr std::size_t kSvgCacheCapacity = 64;
constexpr std::size_t kWorkerSvgCacheCapacity = 16;

// The one bound on what decoded pictures hold at once: the pictures kept for the window and
// for whole pages (print pages, thumbnails, backgrounds) together, and the decodings running
// in every thread, stay within 1 GB. The decodings take their share first (the picture codec
// lets no more run at once); the kept pictures share the rest.
constexpr std::size_t kPictureMemoryBytes = 1000 * 1000 * 1000;
constexpr std::size_t kKeptPicturesBytes =
    kPictureMemoryBytes - std::size_t(rj::dithers::PictureCodec::kConcurrentDecodingBytes);
static_assert(kKeptPicturesBytes >= 256 * 1024 * 1024, "room for a few large pictures");

// Enough for a 340 mm label at 12 dots a millimetre.
constexpr QSize kLargestKeptPicture(4096, 4096);

// Whole pictures (print pages, thumbnails) and what the window shows are kept together: the
// window's pictures each as large as they are shown (see shownSide), so that a label of many
// pictures holds what its view shows, not what its pictures hold.
enum class ShownKind { whole, raster, drawing };

// Kept by a digest of the bytes, not the bytes: a picture deleted from the label leaves
// nothing of its bytes behind, and what the cache holds is what it weighs.
struct ShownKey {
    std::size_t digest[2] = {0, 0};
    qsizetype length = 0;
    ShownKind kind = ShownKind::whole;
    QSize size;  // raster: the square the picture fits in; drawing: the size drawn at
    bool operator==(const ShownKey&) const = default;
};

ShownKey shownKey(const QByteArray& bytes, ShownKind kind, QSize size = {}) {
    // Two differently seeded hashes of the process's own random seed.
    return {.digest = {qHash(bytes, 0x9e3779b9u), qHash(bytes, 0x85ebca6bu)},
            .length = bytes.size(),
            .kind = kind,
            .size = size};
}

struct ShownKeyHash {
    std::size_t operator()(const ShownKey& k) const {
        return qHashMulti(k.digest[0], int(k.kind), k.size.width(), k.size.height());
    }
};

// Each entry's book-keeping, beside its picture.
constexpr std::size_t kShownEntryOverhead = 256;

std::size_t shownImageBytes(const QImage& image) {
    return std::size_t(image.sizeInBytes()) + kShownEntryOverhead;
}

// By weight alone: a label of many small pictures is no reason to draw them again and again.
// Print pages and thumbnails may draw on other threads than the editor: under keptMutex.
LruCache<ShownKey, QImage, ShownKeyHash>& keptPictures() {
    static LruCache<ShownKey, QImage, ShownKeyHash> cache(SIZE_MAX, kKeptPicturesBytes,
                                                          shownImageBytes);
    return cache;
}

QMutex& keptMutex() {
    static QMutex mutex;
    return mutex;
}

std::optional<QImage> keptPicture(const ShownKey& key) {
    QMutexLocker lock(&keptMutex());
    return keptPictures().get(key);
}

void keepPicture(const ShownKey& key, QImage image) {
    QMutexLocker lock(&keptMutex());
    keptPictures().put(key, std::move(image));
}

// One paint asks for at most this much of the kept pictures: past it, its further pictures
// are kept smaller. What one paint needs then always fits together beside another view's, and
// a decoding done for it never pushes out what the same paint draws, so the window comes to
// rest.
constexpr std::size_t kShownFrameBytes = kKeptPicturesBytes / 2;

// Pictures and drawings whose decoding runs on the picture pool for the window, and who is
// told when one is done.
struct Askers {
    std::vector<rj::dithers::PictureCancel> cancels;
    bool always = false;  // asked outside any cancel's scope
};

struct ShownDecodings {
    QMutex mutex;
    std::unordered_map<ShownKey, Askers, ShownKeyHash> pending;
    std::size_t started = 0;
    std::size_t dropped = 0;
    std::size_t untold = 0;                          // done, the listeners not told yet
    std::map<int, std::function<void()>> listeners;  // on the window's thread only
    int nextListener = 0;
    // Set as the application ends: its end waits for the picture pool, and queued window
    // decodings are of no use any more.
    std::atomic<bool> closing = false;
    QPointer<QCoreApplication> watched;
};

ShownDecodings& shownDecodings() {
    static auto* d = new ShownDecodings;
    return *d;
}

thread_local int shownScopes = 0;
thread_local std::size_t frameBytes = 0;

void tellListeners() {
    // A copy: a listener may go while it is told.
    const auto listeners = shownDecodings().listeners;
    for (const auto& [id, listener] : listeners) listener();
}

void watchApplicationEnd(ShownDecodings& d) {
    auto* app = QCoreApplication::instance();
    if (!app || d.watched == app) return;
    d.watched = app;
    d.closing = false;
    QObject::connect(app, &QObject::destroyed, [] { shownDecodings().closing = true; });
}

// Starts `decode` on the picture pool unless it runs already for this key; the window's
// listeners are told on its thread when it is done. It carries the cancels of the views that
// asked (PictureCancel::current()): once all of them are cancelled, it is dropped.
void decodeForWindow(const ShownKey& key, std::function<void()> decode) {
    ShownDecodings& d = shownDecodings();
    const rj::dithers::PictureCancel* asking = rj::dithers::PictureCancel::current();
    {
        QMutexLocker lock(&d.mutex);
        watchApplicationEnd(d);
        const auto [it, fresh] = d.pending.try_emplace(key);
        Askers& askers = it->second;
        if (!asking)
            askers.always = true;
        else if (std::none_of(askers.cancels.begin(), askers.cancels.end(),
                              [&](const auto& c) { return c == *asking; }))
            askers.cancels.push_back(*asking);
        if (!fresh) return;
        ++d.started;
    }
    rj::dithers::picturePool().start([key, decode = std::move(decode)] {
        ShownDecodings& d = shownDecodings();
        std::optional<rj::dithers::PictureCancel> only;
        bool wanted = false;
        {
            QMutexLocker lock(&d.mutex);
            const Askers& askers = d.pending[key];
            wanted = !d.closing &&
                     (askers.always || std::any_of(askers.cancels.begin(), askers.cancels.end(),
                                                   [](const auto& c) { return !c.isCancelled(); }));
            if (!askers.always && askers.cancels.size() == 1) only = askers.cancels.front();
        }
        if (wanted) {
            try {
                // A decoding under way for one view stops when that view goes.
                std::optional<rj::dithers::PictureCancel::Scope> scope;
                if (only) scope.emplace(*only);
                decode();
            } catch (const std::exception&) {
                // Drawn as nothing, as a refused picture is; a cancelled one is asked again by
                // whoever still shows it.
            }
        }
        QMutexLocker lock(&d.mutex);
        d.pending.erase(key);
        if (!wanted) ++d.dropped;
        if (d.closing) return;
        if (auto* app = QCoreApplication::instance()) {
            ++d.untold;
            QMetaObject::invokeMethod(
                app,
                [] {
                    {
                        QMutexLocker lock(&shownDecodings().mutex);
                        --shownDecodings().untold;
                    }
                    tellListeners();
                },
                Qt::QueuedConnection);
        }
    });
}

// One a thread: a renderer is a QObject whose document keeps state it changes while it
// draws, so no two threads may share one, and it is made and deleted on the thread that
// draws with it. Workers paint few drawings at a time and keep fewer.
LruCache<QByteArray, std::shared_ptr<QSvgRenderer>, BytesHash>& svgCache() {
    static thread_local LruCache<QByteArray, std::shared_ptr<QSvgRenderer>, BytesHash> cache([] {
        const QCoreApplication* app = QCoreApplication::instance();
        const bool window = !app || app->thread() == QThread::currentThread();
        return window ? kSvgCacheCapacity : kWorkerSvgCacheCapacity;
    }());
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

QImage decodeNow(const QByteArray& bytes);

}  // namespace

ShownPicturesScope::ShownPicturesScope() {
    if (shownScopes++ == 0) frameBytes = 0;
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
    const ShownKey key = shownKey(bytes, ShownKind::whole);
    if (auto hit = keptPicture(key)) return *hit;
    if (shownScopes > 0) {
        decodeForWindow(key, [bytes] { decodeNow(bytes); });
        return {};
    }
    return decodeNow(bytes);
}

std::size_t keptPicturesBudget() {
    return kKeptPicturesBytes;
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
    keepPicture(shownKey(bytes, ShownKind::whole), image);
    return image;
}

}  // namespace

namespace {

constexpr int kSmallestShownSide = 16;

// The square a picture shown this many device pixels large is kept within: the next power of
// two above its longer side, so that zooming a little or resizing a box draws from the same one.
int shownSide(QSizeF shown) {
    const double longer = std::max(shown.width(), shown.height());
    int side = kSmallestShownSide;
    while (side < longer && side < kLargestKeptPicture.width()) side *= 2;
    return side;
}

// Halved while the paint's pictures would ask more than their share together.
int withinFrame(int side) {
    auto weight = [](int s) { return std::size_t(s) * std::size_t(s) * 4 + kShownEntryOverhead; };
    while (side > kSmallestShownSide && frameBytes + weight(side) > kShownFrameBytes) side /= 2;
    frameBytes += weight(side);
    return side;
}

// The box's size in the device's pixels; none when no part of it shows.
std::optional<QSizeF> shownPixels(const QPainter& painter, QSizeF box) {
    const QRectF local(QPointF(0, 0), box);
    const QTransform t = painter.combinedTransform();
    const QPaintDevice* device = painter.device();
    if (device && !t.mapRect(local).intersects(QRectF(0, 0, device->width(), device->height())))
        return std::nullopt;
    if (painter.hasClipping() && !painter.clipBoundingRect().intersects(local)) return std::nullopt;
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    return QSizeF(box.width() * std::hypot(t.m11(), t.m12()) * ratio,
                  box.height() * std::hypot(t.m21(), t.m22()) * ratio);
}

// The picture or drawing as the window shows it at `shown` device pixels: none while its
// decoding runs on the picture pool, null when the bytes are refused.
std::optional<QImage> shownImage(const QByteArray& bytes, ShownKind kind, QSizeF shown) {
    const int side = withinFrame(shownSide(shown));
    QSize size(side, side);
    if (kind == ShownKind::drawing) {
        // Stretched over its box as the drawing is: drawn at the box's shape.
        const double scale = side / std::max({shown.width(), shown.height(), 1.0});
        size = QSize(std::max(1, int(std::ceil(shown.width() * scale))),
                     std::max(1, int(std::ceil(shown.height() * scale))));
    }
    const ShownKey key = shownKey(bytes, kind, size);
    if (auto hit = keptPicture(key)) return *hit;
    decodeForWindow(key, [key, bytes] {
        QImage image;
        try {
            namespace codec = rj::dithers::PictureCodec;
            image = key.kind == ShownKind::drawing ? codec::renderSvg(bytes, QSizeF(key.size))
                                                   : codec::decodeImageWithin(bytes, key.size);
        } catch (const rj::dithers::PictureDecodeError&) {
        }
        keepPicture(key, std::move(image));
    });
    return std::nullopt;
}

void drawStretched(QPainter& painter, QSizeF box, const QImage& image) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), box), image);
    painter.restore();
}

// The material in the window: a PNG material that does not decode is tried as a drawing.
void paintShownMaterial(QPainter& painter, const QByteArray& bytes, bool png, QSizeF box) {
    const auto shown = shownPixels(painter, box);
    if (!shown) return;
    if (png) {
        const auto image = shownImage(bytes, ShownKind::raster, *shown);
        if (!image) return;
        if (!image->isNull()) return drawStretched(painter, box, *image);
    }
    const auto drawing = shownImage(bytes, ShownKind::drawing, *shown);
    if (drawing && !drawing->isNull()) drawStretched(painter, box, *drawing);
}

}  // namespace

ShownPictureCounts shownPictureCounts() {
    ShownPictureCounts c;
    {
        QMutexLocker lock(&shownDecodings().mutex);
        c.decoding = shownDecodings().pending.size() + shownDecodings().untold;
        c.started = shownDecodings().started;
        c.dropped = shownDecodings().dropped;
    }
    QMutexLocker lock(&keptMutex());
    c.kept = keptPictures().size();
    c.keptBytes = keptPictures().weight();
    return c;
}

void ShowMaterialWidget::paint(QPainter& painter, const model::DrawAttributeItem& e) {
    if (!model::isRealMaterial(e) || !e.materialItem->svgOriginalBytes) return;
    const QByteArray& bytes = *e.materialItem->svgOriginalBytes;
    const QRectF box(QPointF(0, 0), e.size);
    const bool png = e.materialItem->format == model::KELMaterialFormat::png;
    if (shownScopes > 0) return paintShownMaterial(painter, bytes, png, e.size);
    if (png) {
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
    if (shownScopes > 0) {
        const auto shown = shownPixels(painter, e.size);
        if (!shown) return;
        const auto image = shownImage(bytes, ShownKind::raster, *shown);
        if (image && !image->isNull()) drawStretched(painter, e.size, *image);
        return;
    }
    const QImage image = decodedPicture(bytes);
    if (image.isNull()) return;
    drawStretched(painter, e.size, image);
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
