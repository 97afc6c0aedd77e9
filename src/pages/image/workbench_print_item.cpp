#include "pages/image/workbench_print_item.h"

#include <cmath>

#include "foundation/app_logger.h"
#include "pages/image/pdf_page_reprint.h"
#include "ribbonjet/dithers/binary_util.h"

namespace qm::pages {

namespace {

std::shared_ptr<rj::dithers::DitherAlg> ownAlgorithm(const DitherSettings& s) {
    return std::shared_ptr<rj::dithers::DitherAlg>(model::DitherAlgAlg::copyWith(*s.ditherAlg));
}

}  // namespace

WorkbenchPrintItem::WorkbenchPrintItem(ImageContentItem item, DitherSettings settings,
                                       ImageState::Ditherer ditherer)
    : print::IpImageItem(item.workingImage(), settings.geometry, ownAlgorithm(settings),
                         settings.imageBoxFit, int(std::lround(settings.dotsPerMM))),
      item_(std::move(item)),
      settings_(std::move(settings)),
      ditherer_(std::move(ditherer)),
      reused_(resultFor(item_, settings_)) {
    if (reused_) placeResult(reused_->afterDither);
}

std::optional<ImageDitherResult> WorkbenchPrintItem::resultFor(const ImageContentItem& item,
                                                               const DitherSettings& settings) {
    for (const auto* result : {&item.currentResult, &item.lastValidResult}) {
        if (*result && !(*result)->settings.needsRebuild(settings) &&
            (*result)->sourceImage == item.workingImage())
            return **result;
    }
    return std::nullopt;
}

void WorkbenchPrintItem::placeResult(const rj::dithers::ImageAfterDither& result) {
    // A crop, white border or turn changes the picture's proportions: the result decides.
    if (result.width() > 0 && result.height() > 0) {
        printParams_ = placement(result.size(), QSizeF(geometry_.width, geometry_.height),
                                 settings_.imageBoxFit);
    }
}

QCoro::Task<rj::dithers::ImageAfterDither> WorkbenchPrintItem::renderAndDither(
    int page, int dpi, QSizeF size, std::shared_ptr<rj::dithers::DitherAlg> alg) {
    Q_UNUSED(page);
    Q_UNUSED(size);
    auto drawing = drawAt(dpi, std::move(alg));
    const rj::dithers::ImageAfterDither result = co_await std::move(drawing);
    // Only the newest resolution places the page; an older run may end later.
    if (dpi == dpi_) placeResult(result);
    co_return result;
}

QCoro::Task<std::optional<rj::dithers::ImageAfterDither>> WorkbenchPrintItem::ditherResultAtAsync(
    double dotsPerMm) {
    if (drawnAt_ && drawnAt_->first == dotsPerMm && !drawnAt_->second.hasError()) {
        const Pending<rj::dithers::ImageAfterDither> same = drawnAt_->second;
        co_return co_await same;
    }
    // A failed drawing is tried again by the next caller.
    Pending<rj::dithers::ImageAfterDither> drawn;
    drawnAt_.emplace(dotsPerMm, drawn);
    try {
        // The place on the label stays the preview's: only the dots are the printer's.
        auto drawing = drawAt(dotsPerMm, ditherAlg());
        const rj::dithers::ImageAfterDither result = co_await std::move(drawing);
        drawn.complete(result);
        co_return result;
    } catch (...) {
        drawn.completeError(std::current_exception());
        throw;
    }
}

std::optional<bool> WorkbenchPrintItem::previewHasDarkDot() const {
    if (reused_) return rj::dithers::BinaryUtil::hasDarkDot(reused_->afterDither.mat());
    return print::IpImageItem::previewHasDarkDot();
}

bool WorkbenchPrintItem::wantsDrawingAt(double dotsPerMm) const {
    return !(drawnAt_ && drawnAt_->first == dotsPerMm && !drawnAt_->second.hasError());
}

void WorkbenchPrintItem::forgetDrawings() {
    print::IpBaseItem::forgetDrawings();
    // A drawing under way still reaches whoever awaits it.
    drawnAt_.reset();
}

QCoro::Task<rj::dithers::ImageAfterDither> WorkbenchPrintItem::drawAt(
    double dotsPerMm, std::shared_ptr<rj::dithers::DitherAlg> alg) {
    DitherSettings wanted = settings_;
    wanted.dotsPerMM = dotsPerMm;
    if (alg) wanted.ditherAlg = alg;
    // A PDF page is drawn again from its file once, at the print's own dots: its import is a
    // picture of another scale (300 dpi at most, a cut label far coarser), which the dither
    // would resize, bars a dot too wide or narrow here and there. While its file cannot draw
    // it, the imported page is used.
    if (item_.pdfOrigin) {
        std::optional<rj::dithers::ImageAfterDither> again;
        try {
            auto drawing = ditherPdfPageAgain(item_, wanted);
            again = co_await std::move(drawing);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("PDF page printed from its import at %1 dots/mm: %2")
                                   .arg(wanted.dotsPerMM)
                                   .arg(QString::fromUtf8(e.what())));
        }
        if (again) {
            const rj::dithers::ImageAfterDither drawn = *again;
            co_return drawn;
        }
    }
    if (reused_ && !reused_->settings.needsRebuild(wanted)) {
        // A copy: the task moves from what it is handed.
        const rj::dithers::ImageAfterDither same = reused_->afterDither;
        co_return same;
    }
    // The item's own picture, prepared and dithered at this resolution: a 1-bit result of
    // another resolution is never scaled.
    if (!ditherer_) throw std::runtime_error("no ditherer for the workbench page");
    auto dithering = ditherer_(item_.workingImage(), std::move(wanted));
    const ImageDitherResult result = co_await std::move(dithering);
    const rj::dithers::ImageAfterDither dithered = result.afterDither;
    co_return dithered;
}

QList<std::shared_ptr<WorkbenchPrintItem>> workbenchPrintItems(const ImageState& state) {
    QList<std::shared_ptr<WorkbenchPrintItem>> list;
    for (const ImageContentItem& item : state.printList()) {
        // Each page its own snapshot: an algorithm copy no later change reaches.
        list << std::make_shared<WorkbenchPrintItem>(item, state.settings(), state.ditherer());
    }
    return list;
}

}  // namespace qm::pages
