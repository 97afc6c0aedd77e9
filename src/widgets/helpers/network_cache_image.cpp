#include "widgets/helpers/network_cache_image.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/http/network_file_cache.h"
#include "ribbonjet/dithers/codec/picture_codec.h"

namespace qm::widgets {

namespace {

// A thumbnail larger than this is not one: it is left unread.
constexpr qint64 kMaxPictureFileBytes = 8 * 1024 * 1024;
// Views show these pictures at a few hundred pixels: a larger one is kept at most this large,
// so that a page of tiles never holds whole pictures.
constexpr QSize kMaxKeptPicture(2048, 2048);

}  // namespace

QImage decodeNetworkPicture(const QByteArray& bytes) {
    try {
        return rj::dithers::PictureCodec::decodeImage(bytes);
    } catch (const std::exception&) {
        return {};
    }
}

QImage decodeCachedPictureFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFileBytes) return {};
    return decodeNetworkPicture(f.readAll());
}

NetworkCacheImage::NetworkCacheImage(NetworkCacheImageConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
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

NetworkCacheImage::~NetworkCacheImage() = default;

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
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFileBytes) {
        settle(State::failed);
        co_return;
    }
    const QByteArray bytes = f.readAll();
    try {
        if (config_.format == ImageFormat::svg) {
            // Inflated within the picture limits before the renderer sees it.
            QByteArray xml = rj::dithers::PictureCodec::svgXml(bytes);
            QSvgRenderer renderer(xml);
            if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
                settle(State::failed);
                co_return;
            }
            natural_ = renderer.defaultSize();
            svg_ = std::move(xml);
        } else {
            // Checked for what its decoding holds before any pixel is decoded; its own size
            // stays the view's natural one.
            const QSize declared = rj::dithers::PictureCodec::probe(bytes).size;
            QImage image = rj::dithers::PictureCodec::decodeImageWithin(bytes, kMaxKeptPicture);
            if (image.isNull()) {
                settle(State::failed);
                co_return;
            }
            natural_ = image.size() == declared || declared.isEmpty() ? image.size() : declared;
            image_ = std::move(image);
        }
    } catch (const std::exception&) {
        settle(State::failed);
        co_return;
    }
    settle(State::shown);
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
    QSizeF s = natural;
    if (config_.fit == ImageFit::fitHeight)
        s = QSizeF(natural.width() * box.height() / natural.height(), box.height());
    else
        s.scale(box.size(), Qt::KeepAspectRatio);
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
    const QRectF at = target(box, natural_);
    if (!svg_.isEmpty()) {
        QSvgRenderer renderer(svg_);
        renderer.render(&painter, at);
    } else if (!image_.isNull()) {
        painter.drawImage(at, image_);
    }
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
    QPainter p(this);
    p.setClipRect(rect());
    paintPicture(p, QRectF(rect()));
}

void NetworkCacheImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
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
