#pragma once
// One page of a print job. It renders its page at the printer's resolution on request, turns
// it into a 1-bit image and keeps that result until the page, the resolution or the
// algorithm changes; the preview and every copy of the page in a job share the one result.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "element_model/canvas/canvas_info.h"
#include "element_model/items/draw_attributes_list.h"
#include "element_model/pictures/picture_edit_results.h"
#include "foundation/async/cancelable_calculation.h"
#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/dithers/image_after_dither.h"

namespace qm::print {

class IpBaseItem {
public:
    static constexpr int kDefaultDpi = 8;

    virtual ~IpBaseItem() = default;

    const model::CanvasGeometry& geometry() const { return geometry_; }
    const model::ImagePrintItemParams& printParams() const { return printParams_; }
    std::optional<int> page() const { return page_; }
    int pageOrZero() const { return page_.value_or(0); }
    int dpi() const { return dpi_; }

    // Another page cancels the computation and drops the cached result; the same value
    // (absent equals 0) keeps it.
    void setPage(std::optional<int> page);
    // Another resolution or algorithm restarts a running computation, so that whoever waits
    // receives the page as it is now, or else drops the cached result.
    void setDpi(int dpi);
    void setDitherAlg(std::shared_ptr<rj::dithers::DitherAlg> alg);
    // The algorithm the page is dithered with.
    virtual std::shared_ptr<rj::dithers::DitherAlg> ditherAlg() const;

    // The page before dithering, as encoded image bytes.
    virtual QCoro::Task<QByteArray> oriImageBeforeDitherAsync(int page) = 0;

    // The cached result, else the running computation's, else a new computation. A failed
    // computation caches nothing; the next request starts again. A cancelled one fails its
    // waiters with CancelableCalculationCancelledError.
    QCoro::Task<rj::dithers::ImageAfterDither> ditherResultAsync();
    // The page drawn again and made 1-bit at a printer's own resolution in dots per
    // millimetre (which need not be whole), or none for an item that cannot be drawn again.
    // The last such page is kept until a job that sent it lets it go (forgetDrawings).
    virtual QCoro::Task<std::optional<rj::dithers::ImageAfterDither>> ditherResultAtAsync(
        double dotsPerMm);
    // Whether the job should draw this page again at dotsPerMm ahead of sending it: it is
    // drawn again there and not yet drawn nor being drawn. None by default.
    virtual bool wantsDrawingAt(double dotsPerMm) const {
        Q_UNUSED(dotsPerMm);
        return false;
    }
    // Whether a job to a printer of other dots can do with only the page drawn again there:
    // ditherResultAtAsync always gives a page, and the page's place on the paper is known
    // without the drawing at the item's own dots, which is then never made.
    virtual bool drawsAgainAlone() const { return false; }
    // Whether the page as the preview shows it (its drawing at the item's own dots) has a dot
    // to print; none while that drawing is not at hand.
    virtual std::optional<bool> previewHasDarkDot() const;
    bool isDitherDone() const;
    bool isDithering() const;
    // Cancels the computation and forgets the result.
    void clearDither();
    // Lets go of every page drawn for a job, at the item's own dots and at a printer's: the
    // job sent its last copy. A later request draws again.
    virtual void forgetDrawings() { clearDither(); }
    // About the bytes the item holds once drawn for a job whose printer takes `dotsPerMm` (none:
    // the item's own dots): a byte a dot of the label at each resolution it is drawn at.
    qint64 drawnBytesAt(std::optional<double> dotsPerMm) const;
    // Restarts a running computation for its waiters; else forgets the result.
    void reGenerateDitherResult();

protected:
    // The page rendered and dithered on paper of `size` millimetres at `dpi`. By default the
    // page's encoded bytes go through the algorithm's bytes entry.
    virtual QCoro::Task<rj::dithers::ImageAfterDither> renderAndDither(
        int page, int dpi, QSizeF size, std::shared_ptr<rj::dithers::DitherAlg> alg);

    IpBaseItem(model::CanvasGeometry geometry, model::ImagePrintItemParams params);

    model::CanvasGeometry geometry_;
    model::ImagePrintItemParams printParams_;
    std::optional<int> page_;
    int dpi_ = kDefaultDpi;
    std::shared_ptr<rj::dithers::DitherAlg> storedAlg_;

private:
    // Reads the settings when it starts, so a restarted run computes them as they are then.
    QCoro::Task<rj::dithers::ImageAfterDither> computeDither();

    qm::CancelableCalculation<rj::dithers::ImageAfterDither> dither_;
};

// Renders one label page (elements, geometry, page number, dots per millimetre) into an
// 8-bit grey image of ceil(width × dpi) by ceil(height × dpi) pixels (another format is
// taken as grey). The program's page renderer is plugged in here; a render failure throws.
// The page goes to the dither as it is: no encoding on the way.
struct LabelPageRequest {
    std::shared_ptr<const model::DrawList> drawList;
    model::CanvasGeometry geometry;
    int page = 0;
    int dpi = IpBaseItem::kDefaultDpi;
    // A printer's own resolution in place of dpi.
    std::optional<double> dotsPerMm;
    // Work on the painted page (8-bit grey) where it was painted, before the page travels
    // back: the page's dither goes along with its paint, one hand-off between threads a page.
    // The function and what it holds are its own. A renderer that does not call it leaves that
    // work to the caller.
    std::function<void(const QImage&)> onPainted;
};
using LabelPageRenderer = std::function<QCoro::Task<QImage>(LabelPageRequest)>;

class IpLabelItem : public IpBaseItem {
public:
    IpLabelItem(std::shared_ptr<const model::DrawList> drawList, model::CanvasGeometry geometry,
                LabelPageRenderer renderer);

    const std::shared_ptr<const model::DrawList>& drawList() const { return drawList_; }
    // Always threshold 128, whatever was stored.
    std::shared_ptr<rj::dithers::DitherAlg> ditherAlg() const override;
    // The rendered page as PNG bytes.
    QCoro::Task<QByteArray> oriImageBeforeDitherAsync(int page) override;
    // Takes over another label item's resolution, page and placement on the paper.
    void copyWith(const IpLabelItem& other);
    // The page changes from one page to the next (serial numbers).
    bool isDynamic() const;
    QCoro::Task<std::optional<rj::dithers::ImageAfterDither>> ditherResultAtAsync(
        double dotsPerMm) override;
    const LabelPageRenderer& renderer() const { return renderer_; }
    void forgetDrawings() override;

protected:
    QCoro::Task<rj::dithers::ImageAfterDither> renderAndDither(
        int page, int dpi, QSizeF size, std::shared_ptr<rj::dithers::DitherAlg> alg) override;

private:
    QCoro::Task<QImage> renderPage(LabelPageRequest request);
    // The page drawn by the renderer and made 1-bit by `make1Bit` on the painting thread, or
    // on the picture pool when the renderer did not.
    QCoro::Task<rj::dithers::ImageAfterDither> renderThen(
        LabelPageRequest request,
        std::function<rj::dithers::ImageAfterDither(const cv::Mat&)> make1Bit);

    std::shared_ptr<const model::DrawList> drawList_;
    LabelPageRenderer renderer_;
    // The last page drawn at a printer's own resolution: its page, resolution and result.
    std::optional<std::tuple<int, double, rj::dithers::ImageAfterDither>> drawnAt_;
};

// Dots of a length in millimetres at a resolution: the next whole number upwards.
int dotsFor(double mm, int dpi);

// A dithered page (8-bit grey) as it lands on its label: on white paper of the label's size at
// `dpi`, at its offset, as the printer places it. A page that already is the label's size comes
// back as it is.
QImage pictureOnLabel(const QImage& page, const model::CanvasGeometry& geometry,
                      const model::ImagePrintItemParams& params, int dpi);

}  // namespace qm::print

// Print items travel to the preview in variants.
Q_DECLARE_METATYPE(std::shared_ptr<qm::print::IpBaseItem>)
