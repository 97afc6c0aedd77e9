#include "widgets/helpers/network_cache_image.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/http/network_file_cache.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "ribbonjet/dithers/worker.h"

namespace qm::widgets {

namespace {

// A thumbnail larger than this is not one: it is left unread.
constexpr qint64 kMaxPictureFileBytes = 8 * 1024 * 1024;
// Views show these pictures at a few hundred pixels: a larger one is kept at most this large,
// so that a page of tiles never holds whole pictures.
constexpr QSize kMaxKeptPicture(2048, 2048);
// A drawing is drawn on the picture pool at the size it is shown, never larger than this.
constexpr QSize kLargestDrawnSvg = kMaxKeptPicture;

QByteArray readCapped(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFileBytes) return {};
    return f.readAll();
}

// What the view shows of a file: the picture, and the size it has of its own.
struct Shown {
    QImage image;
    QSizeF natural;
};

// The size a picture of its own size `natural` takes in `box`, as the view fits it.
QSizeF fitted(ImageFit fit, QSizeF box, QSizeF natural) {
    if (fit == ImageFit::fitHeight)
        return QSizeF(natural.width() * box.height() / natural.height(), box.height());
    return natural.scaled(box, Qt::KeepAspectRatio);
}

// The pixels a drawing is drawn at to fill `shown`: whole, at least one, at most the largest.
QSize drawnPixels(QSizeF shown) {
    const QSizeF capped =
        shown.width() > kLargestDrawnSvg.width() || shown.height() > kLargestDrawnSvg.height()
            ? shown.scaled(QSizeF(kLargestDrawnSvg), Qt::KeepAspectRatio)
            : shown;
    return QSize(std::max(1, int(std::ceil(capped.width()))),
                 std::max(1, int(std::ceil(capped.height()))));
}

// A drawing is drawn for the box the view has (device pixels) as it is fitted there.
Shown decodeShown(const QString& file, bool svg, QSizeF box, ImageFit fit) {
    const QByteArray bytes = readCapped(file);
    if (bytes.isEmpty()) return {};
    namespace codec = rj::dithers::PictureCodec;
    if (svg) {
        // Inflated and cleaned within the picture limits before the renderer sees it.
        const QSizeF natural = codec::svgIntrinsicSize(bytes);
        if (natural.isEmpty()) return {};
        // A view not laid out yet draws it at its own size; it is drawn again once sized.
        const QSizeF shown = box.isEmpty() ? natural : fitted(fit, box, natural);
        if (shown.isEmpty()) return {};
        return {codec::renderSvg(bytes, QSizeF(drawnPixels(shown))), natural};
    }
    // Checked for what its decoding holds before any pixel is decoded; its own size stays the
    // view's natural one.
    const QSize declared = codec::probe(bytes).size;
    QImage image = codec::decodeImageWithin(bytes, kMaxKeptPicture);
    if (image.isNull()) return {};
    const QSizeF natural = image.size() == declared || declared.isEmpty() ? image.size() : declared;
    return {std::move(image), natural};
}

// Runs a decoding on the picture pool; a null picture for anything refused.
template <class F>
QCoro::Task<QImage> decodedOnPool(F decode) {
    auto work = [decode = std::move(decode)]() -> QImage {
        try {
            return decode();
        } catch (const std::exception&) {
            return {};
        }
    };
    auto running = rj::dithers::runOnWorker(std::move(work));
    co_return co_await std::move(running);
}

}  // namespace

QImage decodeNetworkPicture(const QByteArray& bytes) {
    try {
        return rj::dithers::PictureCodec::decodeImage(bytes);
    } catch (const std::exception&) {
        return {};
    }
}

QImage decodeCachedPictureFile(const QString& file) {
    const QByteArray bytes = readCapped(file);
    return bytes.isEmpty() ? QImage() : decodeNetworkPicture(bytes);
}

QCoro::Task<QImage> decodeNetworkPictureAsync(QByteArray bytes) {
    return decodedOnPool([bytes = std::move(bytes)] { return decodeNetworkPicture(bytes); });
}

QCoro::Task<QImage> decodeCachedPictureFileAsync(QString file) {
    return decodedOnPool([file = std::move(file)] { return decodeCachedPictureFile(file); });
}

NetworkCacheImage::NetworkCacheImage(NetworkCacheImageConfig config, QWidget* parent)
    : QWidget(parent),
      config_(std::move(config)),
      cancel_(std::make_unique<rj::dithers::PictureCancel>()) {
    setObjectName(QStringLiteral("networkCacheImage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    placeholder_ = config_.placeholder ? config_.placeholder : new QWidget;
    layout->addWidget(placeholder_);
    if (config_.height) setFixedHeight(*config_.height);
    if (!config_.getFile) {
        config_.getFile = [](QString url) { return core::CustomCacheManager::getFile(url); };
    }
    auto loading = load();
    Q_UNUSED(loading);
}

NetworkCacheImage::~NetworkCacheImage() {
    cancel_->cancel();
}

QCoro::Task<void> NetworkCacheImage::load() {
    QPointer<NetworkCacheImage> self(this);
    std::optional<QString> file;
    try {
        auto getting = config_.getFile(config_.url);
        file = co_await std::move(getting);
    } catch (const std::exception&) {
        file.reset();
    }
    if (!self) co_return;
    if (!file) {
        settle(State::failed);
        co_return;
    }
    // Read and decoded on the picture pool: a hostile file never holds the window.
    const bool svg = config_.format == ImageFormat::svg;
    const QSizeF box = QSizeF(size()) * devicePixelRatioF();
    auto work = [path = *file, svg, box, fit = config_.fit]() -> Shown {
        try {
            return decodeShown(path, svg, box, fit);
        } catch (const std::exception&) {
            return {};
        }
    };
    std::optional<QCoro::Task<Shown>> decoding;
    {
        const rj::dithers::PictureCancel::Scope scope(*cancel_);
        decoding.emplace(rj::dithers::runOnWorker(std::move(work)));
    }
    Shown shown;
    try {
        shown = co_await std::move(*decoding);
    } catch (const rj::dithers::PictureWorkCancelled&) {
        co_return;  // the view is gone
    }
    if (!self) co_return;
    if (shown.image.isNull() || shown.natural.isEmpty()) {
        settle(State::failed);
        co_return;
    }
    natural_ = shown.natural;
    image_ = std::move(shown.image);
    if (svg) file_ = *file;
    settle(State::shown);
    // The view may have grown while the drawing was drawn.
    drawAgainIfResized();
}

QSize NetworkCacheImage::drawingSize(QSizeF natural) const {
    const QSizeF shown = fitted(config_.fit, QSizeF(size()) * devicePixelRatioF(), natural);
    return shown.isEmpty() ? QSize() : drawnPixels(shown);
}

void NetworkCacheImage::drawAgainIfResized() {
    if (drawing_ || file_.isEmpty() || state_ != State::shown) return;
    const QSize wanted = drawingSize(natural_);
    if (wanted.isEmpty()) return;
    const QSize have = image_.size();
    // Grown: drawn again at once; shrunk: only once it holds four times what is shown.
    const bool grown = wanted.width() > have.width() || wanted.height() > have.height();
    const bool shrunk = have.width() >= 2 * wanted.width() && have.height() >= 2 * wanted.height();
    if (!grown && !shrunk) return;
    auto drawing = drawAgain(wanted);
    Q_UNUSED(drawing);
}

QCoro::Task<void> NetworkCacheImage::drawAgain(QSize size) {
    QPointer<NetworkCacheImage> self(this);
    drawing_ = true;
    auto work = [path = file_, size]() -> QImage {
        try {
            const QByteArray bytes = readCapped(path);
            if (bytes.isEmpty()) return {};
            return rj::dithers::PictureCodec::renderSvg(bytes, QSizeF(size));
        } catch (const rj::dithers::PictureWorkCancelled&) {
            throw;
        } catch (const std::exception&) {
            return {};
        }
    };
    std::optional<QCoro::Task<QImage>> running;
    {
        const rj::dithers::PictureCancel::Scope scope(*cancel_);
        running.emplace(rj::dithers::runOnWorker(std::move(work)));
    }
    QImage image;
    try {
        image = co_await std::move(*running);
    } catch (const rj::dithers::PictureWorkCancelled&) {
        co_return;  // the view is gone
    }
    if (!self) co_return;
    drawing_ = false;
    // A file gone from the cache keeps the drawing as it was.
    if (image.isNull()) co_return;
    image_ = std::move(image);
    update();
    drawAgainIfResized();
}

void NetworkCacheImage::settle(State state) {
    state_ = state;
    if (placeholder_) placeholder_->setVisible(state != State::shown);
    updateGeometry();
    update();
    emit settled();
}

QSize NetworkCacheImage::sizeHint() const {
    if (state_ != State::shown || natural_.isEmpty()) return QWidget::sizeHint();
    if (config_.height && config_.fit == ImageFit::fitHeight) {
        const double h = *config_.height;
        return QSize(qRound(natural_.width() * h / natural_.height()), int(h));
    }
    return natural_.toSize();
}

QRectF NetworkCacheImage::target(const QRectF& box, QSizeF natural) const {
    const QSizeF s = fitted(config_.fit, box.size(), natural);
    QRectF r(QPointF(0, 0), s);
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), config_.alignment);
    double x = box.center().x() - s.width() / 2;
    if (a & Qt::AlignLeft) x = box.left();
    if (a & Qt::AlignRight) x = box.right() - s.width();
    double y = box.center().y() - s.height() / 2;
    if (a & Qt::AlignTop) y = box.top();
    if (a & Qt::AlignBottom) y = box.bottom() - s.height();
    r.moveTopLeft(QPointF(x, y));
    return r;
}

void NetworkCacheImage::paintPicture(QPainter& painter, const QRectF& box) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (config_.cornerRadius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(box, config_.cornerRadius, config_.cornerRadius);
        painter.setClipPath(rounded, Qt::IntersectClip);
    }
    if (!image_.isNull()) painter.drawImage(target(box, natural_), image_);
}

QImage NetworkCacheImage::rendered(QSize size) const {
    if (state_ != State::shown) return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintPicture(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

void NetworkCacheImage::paintEvent(QPaintEvent*) {
    if (state_ != State::shown) return;
    // Shown on a screen of another pixel ratio, or first shown at its size.
    drawAgainIfResized();
    QPainter p(this);
    p.setClipRect(rect());
    paintPicture(p, QRectF(rect()));
}

void NetworkCacheImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drawAgainIfResized();
    update();
}

NetworkCacheImage* myNetworkCacheImage(const QString& url, QWidget* parent) {
    auto* grey = new QWidget;
    grey->setObjectName(QStringLiteral("networkImagePlaceholder"));
    grey->setAttribute(Qt::WA_StyledBackground, true);
    grey->setStyleSheet(QStringLiteral("background: rgb(245, 245, 245);"));
    auto* view = new NetworkCacheImage({.url = url,
                                        .fit = ImageFit::contain,
                                        .placeholder = grey,
                                        .format = ImageFormat::svg,
                                        .alignment = Qt::AlignCenter},
                                       parent);
    return view;
}

}  // namespace qm::widgets

#include "moc_network_cache_image.cpp"
