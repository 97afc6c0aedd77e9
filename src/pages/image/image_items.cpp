/*
 * Decides when a dithered picture can be used again, and builds the default settings, new items
 * and PDF file records. An item keeps its settings beside its last valid result, which carries the
 * settings it was made with; a rebuild is due when the picture or either set of settings no longer
 * fits what is wanted. A PDF origin notes the file's size and time once, and a later check
 * compares the file on disk with them.
 */
#include "pages/image/image_items.h"

#include <QFileInfo>
#include <QUuid>

#include "ribbonjet/dithers/filters/adaptive_filters.h"

namespace qm::pages {

QString toString(ImageFromType type) {
    return type == ImageFromType::pdf ? QStringLiteral("ImageFromType.pdf")
                                      : QStringLiteral("ImageFromType.picture");
}

bool ImageBoxFitExt::isNeedsRebuild(ImageBoxFit a, ImageBoxFit b) {
    // Compares two yes/no answers, so fill against containCenter gives true, while two different
    // contain kinds give false.
    return (a == ImageBoxFit::fill) != (b == ImageBoxFit::fill);
}

std::optional<rj::dithers::CropBorderOptions> DitherSettings::cropBorderOptions() const {
    if (!isAi) return std::nullopt;
    return rj::dithers::CropBorderOptions{{6, 6, 6, 6}, QRectF()};
}

bool DitherSettings::needsRebuild(const DitherSettings& o) const {
    // Settings hold separate copies of an algorithm, so two present ones are compared with
    // isSameAs, not by pointer; if one is missing, they match only when both are.
    const bool sameAlg = ditherAlg && o.ditherAlg
                             ? model::DitherAlgAlg::isSameAs(*ditherAlg, *o.ditherAlg)
                             : ditherAlg == o.ditherAlg;
    const bool same = sameAlg && dotsPerMM == o.dotsPerMM && geometry.isSame(o.geometry) &&
                      !ImageBoxFitExt::isNeedsRebuild(imageBoxFit, o.imageBoxFit);
    if (!same) return true;
    if (isPdf) return !o.isPdf || isAi != o.isAi || rotateOptions != o.rotateOptions;
    return false;
}

model::CanvasGeometry defaultWorkbenchGeometry() {
    return model::CanvasGeometry::rectangle(QSizeF(100, 150));
}

DitherSettings pictureDefaultSettings(const model::CanvasGeometry& geometry) {
    DitherSettings s;
    s.ditherAlg = std::make_shared<rj::dithers::AdaptiveIntegralDither>(15, 0.125);
    s.geometry = geometry;
    return s;
}

DitherSettings pdfDefaultSettings(const model::CanvasGeometry& geometry) {
    DitherSettings s = pictureDefaultSettings(geometry);
    s.isPdf = true;
    return s;
}

ImageContentItem ImageContentItem::make(rj::models::RjFileImage image, DitherSettings settings,
                                        QString sourceFile) {
    ImageContentItem item;
    item.image = std::move(image);
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.settings = std::move(settings);
    item.sourceFile = std::move(sourceFile);
    return item;
}

PdfPageOrigin PdfPageOrigin::of(const QString& path, int page, QSize pagePixels,
                                std::shared_ptr<const QString> password) {
    const QFileInfo info(path);
    PdfPageOrigin o;
    o.file = path;
    // A missing file gets -1, which fileUnchanged refuses, so such a page never counts as
    // unchanged.
    o.fileSize = info.exists() ? info.size() : -1;
    o.modified = info.lastModified();
    o.page = page;
    o.password = std::move(password);
    o.pagePixels = pagePixels;
    return o;
}

bool PdfPageOrigin::fileUnchanged() const {
    const QFileInfo info(file);
    return fileSize >= 0 && info.exists() && info.size() == fileSize &&
           info.lastModified() == modified;
}

const rj::models::RjFileImage& ImageContentItem::showViewImage() const {
    if (lastValidResult) return lastValidResult->previewImage;
    return workingImage();
}

bool ImageContentItem::needsRebuild(const DitherSettings& s) const {
    if (!lastValidResult) return true;
    if (!(workingImage() == lastValidResult->sourceImage)) return true;
    // The item's settings can run ahead of its result, when a new setting is written before the
    // dither is done, so the result's own settings are checked too.
    return settings.needsRebuild(s) || lastValidResult->settings.needsRebuild(s);
}

std::optional<ImageDitherResult> ImageContentItem::getReusableResult(
    const DitherSettings& s) const {
    // Returned without looking at s: whoever changes the settings must clear currentResult first.
    if (currentResult) return currentResult;
    if (!needsRebuild(s)) return lastValidResult;
    return std::nullopt;
}

}  // namespace qm::pages
