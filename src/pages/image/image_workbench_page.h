#pragma once
// One workbench page, pictures or PDF pages: the drop zone while it is empty, then the
// thumbnails, the canvas with its zoom and the side panel, and "Print" into the preview.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/records/canvas_info_data.h"
#include "pages/image/image_state.h"
#include "pages/image/pdf_history.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "widgets/helpers/shown_texts.h"

class QLabel;
class QListWidget;
class QStackedWidget;
class QComboBox;
class QPushButton;
class QCheckBox;
class QToolButton;

namespace qm::panels {
class FilterParamsSlider;
}  // namespace qm::panels
namespace qm::editor {
class CanvasScaleWidget;
}  // namespace qm::editor

namespace qm::widgets {
class AdaptiveSwitch;
class FormTabsSelector;
class FormNumberField;
class FormItemContainer;
class FormRadio;
class ElidedLabel;
class AppButton;
class MenuItem;
struct FormTabItemModel;
}  // namespace qm::widgets

namespace qm::pages {

// The print effect behind the workbench's effect tab of that index, in the tabs' order.
std::unique_ptr<rj::dithers::DitherAlg> effectAlg(int id);

class ImageWorkbenchPage : public QWidget {
    Q_OBJECT
public:
    explicit ImageWorkbenchPage(ImageFromType type, QWidget* parent = nullptr);
    ~ImageWorkbenchPage() override;

    // The page's state, one per kind for the whole program.
    static ImageState& sharedState(ImageFromType type);

    ImageState& state() { return *state_; }
    // The dropped files, as a drop would hand them over.
    QCoro::Task<void> dropFiles(QStringList paths);
    // The zoom buttons' step.
    static constexpr double kZoomStep = 0.2;

    // "Print": the items as print pages of the preview.
    QVariantList printItems() const;
    // Records the label size among the user's sizes (not awaited) and opens the preview.
    QCoro::Task<void> print();
    // The present label size stored among the user's sizes as used now (a new record when
    // none has its width, height and shape), then the size list read again.
    QCoro::Task<void> recordLabelSize();
    // "Close": asks, then empties the workbench (paper size and history stay).
    QCoro::Task<void> closeWorkbench();
    // "Delete": asks, then removes the selected items.
    QCoro::Task<void> deleteSelectedItems();
    // A remembered password is tried first; the user is asked only after it is refused. Pages
    // opened while a sheet type is set are cut.
    QCoro::Task<void> openPdf(QString path, std::optional<QString> remembered = std::nullopt);
    // Opens the history's files at these rows, after the file-count question.
    QCoro::Task<void> enterEditMode(QList<int> rows);
    // New PDF files: put into the history, then opened.
    QCoro::Task<void> addPdfFilesByPaths(QStringList paths);
    // The page of an FNSKU sheet: cut the pages, or (none) undo the cut.
    QCoro::Task<void> applyFnskuType(std::optional<rj::dithers::FnskuType> type);
    // The FNSKU switch turned on: the sheet chooser, then the cut; dismissed, nothing changes.
    QCoro::Task<void> chooseFnskuType();
    // One button per sheet type, in their order; none when dismissed.
    static QCoro::Task<std::optional<rj::dithers::FnskuType>> showFnskuTypeChooser(
        QWidget* context);
    QCoro::Task<void> cropCurrent();

    // The user's label sizes of this kind of page; replaceable by tests.
    using CanvasSizeSource =
        std::function<QCoro::Task<std::vector<core::CanvasInfoData>>(core::CanvasInfoEnterType)>;
    static CanvasSizeSource& canvasSizeSource();
    // Stores one label size as used now (locally, then in the cloud); replaceable by tests.
    using CanvasSizeRecorder =
        std::function<QCoro::Task<std::optional<core::CanvasInfoData>>(core::CanvasInfoData)>;
    static CanvasSizeRecorder& canvasSizeRecorder();
    // The user's sizes of this kind of page as last read.
    const std::vector<core::CanvasInfoData>& canvasSizes() const { return canvasSizes_; }
    core::CanvasInfoEnterType enterType() const;
    // Offers the user's sizes of this kind of page; with selectFirst the first becomes the
    // paper.
    QCoro::Task<void> loadCanvasSizes(bool selectFirst);
    // The offered sizes (the selected one first when the list lacks its size); a selected one
    // becomes the paper.
    void applyCanvasGeometries(std::vector<core::CanvasInfoData> list,
                               std::optional<core::CanvasInfoData> selected);
    // The size list as shown: the paper first when it is not among the offered sizes.
    QList<model::CanvasGeometry> shownSizes() const;
    // "More": the common sizes dialog.
    QCoro::Task<void> showMoreSizes();

    // More files than free places: asks whether to go on with the first ones. All of them
    // when they fit, the first `remaining` on confirmation, none when declined.
    QCoro::Task<QStringList> limitFiles(QStringList files, int remaining);

    bool isBusyShown() const;
    // The user's cancel of the PDF being opened: its engine call ends at once, its later pages
    // and the files after it are not opened; the pages already on the workbench stay.
    void cancelPdfOpening();
    bool isPdfOpeningCancellable() const { return pdfOpening_ != nullptr; }
    QString zoomText() const;
    // Owner name of the drop guard.
    static QString dropOwner(ImageFromType type);
    // Asks for the password of a protected PDF; empty: a dialog.
    static rj::dithers::PdfUtils::PasswordProvider& passwordProvider();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void build();
    // One file's pages onto the workbench, nothing cut; whether any page came.
    QCoro::Task<bool> openPdfPages(QString path, std::optional<QString> remembered,
                                   QString displayName);
    QWidget* buildSidePanel();
    // The tool menu of the page's kind and the close menu, over the canvas.
    void buildCanvasMenus();
    void placeCanvasMenus();
    // The file chooser of the page's kind; the drop zone's button and the import selector.
    void pickSource();
    // A choice among a few (the effects, the rotations), drawn as the program's grey button.
    static widgets::AppButton* choiceButton(const widgets::UiText& text,
                                            std::function<void()> onTap);
    static void setChosen(widgets::AppButton* button, bool chosen);
    static constexpr int kSidePanelWidth = 260;
    static constexpr int kSideInset = 15;
    // The sliders follow the effect's parameters; a slider being dragged is kept.
    void refreshThresholds();

    ImageFromType type_;
    ImageState* state_;
    QStackedWidget* stack_ = nullptr;
    QListWidget* thumbs_ = nullptr;
    QLabel* canvas_ = nullptr;
    editor::CanvasScaleWidget* zoom_ = nullptr;
    QLabel* busy_ = nullptr;
    // On the busy layer while a PDF opens.
    QWidget* cancelOpening_ = nullptr;
    // The PDF being opened, and whether the user cancelled the opening under way.
    std::shared_ptr<rj::dithers::PdfUtils> pdfOpening_;
    bool pdfOpeningCancelled_ = false;
    // The size chooser: the list while custom is off, shape and fields while it is on.
    widgets::AdaptiveSwitch* custom_ = nullptr;
    QWidget* customSizes_ = nullptr;
    std::vector<widgets::FormRadio*> shapes_;
    widgets::FormItemContainer* widthRow_ = nullptr;
    widgets::FormItemContainer* heightRow_ = nullptr;
    widgets::FormNumberField* width_ = nullptr;
    widgets::FormNumberField* height_ = nullptr;
    bool inches_ = false;
    QComboBox* sizes_ = nullptr;
    widgets::FormTabsSelector* fit_ = nullptr;
    QWidget* importSelector_ = nullptr;
    widgets::ElidedLabel* importSource_ = nullptr;
    QWidget* params_ = nullptr;
    QWidget* thresholds_ = nullptr;
    std::vector<panels::FilterParamsSlider*> thresholdSliders_;
    QString thresholdKey_;
    QToolButton* selectAll_ = nullptr;
    QPushButton* deleteSelected_ = nullptr;
    QLabel* pageCounter_ = nullptr;
    std::vector<core::CanvasInfoData> canvasSizes_;
    // The foot of the side panel: restore and print, shown while there are items.
    QWidget* footer_ = nullptr;
    widgets::AdaptiveSwitch* fnsku_ = nullptr;
    std::vector<widgets::AppButton*> effects_;
    // The floating menus over the canvas: the tools at its lower left, close at its lower
    // right.
    QWidget* toolMenu_ = nullptr;
    QWidget* closeMenu_ = nullptr;
    widgets::MenuItem* cropItem_ = nullptr;
    widgets::MenuItem* aiCropItem_ = nullptr;
    widgets::MenuItem* rotateLeftItem_ = nullptr;
    widgets::MenuItem* rotateRightItem_ = nullptr;
    // The whole pages under the present items: each label stands for the page it was cut from
    // (once), an uncut page for itself. Pages added later are in; pages whose labels were all
    // deleted are out.
    QList<ImageContentItem> itemsBeforeSplit() const;

    QHash<QString, ImageContentItem> pagesBeforeSplit_;  // by page id
    std::optional<rj::dithers::FnskuType> fnskuType_;
    int splitGen_ = 0;
    QString lastDirectory_;
    // A thumbnail is drawn again when its picture or the label's size, shape or fit change.
    struct ThumbnailLayout {
        QSizeF mm;
        model::CanvasShape shape = model::CanvasShape::rectangle;
        ImageBoxFit fit = ImageBoxFit::containCenter;
        bool operator==(const ThumbnailLayout&) const = default;
    };
    struct Thumbnail {
        QByteArray bytes;
        ThumbnailLayout layout;
        QPixmap pixmap;
    };
    QHash<QString, Thumbnail> thumbnails_;  // by item id
    QByteArray canvasBytes_;
    QPixmap canvasPicture_;
    bool refreshing_ = false;
    bool started_ = false;
};

// The layout choices, in their order: fill, centred, top left, each with its selected and idle
// picture.
std::vector<widgets::FormTabItemModel> imageBoxFitTabs();

void installImageWorkbench();

}  // namespace qm::pages
