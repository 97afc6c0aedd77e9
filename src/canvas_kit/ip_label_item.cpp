#include "canvas_kit/ip_label_item.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "canvas_kit/canvas_snapshots.h"
#include "canvas_kit/element_painter.h"
#include "canvas_kit/lru_cache.h"
#include "canvas_kit/page_renderer.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"

namespace qm::canvas {

namespace {
// Qt maps quality q to deflate level (100 − q) × 9 / 91: 80 is level 1.
constexpr int kFastPngQuality = 80;

// The grey value that a premultiplied neutral pixel of a rendered page (alpha a, value p, p at
// most a) takes when the page is laid on white and converted to grey, indexed a × 256 + p.
// Built once from the painter's own blending and grey conversion, over every pair, drawn in
// wide rows, in one long row and one pixel a row, so that it holds only where all three
// agree (absent otherwise): a black and white page then needs neither the white canvas nor
// the conversion, and gets the same dots.
const std::optional<std::vector<std::uint8_t>>& neutralGreys() {
    static const std::optional<std::vector<std::uint8_t>> table =
        []() -> std::optional<std::vector<std::uint8_t>> {
        const auto greysOf = [](QSize size, auto place) {
            QImage page(size, QImage::Format_ARGB32_Premultiplied);
            for (int a = 0; a < 256; ++a) {
                for (int p = 0; p < 256; ++p) {
                    const QPoint at = place(a, p);
                    const int v = std::min(p, a);
                    page.setPixel(at, qRgba(v, v, v, a));
                }
            }
            QImage canvas(size, QImage::Format_RGB32);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            painter.drawImage(0, 0, page);
            painter.end();
            std::vector<int> out(256 * 256);
            const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
            for (int a = 0; a < 256; ++a) {
                for (int p = 0; p < 256; ++p) {
                    const QPoint at = place(a, p);
                    const QRgb c = canvas.pixel(at);
                    // A neutral pixel must stay neutral on white.
                    const bool neutral = qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
                    out[std::size_t(a * 256 + p)] =
                        neutral ? grey.constScanLine(at.y())[at.x()] : -1;
                }
            }
            return out;
        };
        const auto wide = greysOf(QSize(256, 256), [](int a, int p) { return QPoint(p, a); });
        const auto longRow =
            greysOf(QSize(65536, 1), [](int a, int p) { return QPoint(a * 256 + p, 0); });
        const auto alone =
            greysOf(QSize(1, 65536), [](int a, int p) { return QPoint(0, a * 256 + p); });
        std::vector<std::uint8_t> table(256 * 256);
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (wide[i] < 0 || wide[i] != longRow[i] || wide[i] != alone[i]) return std::nullopt;
            table[i] = std::uint8_t(wide[i]);
        }
        return table;
    }();
    return table;
}

// The page laid on white, grey and thresholded through the neutral table; absent when a pixel
// is not a neutral grey (a coloured element), which then takes the painter's own way.
std::optional<QImage> thresholdNeutralPage(const QImage& page, int threshold) {
    const auto& table = neutralGreys();
    if (!table || page.format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
    QImage out(page.size(), QImage::Format_Grayscale8);
    const int width = page.width();
    // Most of a label is bare paper: fully transparent pixels.
    const uchar paper = (*table)[0] > threshold ? 255 : 0;
    for (int y = 0; y < page.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = in[x];
            if (c == 0) {
                line[x] = paper;
                continue;
            }
            const int v = qRed(c);
            if (v != qGreen(c) || v != qBlue(c) || v > qAlpha(c)) return std::nullopt;
            line[x] = (*table)[std::size_t(qAlpha(c) * 256 + v)] > threshold ? 255 : 0;
        }
    }
    return out;
}
}  // namespace

IpLabelItem::IpLabelItem(model::DrawList items, model::CanvasGeometry geometry)
    : items_(std::move(items)), geometry_(std::move(geometry)) {}

void IpLabelItem::setDotsPerMm(double dpmm) {
    if (dpmm == dotsPerMm_) return;
    dotsPerMm_ = dpmm;
    clear();
}

void IpLabelItem::setPage(std::optional<int> page) {
    if (page.value_or(0) != page_.value_or(0)) clear();
    page_ = page;
}

void IpLabelItem::clear() {
    cached_.reset();
}

QImage thresholdImage(const QImage& source, int threshold) {
    QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = gray.width();
    for (int y = 0; y < gray.height(); ++y) {
        uchar* line = gray.scanLine(y);
        for (int x = 0; x < width; ++x) line[x] = line[x] > threshold ? 255 : 0;
    }
    return gray;
}

namespace {

// The editor stores each picture dithered at this resolution.
constexpr double kStoredPictureDotsPerMm = 12;

QImage grayOf(cv::Mat m) {
    if (m.empty()) return {};
    // A dither keeps the depth of its source: 16-bit pictures come back with 16-bit dots.
    if (m.depth() == CV_16U) m.convertTo(m, CV_MAKETYPE(CV_8U, m.channels()), 1.0 / 257);
    if (m.depth() == CV_32F || m.depth() == CV_64F)
        m.convertTo(m, CV_MAKETYPE(CV_8U, m.channels()), 255);
    if (m.channels() == 1 && m.depth() == CV_8U) {
        return QImage(m.data, m.cols, m.rows, int(m.step), QImage::Format_Grayscale8).copy();
    }
    if (m.channels() == 3 && m.depth() == CV_8U) {
        return QImage(m.data, m.cols, m.rows, int(m.step), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_Grayscale8);
    }
    if (m.channels() == 4 && m.depth() == CV_8U) {
        return QImage(m.data, m.cols, m.rows, int(m.step), QImage::Format_ARGB32)
            .convertToFormat(QImage::Format_Grayscale8);
    }
    return {};
}

struct TextHash {
    std::size_t operator()(const QString& s) const { return qHash(s); }
};

// Each page of a job is an item of its own (serial numbers, spreadsheet rows) that renders
// once; its pictures are the same, so their dithered forms are shared across the job.
constexpr std::size_t kDitheredPictureCapacity = 16;

// The picture dithered from its source at the resolution, with its own algorithm.
QImage ditheredFromSource(const model::PicturePreviewItem& pic, double dotsPerMm) {
    const rj::models::RjFileImage& source = pic.imageModel.editImageModel;
    if (source.fileBytes.isEmpty()) return {};
    static const rj::dithers::StandardDither kStandard(kStandardThreshold);
    const rj::dithers::DitherAlg& alg =
        pic.imageModel.ditherAlg ? *pic.imageModel.ditherAlg : kStandard;
    const QString key = QStringLiteral("%1/%2/%3x%4@%5/")
                            .arg(qHash(source.fileBytes))
                            .arg(source.fileBytes.size())
                            .arg(pic.rect.width(), 0, 'g', 17)
                            .arg(pic.rect.height(), 0, 'g', 17)
                            .arg(dotsPerMm, 0, 'g', 17) +
                        alg.key() + QString::fromStdString(alg.toJson().dump());
    static std::mutex lock;
    static LruCache<QString, QImage, TextHash> done(kDitheredPictureCapacity);
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (auto hit = done.get(key)) return *hit;
    }
    QImage image;
    try {
        image = grayOf(
            alg.ditherImageBytes(source.fileBytes, pic.rect.size(), int(std::lround(dotsPerMm)))
                .mat());
    } catch (const std::exception& e) {
        // A picture missing from the page would print a label that looks whole but is not.
        throw RenderError(std::string("a picture cannot be drawn: ") + e.what());
    }
    if (image.isNull()) throw RenderError("a picture cannot be drawn");
    const std::lock_guard<std::mutex> hold(lock);
    done.put(key, image);
    return image;
}

// The dots a picture's box covers at a resolution, as the dithers size their results.
QSize boxDots(const model::PicturePreviewItem& pic, double dotsPerMm) {
    return QSize(int(std::ceil(pic.rect.width() * dotsPerMm)),
                 int(std::ceil(pic.rect.height() * dotsPerMm)));
}

// A picture whose source is gone, only its stored dots left: those dots scaled to the box.
QImage storedScaledToBox(const model::PicturePreviewItem& pic, double dotsPerMm) {
    const auto& stored = pic.imageModel.afterDitherImageModel;
    if (!stored) return {};
    const QImage image = decodedPicture(stored->fileBytes);
    if (image.isNull()) throw RenderError("a picture cannot be drawn: its dots do not decode");
    const QSize box = boxDots(pic, dotsPerMm);
    if (image.size() == box || box.isEmpty()) return image;
    return image.scaled(box, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// From the source where there is one, else from the stored dots.
QImage pictureAt(const model::PicturePreviewItem& pic, double dotsPerMm) {
    if (pic.imageModel.editImageModel.fileBytes.isEmpty()) return storedScaledToBox(pic, dotsPerMm);
    return ditheredFromSource(pic, dotsPerMm);
}

}  // namespace

std::vector<QImage> IpLabelItem::pictureImages(const QList<model::PicturePreviewItem>& pictures) {
    std::vector<QImage> out;
    out.reserve(std::size_t(pictures.size()));
    if (dotsPerMm_ == kStoredPictureDotsPerMm) {
        // The stored results are made at this resolution for the element's box; one made for
        // another box (a template from elsewhere) is made again.
        for (const auto& pic : pictures) {
            const auto& stored = pic.imageModel.afterDitherImageModel;
            QImage image;
            if (stored) image = decodedPicture(stored->fileBytes);
            const bool fits = !image.isNull() && image.size() == boxDots(pic, dotsPerMm_);
            out.push_back(fits ? image : pictureAt(pic, dotsPerMm_));
        }
        return out;
    }
    // At any other resolution the sources are dithered again, once per resolution.
    if (pictureCache_ && pictureCache_->first == dotsPerMm_ &&
        pictureCache_->second.size() == std::size_t(pictures.size())) {
        return pictureCache_->second;
    }
    for (const auto& pic : pictures) out.push_back(pictureAt(pic, dotsPerMm_));
    pictureCache_ = std::make_pair(dotsPerMm_, out);
    return out;
}

QImage IpLabelItem::previewImage() {
    if (cached_) return *cached_;
    auto request = CaptureDataItem::print(items_, geometry_, page_.value_or(0), dotsPerMm_);
    // Painted as rendered: premultiplied pixels over white give the same dots as the PNG
    // round trip this once took, without encoding and decoding every page.
    const auto page = CanvasToImageWidget::renderWithPictures(request);
    const QImage& pageImage = page.canvasImage;
    const std::vector<QImage> pictures = pictureImages(page.pictureItems);
    const bool pasted =
        std::any_of(pictures.begin(), pictures.end(), [](const QImage& i) { return !i.isNull(); });
    // A snapshot of the print canvas needs the canvas itself, not the shortcut past it.
    const bool snapshot = CanvasSnapshots::wanted();
    if (!pasted && !snapshot && pageImage.size() == renderSize(geometry_, dotsPerMm_)) {
        if (auto dots = thresholdNeutralPage(pageImage, kStandardThreshold)) {
            cached_ = std::move(*dots);
            return *cached_;
        }
    }
    QImage canvas(renderSize(geometry_, dotsPerMm_), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.drawImage(0, 0, pageImage);
        // Pictures at whole dots, turned about their centre; their dark dots darken the page
        // and their white ones leave it as it is, so nothing under or over them is lost.
        p.setCompositionMode(QPainter::CompositionMode_Darken);
        for (qsizetype i = 0; i < page.pictureItems.size(); ++i) {
            const auto& pic = page.pictureItems[i];
            const QImage& image = pictures[std::size_t(i)];
            if (image.isNull()) continue;
            const QRectF r(std::ceil(pic.rect.left() * dotsPerMm_),
                           std::ceil(pic.rect.top() * dotsPerMm_), image.width(), image.height());
            p.save();
            p.translate(r.center());
            p.rotate(pic.angle * 180 / M_PI);
            p.translate(-r.center());
            // A transparent part of a stored picture covers nothing.
            p.drawImage(r.topLeft(), image.convertToFormat(image.hasAlphaChannel()
                                                               ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32));
            p.restore();
        }
    }
    cached_ = thresholdImage(canvas);
    if (snapshot) {
        CanvasSnapshots::save(canvas.convertToFormat(QImage::Format_Grayscale8),
                              CanvasSnapshots::kLabelName);
    }
    return *cached_;
}

QByteArray IpLabelItem::previewPng() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The fastest deflate level: the page is mostly white and is decoded at once, so a
    // smaller file is not worth the time on the UI thread.
    previewImage().save(&buffer, "PNG", kFastPngQuality);
    return bytes;
}

}  // namespace qm::canvas
