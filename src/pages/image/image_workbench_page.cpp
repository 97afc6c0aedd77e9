/*
 * Builds the page on which pictures or PDF pages are loaded, laid out on a label, dithered and
 * sent to print. The data lives in an ImageState shared by pages of one source type; the widgets
 * call its commands, its change signal leads to refresh(), and refresh() rewrites the widgets from
 * the state. While refresh() runs, a flag keeps the widgets' own signals from going back as new
 * commands. Files come in through the picker, a drop or the PDF history, pass the count limit, and
 * reach the state as items; PDF pages may then be cut into single labels. The long steps are
 * coroutines that hold the page by a QPointer and test it after waiting, because the page can be
 * destroyed meanwhile while the state lives on.
 */
#include "pages/image/image_workbench_page.h"

#include <QBuffer>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "canvas_kit/dashed_border.h"
#include "core/state/unit_bloc.h"
#include "editor/panels/picture_info_side.h"
#include "editor/view/canvas_view.h"
#include "foundation/app_logger.h"
#include "foundation/file_kinds.h"
#include "l10n/translate_keys.h"
#include "label_sizes/canvas_info_ext.h"
#include "label_sizes/edit_canvas_info_state.h"
#include "label_sizes/label_size_store.h"
#include "pages/canvas_screen/common_use_size_page.h"
#include "pages/image/fnsku_split.h"
#include "pages/image/image_editor_widget.h"
#include "pages/image/pdf_list_section.h"
#include "pages/image/tutorial_section.h"
#include "pages/image/workbench_print_item.h"
#include "pages/main_tab/home_screen.h"
#include "pages/print/print_dialogs.h"
#include "print_job/ip_image_item.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/buttons/p_ink_well.h"
#include "widgets/buttons/tap_and_long_press_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/drop_target_guard.h"
#include "widgets/file_dialogs.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/helpers/small_views.h"
#include "widgets/holder_scope.h"
#include "widgets/image_picker_util.h"

namespace qm::pages {

namespace {

// The empty page's drop zone: a box of even dashes around its content.
class DropZone : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        canvas::DashedBorder::all({QColor(0xBB, 0xBB, 0xBB), 2}, 6)
            .paint(p, QRectF(rect()), canvas::BoxShape::rectangle, 12);
    }
};

using rj::models::RjFileImage;

// The limits of a label side, in millimetres whatever unit is shown. The size fields clamp to them
// after converting, and refresh() turns them into the bounds of the fields in the unit in force.
constexpr double kMinSizeMm = 10;
constexpr double kMaxSizeMm = 300;
constexpr double kMmPerInch = 25.4;

// The tick of "Select All": an empty box, or a green box with a white tick.
QIcon checkIcon(bool on) {
    // A new pixmap has undefined content, so it is cleared before painting. The box is inset by 3
    // so that its outline and the antialiased edge stay inside the 32 pixels.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3, 3, 26, 26);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0xb3, 0x4a));
        p.drawRoundedRect(box, 5, 5);
        p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
    } else {
        p.setPen(QPen(QColor(0xc9, 0xcd, 0xd4), 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 5, 5);
    }
    // The painter is still in scope at the return, so it is ended by hand before the icon takes
    // the pixmap.
    p.end();
    return QIcon(pm);
}

// Decodes at full size, for the canvas. A picture that cannot be decoded gives a null pixmap,
// which itemOnLabel() takes as "draw the bare paper"; other exceptions pass to the caller.
QPixmap pixmapOf(const RjFileImage& image) {
    try {
        return QPixmap::fromImage(rj::dithers::PictureCodec::decodeImage(image.fileBytes));
    } catch (const rj::dithers::PictureDecodeError&) {
        return {};
    }
}

// The shared bytes identify an image: an item keeps its bytes until it gets new ones, and the
// cache holds a reference, so the same address cannot come back with other pixels.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Compares the buffer's address, not its content, so the cost does not grow with the picture.
    // Equal pixels in two separate buffers count as different, which costs one more decoding and
    // nothing else. The size is compared as well because an address alone does not tell the
    // length.
    return a.constData() == b.constData() && a.size() == b.size();
}

// An item on its label as it will print: the label's paper (white; round for a round label)
// at `paperPx`, the picture at its size and place for the fit. The canvas and the thumbnails
// both draw it so. `pictureSize` is the picture's own size in pixels (the pixmap may be a
// scaled-down decode of it); `framed` outlines the paper for the light thumbnail list.
QPixmap itemOnLabel(QSize paperPx, const QPixmap& picture, QSizeF pictureSize, QSizeF mm,
                    model::CanvasShape shape, ImageBoxFit fit, bool framed) {
    // At least one pixel each way: a pixmap with a zero side is null and no painter can work on
    // it.
    paperPx = paperPx.expandedTo(QSize(1, 1));
    QPixmap label(paperPx);
    label.fill(Qt::transparent);
    QPainter p(&label);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool round = shape == model::CanvasShape::circle;
    // Inset by half a pixel so that the one-pixel outline of a round label lies on pixel centres
    // and inside the pixmap.
    const QRectF paper = QRectF(label.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    if (round) {
        outline.addEllipse(paper);
    } else {
        // A rectangular label fills the pixmap to its edges; the half-pixel inset would leave a
        // soft border around it.
        outline.addRect(QRectF(label.rect()));
    }
    p.fillPath(outline, Qt::white);
    // Without a picture the label stays blank. The test of the millimetre size also keeps the
    // scale below from being divided by a zero width.
    if (!picture.isNull() && !mm.isEmpty()) {
        p.save();
        // A picture placed over the label's edge, or into the corners outside a round label, is
        // cut there as the paper would cut it.
        p.setClipPath(outline);
        // The place is worked out in millimetres from the picture's own size, not from the
        // pixmap's, so a thumbnail decoded small lands exactly where the full picture does. The
        // pixmap's size serves when no own size is given.
        const auto params = print::IpImageItem::placement(
            pictureSize.isEmpty() ? QSizeF(picture.size()) : pictureSize, mm, fit);
        // Pixels per millimetre, taken from the width and used for both axes, so paperPx must have
        // the proportions of mm. A label 50 mm wide drawn 100 px wide gives 2, and an offset of 5
        // mm becomes 10 px.
        const double scale = paperPx.width() / mm.width();
        p.drawPixmap(
            QRectF(params.printOffsetOnPaperInMM * scale, params.printSizeOnPaperInMM * scale),
            picture, QRectF(picture.rect()));
        p.restore();
    }
    if (framed) {
        // Smoothing is kept for the circle but switched off for the straight frame, which would
        // blur over two pixels. The rectangle is one pixel smaller because drawRect() puts its
        // right and bottom lines one pixel beyond the given size.
        p.setRenderHint(QPainter::Antialiasing, round);
        p.setPen(QColor(0xC8, 0xC8, 0xC8));
        if (round) {
            p.drawEllipse(paper);
        } else {
            p.drawRect(QRectF(label.rect()).adjusted(0, 0, -1, -1));
        }
    } else if (round) {
        // On the canvas a round label is marked by a dashed line, while a rectangular one is drawn
        // without an outline.
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.drawEllipse(paper);
    }
    p.end();
    return label;
}

// The thumbnail of an item: its label fitted into the cell, the picture on it.
QPixmap thumbnailOf(const RjFileImage& image, QSizeF mm, model::CanvasShape shape,
                    ImageBoxFit fit) {
    // Side in pixels of the square that the label is fitted into. A label of 100 x 50 mm becomes
    // 94 x 47; a side that would round to zero is kept at one pixel, and an empty size takes the
    // whole square.
    constexpr int kBox = 94;
    const QSize paperPx =
        mm.isEmpty()
            ? QSize(kBox, kBox)
            : QSizeF(mm).scaled(kBox, kBox, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    // The reader works on this buffer while it decodes, so the buffer is declared first and
    // outlives it.
    QBuffer buf;
    buf.setData(image.fileBytes);
    QImageReader reader(&buf);
    // The size comes from the picture's header, before any pixels are decoded; it is invalid when
    // the format cannot tell it. The scaled size covers the label and is never above the picture's
    // own: 4000 x 3000 on a 94 x 47 label is read at 94 x 70, while a picture of 20 x 20 stays as
    // it is.
    const QSize full = reader.size();
    // Decoded no larger than it shows.
    if (full.isValid())
        reader.setScaledSize(full.scaled(paperPx, Qt::KeepAspectRatioByExpanding).boundedTo(full));
    // When reading fails the image is null and the thumbnail shows empty paper. The own size
    // passed on is the one from the header where known, so the scaled decoding does not shift the
    // placement.
    const QImage picture = reader.read();
    return itemOnLabel(paperPx, QPixmap::fromImage(picture),
                       full.isValid() ? QSizeF(full) : QSizeF(picture.size()), mm, shape, fit,
                       true);
}

}  // namespace

// The id is the position of the effect button, so these cases must keep the order of the names in
// buildSidePanel(). Id 0 falls to the default, as does any unknown id. Each call makes a new
// object that the caller owns, so tuning one does not touch another; refresh() also calls this
// just to compare keys.
std::unique_ptr<rj::dithers::DitherAlg> effectAlg(int id) {
    switch (id) {
        case 1:
            return std::make_unique<rj::dithers::StandardDither>(200);
        case 2: {
            auto a = std::make_unique<rj::dithers::AtkinsonDither>();
            a->threshold = 128;
            return a;
        }
        default:
            return std::make_unique<rj::dithers::AdaptiveIntegralDither>(15, 0.125);
    }
}

// Makes the state of a type at its first use and hands out the same one from then on; nothing here
// deletes it. Pages of one type therefore show the same items, and a coroutine may go on using the
// state after its page is gone.
ImageState& ImageWorkbenchPage::sharedState(ImageFromType type) {
    // Process-wide, as a run in flight reads the item list of its state.
    static ImageState* picture = nullptr;
    static ImageState* pdf = nullptr;
    // A reference to the static pointer, so the assignment below fills the right one of the two.
    ImageState*& s = type == ImageFromType::pdf ? pdf : picture;
    if (!s)
        s = new ImageState(type == ImageFromType::pdf ? ImageConfig::pdf()
                                                      : ImageConfig::picture());
    return *s;
}

// Empty unless someone assigns to the returned reference. When it is set, openPdfPages() takes its
// answers in place of the password dialog.
rj::dithers::PdfUtils::PasswordProvider& ImageWorkbenchPage::passwordProvider() {
    static rj::dithers::PdfUtils::PasswordProvider p;
    return p;
}

// The name under which this page asks DropTargetGuard whether it may take a drop. It is asked on
// entering, on the drop and again in dropFiles(), so the name has to come from one place.
QString ImageWorkbenchPage::dropOwner(ImageFromType type) {
    return type == ImageFromType::pdf ? QStringLiteral("pdfWorkbench")
                                      : QStringLiteral("pictureWorkbench");
}

ImageWorkbenchPage::ImageWorkbenchPage(ImageFromType type, QWidget* parent)
    : QWidget(parent), type_(type), state_(&sharedState(type)) {
    setObjectName(type == ImageFromType::pdf ? QStringLiteral("pdfWorkbench")
                                             : QStringLiteral("pictureWorkbench"));
    setAcceptDrops(true);
    // The widgets must exist before the connections are made, because both handlers use them.
    build();
    connect(state_, &ImageState::changed, this, &ImageWorkbenchPage::refresh);
    // The busy layer is a plain child lying over the page, so it is raised above its siblings each
    // time it is shown.
    connect(state_, &ImageState::loadingChanged, this, [this](bool on) {
        busy_->setVisible(on);
        if (on) busy_->raise();
    });
    // The shared state may already hold items from an earlier page, so the widgets are filled at
    // once and not at the next change.
    refresh();
}

// The coroutine in openPdfPages() holds its own reference to the document and a plain pointer to
// the state, so after this cancel it can still release the document and take down the loading sign
// without the page.
ImageWorkbenchPage::~ImageWorkbenchPage() {
    // A PDF still opening has no page to go to: its engine call ends now.
    if (pdfOpening_) pdfOpening_->cancel();
}

// A tab carries its fit as a value, so its position has no meaning of its own: the selector's
// callback reads the value at the chosen index, and refresh() searches for the index whose value
// is the current fit.
std::vector<widgets::FormTabItemModel> imageBoxFitTabs() {
    // The pictures carry no words: each tab's tip names its choice.
    auto tab = [](ImageBoxFit fit, const char* name, const QString& tip) {
        const QString base = QStringLiteral("assets/pdf_picture/fit_") + QString::fromLatin1(name);
        return widgets::FormTabItemModel{{base + QStringLiteral("_s.png")},
                                         {base + QStringLiteral(".png")},
                                         QVariant(int(fit)),
                                         tip};
    };
    return {tab(ImageBoxFit::fill, "fill", l10n::translate("Fill")),
            tab(ImageBoxFit::containCenter, "center", l10n::translate("Center")),
            tab(ImageBoxFit::containTopLeft, "top_left", l10n::translate("Top Left"))};
}

// Makes the widgets once; afterwards they are only shown, hidden and refilled by refresh(). The
// order of the stack matters: index 0 is the empty page and index 1 the loaded one. The busy layer
// comes last and stands outside the layout.
void ImageWorkbenchPage::build() {
    const bool pdf = type_ == ImageFromType::pdf;
    auto* outer = new QHBoxLayout(this);
    stack_ = new QStackedWidget;

    // The empty page: the drop zone.
    auto* zone = new DropZone;
    zone->setObjectName(QStringLiteral("dropZone"));
    auto* zl = new QVBoxLayout(zone);
    auto* title =
        widgets::newLabel(pdf ? l10n::uiText("Pdf Title") : l10n::uiText("Picture Title"));
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:600"));
    auto* hint = widgets::newLabel(pdf ? l10n::uiText("点击或拖拽PDF文件到此处")
                                       : l10n::uiText("点击或拖拽图片到此处"));
    hint->setObjectName(QStringLiteral("dropHint"));
    auto* pick = widgets::AppButton::primary(
        [this] { pickSource(); },
        pdf ? l10n::translate("请选择PDF文件") : l10n::translate("请选择图片"),
        {.padding = QMargins(24, 10, 24, 10)});
    pick->setObjectName(QStringLiteral("pickButton"));
    auto* formats = new QLabel(pdf ? QStringLiteral("PDF")
                                   : QStringLiteral("JPG  PNG  BMP  GIF  WEBP  TIFF  SVG"));
    formats->setStyleSheet(QStringLiteral("color:#888"));
    zl->addStretch();
    // The casts give the list one common pointer type; without them the four different widget
    // types cannot form an initializer list.
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(hint),
                       static_cast<QWidget*>(pick), static_cast<QWidget*>(formats)})
        zl->addWidget(w, 0, Qt::AlignHCenter);
    zl->addStretch();

    // The loaded page: the canvas with its floating menus, the thumbnails below.
    auto* work = new QWidget;
    auto* wl = new QVBoxLayout(work);
    canvas_ = new QLabel;
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setAlignment(Qt::AlignCenter);
    // Its own background only: the floating menus over it keep their white.
    canvas_->setStyleSheet(QStringLiteral("QLabel#canvas { background:#eef0f3 }"));
    // A label showing a pixmap otherwise takes the pixmap's size as its minimum, and refresh()
    // draws to fit the canvas, so the canvas could grow but not shrink again. The minimum also
    // keeps the width and height positive after refresh() takes off its margin of 40.
    canvas_->setMinimumSize(300, 300);
    // The stretch factors 740 here and 300 for the thumbnails share out the spare height in that
    // proportion.
    wl->addWidget(canvas_, 740);
    // Needs canvas_, as the menus are its children.
    buildCanvasMenus();

    // The thumbnails' header: select all, delete while something is selected, the counter.
    auto* header = new QHBoxLayout;
    selectAll_ = new QToolButton;
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    widgets::showText(selectAll_, "text", l10n::uiText("Select All"));
    selectAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    selectAll_->setAutoRaise(true);
    selectAll_->setCursor(Qt::PointingHandCursor);
    connect(selectAll_, &QToolButton::clicked, this, [this] { state_->toggleSelectAll(); });
    deleteSelected_ = widgets::newPushButton(l10n::uiText("Delete"));
    deleteSelected_->setObjectName(QStringLiteral("deleteSelected"));
    deleteSelected_->setFlat(true);
    deleteSelected_->setCursor(Qt::PointingHandCursor);
    deleteSelected_->setStyleSheet(QStringLiteral("color:#f53f3f;font-size:12px"));
    connect(deleteSelected_, &QPushButton::clicked, this, [this] {
        // A QCoro task starts running when it is called and goes on after the task object is
        // dropped, so the slot can return at once. The coroutine itself guards against the page
        // going away. The other handlers that start a task and mark it unused rely on the same.
        auto run = deleteSelectedItems();
        Q_UNUSED(run);
    });
    pageCounter_ = new QLabel;
    pageCounter_->setObjectName(QStringLiteral("pageCounter"));
    pageCounter_->setStyleSheet(QStringLiteral("font-size:12px"));
    header->addWidget(selectAll_);
    header->addWidget(deleteSelected_);
    header->addStretch();
    header->addWidget(pageCounter_);
    wl->addLayout(header);

    thumbs_ = new QListWidget;
    thumbs_->setObjectName(QStringLiteral("thumbnails"));
    // Said by what it lists: the items of the source.
    widgets::showText(thumbs_, "accessibleName",
                      pdf ? l10n::uiText("PDF来源") : l10n::uiText("图片来源"));
    thumbs_->setViewMode(QListView::IconMode);
    thumbs_->setFlow(QListView::LeftToRight);
    thumbs_->setWrapping(true);
    thumbs_->setResizeMode(QListView::Adjust);
    // Icon mode would let the user drag the thumbnails about. They must stay put, since a row
    // number is used directly as an index into the state's items.
    thumbs_->setMovement(QListView::Static);
    thumbs_->setIconSize(QSize(72, 72));
    thumbs_->setGridSize(QSize(90, 104));
    thumbs_->setMinimumHeight(240);
    // The program's light rounded frame, not the style's dark one.
    thumbs_->setFrameShape(QFrame::NoFrame);
    thumbs_->setStyleSheet(
        QStringLiteral("QListWidget#thumbnails { background: #FFFFFF; border: 1px solid %1;"
                       " border-radius: 8px; padding: 4px; }")
            .arg(QColor(widgets::Ui::kBorder).name()));
    // Clearing and refilling the list in refresh() moves the current row as well, and passes
    // through -1; the flag and the range test keep that from reaching the state. A row that is
    // already current is ignored too.
    connect(thumbs_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_ && row >= 0 && row != state_->currentIndex()) state_->setCurrentIndex(row);
    });
    // The items are not editable, so outside refresh() a change means that the tick was clicked.
    // The state toggles instead of taking the tick's value, which works because refresh() sets
    // each tick from the state.
    connect(thumbs_, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        if (refreshing_) return;
        const int row = thumbs_->row(it);
        if (state_->isValidIndex(row)) state_->toggleImageSelection(state_->itemAt(row));
    });
    wl->addWidget(thumbs_, 300);

    // Both branches add the empty page at index 0 of the stack, so refresh() need not know the
    // source type.
    if (pdf) {
        // The PDF start page: the drop zone over the history of files opened before.
        zone->setFixedHeight(220);
        auto* start = new QWidget;
        auto* sl = new QVBoxLayout(start);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->addWidget(new TutorialSectionWidget);
        sl->addWidget(zone);
        sl->addSpacing(16);
        // A choice in the history arrives as row numbers of the shared history, the same form that
        // addPdfFilesByPaths() passes on, so both ways meet in enterEditMode(). The stretch of 1
        // gives the list the height left below the drop zone.
        sl->addWidget(new PdfListSectionWidget(PdfHistory::shared(),
                                               [this](QList<int> rows) {
                                                   auto run = enterEditMode(std::move(rows));
                                                   Q_UNUSED(run);
                                               }),
                      1);
        stack_->addWidget(start);
    } else {
        stack_->addWidget(zone);
    }
    stack_->addWidget(work);
    outer->addWidget(stack_, 1);
    outer->addWidget(buildSidePanel());

    // Placed on the page itself and in no layout, so that it covers everything; resizeEvent()
    // gives it its size.
    busy_ = widgets::newLabel(l10n::uiText("Loading, please wait"), this);
    busy_->setObjectName(QStringLiteral("busyLayer"));
    busy_->setAlignment(Qt::AlignCenter);
    busy_->setStyleSheet(QStringLiteral("background:rgba(0,0,0,90);color:white;font-size:16px"));
    // The shared state may already be loading on behalf of an earlier page, and then no new signal
    // would tell this one.
    busy_->setVisible(state_->isLoading());
    // Under the centred text: the way out of a PDF that takes long to open.
    auto* busyColumn = new QVBoxLayout(busy_);
    busyColumn->addStretch();
    busyColumn->addSpacing(72);
    auto* cancelOpening = widgets::AppButton::grey([this] { cancelPdfOpening(); },
                                                   l10n::translate("Cancel"), widgets::Ui::kText);
    cancelOpening->setObjectName(QStringLiteral("cancelPdfOpening"));
    busyColumn->addWidget(cancelOpening, 0, Qt::AlignHCenter);
    busyColumn->addStretch();
    cancelOpening_ = cancelOpening;
    // Shown only while openPdfPages() is working; other loading has no cancel button.
    cancelOpening_->setVisible(false);
}

// Two things are needed: the flag keeps enterEditMode() from opening the files still waiting, and
// the cancel ends the work on the present one. Pages already added stay in the list. With no file
// opening, nothing happens and the flag stays clear.
void ImageWorkbenchPage::cancelPdfOpening() {
    if (!pdfOpening_) return;
    pdfOpeningCancelled_ = true;
    pdfOpening_->cancel();
}

// hasCount() is the number of items that may still be added, so zero means full. It is also handed
// to the picture picker as its limit; for PDFs the limit is applied later, to files in
// addPdfFilesByPaths() and to pages in openPdfPages().
void ImageWorkbenchPage::pickSource() {
    if (state_->hasCount() == 0) {
        widgets::AppToast::warning(l10n::translate("已经最大张数"));
        return;
    }
    if (type_ == ImageFromType::pdf) {
        const QStringList files =
            widgets::FileDialogs::openFiles(this, l10n::translate("请选择PDF文件"), lastDirectory_,
                                            QStringLiteral("PDF (*.pdf *.PDF)"));
        if (files.isEmpty()) return;
        // Remembered after a real choice, so a cancelled dialog leaves the starting folder as it
        // was.
        lastDirectory_ = QFileInfo(files.first()).absolutePath();
        auto run = addPdfFilesByPaths(files);
        Q_UNUSED(run);
        return;
    }
    // The page is passed as a parameter and not captured: the lambda object dies at the end of
    // this statement, and its captures with it, while parameters are copied into the coroutine's
    // own frame and last as long as it runs.
    auto run = [](QPointer<ImageWorkbenchPage> self) -> QCoro::Task<void> {
        auto picking =
            widgets::PcImagePickerUtil::pickImages(self, self->state_->hasCount(), {}, 30);
        auto picked = co_await std::move(picking);
        if (!self || !picked) co_return;
        // Each picture keeps its file's name while every chosen file gave one.
        QStringList files;
        // addImages() pairs picture i with file i. With one file missing, the later names would
        // move to the wrong pictures, so unequal counts pass no names at all.
        if (picked->first.size() == std::size_t(picked->second.size())) files = picked->second;
        auto adding = self->state_->addImages(std::move(picked->first), {}, files);
        co_await std::move(adding);
    }(this);
    Q_UNUSED(run);
}

// Puts the panel together from the source box, the groups that need items and the foot. The latter
// two are separate widgets so that refresh() can hide each as a whole while there are no items.
// The callbacks of controls that refresh() sets test refreshing_ where a programmed change could
// come back as a command.
QWidget* ImageWorkbenchPage::buildSidePanel() {
    const bool pdf = type_ == ImageFromType::pdf;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("workbenchSide"));
    panel->setFixedWidth(kSidePanelWidth);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The groups scroll when the window is low; restore and print stay at the foot.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("workbenchSideScroll"));
    // Only a frame round the groups: Tab goes to their controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the width of the scroll area; otherwise it would keep its own size hint,
    // with the sideways scroll bar switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* groups = new QVBoxLayout(body);
    groups->setContentsMargins(kSideInset, 10, kSideInset, 10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Where the items come from; a tap anywhere on it picks more. "Add" stands beside the
    // title, so the source box has the panel's width for the file's name.
    auto* selector = new QWidget;
    auto* il = new QVBoxLayout(selector);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* sourceTitle = widgets::newLabel(pdf ? l10n::uiText("PDF来源") : l10n::uiText("图片来源"));
    sourceTitle->setStyleSheet(QStringLiteral("color:#86909c;font-size:12px"));
    titleRow->addWidget(sourceTitle, 1);
    auto* addWord = widgets::newLabel(l10n::uiText("添加"));
    addWord->setObjectName(QStringLiteral("importAdd"));
    addWord->setStyleSheet(QStringLiteral("color:#00cc55;font-size:12px"));
    titleRow->addWidget(addWord);
    il->addLayout(titleRow);
    auto* box = new QFrame;
    box->setFixedHeight(32);
    box->setStyleSheet(
        QStringLiteral("QFrame{background:#f7f8fa;border:1px solid #e5e6eb;border-radius:4px}"
                       "QLabel{border:0;background:transparent}"));
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(10, 0, 10, 0);
    // A long file name or translation is shortened, not cut at the box's edge.
    importSource_ = new widgets::ElidedLabel;
    importSource_->setObjectName(QStringLiteral("importSource"));
    bl->addWidget(importSource_, 1);
    il->addWidget(box);
    // Makes the texts and the box let the mouse through, so that a click on any of them reaches
    // the tap area around them. The search is recursive and covers what exists now, so it must
    // come after the last child is added.
    for (auto* w : selector->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    importSelector_ = new widgets::PInkWell(
        selector, [this] { pickSource(); }, 4);
    importSelector_->setObjectName(QStringLiteral("importSelector"));
    groups->addWidget(importSelector_);

    // The controls that act on items, shown while there are some.
    params_ = new QWidget;
    auto* l = new QVBoxLayout(params_);
    l->setContentsMargins(0, 0, 0, 0);

    auto* sizeTitle = new QHBoxLayout;
    sizeTitle->addWidget(widgets::newLabel(l10n::uiText("Label Size")));
    sizeTitle->addStretch();
    auto* more = widgets::PButton::text(
        [this] {
            auto run = showMoreSizes();
            Q_UNUSED(run);
        },
        l10n::translate("More"));
    more->setObjectName(QStringLiteral("moreSizesButton"));
    sizeTitle->addWidget(more);
    l->addLayout(sizeTitle);

    // Custom only switches the chooser below; the paper keeps whatever size it has.
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(widgets::newLabel(l10n::uiText("Custom Title")));
    customRow->addStretch();
    widgets::AdaptiveSwitchConfig customConfig;
    customConfig.height = 24;
    // refresh() sets this switch from the state, and the flag keeps that from being taken for the
    // user's own switching.
    customConfig.onChanged = [this](bool on) {
        if (!refreshing_) state_->setIsCustom(on);
    };
    custom_ = new widgets::AdaptiveSwitch(customConfig);
    custom_->setObjectName(QStringLiteral("customSwitch"));
    widgets::showText(custom_, "accessibleName", l10n::uiText("Custom Title"));
    customRow->addWidget(custom_);
    l->addLayout(customRow);

    sizes_ = new QComboBox;
    sizes_->setObjectName(QStringLiteral("sizeList"));
    // activated is sent for a choice by the user and not for changes made in code, so refresh()
    // may refill the box without a guard here. The index is looked up in a fresh shownSizes(),
    // which gives the same order as the one the box was filled from while the state is unchanged.
    connect(sizes_, &QComboBox::activated, this, [this](int i) {
        const QList<model::CanvasGeometry> list = shownSizes();
        if (i >= 0 && i < list.size()) state_->applyCanvasGeometry(list.at(i));
    });
    l->addWidget(sizes_);

    customSizes_ = new QWidget;
    customSizes_->setObjectName(QStringLiteral("customSizes"));
    auto* custom = new QVBoxLayout(customSizes_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(10);
    const std::pair<model::CanvasShape, const char*> shapes[] = {
        {model::CanvasShape::rectangle, "Rectangle"}, {model::CanvasShape::circle, "Circle"}};
    // The shape travels as an int through the radio's value, so the cast in the callback must
    // match the one given here. refresh() later tells each radio which shape is in force.
    shapes_.clear();
    for (const auto& [shape, title] : shapes) {
        shapes_.push_back(new widgets::FormRadio(
            l10n::translate(title), int(shape), int(state_->paperShapeType()),
            [this](std::optional<QVariant> v) {
                if (v && !refreshing_)
                    state_->applyOnlyPaperShaperType(model::CanvasShape(v->toInt()));
            }));
    }
    widgets::FormItemContainerConfig shapeRow;
    shapeRow.title = l10n::translate("Label Shape");
    shapeRow.child = widgets::formRadioGroup(shapes_);
    auto* shapeBox = new widgets::FormItemContainer(shapeRow);
    shapeBox->setObjectName(QStringLiteral("shapeRadio"));
    custom->addWidget(shapeBox);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(24);
    // The fields speak the application's unit; the state always takes millimetres.
    auto sizeField = [this](const char* name, bool isWidth) {
        widgets::FormNumberFieldConfig c;
        // First bounds, in millimetres. refresh() replaces them, together with the step and the
        // decimals, for the unit in force.
        c.min = QStringLiteral("10");
        c.max = QStringLiteral("300");
        c.onChanged = [this, isWidth](double v) {
            if (refreshing_) return;
            // Converted before clamping, as the limits are in millimetres: 2 inches become 50.8
            // mm, while 0.3 inch gives 7.62 mm and is raised to 10.
            const double mm = std::clamp(inches_ ? v * kMmPerInch : v, kMinSizeMm, kMaxSizeMm);
            // The height passes alone and leaves the width. For a round label the width field is
            // the diameter, so both sides get the same value; the height field is hidden then.
            if (!isWidth)
                state_->resizePaper(std::nullopt, mm);
            else if (state_->paperShapeType() == model::CanvasShape::circle)
                state_->resizePaper(mm, mm);
            else
                state_->resizePaper(mm);
        };
        auto* field = new widgets::FormNumberField(c);
        widgets::FormItemContainerConfig row;
        row.child = field;
        auto* box = new widgets::FormItemContainer(row);
        box->setObjectName(QString::fromUtf8(name));
        return std::pair{box, field};
    };
    std::tie(widthRow_, width_) = sizeField("widthField", true);
    std::tie(heightRow_, height_) = sizeField("heightField", false);
    fields->addWidget(widthRow_, 1);
    fields->addWidget(heightRow_, 1);
    custom->addLayout(fields);
    l->addWidget(customSizes_);

    l->addWidget(widgets::newLabel(l10n::uiText("Print Effect")));
    auto* effectRow = new QHBoxLayout;
    effectRow->setSpacing(6);
    // The order is that of the ids in effectAlg(), as the button's index is passed to it and
    // refresh() compares the same index again to mark the chosen button.
    const char* names[] = {"Original Image", "B/W", "Dither Image"};
    effects_.clear();
    for (int i = 0; i < 3; ++i) {
        auto* b = choiceButton(l10n::translate(names[i]),
                               [this, i] { state_->selectDitherAlg(effectAlg(i)); });
        b->setObjectName(QStringLiteral("effect%1").arg(i));
        effects_.push_back(b);
        effectRow->addWidget(b, 1);
    }
    l->addLayout(effectRow);
    // One slider per parameter of the chosen effect, filled by refresh().
    thresholds_ = new QWidget;
    thresholds_->setObjectName(QStringLiteral("thresholds"));
    // refreshThresholds() reaches this layout through the widget and puts its rows into it, so the
    // widget must have one before the first refresh.
    auto* tl = new QVBoxLayout(thresholds_);
    tl->setContentsMargins(0, 0, 0, 0);
    l->addWidget(thresholds_);

    l->addWidget(
        widgets::newLabel(pdf ? l10n::uiText("PDF Layout") : l10n::uiText("Image Layout")));
    // The selector reports a position, and the fit is read from the value of the tab there. The
    // flag is tested because refresh() sets the position as well.
    fit_ = new widgets::FormTabsSelector(
        imageBoxFitTabs(), 0,
        [this](int i) {
            if (!refreshing_)
                state_->setImageBoxFit(
                    ImageBoxFit(imageBoxFitTabs().at(std::size_t(i)).value.toInt()));
        },
        32);
    fit_->setObjectName(QStringLiteral("fitTabs"));
    widgets::showText(fit_, "accessibleName",
                      pdf ? l10n::uiText("PDF Layout") : l10n::uiText("Image Layout"));
    l->addWidget(fit_);

    if (pdf) {
        // On asks for the sheet type and shows on only once one is set; off undoes the cut.
        auto* fnskuRow = new QHBoxLayout;
        auto* fnskuTitle = new QLabel(QStringLiteral("FNSKU"));
        fnskuTitle->setStyleSheet(QStringLiteral("font-size:14px"));
        fnskuRow->addWidget(fnskuTitle);
        fnskuRow->addStretch();
        widgets::AdaptiveSwitchConfig sw;
        sw.height = 24;
        // Both calls return the same kind of task, and just the chosen one is started. Switching
        // off passes no type, which brings the whole pages back.
        sw.onChanged = [this](bool on) {
            auto run = on ? chooseFnskuType() : applyFnskuType(std::nullopt);
            Q_UNUSED(run);
        };
        fnsku_ = new widgets::AdaptiveSwitch(sw);
        fnsku_->setObjectName(QStringLiteral("fnskuSwitch"));
        fnsku_->setAccessibleName(fnskuTitle->text());
        fnskuRow->addWidget(fnsku_);
        l->addLayout(fnskuRow);
    }

    groups->addWidget(params_);
    groups->addStretch();

    // The foot: the program's grey and green buttons, as on every screen that prints.
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("workbenchFooter"));
    auto* foot = new QVBoxLayout(footer_);
    foot->setContentsMargins(kSideInset, 10, kSideInset, 15);
    foot->setSpacing(10);
    auto* restore = widgets::AppButton::grey([this] { state_->restoreImageState(); },
                                             l10n::translate("还原"), widgets::Ui::kText);
    restore->setObjectName(QStringLiteral("restoreButton"));
    auto* printButton = widgets::AppButton::primary(
        [this] {
            auto run = print();
            Q_UNUSED(run);
        },
        l10n::translate("Print"));
    printButton->setObjectName(QStringLiteral("printButton"));
    foot->addWidget(restore);
    foot->addWidget(printButton);
    outer->addWidget(footer_);
    return panel;
}

// Takes the grey button's present configuration and changes a few fields, so the rest of its look
// is kept when the whole configuration is set again.
widgets::AppButton* ImageWorkbenchPage::choiceButton(const widgets::UiText& text,
                                                     std::function<void()> onTap) {
    auto* b = widgets::AppButton::grey(std::move(onTap), text, widgets::Ui::kText);
    widgets::AppButtonConfig c = b->config();
    c.padding = QMargins(6, 8, 6, 8);
    c.fontSize = 13;
    c.fontWeight.reset();
    b->setConfig(std::move(c));
    return b;
}

void ImageWorkbenchPage::setChosen(widgets::AppButton* button, bool chosen) {
    // The chosen one in the accent's pale fill and outline, the others plain grey.
    widgets::AppButtonConfig c = button->config();
    c.backgroundColor = chosen ? widgets::Ui::kAccentPale : widgets::Ui::kFill;
    c.borderColor = chosen ? std::optional<QRgb>(widgets::Ui::kAccent) : std::nullopt;
    c.textColor = chosen ? widgets::Ui::kAccent : widgets::Ui::kText;
    // refresh() calls this at every change, and most times nothing differs. The three colours
    // change together, so comparing the background is enough to tell whether the button must be
    // set again.
    if (c.backgroundColor != button->config().backgroundColor) button->setConfig(std::move(c));
}

// Returned by reference so that the way the sizes are read can be replaced, in the same manner as
// canvasSizeRecorder(). The static is made at the first call.
ImageWorkbenchPage::CanvasSizeSource& ImageWorkbenchPage::canvasSizeSource() {
    static CanvasSizeSource source = [](core::CanvasInfoEnterType type) {
        return sizes::DrawSizeApis::useCanvasInfoList(model::CanvasShape::none, type);
    };
    return source;
}

// The kind under which label sizes are read, stored and offered for this page. Reading and storing
// must use the same one, or a size stored at printing would not appear in this page's list.
core::CanvasInfoEnterType ImageWorkbenchPage::enterType() const {
    return type_ == ImageFromType::pdf ? core::CanvasInfoEnterType::pdf
                                       : core::CanvasInfoEnterType::pic;
}

// With selectFirst the first stored size also becomes the paper, as when the page is first shown.
// Later reloads pass false, so they renew the offered list and leave the paper the user works on.
// If reading fails, the old list and paper stay.
QCoro::Task<void> ImageWorkbenchPage::loadCanvasSizes(bool selectFirst) {
    QPointer<ImageWorkbenchPage> self(this);
    std::vector<core::CanvasInfoData> list;
    try {
        auto loading = canvasSizeSource()(enterType());
        list = co_await std::move(loading);
    } catch (const std::exception& e) {
        // Without the user's sizes the page keeps its default size.
        AppLogger::warning(QStringLiteral("workbench label sizes not loaded: %1").arg(e.what()));
        co_return;
    }
    // From here on members are used, and the page may have been destroyed while the sizes were
    // read.
    if (!self) co_return;
    // The full records are kept here because recordLabelSize() stores a known one again with its
    // other fields; the state receives only width, height and shape.
    canvasSizes_ = list;
    std::optional<core::CanvasInfoData> first;
    // Copied out before the list is moved away in the call below.
    if (selectFirst && !list.empty()) first = list.front();
    applyCanvasGeometries(std::move(list), first);
}

void ImageWorkbenchPage::applyCanvasGeometries(std::vector<core::CanvasInfoData> list,
                                               std::optional<core::CanvasInfoData> selected) {
    // A chosen size that is missing from the list by size and shape goes in at the front, so the
    // choice can be offered and found. One already listed is not added twice.
    if (selected && std::none_of(list.cbegin(), list.cend(), [&](const auto& d) {
            return sizes::CanvasInfoExt::isSizeAndShapeEqual(d, *selected);
        }))
        list.insert(list.begin(), *selected);
    QList<model::CanvasGeometry> geometries;
    for (const auto& d : list) geometries << sizes::CanvasInfoGetters::geometry(d);
    // The offered sizes go in before the paper is changed, so a redraw caused by the new paper
    // already sees the new list.
    state_->upDateCanvasGeometries(geometries);
    if (selected) state_->applyCanvasGeometry(sizes::CanvasInfoGetters::geometry(*selected));
    refresh();
}

// The paper in force is part of the result even if the user never stored it. With 50 x 30 and 40 x
// 30 offered and a paper of 60 x 40, the list has three entries and the paper is first. refresh()
// fills the size box from this, and the box's handler indexes the same list.
QList<model::CanvasGeometry> ImageWorkbenchPage::shownSizes() const {
    QList<model::CanvasGeometry> list = state_->commonCanvasGeometries();
    const model::CanvasGeometry current = state_->canvasGeometry();
    const bool listed = std::any_of(list.cbegin(), list.cend(), [&](const auto& g) {
        return g.width == current.width && g.height == current.height &&
               g.shapeType == current.shapeType;
    });
    if (!listed) list.prepend(current);
    return list;
}

QCoro::Task<void> ImageWorkbenchPage::showMoreSizes() {
    QPointer<ImageWorkbenchPage> self(this);
    // Cleared before the dialog opens, so that the fallback below cannot return what an earlier
    // dialog left.
    CommonUseSizePage::resetLastResult();
    auto shown = widgets::AppNavigator::showCommonUseSizeDialog(this, enterType(), false);
    const QVariant value = co_await std::move(shown);
    if (!self) co_return;
    // The choice may come back as the dialog's value; when that holds no such result, the one the
    // dialog page left behind is read.
    const sizes::CommonUseSizePageSelectResult result =
        value.canConvert<sizes::CommonUseSizePageSelectResult>()
            ? value.value<sizes::CommonUseSizePageSelectResult>()
            : CommonUseSizePage::lastResult();
    // No list means that nothing was decided, and both sizes and paper stay.
    if (!result.mineList) co_return;
    applyCanvasGeometries(*result.mineList, result.selectedCanvasInfo);
}

// Returns the files to take: all when they fit, none when there is no room or the user declines,
// else the first ones. Five files with room for three ask once and then give the first three.
// After the question only the parameters are read, which the coroutine holds itself, so the page
// may be gone by then.
QCoro::Task<QStringList> ImageWorkbenchPage::limitFiles(QStringList files, int remaining) {
    if (files.size() <= remaining) co_return files;
    if (remaining <= 0) co_return QStringList{};
    const QString question =
        type_ == ImageFromType::pdf
            ? l10n::translateWithArgs(
                  QStringLiteral(
                      "You can also import up to %s PDF files, and any excess will not be added!"),
                  {remaining})
            : l10n::translateWithArgs(
                  QStringLiteral("每次最多可导入%s张图片，超出部分将不会被添加哦？"),
                  {state_->config().maxCount});
    auto asking = widgets::PDialog::showCancelConfirmDialog(this, question);
    const bool goOn = co_await std::move(asking);
    if (!goOn) co_return QStringList{};
    co_return files.mid(0, remaining);
}

QString ImageWorkbenchPage::zoomText() const {
    return zoom_->percentText();
}

// Shows a slider for each parameter of the current effect. refresh() calls it at every change, so
// it must tell a mere change of value from a change of effect.
void ImageWorkbenchPage::refreshThresholds() {
    const rj::dithers::DitherAlg& alg = state_->ditherAlg();
    std::vector<rj::dithers::DitherParams> params;
    // The adaptive effect is the original picture's: it offers nothing to tune.
    if (alg.key() != QLatin1String(rj::dithers::AdaptiveIntegralDither::kKey))
        params = alg.getAlgParams();
    // With the same effect and the same number of parameters the sliders are kept and just given
    // their values. A drag leads back here through the state's change signal, and rebuilding would
    // take away the slider under the user's hand.
    if (alg.key() == thresholdKey_ && params.size() == thresholdSliders_.size()) {
        for (std::size_t i = 0; i < params.size(); ++i) thresholdSliders_[i]->setParams(params[i]);
        return;
    }
    thresholdKey_ = alg.key();
    thresholdSliders_.clear();
    // Direct children are the rows; what lies inside a row is deleted with it.
    for (QWidget* w : thresholds_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Gone at once for the eye; deleted once the event that led here is over.
        w->hide();
        thresholds_->layout()->removeWidget(w);
        w->deleteLater();
    }
    for (const rj::dithers::DitherParams& p : params) {
        // Every parameter is titled alike, whatever its own name.
        auto* slider = new panels::FilterParamsSlider(
            p, [this, p](double v) { state_->updateDitherParam(p.copyWith(v)); });
        widgets::FormItemContainerConfig row;
        row.title = l10n::translate("Threshold");
        row.child = slider;
        auto* box = new widgets::FormItemContainer(row);
        box->setObjectName(QStringLiteral("thresholdRow"));
        thresholds_->layout()->addWidget(box);
        thresholdSliders_.push_back(slider);
    }
    // An effect without parameters leaves no empty gap. The early return above may skip this,
    // since with an unchanged number of sliders the visibility is already right.
    thresholds_->setVisible(!params.empty());
}

// Asks whether the layer was hidden on purpose. isVisible() would also say no whenever the page
// itself is not on the screen.
bool ImageWorkbenchPage::isBusyShown() const {
    return busy_ && !busy_->isHidden();
}

void ImageWorkbenchPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A page is shown again each time the user comes back to it, but reading the data and
    // connecting to the unit must happen once.
    if (started_) return;
    started_ = true;
    // The size controls speak the application's unit and follow it when it changes.
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(this)) {
        const auto follow = [this, units] {
            inches_ = units->unit() == core::SupportedUnit::inch;
            refresh();
        };
        // Called once by hand for the unit now in force, since the signal tells only of later
        // changes. If no unit holder is found, inches_ keeps the value it has.
        follow();
        connect(units, &core::UnitBloc::stateChanged, this, follow);
    }
    // The user's data is read when the page is first shown, not when the window builds it:
    // start-up opens no database.
    if (type_ == ImageFromType::pdf) {
        auto loading = PdfHistory::shared().loadPdfHistory();
        Q_UNUSED(loading);
    }
    // This first loading also selects, so the first stored size becomes the paper.
    auto sizing = loadCanvasSizes(true);
    Q_UNUSED(sizing);
}

// Makes the panels that float over the canvas: the tools, Close and the zoom. They are children of
// the canvas without a layout, so placeCanvasMenus() moves them by hand. The entries for white
// borders and rotation are made for PDFs only, so elsewhere their pointers must be tested first.
void ImageWorkbenchPage::buildCanvasMenus() {
    const bool pdf = type_ == ImageFromType::pdf;
    const auto asset = [](const char* name) {
        return widgets::AssetGenImage{QStringLiteral("assets/pdf_picture/") +
                                      QString::fromLatin1(name) + QStringLiteral(".png")};
    };
    const auto column = [](QWidget* host) {
        auto* l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        return l;
    };
    // The menu's panels are placed by hand: 12 apart, their shadows overlapping.
    toolMenu_ = new QWidget(canvas_);
    toolMenu_->setObjectName(QStringLiteral("toolMenu"));
    if (pdf) {
        aiCropItem_ = new widgets::MenuItem(
            asset("unRemoveWhiteBorder"), asset("removeWhiteBorder"),
            [this] {
                // Toggled first and read afterwards, so the message names the setting now in
                // force.
                state_->toggleAiCrop();
                widgets::AppToast::success(state_->isAiCrop() ? l10n::translate("Ai去白边")
                                                              : l10n::translate("Turn off Ai"));
            },
            false, state_->isAiCrop());
        aiCropItem_->setObjectName(QStringLiteral("aiCropItem"));
        auto* aiBox = new widgets::MenuContainer(aiCropItem_, toolMenu_);
        // The badge overlaps the entry's top right corner, 5 above and 7 beyond it.
        auto* badge = new QLabel(aiBox);
        badge->setObjectName(QStringLiteral("aiBadge"));
        badge->setPixmap(asset("ai_mask").render({.smooth = true}));
        // The badge is in no layout and must be given its size; placeCanvasMenus() gives it its
        // place. Since it lies over the entry, it lets clicks through to it.
        badge->resize(badge->sizeHint());
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The badge has to follow the entry whenever the entry is moved or resized inside its box.
        aiCropItem_->installEventFilter(this);
    }
    auto* tools = new QWidget;
    auto* tl = column(tools);
    cropItem_ = new widgets::MenuItem(
        asset("crop"), asset("crop"),
        [this] {
            auto run = cropCurrent();
            Q_UNUSED(run);
        },
        pdf, false);
    cropItem_->setObjectName(QStringLiteral("cropItem"));
    tl->addWidget(cropItem_);
    if (pdf) {
        rotateLeftItem_ = new widgets::MenuItem(
            asset("rorate_filp"), asset("rorate_filp"), [this] { state_->toggleAiRotateLeft(); },
            true, false, widgets::Ui::color(widgets::Ui::kText));
        rotateLeftItem_->setObjectName(QStringLiteral("rotateLeftItem"));
        rotateRightItem_ = new widgets::MenuItem(
            asset("rorate"), asset("rorate"), [this] { state_->toggleAiRotateRight(); }, false,
            false, widgets::Ui::color(widgets::Ui::kText));
        rotateRightItem_->setObjectName(QStringLiteral("rotateRightItem"));
        tl->addWidget(rotateLeftItem_);
        tl->addWidget(rotateRightItem_);
    }
    // No pointer is kept: toolMenu_ owns the container, and placeCanvasMenus() finds it by type
    // among the direct children, stacking the containers as they were added.
    new widgets::MenuContainer(tools, toolMenu_);
    widgets::setI18nToolTip(cropItem_, QStringLiteral("Crop"));
    if (pdf) {
        widgets::setI18nToolTip(aiCropItem_, QStringLiteral("Ai去白边"));
        widgets::setI18nToolTip(rotateLeftItem_, QStringLiteral("Rotate Left"));
        widgets::setI18nToolTip(rotateRightItem_, QStringLiteral("Rotate Right"));
    }

    // Close: the picture and the word in one tap target.
    auto* closeRow = new QWidget;
    auto* cl = new QHBoxLayout(closeRow);
    cl->setContentsMargins(4, 4, 4, 4);
    cl->setSpacing(4);
    cl->addWidget(asset("close").hqImage({.width = 16, .height = 16}));
    auto* closeText = new widgets::I18nText(QStringLiteral("Close"));
    QFont f = closeText->font();
    f.setPixelSize(12);
    closeText->setFont(f);
    cl->addWidget(closeText);
    auto* close = new widgets::PInkWell(
        closeRow,
        [this] {
            auto run = closeWorkbench();
            Q_UNUSED(run);
        },
        6);
    close->setObjectName(QStringLiteral("closeWorkbench"));
    closeMenu_ = new widgets::MenuContainer(close, canvas_);
    closeMenu_->setObjectName(QStringLiteral("closeMenu"));

    // Beside Close: the program's zoom control; held down, a zoom button keeps stepping.
    zoom_ = new editor::CanvasScaleWidget(canvas_);
    zoom_->scaleDownButton()->setObjectName(QStringLiteral("zoomOut"));
    zoom_->scaleUpButton()->setObjectName(QStringLiteral("zoomIn"));
    zoom_->resetButton()->setObjectName(QStringLiteral("zoomReset"));
    // The sum is passed on unchecked, as keeping the zoom within its limits is the state's task.
    // The same holds for the step down.
    connect(zoom_, &editor::CanvasScaleWidget::scaleUp, this,
            [this] { state_->setShowScale(state_->showScale() + kZoomStep); });
    connect(zoom_, &editor::CanvasScaleWidget::scaleDown, this,
            [this] { state_->setShowScale(state_->showScale() - kZoomStep); });
    connect(zoom_, &editor::CanvasScaleWidget::scaleReset, this,
            [this] { state_->setShowScale(1.0); });
    // The canvas is watched because the menus hang on its lower corners and nothing else would
    // move them when it changes size.
    canvas_->installEventFilter(this);
}

// Stacks the tool panels, sizes each menu and then puts it into its corner. The order counts: a
// place is computed from a menu's size, so the size must be settled first. Called by refresh(),
// since showing or hiding an entry changes the sizes, and by the event filter.
void ImageWorkbenchPage::placeCanvasMenus() {
    if (!toolMenu_) return;
    // The white boxes stand 20 from the canvas's lower corners; the shadows lie around them.
    const int inset = 20 - widgets::MenuContainer::shadowMargin();
    int y = 0;
    int width = 0;
    // The distance wanted between the white boxes, less the shadow margin that each of the two
    // neighbours brings. It may be negative, and then the widgets overlap: a margin of 8 would
    // give -4.
    const int gap = 12 - 2 * widgets::MenuContainer::shadowMargin();
    for (auto* box :
         toolMenu_->findChildren<widgets::MenuContainer*>(QString(), Qt::FindDirectChildrenOnly)) {
        box->adjustSize();
        box->move(0, y);
        y += box->height() + gap;
        width = std::max(width, box->width());
    }
    // The loop adds a gap after the last box too, which is taken off again. Boxes 40 and 80 high
    // with a gap of -4 leave y at 112, and the menu is 116 high.
    toolMenu_->resize(width, y - gap);
    closeMenu_->adjustSize();
    // Placed as read left to right, then mirrored with the canvas: right to left, the tools
    // stand at the right and the zoom row with Close at the left.
    const Qt::LayoutDirection dir = canvas_->layoutDirection();
    // Mirrors the whole rectangle within the canvas when the reading order is right to left. A
    // menu 100 wide at x 12 on a canvas 800 wide moves to 688, the same 12 from the other edge.
    const auto put = [&](QWidget* w, QPoint at) {
        w->move(QStyle::visualRect(dir, canvas_->rect(), QRect(at, w->size())).topLeft());
    };
    put(toolMenu_, QPoint(inset, canvas_->height() - inset - toolMenu_->height()));
    // The far bar: the zoom control and Close in a row, centred on one line.
    zoom_->adjustSize();
    // The taller of the two sets the height of the row and the other is centred in it, so they
    // stay on one line whichever is taller.
    const int rowHeight = std::max(closeMenu_->height(), zoom_->height());
    const int rowTop = canvas_->height() - inset - rowHeight;
    const int closeX = canvas_->width() - inset - closeMenu_->width();
    put(closeMenu_, QPoint(closeX, rowTop + (rowHeight - closeMenu_->height()) / 2));
    put(zoom_, QPoint(closeX - gap - zoom_->width(), rowTop + (rowHeight - zoom_->height()) / 2));
    if (aiCropItem_) {
        if (auto* badge = aiCropItem_->parentWidget()->findChild<QLabel*>(
                QStringLiteral("aiBadge"), Qt::FindDirectChildrenOnly)) {
            // Over the item's top end corner, 7 past it.
            const QRect item = aiCropItem_->geometry();
            // QRect::right() is the last column inside the rectangle, hence the 1. An entry at 0
            // that is 60 wide ends at 60, so a badge 20 wide goes to 47 and ends 7 beyond it.
            // Right to left, the badge starts 7 before the entry's left edge.
            const int x = aiCropItem_->parentWidget()->isRightToLeft()
                              ? item.left() - 7
                              : item.right() + 1 + 7 - badge->width();
            badge->move(x, item.top() - 5);
            badge->raise();
        }
    }
}

// Places the menus anew and then passes the event on, so the watched widgets still handle it
// themselves.
bool ImageWorkbenchPage::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == canvas_ || watched == aiCropItem_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
         event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange))
        placeCanvasMenus();
    return QWidget::eventFilter(watched, event);
}

void ImageWorkbenchPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The busy layer is in no layout, so it has to be stretched over the page here.
    busy_->setGeometry(rect());
    // The label on the canvas is drawn at a size computed from the canvas, so a new size needs a
    // new drawing.
    refresh();
}

// The one way from the state to the widgets, run in full at each change. It writes to the widgets
// and sends the state no command. Decoded pictures are held between calls, since decoding them
// every time would be slow.
void ImageWorkbenchPage::refresh() {
    // Stays set to the end of the function, where it is cleared. A return added in between would
    // leave it set, and the guarded controls would then ignore the user.
    refreshing_ = true;
    const bool empty = state_->isEmpty();
    stack_->setCurrentIndex(empty ? 0 : 1);
    // No more files while the pages are cut into labels.
    importSelector_->setVisible(!fnskuType_);
    params_->setVisible(!empty);
    footer_->setVisible(!empty);
    {
        QString source = type_ == ImageFromType::pdf ? l10n::translate("请选择PDF文件")
                                                     : l10n::translate("请选择图片");
        // Without a valid current item the path is empty, and the box shows the request to choose
        // a file.
        const QString path = state_->isValidIndex(state_->currentIndex())
                                 ? state_->itemAt(state_->currentIndex()).sourceFile
                                 : QString();
        if (!path.isEmpty()) {
            // The shown item's file; a PDF by the name the history gives it.
            source = QFileInfo(path).fileName();
            if (type_ == ImageFromType::pdf)
                for (const PdfFile& f : PdfHistory::shared().pdfFiles())
                    if (f.path == path) {
                        source = f.displayName;
                        break;
                    }
        }
        importSource_->setFullText(source);
    }
    // The whole percent; the small allowance keeps steps of 0.2 from showing 39 % for 40 %.
    // Both buttons always react: the state keeps the zoom within its limits.
    zoom_->setState(int(std::floor(state_->showScale() * 100 + 1e-6)), true, true);
    const bool inches = inches_;
    // Factor from millimetres to the shown unit; the state itself is not converted.
    const double k = inches ? 1 / kMmPerInch : 1.0;
    {
        // The offered sizes, the paper first when it is not among them.
        const QList<model::CanvasGeometry> list = shownSizes();
        // Refilled each time because unit, list and paper may all have changed. The first entry
        // equal to the paper is selected.
        sizes_->clear();
        int selected = -1;
        // The program's one size text: the same unit name and decimals as everywhere.
        const core::SupportedUnit unit =
            inches ? core::SupportedUnit::inch : core::SupportedUnit::mm;
        for (int i = 0; i < list.size(); ++i) {
            const auto& g = list.at(i);
            const QString text = widgets::SizeUnitExt::unitStrWithShape(QSizeF(g.width, g.height),
                                                                        g.shapeType, unit);
            sizes_->addItem(widgets::SizeUnitExt::drawnLeftToRight(text));
            if (selected < 0 && g == state_->canvasGeometry()) selected = i;
        }
        sizes_->setCurrentIndex(selected);
    }
    custom_->setValue(state_->isCustom());
    sizes_->setVisible(!state_->isCustom());
    customSizes_->setVisible(state_->isCustom());
    for (auto* radio : shapes_) radio->setGroupValue(int(state_->paperShapeType()));
    {
        // A round label has one measure, so the width field is titled as the diameter and the
        // height row is hidden.
        const bool rectangle = state_->paperShapeType() != model::CanvasShape::circle;
        const QString suffix =
            QStringLiteral(" (") +
            core::unitName(inches ? core::SupportedUnit::inch : core::SupportedUnit::mm) +
            QLatin1Char(')');
        widthRow_->setTitle((rectangle ? l10n::uiText("Width") : l10n::uiText("Diameter")) +
                            suffix);
        heightRow_->setTitle(l10n::uiText("Height") + suffix);
        heightRow_->setVisible(rectangle);
        // Inch bounds at the field's precision, rounded inwards so a clamped value stays
        // within the label limits.
        const int decimals = inches ? 2 : 1;
        const double scale = inches ? 100 : 10;
        // In inches the lower limit of 10 mm is 0.3937 and rounds up to 0.40, and the upper limit
        // of 300 mm is 11.811 and rounds down to 11.81. The tiny allowance keeps a value that is
        // already whole, such as 10.0 mm, from being pushed a step further by floating-point
        // error.
        auto bound = [&](double mm, bool up) {
            const double v = mm * k * scale;
            return QString::number((up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9)) / scale, 'f',
                                   decimals);
        };
        for (auto [field, mm] : {std::pair{width_, state_->paperSize().width()},
                                 std::pair{height_, state_->paperSize().height()}}) {
            // The present configuration is changed and set again, so the field keeps the callback
            // it was built with.
            widgets::FormNumberFieldConfig c = field->config();
            c.decimals = decimals;
            c.step = inches ? 0.01 : 1;
            c.min = bound(kMinSizeMm, true);
            c.max = bound(kMaxSizeMm, false);
            // Rounded for showing: 50 mm appears as 1.97 inches. The field's callback is silenced
            // during a refresh, so the rounded number does not replace the exact size in the
            // state.
            c.initNumber = std::round(mm * k * scale) / scale;
            field->setConfig(std::move(c));
        }
    }
    {
        const auto tabs = imageBoxFitTabs();
        int fit = 0;
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (ImageBoxFit(tabs[i].value.toInt()) == state_->imageBoxFit()) fit = int(i);
        fit_->setSelectedIndex(fit);
    }
    const QString key = state_->ditherAlg().key();
    // The effect is made just to read its key. Parameters are not compared, so a moved threshold
    // leaves its button chosen.
    for (int i = 0; i < 3; ++i) setChosen(effects_[std::size_t(i)], effectAlg(i)->key() == key);
    // This entry exists on the PDF page alone, and with it the rotate entries and the FNSKU
    // switch, so one test covers them all.
    if (aiCropItem_) {
        aiCropItem_->setSelected(state_->isAiCrop());
        // The tint carries the rotation in force.
        const auto tint = [this](model::RotateOptions o) {
            return widgets::Ui::color(state_->rotateOptions() == o ? widgets::Ui::kAccent
                                                                   : widgets::Ui::kText);
        };
        rotateLeftItem_->setSelected(state_->rotateOptions() ==
                                     model::RotateOptions::counterClockwise90);
        rotateLeftItem_->setIconColor(tint(model::RotateOptions::counterClockwise90));
        rotateRightItem_->setSelected(state_->rotateOptions() == model::RotateOptions::clockwise90);
        rotateRightItem_->setIconColor(tint(model::RotateOptions::clockwise90));
        fnsku_->setValue(fnskuType_.has_value());
    }
    // Labels cut from a sheet keep their own cut: no crop while a sheet type is set.
    cropItem_->setVisible(!fnskuType_.has_value());
    // After the visibility of the crop entry is settled, because that changes the height of its
    // panel.
    placeCanvasMenus();

    refreshThresholds();
    // isAllSelected() compares two counts, which are equal when both are zero, so an empty list is
    // ruled out here.
    selectAll_->setIcon(checkIcon(!empty && state_->isAllSelected()));
    deleteSelected_->setVisible(state_->selectedCount() > 0);
    // An empty list reads 0 of 0. The index is held below the item count before the 1 is added, so
    // an index of 4 with three items still reads 3 of 3.
    widgets::showText(
        pageCounter_, "text",
        l10n::uiText(
            QStringLiteral("Current %s/%s Page"),
            {empty ? 0 : std::min(state_->currentIndex(), int(state_->items().size()) - 1) + 1,
             int(state_->items().size())}));

    const auto& items = state_->items();
    // Each thumbnail shows its item on the label, as the canvas does.
    const QSizeF mm = state_->paperSize();
    // What a thumbnail depends on besides the picture's bytes. A change of paper size, shape or
    // fit therefore redraws the thumbnails, and a change of the selection or the zoom does not.
    const ThumbnailLayout layout{mm, state_->paperShapeType(), state_->imageBoxFit()};
    thumbs_->clear();
    for (int i = 0; i < items.size(); ++i) {
        // Each picture is decoded once for its thumbnail, not at every change.
        const RjFileImage& shown = items.at(i).showViewImage();
        // Looked up by the item's id and not its position, so thumbnails survive the removal of
        // items before them. An entry is used only if both the bytes and the layout still match.
        auto cached = thumbnails_.constFind(items.at(i).id);
        if (cached == thumbnails_.cend() || !sameBytes(cached->bytes, shown.fileBytes) ||
            cached->layout != layout) {
            // Takes the place of an outdated entry under the same id. Storing the bytes holds a
            // reference to them, on which the comparison by address relies.
            cached = thumbnails_.insert(
                items.at(i).id,
                {shown.fileBytes, layout,
                 thumbnailOf(shown, mm, state_->paperShapeType(), state_->imageBoxFit())});
        }
        auto* it = new QListWidgetItem(QIcon(cached->pixmap), QString::number(i + 1));
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(state_->isSelectedItem(items.at(i)) ? Qt::Checked : Qt::Unchecked);
        thumbs_->addItem(it);
    }
    // After the loop each shown item has an entry, so a cache larger than the list must hold
    // entries of items that are gone, and just then is a sweep worth its cost.
    if (thumbnails_.size() > items.size()) {
        QSet<QString> live;
        for (const auto& item : items) live.insert(item.id);
        thumbnails_.removeIf([&](const auto& entry) { return !live.contains(entry.key()); });
    }
    if (!empty) {
        // Set once the rows exist; the handler ignores it as refreshing_ is still on.
        thumbs_->setCurrentRow(state_->currentIndex());
        // The label at the zoom, the picture on it as the printer will see it.
        const double fit =
            std::min((canvas_->width() - 40) / mm.width(), (canvas_->height() - 40) / mm.height());
        // The fit is the pixels per millimetre at which the label leaves 20 pixels free on each
        // side. On a canvas of 640 x 440, a label of 50 x 30 mm gives 12 by width and 13.3 by
        // height; the smaller counts, so it is 600 x 360 at zoom 1. A larger zoom may exceed the
        // canvas. The floor of 0.1 keeps a tiny canvas from giving nothing.
        const QSize labelPx = (mm * std::max(0.1, fit) * state_->showScale()).toSize();
        const RjFileImage& shown = state_->imageItem().showViewImage();
        // The full-size decoding is repeated only when the shown item has other bytes; zooming,
        // resizing and changing the fit reuse the pixmap.
        if (!sameBytes(canvasBytes_, shown.fileBytes)) {
            canvasBytes_ = shown.fileBytes;
            canvasPicture_ = pixmapOf(shown);
        }
        const QPixmap label =
            itemOnLabel(labelPx, canvasPicture_, QSizeF(canvasPicture_.size()), mm,
                        state_->paperShapeType(), state_->imageBoxFit(), false);
        canvas_->setPixmap(label);
    }
    refreshing_ = false;
}

void ImageWorkbenchPage::dragEnterEvent(QDragEnterEvent* e) {
    // Only the presence of links and the right to accept are tested while dragging; the kind of
    // file is checked after the drop, where a message can be shown.
    if (e->mimeData()->hasUrls() && widgets::DropTargetGuard::canAccept(dropOwner(type_)))
        e->acceptProposedAction();
}

void ImageWorkbenchPage::dropEvent(QDropEvent* e) {
    // Asked again, because the answer may have changed since the drag entered.
    if (!widgets::DropTargetGuard::canAccept(dropOwner(type_))) return;
    QStringList paths;
    // Links that are not local files are left out. The paths are copied here because the event is
    // gone once this handler returns, while the coroutine below runs on.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    e->acceptProposedAction();
    auto run = dropFiles(paths);
    Q_UNUSED(run);
}

// Takes dropped paths through the checks in an order that spares the user needless questions: room
// first, then the kind of file, then the limit. PDFs go on to the path shared with the file
// dialog; pictures are prepared here.
QCoro::Task<void> ImageWorkbenchPage::dropFiles(QStringList paths) {
    if (paths.isEmpty()) co_return;
    if (!widgets::DropTargetGuard::canAccept(dropOwner(type_))) co_return;
    if (state_->hasCount() == 0) {
        widgets::AppToast::warning(l10n::translate("已经最大张数"));
        co_return;
    }
    QPointer<ImageWorkbenchPage> self(this);
    // Not awaited, so the list of sizes is renewed beside the import. The paper is left as it is.
    if (state_->isEmpty()) {
        // The sizes may have changed since the page opened (a print stores its size).
        auto sizing = loadCanvasSizes(false);
        Q_UNUSED(sizing);
    }
    if (type_ == ImageFromType::pdf) {
        const QStringList pdfs = wherePdf(paths);
        if (pdfs.isEmpty()) {
            widgets::AppToast::warning(l10n::translate("Please import a supported PDF format."));
            co_return;
        }
        auto adding = addPdfFilesByPaths(pdfs);
        co_await std::move(adding);
        co_return;
    }
    const QStringList pictures = whereImagePc(paths);
    if (pictures.isEmpty()) {
        widgets::AppToast::warning(l10n::translate("Please import a supported image format."));
        co_return;
    }
    auto limiting = limitFiles(pictures, state_->hasCount());
    const QStringList kept = co_await std::move(limiting);
    if (!self || kept.isEmpty()) co_return;
    // Shown after the question about the limit, so the loading layer does not lie over the page
    // while the user decides.
    state_->showLoading();
    // Prepared side by side, each keeping the name of its file.
    std::vector<QCoro::Task<std::optional<RjFileImage>>> preparing;
    // Each task starts when it is made, so the pictures are prepared at the same time; waiting for
    // them in turn below keeps the order of the files.
    for (const QString& path : kept) preparing.push_back(widgets::getImageNotOverSize(path));
    std::vector<RjFileImage> images;
    QStringList files;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        std::optional<RjFileImage> image = co_await std::move(preparing[std::size_t(i)]);
        // A picture that cannot be prepared is skipped together with its name, so images and files
        // stay equally long and picture i still belongs to file i.
        if (!image) continue;
        images.push_back(std::move(*image));
        files << kept.at(i);
    }
    if (!self) co_return;
    state_->hideLoading();
    if (images.empty()) {
        widgets::AppToast::warning(
            l10n::translate("The pictures cannot be opened on this computer"));
        co_return;
    }
    auto adding = state_->addImages(std::move(images), {}, files);
    co_await std::move(adding);
}

// Turns paths into history entries, stores them and opens them by their rows, just as if they had
// been chosen in the history. Paths that give no entry are dropped before they are counted against
// the limit.
QCoro::Task<void> ImageWorkbenchPage::addPdfFilesByPaths(QStringList paths) {
    QList<PdfFile> entries;
    for (const QString& p : paths)
        if (auto f = PdfFile::fromPath(p)) entries << *f;
    if (entries.isEmpty()) co_return;
    QPointer<ImageWorkbenchPage> self(this);
    QStringList names;
    // limitFiles() needs a list of texts, and only the length of its answer is used. That is
    // enough because it keeps the first ones, so the entries can be cut to the same length.
    for (const PdfFile& f : std::as_const(entries)) names << f.path;
    auto limiting = limitFiles(names, state_->hasCount());
    const QStringList limited = co_await std::move(limiting);
    const int kept = int(limited.size());
    if (!self || kept == 0) co_return;
    entries = entries.mid(0, kept);
    const QList<int> rows = PdfHistory::shared().addEntries(entries);
    auto opening = enterEditMode(rows);
    co_await std::move(opening);
}

// Opens files by their rows in the history, one after another, and then cuts the pages into labels
// if the names agree on a sheet or a type is already set. The limit here counts files; how many of
// their pages fit is decided in openPdfPages().
QCoro::Task<void> ImageWorkbenchPage::enterEditMode(QList<int> rows) {
    if (rows.isEmpty()) co_return;
    QPointer<ImageWorkbenchPage> self(this);
    if (rows.size() > state_->hasCount()) {
        QStringList keys;
        for (int row : std::as_const(rows)) keys << QString::number(row);
        auto limiting = limitFiles(keys, state_->hasCount());
        const QStringList limited = co_await std::move(limiting);
        const int kept = int(limited.size());
        if (!self || kept == 0) co_return;
        rows = rows.mid(0, kept);
    }
    PdfHistory& history = PdfHistory::shared();
    // Copies: the history may change while the files open.
    QList<PdfFile> files;
    for (int row : rows)
        if (history.isValidIndex(row)) files << history.pdfFiles().at(row);
    // The files agree on a sheet while every guess by name matches the one before it; a file
    // without a sheet name may come first, but not after one with it.
    std::optional<rj::dithers::FnskuType> candidate;
    bool agreed = true;
    bool anyPages = false;
    pdfOpeningCancelled_ = false;
    for (const PdfFile& f : files) {
        // The file opened before this one may have outlived the page, so the test stands at the
        // head of the loop.
        if (!self) co_return;
        if (pdfOpeningCancelled_) break;  // the files after a cancelled one are not opened
        if (!QFileInfo::exists(f.path)) {
            widgets::AppToast::error(
                l10n::translateWithArgs(QStringLiteral("The %s does not exist"), {f.displayName}));
            continue;
        }
        const auto guess = rj::dithers::FnskuUtil::getFnskuTypeFromFileName(f.name);
        // The guesses none, A, A end with A and agreement. A followed by B, or A followed by none,
        // clears the candidate and ends the agreement for good: a later file may set a candidate
        // again, but agreed stays false and it is not used.
        if (!candidate || guess == candidate) {
            candidate = guess;
        } else {
            candidate.reset();
            agreed = false;
        }
        auto opening = self->openPdfPages(f.path, f.password, f.displayName);
        // The waiting stands on the left of the "or" so that it always happens. The other way
        // round, the first opened file would make the rest of the expression be skipped, and later
        // files would not be waited for.
        anyPages = co_await std::move(opening) || anyPages;
    }
    if (!self || !anyPages) co_return;
    // Pages opened while a type is set are cut too.
    const auto type = agreed && candidate ? candidate : fnskuType_;
    // No common sheet and no type set before leaves the pages whole.
    if (type) {
        auto splitting = applyFnskuType(type);
        co_await std::move(splitting);
    }
}

// Opens one file by its path, without the history and without guessing a sheet from its name; the
// new pages are cut only when a type is already set. The password may be absent, and then the user
// is asked if the file needs one.
QCoro::Task<void> ImageWorkbenchPage::openPdf(QString path, std::optional<QString> remembered) {
    QPointer<ImageWorkbenchPage> self(this);
    pdfOpeningCancelled_ = false;
    auto opening = openPdfPages(path, std::move(remembered), QFileInfo(path).fileName());
    const bool any = co_await std::move(opening);
    if (!self || !any || !fnskuType_) co_return;
    auto splitting = applyFnskuType(fnskuType_);
    co_await std::move(splitting);
}

// Lists the sheet types and returns the one clicked, or nothing when the dialog is dismissed. The
// page itself is not used, so the caller decides what a missing choice means.
QCoro::Task<std::optional<rj::dithers::FnskuType>> ImageWorkbenchPage::showFnskuTypeChooser(
    QWidget* context) {
    widgets::CustomDialogOptions options;
    options.title = l10n::translate("选择FNSKU类型");
    options.dialogWidth = 600;
    options.dialogHeight = 400;
    auto showing = widgets::PDialog::showCustomDialog(
        context,
        [](QWidget* dialog, QWidget*) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* body = new QWidget;
            auto* col = new QVBoxLayout(body);
            col->setSpacing(0);
            auto line = [col] {
                auto* l = new QFrame;
                l->setFixedHeight(1);
                l->setStyleSheet(QStringLiteral("background:#e5e6eb"));
                col->addWidget(l);
            };
            const auto& types = rj::dithers::FnskuTypeExt::values();
            for (std::size_t i = 0; i < types.size(); ++i) {
                if (i > 0) line();
                // The sheet's own name, the same text a file name is matched against.
                auto* b = new QPushButton(rj::dithers::FnskuTypeExt::displayName(types[i]));
                b->setObjectName(QStringLiteral("fnskuType%1").arg(i));
                b->setFixedHeight(55);
                b->setFlat(true);
                b->setStyleSheet(QStringLiteral(
                    "QPushButton{background:#eefbf3;text-align:left;padding-left:16px;border:0}"
                    "QPushButton:hover{background:#d8f5e3}"));
                // The position in the list of types travels as the dialog's result and is turned
                // back into a type below. The connection has the button as its context and ends
                // with it.
                QObject::connect(b, &QPushButton::clicked, b,
                                 [dialog, i] { widgets::DialogRoute::close(dialog, int(i)); });
                col->addWidget(b);
            }
            line();
            col->addStretch();
            scroll->setWidget(body);
            return scroll;
        },
        options);
    const QVariant chosen = co_await std::move(showing);
    const auto& types = rj::dithers::FnskuTypeExt::values();
    // A dismissed dialog gives an invalid value. The range is checked as well before the number is
    // used as an index.
    if (!chosen.isValid() || chosen.toInt() < 0 || std::size_t(chosen.toInt()) >= types.size())
        co_return std::nullopt;
    co_return types[std::size_t(chosen.toInt())];
}

// The user has already moved the switch when this runs, but the type is not yet set, so leaving
// the dialog must put the switch back.
QCoro::Task<void> ImageWorkbenchPage::chooseFnskuType() {
    QPointer<ImageWorkbenchPage> self(this);
    auto choosing = showFnskuTypeChooser(this);
    const auto type = co_await std::move(choosing);
    if (!self) co_return;
    // Dismissed: the switch goes back to what the type says.
    if (!type) {
        refresh();
        co_return;
    }
    auto splitting = applyFnskuType(type);
    co_await std::move(splitting);
}

// Opens one file and adds its pages up to the limit; true means that at least the first page was
// added and this page still exists. Failures end in a log line and a message instead of an
// exception. After a wait it uses the local state pointer, since the state outlives the page.
QCoro::Task<bool> ImageWorkbenchPage::openPdfPages(QString path, std::optional<QString> remembered,
                                                   QString displayName) {
    QPointer<ImageWorkbenchPage> self(this);
    // A typed password serves this opening only; it is never stored or logged.
    auto ask = [self, displayName](int attempt) -> QCoro::Task<std::optional<QString>> {
        // With the page gone there is nowhere to ask, and no answer is given.
        if (!self) co_return std::nullopt;
        std::optional<QString> error;
        // Attempt 0 is the first question. From attempt 1 on, a password has been refused, and the
        // dialog says so.
        if (attempt > 0) error = l10n::translate("Wrong password, please re-enter");
        auto asking = widgets::PDialog::showPasswordDialog(self, error, displayName);
        co_return co_await std::move(asking);
    };
    rj::dithers::PdfUtils::PasswordProvider asker =
        passwordProvider() ? passwordProvider() : rj::dithers::PdfUtils::PasswordProvider(ask);
    // The remembered password (from the secret store) goes first, without a question; once
    // refused, the user is asked as after a wrong password.
    if (remembered && !remembered->isEmpty()) {
        // Answers attempt 0 itself and passes the later ones on with their number, so the user's
        // first question is attempt 1 and already speaks of a wrong password. The lambda copies
        // the former asker before the assignment, so it calls that one and not itself.
        asker = [asker, remembered](int attempt) -> QCoro::Task<std::optional<QString>> {
            if (attempt == 0) co_return remembered;
            auto asking = asker(attempt);
            co_return co_await std::move(asking);
        };
    }
    // The password the file took, held with its pages so that a print can draw them again.
    auto given = std::make_shared<std::optional<QString>>();
    // The outermost layer, so it sees remembered and typed answers alike. Each answer replaces the
    // one before, so after a successful opening the last one is what the file took; it stays empty
    // if nothing was asked.
    asker = [asker, given](int attempt) -> QCoro::Task<std::optional<QString>> {
        auto asking = asker(attempt);
        std::optional<QString> answer = co_await std::move(asking);
        // A copy: the task moves from an lvalue it is handed.
        *given = answer;
        co_return answer;
    };
    // Shared between the page, which may cancel it, and this coroutine, which must still release
    // it if the page is destroyed.
    auto utils = std::make_shared<rj::dithers::PdfUtils>(path, asker);
    pdfOpening_ = utils;
    cancelOpening_->setVisible(true);
    // A local copy of the pointer, since reading the member after a wait would touch a page that
    // may be gone.
    ImageState* state = state_;
    auto originsOf = [path, given](const std::vector<RjFileImage>& pages, int first) {
        // The pages of one call share a single password string, and a file that asked for none has
        // a null pointer. Page numbers start at zero: with first at 9, the second picture is page
        // 10.
        const auto password =
            given->has_value() ? std::make_shared<const QString>(**given) : nullptr;
        std::vector<PdfPageOrigin> origins;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            origins.push_back(PdfPageOrigin::of(path, first + int(i),
                                                QSize(pages[i].width, pages[i].height), password));
        }
        return origins;
    };
    state->showLoading();
    bool failed = false;
    bool any = false;
    try {
        if (pdfOpeningCancelled_) throw rj::dithers::PdfCancelled();
        auto counting = utils->pageCount();
        const int count = co_await std::move(counting);
        // Pages past the workbench's limit are never drawn.
        const int keep = std::min(count, state->hasCount());
        // An empty document, or a workbench without room, draws nothing and leaves any false.
        if (keep > 0) {
            auto drawing = utils->getPdfPage(0);
            const rj::dithers::RjPdfPage first = co_await std::move(drawing);
            // The stored options are taken only for the first file on an empty workbench, so a
            // further file does not change the settings of pages already loaded. It must happen
            // before the first page is added, which is already processed with them.
            if (state->isEmpty()) state->applyStoredPdfOptions();
            // Must come before the page is added, as an item takes its origin when it is made. The
            // match is by the address of the bytes, and copies of the picture share those bytes.
            state->expectPdfPages({first.image}, originsOf({first.image}, 0));
            // The first page is shown (dithered) before the others are drawn.
            auto adding = state->addImages({first.image}, path);
            co_await std::move(adding);
            any = true;
            // The rest a few at a time, so that few drawn pages are held at once.
            const int window = std::max(1, QThread::idealThreadCount());
            // With ten pages and a window of four, page 0 has gone ahead, and pages 1 to 4, 5 to 8
            // and then 9 follow. A window is finished before the next one starts.
            for (int start = 1; start < keep; start += window) {
                std::vector<QCoro::Task<rj::dithers::RjPdfPage>> running;
                for (int i = start; i < std::min(keep, start + window); ++i)
                    running.push_back(utils->getPdfPage(i));
                std::vector<RjFileImage> images;
                // Waited for in the order in which they were started, so the pages stay in order
                // even if a later one is drawn sooner.
                for (auto& task : running) {
                    rj::dithers::RjPdfPage page = co_await std::move(task);
                    images.push_back(std::move(page.image));
                }
                // Reads the pictures before the next line moves them away.
                state->expectPdfPages(images, originsOf(images, start));
                state->appendImages(std::move(images), path);
            }
        }
    } catch (const rj::dithers::PdfPasswordCancelled&) {
        // Giving up on the password counts as a failure and is reported, unlike the cancel button
        // below.
        failed = true;
    } catch (const rj::dithers::PdfCancelled&) {
        // The user's own choice: no failure to report.
        AppLogger::info(QStringLiteral("PDF opening cancelled"));
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("PDF not opened: %1").arg(e.what()));
        failed = true;
    }
    // The renderer is released as soon as its pages are out.
    auto disposing = utils->dispose();
    // Stands after the handlers because a coroutine cannot wait inside a catch block; each handled
    // way out of the block above comes through here.
    co_await std::move(disposing);
    // Another opening may have put its own document here meanwhile, and that one must stay
    // cancellable.
    if (self && pdfOpening_ == utils) {
        pdfOpening_.reset();
        cancelOpening_->setVisible(false);
    }
    // The list of expected pages holds their bytes, so clearing it also lets go of pictures that
    // no item uses.
    state->forgetExpectedPdfPages();
    state->hideLoading();
    if (!self) co_return false;
    if (failed)
        widgets::AppToast::error(l10n::translateWithArgs(
            QStringLiteral("Failed to open %s, please try re-importing"), {displayName}));
    // Pages added before an error or a cancel stay in the list, so this can be true although a
    // failure was reported.
    co_return any;
}

// Rebuilds the list as it was before cutting: the labels of one page become that page again, at
// the place of its first label, and uncut pages stay where they are. Labels a and b from page P,
// an uncut page Q and a label c from P give P, Q. A page whose labels were all deleted does not
// come back.
QList<ImageContentItem> ImageWorkbenchPage::itemsBeforeSplit() const {
    QList<ImageContentItem> pages;
    QSet<QString> taken;
    for (const ImageContentItem& item : state_->items()) {
        const auto page = pagesBeforeSplit_.constFind(item.cutFromId);
        // An item with no page of origin, or with one that was not kept, is taken over as it is.
        if (item.cutFromId.isEmpty() || page == pagesBeforeSplit_.cend()) {
            pages << item;
        } else if (!taken.contains(item.cutFromId)) {
            taken.insert(item.cutFromId);
            pages << *page;
        }
    }
    return pages;
}

namespace {

// Equal means the same ids in the same order; lists of different length are never equal. It spares
// applyFnskuType() from replacing, and so dithering again, a list that would not change.
bool sameIds(const QList<ImageContentItem>& a, const QList<ImageContentItem>& b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const auto& x, const auto& y) { return x.id == y.id; });
}

}  // namespace

// Sets, changes or removes the sheet type. No type restores the whole pages; the type in force
// cuts pages added since; another type goes back to the whole pages and cuts them again. The type
// and the kept pages change only once the result is there, so a run overtaken by a newer one
// leaves no trace in them.
QCoro::Task<void> ImageWorkbenchPage::applyFnskuType(std::optional<rj::dithers::FnskuType> type) {
    const bool same = type == fnskuType_;
    if (same && !type) co_return;
    // Numbers this run. After the waiting, a different number means that a later call has taken
    // over and this result is dropped.
    const int gen = ++splitGen_;
    QPointer<ImageWorkbenchPage> self(this);
    // The same type again cuts only the pages added since; another type cuts every page anew.
    const QList<ImageContentItem> source = same ? state_->items() : itemsBeforeSplit();
    if (!type) {
        fnskuType_.reset();
        pagesBeforeSplit_.clear();
        if (!sameIds(source, state_->items())) state_->replaceItems(source);
        refresh();
        co_return;
    }
    // Nothing is left to do when each item already carries a type. An empty list ends here too, so
    // no type is set without pages.
    const bool anyUncut = std::any_of(source.cbegin(), source.cend(),
                                      [](const auto& item) { return !item.fnskuType; });
    if (!anyUncut) co_return;
    state_->showLoading();
    try {
        // Works on a copy of the list and a snapshot of the settings, so changes made while it
        // runs do not reach it.
        auto splitting = splitFnskuItems(source, *type, state_->settings());
        QList<ImageContentItem> cut = co_await std::move(splitting);
        if (!self || gen != splitGen_) co_return;
        // Under the same type the pages kept earlier still have labels in the list and are needed
        // to undo the cut. Under another type those labels are being replaced.
        if (!same) pagesBeforeSplit_.clear();
        QSet<QString> cutFrom;
        for (const ImageContentItem& item : cut) cutFrom.insert(item.cutFromId);
        // Keeps only pages that gave at least one label; a page that stayed whole is still in the
        // list itself.
        for (const ImageContentItem& page : source)
            if (cutFrom.contains(page.id)) pagesBeforeSplit_.insert(page.id, page);
        // Set before the list is replaced, so a refresh caused by the new list already hides the
        // crop entry and the import box.
        fnskuType_ = type;
        // Cutting can multiply the items beyond the limit; with a limit of 30, a result of 32
        // labels loses the last two.
        if (cut.size() > state_->config().maxCount) cut.resize(state_->config().maxCount);
        state_->hideLoading();
        state_->replaceItems(std::move(cut));
    } catch (const std::exception& e) {
        if (!self || gen != splitGen_) co_return;
        state_->hideLoading();
        // A new type that cuts nothing leaves whole pages and no type; new pages that give no
        // label under the present type stay whole beside its labels.
        if (!same) {
            fnskuType_.reset();
            pagesBeforeSplit_.clear();
            if (!sameIds(source, state_->items())) state_->replaceItems(source);
        }
        AppLogger::warning(QStringLiteral("FNSKU split failed: %1").arg(e.what()));
        widgets::AppToast::warning(
            l10n::translate("No label of this sheet was found on the pages."));
    }
    if (self) refresh();
}

// Opens the editor on the current item and puts its result into the state, either for that item
// or, on a PDF, as the same crop on every page. It does nothing while a sheet type is set, even if
// called without the hidden menu entry.
QCoro::Task<void> ImageWorkbenchPage::cropCurrent() {
    if (state_->isEmpty() || fnskuType_) co_return;
    QPointer<ImageWorkbenchPage> self(this);
    // Copied before the dialog opens, because the crop is later described relative to exactly the
    // picture that the editor was given.
    const RjFileImage source = state_->imageItem().workingImage();
    const bool pdf = type_ == ImageFromType::pdf;
    widgets::ImageEditorOptions options;
    options.showApplyToAll = pdf;
    options.title = pdf ? QStringLiteral("PDF Editing") : QStringLiteral("Image Editor");
    auto showing =
        widgets::AppNavigator::showImageEditorDialogToResult(this, source.fileBytes, options);
    const std::optional<model::CropImageResult> result = co_await std::move(showing);
    if (!self || !result || result->bytes.isEmpty()) co_return;
    // The edited picture itself is of no use for the other pages, so the crop is passed on as a
    // description. Without one there is nothing to repeat and the pages stay as they are.
    if (pdf && result->applyToAll) {
        // The same crop on every page, each by its own size.
        const model::CropResult crop = result->cropResult(source.fileBytes);
        if (!crop.cropTemplate) co_return;
        auto cropping = state_->applyCropToAll(crop.cropTemplate->transformOptions());
        co_await std::move(cropping);
        co_return;
    }
    QImage img;
    // Decoded to learn the new width and height; a result that cannot be read leaves the item
    // unchanged.
    if (!img.loadFromData(result->bytes)) co_return;
    const RjFileImage edited{result->bytes, img.width(), img.height(),
                             rj::models::RjFileImageType::png};
    // What the dialog did, so that a PDF page drawn again for a print is cut the same way.
    std::optional<model::ImageTransformOptions> edit;
    if (pdf) {
        const model::CropResult crop = result->cropResult(source.fileBytes);
        if (crop.cropTemplate) edit = crop.cropTemplate->transformOptions();
    }
    auto applying = state_->applyEditedImage(edited, edit);
    co_await std::move(applying);
}

// A QVariant gives back exactly the type that was put in, so each item is stored as a shared
// pointer to the base type, which a receiver can ask for without knowing the kind of item.
QVariantList ImageWorkbenchPage::printItems() const {
    QVariantList list;
    for (const auto& item : workbenchPrintItems(*state_))
        list << QVariant::fromValue(std::shared_ptr<print::IpBaseItem>(item));
    return list;
}

// Replaceable through the returned reference, like canvasSizeSource(); by default the record goes
// to the stored label sizes.
ImageWorkbenchPage::CanvasSizeRecorder& ImageWorkbenchPage::canvasSizeRecorder() {
    static CanvasSizeRecorder recorder = [](core::CanvasInfoData record) {
        return sizes::CanvasInfoSaveUtil::addCanvasInfoModel(std::move(record));
    };
    return recorder;
}

// Stores the paper in force as a used label size and then reads the list again. A failure to store
// is only logged, since print() runs this beside the preview and printing does not depend on it.
QCoro::Task<void> ImageWorkbenchPage::recordLabelSize() {
    QPointer<ImageWorkbenchPage> self(this);
    const model::CanvasGeometry g = state_->canvasGeometry();
    const auto known = std::find_if(canvasSizes_.cbegin(), canvasSizes_.cend(), [&](const auto& d) {
        return d.width == g.width && d.height == g.height && d.shapeType == g.shapeType;
    });
    core::CanvasInfoData record;
    if (known != canvasSizes_.cend()) {
        // Stored again: it becomes the most recently used.
        record = *known;
    } else {
        record = sizes::CanvasInfoExtInit::init();
        record.width = g.width;
        record.height = g.height;
        record.shapeType = g.shapeType;
    }
    // Set for a known record as well, so it is stored for this page's own kind.
    record.type = enterType();
    try {
        auto storing = canvasSizeRecorder()(std::move(record));
        co_await std::move(storing);
    } catch (const std::exception& e) {
        // The stored list stays as it was; printing goes on.
        AppLogger::warning(QStringLiteral("workbench label size not stored: %1").arg(e.what()));
    }
    if (!self) co_return;
    // The list is renewed without selecting, or the reload could change the paper during printing.
    auto reloading = loadCanvasSizes(false);
    co_await std::move(reloading);
}

QCoro::Task<void> ImageWorkbenchPage::closeWorkbench() {
    QPointer<ImageWorkbenchPage> self(this);
    auto asking = widgets::PDialog::showCancelConfirmDialog(
        this, l10n::translate("确定要关闭当前页面吗？"), false, l10n::translate("Tip"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    // Cleared before the state is closed, so a refresh caused by the closing no longer sees a
    // sheet type and shows the import box again.
    pagesBeforeSplit_.clear();
    fnskuType_.reset();
    state_->close();
    refresh();
}

// The state removes what is selected when the user confirms, not a list taken before the question.
QCoro::Task<void> ImageWorkbenchPage::deleteSelectedItems() {
    if (state_->selectedCount() == 0) co_return;
    QPointer<ImageWorkbenchPage> self(this);
    auto asking = widgets::PDialog::showDeleteConfirmDialog(
        this, std::nullopt, false, l10n::translate("确定要删除当前选中的内容吗？"),
        l10n::translate("Tip"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    state_->removeSelectedItems();
}

QCoro::Task<void> ImageWorkbenchPage::print() {
    if (state_->isEmpty()) {
        widgets::AppToast::warning(l10n::translate("Please add a picture first"));
        co_return;
    }
    // The preview opens at once; the size is stored beside it.
    auto recording = recordLabelSize();
    Q_UNUSED(recording);
    // The print items are made from the state at this moment, before the dialog opens.
    auto showing = widgets::AppNavigator::showPrintPreviewDialog(this, printItems());
    co_await std::move(showing);
}

// Registers a maker for each of the two home entries. Each call of a maker gives a new page, but
// pages of one type share their state, so items loaded earlier are still there.
void installImageWorkbench() {
    installImageEditor();
    HomeFunctionEntryData::installPage(HomeEntry::pdf,
                                       [] { return new ImageWorkbenchPage(ImageFromType::pdf); });
    HomeFunctionEntryData::installPage(
        HomeEntry::picture, [] { return new ImageWorkbenchPage(ImageFromType::picture); });
}

}  // namespace qm::pages

#include "moc_image_workbench_page.cpp"
