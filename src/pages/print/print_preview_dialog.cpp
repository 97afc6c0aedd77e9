// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QThread>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>

#include "canvas_kit/canvas_snapshots.h"
#include "canvas_kit/ip_label_item.h"
#include "core/settings/app_setting_storage_service.h"
#include "core/settings/rj_file_image_ext.h"
#include "debug/app_debug_tools.h"
#include "debug/debug_cache_folder_opener.h"
#include "debug/debug_image_saver.h"
#include "debug/debug_kit.h"
#include "editor/panels/canvas_page_indicator.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/canvas_screen/canvas_size_preview.h"
#include "pages/print/print_dialogs.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/ip_base_item.h"
#include "print_job/within.h"
#include "ribbonjet/commands/ipp_printer_commands.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/models/paper_type.h"
#include "services/info_services.h"
#include "widgets/app_navigator.h"
#include "widgets/asset_gen_image.h"
#include "widgets/asset_icon.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_number_range_field.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/p_direction_icon.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::pages {

namespace {

// Translates at the moment of the call and hands back a plain QString, for the parameters here
// that take finished text; where showText or newLabel sets the words, a UiText from l10n::uiText
// can be passed instead.
QString tx(const char* text) {
    return l10n::translate(QString::fromUtf8(text));
}

// One print direction: its icon in a box that is marked in the accent colour when chosen.
QPushButton* directionButton(const PDirectionType& d, QWidget* parent) {
    auto* b = new QPushButton(parent);
    // render() finds the chosen button by this name, so the pattern must stay the same in both
    // places: a direction with value 2 is "direction2" here and is compared with "direction2"
    // there.
    b->setObjectName(QStringLiteral("direction%1").arg(d.value()));
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(48, 32);
    b->setIcon(QIcon(QPixmap::fromImage(widgets::PDirectionIcon::image(d, 32))));
    b->setIconSize(QSize(widgets::PDirectionIcon::kSize, widgets::PDirectionIcon::kSize));
    // The angle is the direction's value in quarter turns, so value 1 reads 90° and value 3 reads
    // 270°. The spoken name below uses the same sum.
    b->setToolTip(QStringLiteral("%1°").arg(d.value() * 90));
    // Said by the row's title and its angle.
    widgets::showText(b, "accessibleName",
                      l10n::uiText("Print Direction") + QStringLiteral(" %1°").arg(d.value() * 90));
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: #FFFFFF; border: 1px solid #E6E6E6; border-radius: 4px; }"
        "QPushButton:hover { border-color: #00CC55; }"
        "QPushButton:checked { background: #E1FAEB; border-color: #00CC55; }"));
    return b;
}

// The arrow that leads on to the printer list; it points the way the text runs.
class LeadOnArrow : public QWidget {
public:
    explicit LeadOnArrow(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isRightToLeft()) {
            p.translate(width(), 0);
            p.scale(-1, 1);
        }
        widgets::assetIcon(widgets::Assets::nextPage.path).paint(&p, rect());
    }
};

// The title of a settings row.
QLabel* rowTitle(const widgets::UiText& text, QWidget* parent) {
    auto* label = widgets::newLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    return label;
}

// The 1-bit page as a picture: ink black on white.
QImage pictureOf(const rj::dithers::ImageAfterDither& image) {
    // The copy below takes one byte for each column, so the matrix has to hold one 8-bit channel.
    // Its bytes become grey levels unchanged, with 0 as black and 255 as white.
    const cv::Mat& m = image.mat();
    QImage out(m.cols, m.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < m.rows; ++y) {
        // Rows are copied one at a time because QImage pads each scan line to a multiple of 4
        // bytes: a page 50 dots wide has 52-byte lines, and a single block copy would shear the
        // picture.
        std::memcpy(out.scanLine(y), m.ptr(y), std::size_t(m.cols));
    }
    // The picture owns its pixels, so it stays valid after the dithered matrix it came from is
    // released.
    return out;
}

// Asks whether to print a label wider than the printer; a ticked box stops the question.
QCoro::Task<QVariant> askOverWidth(QWidget* context) {
    // The box is made without a parent and handed over through the options as the content under
    // the message. The QPointer below lets the confirm handler notice if it has been destroyed by
    // then.
    auto* remember =
        widgets::newCheckBox(l10n::uiText("Remember this choice and dont prompt again next time"));
    remember->setObjectName(QStringLiteral("rememberOverWidth"));
    QFont small = remember->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    remember->setFont(small);
    const QPointer<QCheckBox> box(remember);
    widgets::MessageWithConfirmOptions options;
    options.confirmButtonTitle = tx("Continue printing");
    options.widgetContentUnderMessage = remember;
    // The dialog's own task is returned, so the caller awaits its result directly. Confirming
    // closes it with true; startPrint() reads the answer with toBool(), which makes an empty
    // QVariant count as no.
    return widgets::PDialog::showMessageWithConfirmDialog(
        context,
        tx("The paper width exceeds the maximum value of the printer, please confirm whether to "
           "continue printing"),
        [box](QWidget* d, QWidget*) {
            // The stored flag means "keep asking", the reverse of the tick: a ticked box stores
            // false, and an unticked or vanished box stores true. This runs in the confirm
            // handler, so a tick followed by a refusal is not stored here.
            core::AppSettingStorageService::setPrintWideReminderSetting(!(box && box->isChecked()));
            widgets::DialogRoute::close(d, true);
        },
        tx("Tip"), options);
}

// Developer builds: a task's dithered picture kept in the print preview cache; printing does
// not wait for it, and a failed save is only logged.
void savePrintImage(rj::dithers::ImageAfterDither image) {
    // The coroutine lambda captures nothing and takes the image as a parameter. Parameters live in
    // the coroutine frame, while captures would live in the lambda object, which is gone once this
    // statement ends and the work is still waiting.
    auto run = [](rj::dithers::ImageAfterDither i) -> QCoro::Task<void> {
        try {
            auto previewing = i.previewImage();
            const rj::models::RjFileImage picture = co_await std::move(previewing);
            auto saving = core::RjfileimageExt::saveToPrintPreviewCache(picture);
            co_await std::move(saving);
        } catch (const std::exception& e) {
            // Nobody awaits this task, so an exception that left it would reach no handler of the
            // caller. It ends here as a log line.
            AppLogger::warning(QStringLiteral("🖨️ print picture not saved: ") +
                               QString::fromUtf8(e.what()));
        }
    }(std::move(image));
    // Dropping the task object does not stop the work: a QCoro task starts at once and runs on to
    // its end without its handle.
    Q_UNUSED(run);
}

// The result is in dots per millimetre, despite the name: 8 corresponds to about 203 dots per inch
// (8 × 25.4). The same 8 stands in when no printer is connected or its template gives zero or
// less, so callers get a positive number.
int dpiOf(const core::PrinterBlocState& s) {
    const auto p = s.connectedPrinterNow();
    if (!p) return 8;
    const int dpi = p->printerInfoTemplate().fields().dotsPerMM;
    return dpi > 0 ? dpi : 8;
}

}  // namespace

// The order in here matters. The bloc comes first because the controls' callbacks send events to
// it, then the widgets, then the signal connections, and the opening events last, since render()
// touches nearly every widget built above. The dialog context is kept apart from the parent
// because Cancel closes the route through it.
PrintPreviewDialog::PrintPreviewDialog(print::ItemList items, core::PrinterBloc* printers,
                                       PrinterSettingStore store, QWidget* dialogContext,
                                       QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      printers_(printers),
      store_(std::move(store)),
      dialogContext_(dialogContext),
      folderOpener_(std::make_unique<debug::DebugCacheFolderOpener>()) {
    setObjectName(QStringLiteral("printPreviewDialog"));
    print::PrintPreviewDeps deps;
    // The printer is looked up when the bloc asks, not fixed now, so a printer connected while the
    // dialog is open is found. Without a printer bloc the answer is none. The captured pointer is
    // a raw one, so the printer bloc has to outlive its use here.
    deps.connectedPrinter = [p = printers_]() -> std::optional<rj::models::PrinterDeviceModel> {
        return p ? p->state().connectedPrinterNow() : std::nullopt;
    };
    deps.printerSetting = store_.load;
    deps.loadDirection = []() -> std::optional<PDirectionType> {
        try {
            const auto stored = core::AppSettingStorageService::getPrintPreviewSetting();
            if (!stored) return std::nullopt;
            // The setting holds the direction as a bare number, written from d.value() in
            // saveDirection below. The two must agree on that coding, and a failure in reading or
            // converting it ends in the catch as no stored direction.
            return PDirectionType::fromValue(int(stored->directionType));
        } catch (...) {
            return std::nullopt;  // an unreadable setting counts as none
        }
    };
    deps.saveDirection = [](const PDirectionType& d) {
        core::AppSettingStorageService::setPrintPreviewSetting(
            core::PrintPreviewSettingModel{d.value()});
    };
    // Being a child of the dialog, the bloc is deleted with it by Qt.
    preview_ = new print::PrintPreviewBloc(items_, std::move(deps), this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("previewSplit"));
    // Neither side can be dragged shut; with the minimum width of 200 set on both, the divider
    // stops while each is still usable.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    split->setStyleSheet(QStringLiteral("QSplitter::handle { background: #E6E6E6; }"));
    outer->addWidget(split);

    // Settings on the left: a scrolling column over the two buttons.
    auto* left = new QWidget(split);
    left->setMinimumWidth(200);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto* scroll = new QScrollArea(left);
    scroll->setFrameShape(QFrame::NoFrame);
    // Only a frame round the settings: Tab goes to their controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The settings column follows the width of the scroll area, so with the horizontal bar off it
    // is laid out to fit and scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* settings = new QVBoxLayout(page);
    settings->setContentsMargins(24, 20, 24, 20);
    settings->setSpacing(24);
    scroll->setWidget(page);
    leftColumn->addWidget(scroll, 1);

    // Printer.
    auto* printerColumn = new QVBoxLayout;
    printerColumn->setSpacing(8);
    printerColumn->addWidget(rowTitle(tx("Printer"), page));
    auto* printerButton = new QPushButton(page);
    printerButton->setObjectName(QStringLiteral("connectedPrinterButton"));
    printerButton->setCursor(Qt::PointingHandCursor);
    printerButton->setFocusPolicy(Qt::NoFocus);
    printerButton->setMinimumHeight(36);
    // Its words stand over it; the printer's name inside is its value.
    widgets::showText(printerButton, "accessibleName", l10n::uiText("Printer"));
    printerButton->setStyleSheet(
        QStringLiteral("#connectedPrinterButton { background: #FFFFFF; border: 1px solid #E6E6E6;"
                       " border-radius: 4px; }"
                       "#connectedPrinterButton:hover { border-color: #00CC55; }"));
    auto* inButton = new QHBoxLayout(printerButton);
    inButton->setContentsMargins(12, 2, 6, 2);
    inButton->setSpacing(8);
    printerName_ = new QLabel(printerButton);
    printerName_->setObjectName(QStringLiteral("connectedPrinterName"));
    printerName_->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
    // The label and the arrow lie inside the button and would otherwise take the mouse press
    // themselves. Letting it through makes the whole box clickable, whereas the Settings button
    // further down keeps its own clicks.
    printerName_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inButton->addWidget(printerName_, 1);
    printerArrow_ =
        widgets::Assets::nextPage.image({.width = 16, .height = 16, .smooth = true}, printerButton);
    printerArrow_->setObjectName(QStringLiteral("connectPrinterArrow"));
    printerArrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inButton->addWidget(printerArrow_);
    printerSettings_ = widgets::AppButton::primary(
        [this] {
            // The dialog may be closed while the printer settings are open, so the coroutine holds
            // it in a QPointer passed as a parameter and tests it after the wait. The event is
            // sent however the settings were left, and the bloc then has the chance to load them
            // again.
            auto run = [](QPointer<PrintPreviewDialog> self) -> QCoro::Task<void> {
                QCoro::Task<void> shown = widgets::AppNavigator::showPrinterSettingDialog(self);
                co_await std::move(shown);
                if (self) self->preview_->add(print::PrintPreviewEventPrinterSettingChanged{});
            }(this);
            Q_UNUSED(run);
        },
        tx("Settings"),
        {.fontSize = 12, .padding = QMargins(12, 4, 12, 4), .size = widgets::AppButtonSize::min},
        printerButton);
    printerSettings_->setObjectName(QStringLiteral("printerSettingsButton"));
    inButton->addWidget(printerSettings_);
    printerColumn->addWidget(printerButton);
    settings->addLayout(printerColumn);
    // The click opens the printer list whether or not a printer is connected, so it also serves to
    // change printers.
    connect(printerButton, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> t = widgets::AppNavigator::showPrinterActionsDialog(this);
    });

    // Print direction.
    auto* directionColumn = new QVBoxLayout;
    directionColumn->setSpacing(8);
    directionColumn->addWidget(rowTitle(tx("Print Direction"), page));
    auto* directionRow = new QHBoxLayout;
    directionRow->setSpacing(12);
    for (const PDirectionType& d : PDirectionType::values()) {
        QPushButton* b = directionButton(d, page);
        // The direction is captured by value, because the loop variable is a reference that ends
        // with the loop. The handler leaves the marking of the buttons to render(), which sets
        // them from the state that follows.
        connect(b, &QPushButton::clicked, this,
                [this, d] { preview_->add(print::PrintPreviewDirectionChanged{d}); });
        directions_.push_back(b);
        directionRow->addWidget(b);
    }
    directionRow->addStretch(1);
    directionColumn->addLayout(directionRow);
    settings->addLayout(directionColumn);

    // The page range, made when the state says which range it is.
    rangeRow_ = new QWidget(page);
    rangeRow_->setObjectName(QStringLiteral("pageRangeRow"));
    auto* rangeLayout = new QVBoxLayout(rangeRow_);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    rangeRow_->hide();
    settings->addWidget(rangeRow_);

    // Print count, with the collate switch at the end of its title line.
    auto* countColumn = new QVBoxLayout;
    countColumn->setSpacing(8);
    auto* countTitle = new QHBoxLayout;
    countTitle->setSpacing(8);
    countTitle->addWidget(rowTitle(tx("Print Count"), page));
    countTitle->addStretch(1);
    // The switch starts off and hidden; render() gives it its value and shows it when the state
    // says collating applies.
    auto* collate = widgets::formSwitch(
        tx("Collate"), false,
        [this](bool on) { preview_->add(print::PrintPreviewEventUpdatePrintByCollate{on}); },
        widgets::Ui::kTextGrey, 12, page);
    // The row is as wide as it needs: its title whole on one line, 8 from the switch. The
    // width follows the font the title has when shown (the style sheet's, the script's), not a
    // width measured before.
    QLabel* collateTitle = collate->titleLabel();
    // 8 on both sides: a label's margins do not turn with the direction.
    collateTitle->setContentsMargins(8, 0, 8, 0);
    collateTitle->setWordWrap(false);
    collateTitle->setMinimumWidth(0);
    collateTitle->setMaximumWidth(QWIDGETSIZE_MAX);
    // With a fixed horizontal policy the title takes exactly its size hint, which Qt works out
    // again when the font changes. The two lines above lift any width limits that would override
    // the hint.
    collateTitle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    collate_ = collate;
    collate_->setObjectName(QStringLiteral("collateRow"));
    // On another row's title line: nothing stands under it, so no gap either.
    collate_->layout()->setSpacing(0);
    // The row wraps the actual switch, and render() needs the switch itself to set its value. The
    // row from formSwitch therefore has to contain an AdaptiveSwitch.
    collateSwitch_ = collate_->findChild<widgets::AdaptiveSwitch*>();
    collateSwitch_->setObjectName(QStringLiteral("collateSwitch"));
    collate_->hide();
    countTitle->addWidget(collate_);
    countColumn->addLayout(countTitle);
    // The field is set up for whole numbers from 1 to 999, so the cast to int in the callback has
    // no fraction to lose. The number goes to the bloc and comes back through render() as the
    // field's initNumber.
    count_ = new widgets::FormNumberField(
        {.decimals = 0,
         .max = QStringLiteral("999"),
         .min = QStringLiteral("1"),
         .step = 1,
         .initNumber = 1,
         .onChanged =
             [this](double n) { preview_->add(print::PrintPreviewPrintCountChanged{int(n)}); }},
        page);
    count_->field()->setSpokenName(tx("Print Count"));
    count_->setObjectName(QStringLiteral("printCount"));
    count_->setFixedWidth(160);
    countColumn->addWidget(count_);
    settings->addLayout(countColumn);
    // The spare height goes below the last setting, which keeps the rows together at the top of a
    // tall dialog.
    settings->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 12, 24, 20);
    buttons->setSpacing(24);
    auto* cancel = widgets::AppButton::grey(
        [this] {
            if (dialogContext_) widgets::DialogRoute::close(dialogContext_);
        },
        tx("Cancel"), widgets::Ui::kText, left);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The click starts startPrint() and drops the handle; the coroutine carries on by itself and
    // guards its own use of the dialog after its waits.
    print_ = widgets::AppButton::primary(
        [this] {
            QCoro::Task<void> t = startPrint();
            Q_UNUSED(t);
        },
        tx("Print"), {}, left);
    print_->setObjectName(QStringLiteral("printButton"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(print_, 1);
    leftColumn->addLayout(buttons);

    // The preview on the right, on a light grey ground.
    auto* right = new QWidget(split);
    right->setObjectName(QStringLiteral("previewArea"));
    right->setMinimumWidth(200);
    right->setAttribute(Qt::WA_StyledBackground);
    right->setStyleSheet(QStringLiteral("#previewArea { background: #F5F5F5; }"));
    auto* previewColumn = new QVBoxLayout(right);
    previewColumn->setContentsMargins(16, 16, 16, 8);
    // The label at its true aspect on the look of its paper, the page laid over it.
    paper_ = new CanvasSizePreview({}, right);
    paper_->setObjectName(QStringLiteral("previewPaper"));
    paper_->setMinimumSize(180, 180);
    // The label starts as a child of the paper and is later handed to it as the overlay in
    // render(). It shows either the page picture or a line of text, since setting one on a QLabel
    // clears the other.
    image_ = new QLabel(paper_);
    image_->setObjectName(QStringLiteral("previewImage"));
    image_->setAlignment(Qt::AlignCenter);
    // The pixmap is stretched to the label's size, so a page of any printer resolution fills the
    // paper's area. Its proportions are right as long as the overlay has the label's aspect.
    image_->setScaledContents(true);
    pageInfo_ = new QWidget(right);
    pageInfo_->setObjectName(QStringLiteral("previewPager"));
    new QHBoxLayout(pageInfo_);
    pageInfo_->layout()->setContentsMargins(0, 0, 0, 0);
    // The indicator's room stays while it is hidden.
    pageInfo_->setMinimumHeight(32);
    previewColumn->addWidget(paper_, 1);
    previewColumn->addWidget(pageInfo_);
    split->addWidget(left);
    split->addWidget(right);
    // The stretch factors and the starting sizes express the same 3 to 2 split: about 1000 pixels
    // of width give 600 to the settings and 400 to the preview, and later resizing shares out the
    // change in that ratio.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({300, 200});

    // Connected before the opening events are added, so that the states they bring about reach
    // render().
    connect(preview_, &print::PrintPreviewBloc::stateChanged, this,
            [this](const print::PrintPreviewState& s) { render(s); });
    if (printers_) {
        connect(printers_, &core::PrinterBloc::stateChanged, this,
                [this](const core::PrinterBlocState& s) { onPrinterState(s); });
    }
    // A missing printer bloc is treated as a default state, which lets the rest of the constructor
    // run the same way in both cases.
    const core::PrinterBlocState now = printers_ ? printers_->state() : core::PrinterBlocState{};
    // The starting point for onPrinterState(), which compares later states with this one; without
    // it the first state from the bloc could be taken for a change.
    hadPrinter_ = now.connectedPrinterNow().has_value();
    showPrinter(now);
    preview_->add(print::PrintPreviewInitialEvent{});
    // Here a number is sent even without a printer, namely the 8 that dpiOf() falls back to. A
    // printer lost later is reported as no value instead.
    preview_->add(print::PrintPreviewEventConnectedPrinterChanged{dpiOf(now)});
}

// Printer states can arrive for many reasons, so the name is refreshed for each one, but the
// preview bloc hears of it only when a printer appears or disappears. A run of states with has =
// true, true, false therefore sends one event, at the false, if a printer was there at the start.
void PrintPreviewDialog::onPrinterState(const core::PrinterBlocState& s) {
    const bool has = s.connectedPrinterNow().has_value();
    showPrinter(s);
    if (has == hadPrinter_) return;
    hadPrinter_ = has;
    preview_->add(print::PrintPreviewEventConnectedPrinterChanged{has ? std::optional<int>(dpiOf(s))
                                                                      : std::nullopt});
}

void PrintPreviewDialog::showPrinter(const core::PrinterBlocState& s) {
    // The name and the connection are judged separately: a printer that is selected but not
    // connected can show its name with the arrow beside it. Exactly one of arrow and Settings
    // button is meant to be visible at a time, as both follow this flag.
    const bool has = s.connectedPrinterNow().has_value();
    // The printer's own name as it is; without one, the program's words.
    const std::optional<QString> name = s.currentSelectOrConnectedPrinterName();
    widgets::showText(printerName_, "text",
                      name ? widgets::UiText::fixed(*name) : l10n::uiText("Printer not connected"));
    // Without a printer the box leads to the printer list; Settings needs a printer.
    printerArrow_->setVisible(!has);
    printerSettings_->setVisible(has);
}

void PrintPreviewDialog::showRange(const print::PrintPreviewState& s) {
    // A single ordinary page has no range to choose, so the row is hidden and the existing fields
    // are left as they are. Two ordinary pages, or a dynamic label of whatever count, show it.
    const bool ranged = s.isDynamicLabel || s.itemCount > 1;
    rangeRow_->setVisible(ranged);
    if (!ranged) return;
    // Dynamic labels take pages from 1 to 999; ordinary ones are bounded by the number of items,
    // so five items allow 1 to 5. The starting values come from different state fields for the
    // same reason.
    const int most = s.isDynamicLabel ? 999 : s.itemCount;
    const int start = s.isDynamicLabel ? s.startPage : s.printRangeStart;
    const int end = s.isDynamicLabel ? s.endPage : s.printRangeEnd;
    // The pair keeps its own values while the user edits; it is made again only for another
    // kind of range or other bounds.
    const std::pair<bool, int> kind{s.isDynamicLabel, most};
    // The pair of kind and upper bound decides: with five items it is {false, 5}, so a new start
    // page keeps the fields, while a dynamic label gives {true, 999} and replaces them. Rebuilding
    // on each state would take the field away from under the user's typing.
    if (range_ && rangeKind_ == kind) return;
    rangeKind_ = kind;
    if (range_) {
        // The parent is removed so that the titles go along with the fields. Deletion is put off
        // because this may run inside the fields' own change callback, and hiding first keeps the
        // old pair from showing beside the new one until then.
        range_->parentWidget()->hide();
        range_->parentWidget()->deleteLater();
    }
    QPointer<PrintPreviewDialog> self(this);
    range_ = new widgets::FormNumberRangeField(
        {.initialValues = {start, end},
         .startRange = {1, double(most)},
         .endRange = {1, double(most)},
         .onChanged = [self](widgets::OptionalRange r) {
             if (!self) return;
             // The state is read when the user edits, not taken from the one that built the
             // fields, so the blanks below are filled with current numbers.
             const auto& now = self->preview_->state();
             const auto whole = [](std::optional<double> v) -> std::optional<int> {
                 return v ? std::optional<int>(int(*v)) : std::nullopt;
             };
             // A blank field means different things to the two kinds. Dynamic labels pass it on as
             // no value; an ordinary range keeps its present bound, so with 2 to 5 in the state, a
             // blank start and an end of 4 give 2 to 4.
             if (now.isDynamicLabel) {
                 self->preview_->add(
                     print::PrintPreviewEventUpdateStartEndPage{whole(r.first), whole(r.second)});
             } else {
                 self->preview_->add(print::PrintPreviewEventUpdatePrintRange{
                     whole(r.first).value_or(now.printRangeStart),
                     whole(r.second).value_or(now.printRangeEnd)});
             }
         }});
    range_->setObjectName(QStringLiteral("pageRange"));
    auto* titled = new widgets::FormItemContainerWithTwoTitles(tx("Start Page"), tx("End Page"),
                                                               range_, rangeRow_);
    rangeRow_->layout()->addWidget(titled);
}

// Brings the whole dialog in line with one state of the bloc. It runs for each state change, so
// the costly parts, the range fields and the page picture, are guarded against being redone
// without need.
void PrintPreviewDialog::render(const print::PrintPreviewState& s) {
    for (QPushButton* b : directions_) {
        b->setChecked(b->objectName() ==
                      QStringLiteral("direction%1").arg(s.directionType.value()));
    }
    showRange(s);
    // The present configuration is copied and just the number replaced, which keeps the limits and
    // the change callback given in the constructor.
    count_->setConfig([&] {
        widgets::FormNumberFieldConfig c = count_->config();
        c.initNumber = s.printCount;
        return c;
    }());
    collate_->setVisible(s.showPrintByCollate());
    collateSwitch_->setValue(s.printByCollate);
    // The page indicator is remade for the shown page; one page needs none.
    while (QLayoutItem* old = pageInfo_->layout()->takeAt(0)) {
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    if (s.previewCount() > 1) {
        QPointer<PrintPreviewDialog> self(this);
        pageInfo_->layout()->addWidget(new panels::CanvasPageIndicator(
            s.currentPreviewIndex, s.previewCount(),
            [self](int index) {
                if (self)
                    self->preview_->add(print::PrintPreviewEventUpdateCurrentPreviewIndex{index});
            },
            pageInfo_));
    }
    // Print stays enabled; with nothing to print it opens nothing.
    widgets::AppButtonConfig printConfig = print_->config();
    // With a final page count of 0 the button is disabled, and from 1 upwards it is enabled.
    printConfig.enabled = s.finalPageCount() > 0;
    // The configuration is applied only when the enabled flag flips, so ordinary state changes
    // leave the button alone.
    if (printConfig.enabled != print_->config().enabled) print_->setConfig(printConfig);
    const auto item = s.currentPreviewItem();
    const int turns = s.directionType.quarterTurns();
    CanvasSizePreview::Config paper;
    // Without a current page the geometry stays at its default, and the paper is still configured
    // below before the "No page" text is set.
    if (item) paper.geometry = item->geometry();
    paper.showSizeGuides = true;
    paper.showBackground = true;
    paper.direction = s.directionType;
    if (s.printerSettingData)
        paper.paperType = rj::models::PaperTypeExt::realPaperType(s.printerSettingData->paperType);
    // The paper keeps this builder and may call it again later, so it holds the label weakly and
    // returns null once the label is gone.
    QPointer<QLabel> picture = image_;
    paper.overlayBuilder = [picture](QWidget*) -> QWidget* { return picture.data(); };
    paper_->setConfig(paper);
    if (!item) {
        image_->setPixmap({});
        widgets::showText(image_, "text", l10n::uiText("No page"));
        // Forgetting the last page makes the next one count as new, even if it is the very item
        // that was shown before.
        shownItem_.reset();
        return;
    }
    // A state that changes something else, such as the print count, leaves the picture alone. An
    // item whose dithering is not done is requested again even if it is the one on show, because
    // its finished picture no longer stands.
    if (item == shownItem_ && turns == shownTurns_ && item->isDitherDone()) return;
    QCoro::Task<void> t = showPreviewImage(item, turns);
    Q_UNUSED(t);
}

// Defined in this file, where DebugCacheFolderOpener is a complete type, as destroying the
// unique_ptr to it requires.
PrintPreviewDialog::~PrintPreviewDialog() = default;

// Draws one page once its dithering is ready. The item and the turns are taken by value, so they
// stay valid in the coroutine over the wait, whatever page the dialog has moved on to.
QCoro::Task<void> PrintPreviewDialog::showPreviewImage(std::shared_ptr<print::IpBaseItem> item,
                                                       int turns) {
    QPointer<PrintPreviewDialog> self(this);
    // Each request takes a new number, and a request that resumes with an older one gives up. If
    // pages 1, 2 and 3 are asked for in quick succession as numbers 7, 8 and 9, a late result for
    // 7 or 8 is dropped and cannot cover page 3.
    const std::uint64_t generation = ++imageGeneration_;
    shownItem_ = item;
    shownTurns_ = turns;
    // The loading text is for pages that really have to wait; a page already dithered keeps the
    // old picture up until its own replaces it, without a flicker.
    if (!item->isDitherDone()) {
        image_->setPixmap({});
        widgets::showText(image_, "text", l10n::uiText("Loading") + QStringLiteral("…"));
    }
    try {
        auto dithering = item->ditherResultAsync();
        const rj::dithers::ImageAfterDither image = co_await std::move(dithering);
        // The dialog is tested first because the second test reads one of its members, which must
        // not be touched after its destruction.
        if (!self || generation != imageGeneration_) co_return;
        // A picture smaller than its label is shown at its place on it, not stretched.
        QImage picture = print::pictureOnLabel(pictureOf(image), item->geometry(),
                                               item->printParams(), item->dpi());
        // Rotation comes after the picture has been placed on the label, so the placing works in
        // the label's own upright coordinates. Three quarter turns rotate by 270 degrees and swap
        // width and height.
        if (turns) picture = picture.transformed(QTransform().rotate(90.0 * turns));
        image_->setPixmap(QPixmap::fromImage(picture));
        // With a picture-saving switch on, the folder they go to opens after the first preview.
        if (debug::AppDebugTools::shouldOpenImageCache()) {
            auto opening = folderOpener_->openAfter({});
            Q_UNUSED(opening);
        }
    } catch (const CancelableCalculationCancelledError&) {
        // The page changed under the request: ask for the page as it is now.
        if (!self || generation != imageGeneration_) co_return;
        QCoro::Task<void> again = self->showPreviewImage(item, turns);
        Q_UNUSED(again);
    } catch (const std::exception& e) {
        if (!self || generation != imageGeneration_) co_return;
        // The exception's text is for the log; the user reads the catalogue's.
        AppLogger::warning(QStringLiteral("🖨️ preview page not drawn: ") +
                           QString::fromUtf8(e.what()));
        image_->setPixmap({});
        widgets::showText(image_, "text", l10n::uiText("The page could not be drawn"));
        // Clearing the shown item lets the next state try this page again instead of taking it for
        // already drawn.
        shownItem_.reset();
    }
}

// Runs a print from the click to the closing of the progress dialog: printer present, width
// confirmed, tasks built, printer checked, record sent, progress shown. Each of the earlier stages
// can end it. The dialog may close during any wait, hence the QPointer tested before members are
// used again.
QCoro::Task<void> PrintPreviewDialog::startPrint() {
    QPointer<PrintPreviewDialog> self(this);
    const core::PrinterBlocState printerState =
        printers_ ? printers_->state() : core::PrinterBlocState{};
    const auto printer = printerState.connectedPrinterNow();
    // Without a printer the click leads to the printer list and ends there; printing has to be
    // started anew after connecting.
    if (!printer) {
        QCoro::Task<void> t = widgets::AppNavigator::showPrinterActionsDialog(this);
        Q_UNUSED(t);
        co_return;
    }
    // A copy, so the job is built from the choices as they stood at the click, even if the state
    // changes while the question below is open.
    const print::PrintPreviewState state = preview_->state();
    // The reminder setting is consulted only for a label that is too wide. With reminders turned
    // off, a wide label goes straight on to printing.
    if (state.isOverPrintWidth(printer->maxPaperWidthInMM()) &&
        core::AppSettingStorageService::getPrintWideReminderSetting()) {
        auto asking = askOverWidth(this);
        const QVariant answer = co_await std::move(asking);
        if (!self || !answer.toBool()) co_return;
    }
    // Each page's task is made when the job reaches it: a job of many rows holds a few.
    auto building = print::printTaskList(state, printer, store_.load);
    print::PrintTaskList tasks = co_await std::move(building);
    // An empty list ends the attempt quietly, and it also guarantees that tasks.at(0) below has an
    // element.
    if (!self || tasks.empty()) co_return;

    const print::ConnectionSource source = print::sdkConnectionSource();
    widgets::ZNSmartDialogUtils::showLoading();
    // The check is made with the settings of the first task, standing for the whole job.
    auto checking = print::checkPrinterBeforeJob(source, tasks.at(0).printerSetting);
    const std::optional<QString> trouble = co_await std::move(checking);
    // Dismissed before any test of the dialog, because the loading display is shown through a
    // static call and would otherwise stay up if the dialog had closed meanwhile.
    widgets::ZNSmartDialogUtils::dismissLoading();
    if (trouble) {
        // The toast needs nothing from the dialog, so trouble is reported even when the dialog is
        // already gone.
        widgets::AppToast::warning(*trouble);
        co_return;
    }
    if (!self) co_return;
    // The record goes out only once the printer passed its check.
    if (const auto connection = rj::commands::Ribbonjet::printerCommands()) {
        // With no connector the test is false, and the record then names BLE as the connection.
        // Without printer commands the record is skipped altogether, but the printing below still
        // goes ahead.
        const bool usb =
            connection->printerConnector() &&
            connection->printerConnector()->connectorType() == rj::enums::ConnectType::winUsb;
        if (const auto record = print::printRecordFor(tasks, state, printer, usb)) {
            // Sent without waiting; its outcome is not the user's concern.
            auto send = [](print::PrintRecord r) -> QCoro::Task<void> {
                try {
                    services::ServerLogService service;
                    auto posting =
                        service.uploadPrintLog(r.canvasTypeId,
                                               r.usb ? services::ServerLogPrinterConnectType::USB
                                                     : services::ServerLogPrinterConnectType::BLE,
                                               r.copies, r.customerName, r.pageNum, r.height,
                                               r.width, r.paperTypeCode, r.printerName);
                    co_await std::move(posting);
                } catch (const std::exception& e) {
                    AppLogger::warning(QStringLiteral("🖨️ print record not sent: ") +
                                       QString::fromUtf8(e.what()));
                }
            }(*record);
            Q_UNUSED(send);
        }
    }
    print::PrintProgressBloc::Options options;
    options.connection = source;
    options.saveImageOnPrint = debug::DebugKit::saveImageOnPrintEnabled();
    // The saving function is set in any case; the flag above tells the progress bloc whether
    // saving is wanted.
    options.saveImage = savePrintImage;
    options.stopPrinterStateListening = [p = printers_] {
        if (p) p->add(core::PrinterEventStopListenPrinterState{});
    };
    auto shown = widgets::PDialog::showCustomDialog(
        this,
        [tasks, options, self](QWidget* d, QWidget*) -> QWidget* {
            // The builder holds its own copies of the tasks and options, so the progress dialog
            // does not depend on this coroutine's locals.
            auto* dialog = new PrintProgressDialog(tasks, options, d);
            // Lets an owner of the preview get hold of the progress dialog; skipped if the preview
            // is gone or nobody has set the callback.
            if (self && self->onProgressOpened) self->onProgressOpened(dialog);
            return dialog;
        },
        {.title = tx("Printing"),
         .showCloseButton = false,
         .barrierDismissible = false,
         .dialogWidth = 530,
         .dialogHeight = 260});
    co_await std::move(shown);
}

// Installing -----------------------------------------------------------------------------------

void installCanvasSnapshots() {
    canvas::CanvasSnapshots::install(
        {.wanted = [] { return debug::DebugKit::saveCanvasDebugImageEnabled(); },
         .save =
             [](QByteArray png, QString name) {
                 // The saver writes through the UI thread's loop; a page rendered on a worker
                 // hands its snapshot over.
                 auto* app = QCoreApplication::instance();
                 // A worker may finish rendering when the application object does not exist; the
                 // snapshot is then dropped, as there is no loop to hand it to.
                 if (!app) return;
                 QMetaObject::invokeMethod(
                     app,
                     [png = std::move(png), name = std::move(name)] {
                         auto saving = debug::CanvasDebugImageSaver::saveIfEnabled(png, name);
                         Q_UNUSED(saving);
                     },
                     QThread::currentThread() == app->thread() ? Qt::DirectConnection
                                                               : Qt::QueuedConnection);
             }});
}

// Registers the builders for the printer list, the printer settings and the print preview with
// AppNavigator. In each one d becomes the parent of the new dialog, while the printer bloc is
// looked up from the page that asked, or from d when no page is given.
void installPrintDialogs() {
    auto& c = widgets::AppNavigator::contents();
    c.printerActions = [](QWidget* d, QWidget* page) -> QWidget* {
        return new PrinterActionsDialog(printerBlocOf(page ? page : d), d);
    };
    c.printerSetting = [](QWidget* d, QWidget* page) -> QWidget* {
        return new PrinterSettingDialog(printerBlocOf(page ? page : d),
                                        PrinterSettingStore::program(), d);
    };
    c.printPreview = [](QWidget* d, QWidget* page, const QVariantList& list) -> QWidget* {
        print::ItemList items;
        // The order of the list becomes the order of the pages. Print items are taken as they are,
        // editor labels are wrapped, and an entry of another type is passed over without notice.
        for (const QVariant& v : list) {
            if (v.canConvert<std::shared_ptr<print::IpBaseItem>>()) {
                items.push_back(v.value<std::shared_ptr<print::IpBaseItem>>());
            } else if (v.canConvert<std::shared_ptr<canvas::IpLabelItem>>()) {
                // The editor's pages: rendered again at the chosen printer's resolution.
                const auto label = v.value<std::shared_ptr<canvas::IpLabelItem>>();
                if (!label) continue;
                // The print item gets a draw list object of its own, made from the label's items
                // at this moment, together with the label's geometry and a renderer that can draw
                // them when a picture is needed.
                auto item = std::make_shared<print::IpLabelItem>(
                    std::make_shared<const model::DrawList>(label->items()), label->geometry(),
                    print::canvasPageRenderer());
                // The page is not among the constructor's arguments, so it has to be carried over
                // separately before the item joins the list.
                item->setPage(label->page());
                items.push_back(std::move(item));
            }
        }
        return new PrintPreviewDialog(std::move(items), printerBlocOf(page ? page : d),
                                      PrinterSettingStore::program(), d);
    };
}

}  // namespace qm::pages
