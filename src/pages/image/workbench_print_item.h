#pragma once
// A workbench item as a page of the print preview. It prints the item's own picture prepared
// as on the workbench (crop, white border, turn, fit) and dithered at the resolution the
// preview asks for, or at a network printer's own (which need not be whole dots per
// millimetre). A PDF page is drawn from its file at those dots; for a picture a result the
// workbench already made for the same settings is reused.

#include <memory>
#include <optional>
#include <utility>

#include "foundation/async/pending.h"
#include "pages/image/image_items.h"
#include "pages/image/image_state.h"
#include "print_job/ip_image_item.h"

namespace qm::pages {

class WorkbenchPrintItem : public print::IpImageItem {
public:
    // `settings` are the page's settings at "Print"; `ditherer` prepares and dithers one image.
    WorkbenchPrintItem(ImageContentItem item, DitherSettings settings,
                       ImageState::Ditherer ditherer);

    const ImageContentItem& item() const { return item_; }
    const DitherSettings& settings() const { return settings_; }
    // The workbench's result this page starts from, when one was made for its settings.
    const std::optional<ImageDitherResult>& reusedResult() const { return reused_; }

    // The result of the item made for exactly these settings from its present picture, if
    // any: a result of older settings or of another picture is never printed.
    static std::optional<ImageDitherResult> resultFor(const ImageContentItem& item,
                                                      const DitherSettings& settings);

    // The page drawn as for the preview, at the printer's own dots per millimetre: a PDF page
    // from its file, a picture from its own pixels. The last such page is kept until a job that
    // sent it lets it go.
    QCoro::Task<std::optional<rj::dithers::ImageAfterDither>> ditherResultAtAsync(
        double dotsPerMm) override;
    bool wantsDrawingAt(double dotsPerMm) const override;
    void forgetDrawings() override;
    // Placed by the workbench's own result, a page is drawn only at the printer's dots.
    bool drawsAgainAlone() const override { return reused_.has_value(); }
    // The workbench's own result, when there is one, is the page the user saw.
    std::optional<bool> previewHasDarkDot() const override;

protected:
    QCoro::Task<rj::dithers::ImageAfterDither> renderAndDither(
        int page, int dpi, QSizeF size, std::shared_ptr<rj::dithers::DitherAlg> alg) override;

private:
    // The page prepared and dithered at dotsPerMm with alg (the item's own when null).
    QCoro::Task<rj::dithers::ImageAfterDither> drawAt(double dotsPerMm,
                                                      std::shared_ptr<rj::dithers::DitherAlg> alg);
    void placeResult(const rj::dithers::ImageAfterDither& result);

    ImageContentItem item_;
    DitherSettings settings_;
    ImageState::Ditherer ditherer_;
    std::optional<ImageDitherResult> reused_;
    // The last page drawn, or being drawn, at a printer's own resolution, with that
    // resolution: the job's sender and its drawing ahead share one drawing.
    std::optional<std::pair<double, Pending<rj::dithers::ImageAfterDither>>> drawnAt_;
};

// The print pages of a workbench, one per item in list order, ticked or not.
QList<std::shared_ptr<WorkbenchPrintItem>> workbenchPrintItems(const ImageState& state);

}  // namespace qm::pages
