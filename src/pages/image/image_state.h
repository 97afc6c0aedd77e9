#pragma once
// The controller of one workbench page (pictures or PDF pages): label size and shape, box
// fit, algorithm, the items and the run that dithers them one after another. Every run over
// the items takes a new generation; a newer run stops the older ones at their next step.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <functional>
#include <vector>

#include "foundation/async/generation_task_executor.h"
#include "pages/image/image_items.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "ribbonjet/dithers/dither_params.h"

namespace qm::pages {

struct ImageConfig {
    ImageFromType fromType = ImageFromType::picture;
    int maxCount = 30;
    DitherSettings defaultSettings;

    static ImageConfig picture();
    // Reads the stored AI options.
    static ImageConfig pdf();
};

// The stored PDF options. A rotation never stored reads as rotate left; a stored 0 as none.
namespace PdfStorage {
inline const QString kAiBorder = QStringLiteral("pdf_ai_border");
inline const QString kRotateOptions = QStringLiteral("pdf_rotate_options");
bool aiBorder();
bool setAiBorder(bool on);
std::optional<model::RotateOptions> rotateOptions();
bool setRotateOptions(std::optional<model::RotateOptions> option);
}  // namespace PdfStorage

class ImageState : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.2;
    static constexpr double kMaxScale = 1.8;

    // Dithers one image for the settings (on a worker); replaceable by tests.
    using Ditherer =
        std::function<QCoro::Task<ImageDitherResult>(rj::models::RjFileImage, DitherSettings)>;
    static Ditherer defaultDitherer();

    ~ImageState() override;
    explicit ImageState(ImageConfig config, QObject* parent = nullptr);

    const ImageConfig& config() const { return config_; }
    bool isPdf() const { return config_.fromType == ImageFromType::pdf; }
    void setDitherer(Ditherer d) { ditherer_ = std::move(d); }
    const Ditherer& ditherer() const { return ditherer_; }
    GenerationTaskExecutor& taskExecutor() { return executor_; }

    // Queries.
    bool isLoading() const { return loading_; }
    double showScale() const { return showScale_; }
    bool isCustom() const { return isCustom_; }
    model::CanvasShape paperShapeType() const { return shape_; }
    QSizeF paperSize() const { return paperSize_; }
    ImageBoxFit imageBoxFit() const { return boxFit_; }
    const rj::dithers::DitherAlg& ditherAlg() const { return *alg_; }
    int dotsPerMM() const { return dotsPerMM_; }
    int currentIndex() const { return currentIndex_; }
    const QList<ImageContentItem>& items() const { return items_; }
    bool isEmpty() const { return items_.isEmpty(); }
    bool isValidIndex(int i) const { return i >= 0 && i < items_.size(); }
    const ImageContentItem& itemAt(int i) const { return items_.at(isValidIndex(i) ? i : 0); }
    const ImageContentItem& imageItem() const { return itemAt(currentIndex_); }
    bool isSelectedItem(const ImageContentItem& item) const { return selected_.contains(item.id); }
    bool isAllSelected() const { return selected_.size() == items_.size(); }
    int selectedCount() const { return int(selected_.size()); }
    int hasCount() const;
    model::CanvasGeometry canvasGeometry() const;
    // A snapshot: a copy of the algorithm, so later parameter changes do not reach it.
    DitherSettings settings() const;
    QList<ImageContentItem> printList() const { return items_; }
    const QList<model::CanvasGeometry>& commonCanvasGeometries() const { return geometries_; }
    bool isAiCrop() const { return isAiCrop_; }
    std::optional<model::RotateOptions> rotateOptions() const { return rotateOptions_; }

    // Commands.
    void setShowScale(double v);
    void setIsCustom(bool v);
    void showLoading();
    void hideLoading();
    void setCurrentIndex(int i);
    void toggleImageSelection(const ImageContentItem& item);
    void toggleSelectAll();
    void removeSelectedItems();
    void applyPaperSize(QSizeF size);
    // Millimetres; a side not given keeps its present length.
    void resizePaper(std::optional<double> width, std::optional<double> height = std::nullopt);
    void applyCanvasGeometry(const model::CanvasGeometry& g);
    void applyOnlyPaperShaperType(model::CanvasShape shape);
    void upDateCanvasGeometries(QList<model::CanvasGeometry> list);
    void selectDitherAlg(std::unique_ptr<rj::dithers::DitherAlg> alg);
    void updateDitherParam(const rj::dithers::DitherParams& param);
    void setImageBoxFit(ImageBoxFit fit);
    void setDotsPerMM(int dpm);
    // PDF options; with no items nothing changes.
    void toggleAiCrop();
    void toggleAiRotateRight();
    void toggleAiRotateLeft();
    // Without re-dithering (a file opened from the history).
    void applyStoredPdfOptions();

    // Drops every current result and dithers again, the current item first.
    void reapplyTask();
    QCoro::Task<void> rebuildAllByOrder();
    // Appends one item per image, the first dithered before it is shown. Image i came from
    // sourceFiles[i] when given, else from sourceFile.
    QCoro::Task<void> addImages(std::vector<rj::models::RjFileImage> images,
                                QString sourceFile = {}, QStringList sourceFiles = {});
    // Appends items without results (up to the limit) and dithers them in order; a run in
    // flight is restarted over the longer list.
    void appendImages(std::vector<rj::models::RjFileImage> images, QString sourceFile = {});
    // Replaces the whole list (an FNSKU split or its undo) and dithers it.
    void replaceItems(QList<ImageContentItem> items);
    // The crop dialog's picture for the current item; `edit` is the dialog's change, which a
    // PDF page repeats when it is drawn again for a print.
    QCoro::Task<void> applyEditedImage(rj::models::RjFileImage image,
                                       std::optional<model::ImageTransformOptions> edit = {});
    // PDF pages about to be added (addImages, appendImages) with where each came from: an item
    // made from one of these pictures takes its origin. Forgotten when the opening is over.
    void expectPdfPages(const std::vector<rj::models::RjFileImage>& pages,
                        const std::vector<PdfPageOrigin>& origins);
    void forgetExpectedPdfPages();
    // The crop dialog's "apply to all" (PDF pages): the same crop, turn and colour on every
    // page's own picture, relative to its size; labels cut from a sheet keep theirs. A newer
    // run stops it.
    QCoro::Task<void> applyCropToAll(model::ImageTransformOptions crop);
    // Custom size off, zoom 1, a fresh copy of the default algorithm and box fit, first item,
    // no selection.
    void resetState();
    // Reset, edits dropped, dithered again where needed.
    void restoreImageState();
    void close();

signals:
    void changed();
    void loadingChanged(bool loading);

private:
    QCoro::Task<void> rebuildItemAtSafe(int index, int gen);
    bool abandoned(int index, int gen) const {
        return gen != executor_.gen() || !isValidIndex(index);
    }
    void applyAiCrop(bool on);
    void applyRotateOptions(std::optional<model::RotateOptions> option);
    void adoptPdfOrigin(ImageContentItem& item);
    // Starts picture work that closing the workbench stops: work not yet begun is dropped,
    // and a decoding under way stops at its next check.
    template <class F>
    auto cancellable(F start) {
        const rj::dithers::PictureCancel::Scope scope(cancel_);
        return start();
    }

    ImageConfig config_;
    rj::dithers::PictureCancel cancel_;
    Ditherer ditherer_;
    GenerationTaskExecutor executor_;
    bool loading_ = false;
    double showScale_ = 1.0;
    bool isCustom_ = false;
    model::CanvasShape shape_ = model::CanvasShape::rectangle;
    std::optional<QSizeF> sizeBeforeCircle_;
    QSizeF paperSize_;
    QList<model::CanvasGeometry> geometries_;
    ImageBoxFit boxFit_ = ImageBoxFit::containCenter;
    std::shared_ptr<rj::dithers::DitherAlg> alg_;
    QMap<QString, std::vector<rj::dithers::DitherParams>> ditherParamsMap_;
    int dotsPerMM_ = 8;
    int currentIndex_ = 0;
    QList<ImageContentItem> items_;
    QSet<QString> selected_;
    bool isAiCrop_ = false;
    std::optional<model::RotateOptions> rotateOptions_;
    // By the address of the picture's bytes, which the entry keeps alive.
    struct ExpectedPdfPage {
        QByteArray bytes;
        PdfPageOrigin origin;
    };
    QHash<const char*, ExpectedPdfPage> expectedPdfPages_;
};

}  // namespace qm::pages
