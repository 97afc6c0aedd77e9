/*
 * Builds the form that edits one label size: name, shape, common sizes, width and height or
 * diameter, and background on the left, a live preview on the right. state_ holds the edited
 * values. Controls write into it, and the rebuild methods and refreshPreview then draw the
 * sections again from it, so the state must change before they run. Loading the common sizes, the
 * size library and the image editor are coroutines that check the widget still exists after
 * waiting. Pressing the button or Enter ends in create(), which starts saving the record and hands
 * it to the opener's callback.
 */
#include "pages/canvas_screen/edit_canvas_info_widget.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/settings/app_setting_storage_service.h"
#include "core/state/unit_bloc.h"
#include "foundation/app_logger.h"
#include "foundation/async/await_built.h"
#include "l10n/translate_keys.h"
#include "label_sizes/canvas_info_ext.h"
#include "label_sizes/label_size_store.h"
#include "pages/canvas_screen/canvas_size_preview.h"
#include "pages/canvas_screen/common_use_size_page.h"
#include "services/api_service_callback_util.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_selectors.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/holder_scope.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/navigation/reverse_axis_scroll.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

namespace {

QString editCanvasInfoWidgetTr_(const char* s) {
    return l10n::translate(QString::fromUtf8(s));
}

// A widget a rebuild took away: hidden by the clear below, waiting to be deleted. A new one
// may not be shown yet, but was never hidden on purpose.
bool editCanvasInfoWidgetDropped(const QWidget* w) {
    // Needed because deletion is deferred: findChildren still returns the old widgets beside the
    // new ones until the event loop frees them, so callers looking for a live radio or chip must
    // skip these.
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}
// Empties one level of a layout. Spacers and stretches have no widget and are just deleted; a
// layout nested inside would go without its widgets being hidden.
void editCanvasInfoWidgetClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the screen now, freed from the event loop
            // Deferred because a rebuild is often started by a click on one of these very widgets:
            // its handler, and the closure holding what that handler captured, must outlive the
            // rebuild.
            w->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting a layout item does not delete the
        // widget it stood for.
        delete item;
    }
}

// One size of the row: a small preview over its size text, marked when it is the edited size.
class SizeChip : public QFrame {
public:
    SizeChip(const core::CanvasInfoData& size, bool marked, core::SupportedUnit unit,
             std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), onTap_(std::move(onTap)) {
        // The name does two jobs: the style sheet below selects by it, which keeps the border off
        // the child label and preview, and rebuildChips finds chips by it to give the focus back.
        setObjectName(QStringLiteral("sizeChip"));
        // A Tab stop: Space or Enter chooses it as a click does.
        widgets::KeyStop::install(this, [this] {
            if (onTap_) onTap_();
        });
        // Each chip keeps its size however many there are: the row scrolls sideways instead.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(
            QStringLiteral("#sizeChip { border: 1px solid %1; background: %2; "
                           "border-radius: 4px; }")
                .arg(QColor(marked ? widgets::Ui::kAccent : widgets::Ui::kBorder).name(),
                     QColor(marked ? widgets::Ui::kAccentPale : widgets::Ui::kFill).name()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(8);
        CanvasSizePreview::Config config;
        config.geometry = sizes::CanvasInfoGetters::geometry(size);
        auto* preview = new CanvasSizePreview(config, this);
        preview->setFixedSize(50, 50);
        // The preview and the text let the mouse through, so a click anywhere on the chip reaches
        // its own release handler.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(preview, 0, Qt::AlignHCenter);
        auto* text = new QLabel(
            widgets::SizeUnitExt::drawnLeftToRight(widgets::SizeUnitExt::unitStrWithShape(
                QSizeF(size.width, size.height), size.shapeType, unit)),
            this);
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(text);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press dragged off the chip and released outside chooses nothing. The callback comes
        // last because it rebuilds the row and marks this chip for deletion.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }
    // The ring is painted after the frame, so the style sheet's border and fill do not cover it.
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        if (!hasFocus()) return;
        QPainter p(this);
        widgets::paintFocusRing(p, QRectF(rect()), 4);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// Makes the empty section boxes first, then fills them. The boxes, the "More" and Create buttons
// and the preview must all exist before the first rebuild, since rebuildShape and rebuildFields
// end in orderTabs, which walks every section, and reloadRow can go on to refresh the preview.
EditCanvasInfoWidget::EditCanvasInfoWidget(std::optional<core::CanvasInfoData> size,
                                           Completion onCreated, QWidget* openerContext,
                                           QWidget* parent)
    : QWidget(parent),
      state_(std::move(size)),
      onCreated_(std::move(onCreated)),
      opener_(openerContext) {
    setObjectName(QStringLiteral("editCanvasInfoWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(this);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 20);
    leftColumn->setSpacing(8);
    auto* scroll = new QScrollArea(left);
    scroll->setObjectName(QStringLiteral("sizeSections"));
    // Not a Tab stop of its own: its fields take the focus and it scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new QWidget(scroll);
    auto* column = new QVBoxLayout(sections);
    // The Create row below keeps its own gap: no bottom margin here.
    column->setContentsMargins(24, 20, 24, 8);
    column->setSpacing(24);

    name_ = new widgets::FormTextField(
        {.text = state_.nameText(),
         .onChanged = [this](const QString& t) { state_.setNameText(t); },
         .height = 32},
        sections);
    name_->setObjectName(QStringLiteral("nameField"));
    column->addWidget(
        new widgets::FormItemContainer({.title = editCanvasInfoWidgetTr_("Name"), .child = name_}));

    // Left empty here; rebuildShape fills it and refills it after each choice. fieldsBox_ and
    // chipsBox_ work the same way with their own rebuild methods.
    shapeBox_ = new QWidget(sections);
    new QHBoxLayout(shapeBox_);
    column->addWidget(new widgets::FormItemContainer(
        {.title = editCanvasInfoWidgetTr_("Shape"), .child = shapeBox_}));

    auto* common = new QWidget(sections);
    auto* commonColumn = new QVBoxLayout(common);
    commonColumn->setContentsMargins(0, 0, 0, 0);
    // The status row and the chip scroller take turns in this section: reloadRow shows the status
    // with the loading text or an error, and a successful load swaps it for the chips.
    rowStatus_ = new QWidget(common);
    new QHBoxLayout(rowStatus_);
    chipsBox_ = new QWidget(common);
    auto* chips = new QHBoxLayout(chipsBox_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    auto* chipScroll = new widgets::ReverseAxisScroll(chipsBox_, common);
    // The row follows its chips as they are made again; wider than the pane, it scrolls.
    chipScroll->setWidgetResizable(true);
    chipScroll_ = chipScroll;
    // A chip: its 50 × 50 preview, the size text under it and their insets.
    chipScroll_->setFixedHeight(100);
    chipScroll_->hide();
    commonColumn->addWidget(rowStatus_);
    commonColumn->addWidget(chipScroll_);
    auto* more =
        widgets::PButton::text([this] { openMore(); }, editCanvasInfoWidgetTr_("More"), sections);
    more->setObjectName(QStringLiteral("moreSizes"));
    more_ = more;
    column->addWidget(new widgets::FormItemContainer(
        {.title = editCanvasInfoWidgetTr_("Common Size"), .child = common, .trailing = more}));

    fieldsBox_ = new QWidget(sections);
    // Width and height side by side: the dialog's left pane fits without scrolling.
    new QHBoxLayout(fieldsBox_);
    fieldsBox_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fieldsBox_);

    backgroundBox_ = new QWidget(sections);
    new QVBoxLayout(backgroundBox_);
    backgroundBox_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new widgets::FormItemContainer(
        {.title = editCanvasInfoWidgetTr_("Background"),
         .child = backgroundBox_,
         .subTitle = QStringLiteral("(") +
                     editCanvasInfoWidgetTr_("Label background will not print") +
                     QStringLiteral(")")}));
    column->addStretch(1);
    scroll->setWidget(sections);
    sectionsScroll_ = scroll;
    sectionsColumn_ = column;
    // The two filters feed fitSections: the viewport reports a change of the room there is, the
    // sections widget a change of the room it needs.
    scroll->viewport()->installEventFilter(this);
    sections->installEventFilter(this);
    leftColumn->addWidget(scroll, 1);
    // Editing the open label's size confirms a change; only a new label is created.
    auto* createButton = widgets::PButton::primary(
        [this] { create(); }, QMargins(24, 0, 24, 0),
        editCanvasInfoWidgetTr_(state_.isEditMode() ? "Confirm" : "Create"), left);
    createButton->setObjectName(QStringLiteral("createButton"));
    createButton_ = createButton;
    auto* createRow = new QHBoxLayout;
    createRow->setContentsMargins(24, 0, 24, 0);
    createRow->addWidget(createButton);
    leftColumn->addLayout(createRow);
    // The panes share the width 3 to 2, after the dividing line has taken its own.
    row->addWidget(left, 3);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(widgets::Ui::kBorder).name()));
    row->addWidget(line);

    auto* right = new QWidget(this);
    right->setAutoFillBackground(true);
    right->setStyleSheet(QStringLiteral("background: %1;").arg(QColor(widgets::Ui::kFill).name()));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(24, 24, 24, 24);
    preview_ = new CanvasSizePreview({}, right);
    rightColumn->addWidget(preview_);
    row->addWidget(right, 2);

    // Fields and chips are the parts that print sizes in the chosen unit, so a unit change makes
    // just those again. With this as the context object, the connection ends with the widget.
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(this))
        connect(units, &core::UnitBloc::stateChanged, this, [this] {
            rebuildFields();
            rebuildChips();
        });

    rebuildShape();
    rebuildFields();
    refreshPreview();
    reloadRow();
    // The background selector is made once: it keeps the picked file's name itself.
    auto* placeholder = new widgets::ElidedLabel(
        QStringLiteral("+  ") + editCanvasInfoWidgetTr_("Please Select Background Image"));
    auto* selector = new widgets::FormFileSelector(
        std::nullopt, state_.backgroundBytes(),
        [this](const QByteArray& bytes, const QString& file) { pickBackground(bytes, file); },
        [this] {
            // Clearing drops both the remembered file name and the picture in the state before the
            // preview is drawn again.
            pickedFile_.reset();
            state_.clearBackground();
            refreshPreview();
        },
        placeholder, backgroundBox_);
    backgroundBox_->layout()->addWidget(selector);
    name_->field()->editor()->installEventFilter(this);
    // The rebuilds above set an order before the file selector existed; this pass brings it in,
    // between the size fields and the button.
    orderTabs();
    // The dialog opens on its first field, its text chosen, so typing names the label.
    QPointer<QWidget> editor = name_->field()->editor();
    // Queued so that it runs from the event loop, after construction is done. The Tab reason
    // matters: a Qt line edit selects its whole text when focus arrives that way. The guarded
    // pointer covers a dialog closed before the call comes.
    QMetaObject::invokeMethod(
        this,
        [editor] {
            if (editor) editor->setFocus(Qt::TabFocusReason);
        },
        Qt::QueuedConnection);
}

// Chains the focus stops pair by pair. Qt puts a newly made widget at the end of the focus chain,
// so whatever replaces controls has to call this again, or Tab would reach the new ones after the
// Create button.
void EditCanvasInfoWidget::orderTabs() {
    // As the sections stand on the screen: Name, Shape, Common Size, then Width and Height.
    QList<QWidget*> stops{name_->field()->editor()};
    for (auto* r : shapeBox_->findChildren<widgets::AppRadioButton*>()) {
        if (!editCanvasInfoWidgetDropped(r)) stops.append(r);
    }
    for (auto* box : {rowStatus_, chipsBox_}) {
        for (auto* w : box->findChildren<QWidget*>()) {
            // Matched by focus policy rather than type, since these boxes hold different things
            // over time: a loading text, an error view with its retry control, or the chips.
            if ((w->focusPolicy() & Qt::TabFocus) && !editCanvasInfoWidgetDropped(w))
                stops.append(w);
        }
    }
    stops.append(more_);
    for (auto* f : fieldsBox_->findChildren<widgets::FormNumberField*>()) {
        if (f->field() && !editCanvasInfoWidgetDropped(f)) stops.append(f->field()->editor());
    }
    for (auto* b : backgroundBox_->findChildren<widgets::FormFileSelector*>()) stops.append(b);
    stops.append(createButton_);
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// Squeezes the gaps between sections so that the pane fits without scrolling where it can. Gaps
// stay between 8 and 24 pixels; when even 8 is too much, the scroll area takes over.
void EditCanvasInfoWidget::fitSections() {
    constexpr int kWidest = 24, kNarrowest = 8;
    const int room = sectionsScroll_->viewport()->height();
    QWidget* sections = sectionsScroll_->widget();
    // Before the first layout the viewport can have no height, and there is nothing to fit yet.
    if (room <= 0 || !sections) return;
    // Every item of the column but the first follows a gap, the closing stretch too.
    const int gaps = sectionsColumn_->count() - 1;
    if (gaps <= 0) return;
    const int spacing = sectionsColumn_->spacing();
    // What the sections need with no gaps at all. With six items there are five gaps: a minimum
    // height of 600 at spacing 24 leaves 600 - 5 × 24 = 480.
    const int fixed = sections->minimumSizeHint().height() - gaps * spacing;
    // Going on with 480 fixed and five gaps, a room of 560 gives (560 - 480) / 5 = 16. A room of
    // 700 would give 44 and is held at 24; a room of 500 would give 4 and is raised to 8.
    const int fits = std::clamp((room - fixed) / gaps, kNarrowest, kWidest);
    // Set only when it changes: the layout it renews asks here again.
    if (fits != spacing) sectionsColumn_->setSpacing(fits);
}

// Serves two kinds of watched objects: the scroll area's viewport and content, for fitting the
// gaps, and the text editors, for Enter. It observes without consuming, so the events still reach
// their targets.
bool EditCanvasInfoWidget::eventFilter(QObject* watched, QEvent* event) {
    if (sectionsScroll_ &&
        ((watched == sectionsScroll_->viewport() && event->type() == QEvent::Resize) ||
         (watched == sectionsScroll_->widget() && event->type() == QEvent::LayoutRequest)))
        fitSections();
    // Enter in a field creates, once the field has taken its value.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The zero timer fires after the current key press has been handled. Bound to this, it
            // does not fire once the widget is destroyed.
            QTimer::singleShot(0, this, [this] { create(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

EditCanvasInfoWidget::~EditCanvasInfoWidget() {
    // A load still waiting holds its own share of the counter, so the number outlives the widget;
    // raising it marks that load as stale.
    ++*generation_;
}

// The live unit holder wins when one is found from this widget; otherwise the stored setting
// decides. Fields and chips both ask here, so they agree on the unit.
core::SupportedUnit EditCanvasInfoWidget::unit() const {
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(this)) return units->unit();
    return core::AppSettingStorageService::getCurrentUnit();
}

// Writes the state as well as the field, so the new name does not depend on the field reporting a
// text set from code.
void EditCanvasInfoWidget::setNameText(const QString& text) {
    name_->field()->setText(text);
    state_.setNameText(text);
}

// Makes both radios anew with the selection read from the state, instead of switching the old
// ones. The shape also decides which size fields exist, so a choice rebuilds those, the chips and
// the preview too.
void EditCanvasInfoWidget::rebuildShape() {
    auto* layout = static_cast<QHBoxLayout*>(shapeBox_->layout());
    editCanvasInfoWidgetClearLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const bool circle = state_.edited().shapeType == model::CanvasShape::circle;
    auto add = [&](bool selected, const char* text, std::function<void()> choose) {
        // "Rectangle" becomes "rectangleRadio". It is built from the untranslated word, so it
        // stays the same in every language and can be used to find the new radio after a rebuild.
        const QString name = QString::fromUtf8(text).toLower() + QStringLiteral("Radio");
        auto* radio = new widgets::AppRadioButton(
            selected,
            [this, choose, name] {
                // Asked before anything is rebuilt: hiding the old radio takes the focus away from
                // it, and afterwards there would be no telling that it had it.
                const QWidget* f = QApplication::focusWidget();
                const bool focused = f && f->objectName() == name;
                choose();
                rebuildShape();
                rebuildFields();
                rebuildChips();
                refreshPreview();
                // A choice made from the keyboard keeps the focus on the new radio.
                if (focused) {
                    for (auto* again : shapeBox_->findChildren<widgets::AppRadioButton*>(name)) {
                        if (editCanvasInfoWidgetDropped(again)) continue;
                        // A child added to a visible parent is otherwise shown later, from the
                        // event loop, and a hidden widget cannot take the keyboard focus now.
                        again->show();
                        again->setFocus(Qt::TabFocusReason);
                    }
                }
            },
            shapeBox_);
        radio->setObjectName(name);
        // Its words stand beside it.
        widgets::showText(radio, "accessibleName", l10n::uiText(text));
        layout->addWidget(radio);
        layout->addWidget(widgets::newLabel(l10n::uiText(text), shapeBox_));
        layout->addSpacing(16);
    };
    add(!circle, "Rectangle", [this] { state_.chooseRectangle(); });
    add(circle, "Circle", [this] { state_.chooseCircle(); });
    layout->addStretch(1);
    if (createButton_) orderTabs();
}

// Makes the number fields for the current shape and unit: width and height for a rectangle, a
// single diameter, kept in the width, for a circle. The state keeps millimetres; conversion to the
// shown unit happens here.
void EditCanvasInfoWidget::rebuildFields() {
    auto* layout = fieldsBox_->layout();
    editCanvasInfoWidgetClearLayout(layout);
    static_cast<QBoxLayout*>(layout)->setSpacing(24);
    const core::SupportedUnit u = unit();
    const bool inch = u == core::SupportedUnit::inch;
    const QString unitName = core::unitName(u);
    const bool rect = state_.edited().shapeType == model::CanvasShape::rectangle;
    auto field = [&](const char* title, double mm, bool first) {
        widgets::FormNumberFieldConfig c;
        c.decimals = inch ? 2 : 1;
        c.min = QString::number(sizes::EditCanvasInfoState::kMinMm / (inch ? 25.4 : 1), 'f',
                                inch ? 2 : 1);
        c.max = QString::number(sizes::EditCanvasInfoState::kMaxMm / (inch ? 25.4 : 1), 'f',
                                inch ? 2 : 1);
        c.step = inch ? 0.01 : 1;
        // For example, 50.8 mm starts the field at 2 when the unit is inch, and at 50.8 when it is
        // not.
        c.initNumber = inch ? mm / 25.4 : mm;
        // Runs while the user is still typing, so it must not rebuild the fields: that would take
        // away the editor in use. It refreshes just the preview and the chips, whose mark may have
        // moved. The unit is captured by value because v is in the unit this field was built with.
        c.onChanged = [this, first, u](double v) {
            if (first) {
                state_.setFirstField(v, u);
            } else {
                state_.setSecondField(v, u);
            }
            refreshPreview();
            rebuildChips();
        };
        auto* f = new widgets::FormNumberField(c, fieldsBox_);
        f->setObjectName(first ? QStringLiteral("firstField") : QStringLiteral("secondField"));
        // Lets Enter in this editor reach eventFilter; each rebuilt field has a new editor and
        // needs the filter again.
        if (f->field()) f->field()->editor()->installEventFilter(this);
        static_cast<QBoxLayout*>(layout)->addWidget(
            new widgets::FormItemContainer({.title = l10n::uiText(title) + QStringLiteral(" (") +
                                                     unitName + QStringLiteral(")"),
                                            .child = f}),
            1);
    };
    field(rect ? "Width" : "Diameter", state_.edited().width, true);
    if (rect) {
        field("Height", state_.edited().height, false);
    } else {
        // An empty share as wide as the Height field would be, so Diameter keeps the width of one
        // field instead of stretching across the row.
        static_cast<QBoxLayout*>(layout)->addStretch(1);
    }
    if (createButton_) orderTabs();
}

// Makes the chips again from the loaded row as the state wants it shown. A chip is marked when
// both its size and its shape equal the edited ones, so typing a common size into the fields marks
// its chip as well.
void EditCanvasInfoWidget::rebuildChips() {
    auto* layout = chipsBox_->layout();
    editCanvasInfoWidgetClearLayout(layout);
    const core::SupportedUnit u = unit();
    const auto shown = state_.shownRow(row_);
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool marked = sizes::CanvasInfoExt::isSizeAndShapeEqual(shown[i], state_.edited());
        // A copy for the closure, as the list it comes from is gone when this method returns.
        const core::CanvasInfoData size = shown[i];
        auto* chip = new SizeChip(
            size, marked, u,
            [this, size, i] {
                const QWidget* f = QApplication::focusWidget();
                const bool focused = f && chipsBox_->isAncestorOf(f);
                // The state takes the size first; the four calls after it then redraw from it.
                // This chip is among the widgets they replace, and its closure is still used below
                // to find the successor.
                state_.chooseChip(size);
                rebuildShape();
                rebuildFields();
                rebuildChips();
                refreshPreview();
                // A choice made from the keyboard keeps the focus on the chip in its place.
                if (!focused) return;
                for (auto* again : chipsBox_->findChildren<QFrame*>(QStringLiteral("sizeChip"))) {
                    if (editCanvasInfoWidgetDropped(again) ||
                        again->property("chipIndex").toULongLong() != i)
                        continue;
                    again->show();
                    again->setFocus(Qt::TabFocusReason);
                }
            },
            chipsBox_);
        // The position in the row is what a new chip shares with the one it replaces, so the focus
        // can be given back by it.
        chip->setProperty("chipIndex", qulonglong(i));
        layout->addWidget(chip);
        // Shown now, not from the event loop: a Tab pressed at once finds it.
        chip->show();
    }
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
    if (createButton_) orderTabs();
}

// Chooses by position in the shown row, not in the loaded one, with the same steps as a click but
// no care for focus. An index outside the row changes nothing.
void EditCanvasInfoWidget::chooseChip(int index) {
    const auto shown = state_.shownRow(row_);
    if (index < 0 || index >= static_cast<int>(shown.size())) return;
    state_.chooseChip(shown[static_cast<size_t>(index)]);
    rebuildShape();
    rebuildFields();
    rebuildChips();
    refreshPreview();
}

// Gives the preview a whole new configuration each time, taken from the edited size, so every
// change to the state that should be seen must be followed by this call.
void EditCanvasInfoWidget::refreshPreview() {
    CanvasSizePreview::Config c;
    c.geometry = sizes::CanvasInfoGetters::geometry(state_.edited());
    c.showSizeGuides = true;
    c.showBackground = true;
    preview_->setConfig(c);
}

// Loads the common sizes in the background, with the loading text in their place. It can be called
// again at any moment: from the error view's retry, or after the library changed the user's sizes.
void EditCanvasInfoWidget::reloadRow() {
    auto* status = static_cast<QHBoxLayout*>(rowStatus_->layout());
    editCanvasInfoWidgetClearLayout(status);
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(widgets::newLabel(l10n::uiText("Loading"), rowStatus_));
    // An earlier successful load has hidden this box, so it must be shown again.
    rowStatus_->show();
    // No empty chip row under the loading text or the error.
    chipScroll_->hide();
    // Each call takes the next number, and a load may touch the widgets only while its number is
    // the latest. If load 1 is still waiting when load 2 starts, the counter reads 2, so load 1
    // drops its result when it comes.
    const int generation = ++*generation_;
    // Everything the coroutine needs comes in as parameters, which are copied into its frame.
    // Captures would live in the lambda object, and that is gone once reloadRow returns.
    auto load = [](QPointer<EditCanvasInfoWidget> self, std::shared_ptr<int> current,
                   int generation) -> QCoro::Task<void> {
        std::optional<std::vector<core::CanvasInfoData>> loaded;
        std::exception_ptr error;
        try {
            loaded = co_await sizes::CanvasInfoSaveUtil::getCachedOrFetchCanvasInfoList();
        } catch (...) {
            error = std::current_exception();
        }
        // The widget may have been destroyed, or a newer load started, during the wait; this must
        // come before the first use of self.
        if (!self || *current != generation) co_return;
        auto* status = static_cast<QHBoxLayout*>(self->rowStatus_->layout());
        editCanvasInfoWidgetClearLayout(status);
        if (!loaded) {
            AppLogger::warning(
                QStringLiteral("常用尺寸加载失败: %1").arg(AppLogger::describe(error)));
            // The loader's error view: the cloud's reason and "Try Again".
            status->addWidget(new widgets::DefaultErrorTipWidget(
                services::ApiServiceCallbackUtil::errorText(error),
                [self] {
                    // The retry clears the status row, including the view whose button was
                    // pressed; deferred deletion lets that press finish.
                    if (self) self->reloadRow();
                },
                std::nullopt, false, self->rowStatus_));
            status->addStretch(1);
            // The retry control is new and has to be put into the Tab order here. On success the
            // rebuild calls below do that for their own widgets.
            self->orderTabs();
            co_return;
        }
        self->rowStatus_->hide();
        self->chipScroll_->show();
        // The loaded list passes through the state first, and what comes back is kept as the row
        // that shownRow and the chips start from. The sections are drawn after that.
        self->row_ = self->state_.rowFromLoaded(std::move(*loaded));
        self->rebuildShape();
        self->rebuildFields();
        self->rebuildChips();
        self->refreshPreview();
        emit self->rowLoaded();
    };
    // QCoro starts a task at once and lets it run on when the handle is dropped. A load that has
    // nothing to wait for may therefore be finished before this method returns.
    auto running = load(this, generation_, generation);
    Q_UNUSED(running);
}

void EditCanvasInfoWidget::openMore() {
    auto run = [](QPointer<EditCanvasInfoWidget> self) -> QCoro::Task<void> {
        // The dialog opens over the opener's widget while that still exists, else over this one.
        QWidget* context = self->opener_ ? self->opener_.data() : self.data();
        // The last report is shared by all pages. Without this reset, a dialog closed without a
        // result could hand over what an earlier page had reported.
        CommonUseSizePage::resetLastResult();
        auto shown = widgets::AppNavigator::showCommonUseSizeDialog(
            context, core::CanvasInfoEnterType::edit);
        const QVariant value = co_await std::move(shown);
        if (!self) co_return;
        // Closed without a card: the page's last report still says whether sizes changed.
        const sizes::CommonUseSizePageSelectResult result =
            value.canConvert<sizes::CommonUseSizePageSelectResult>()
                ? value.value<sizes::CommonUseSizePageSelectResult>()
                : CommonUseSizePage::lastResult();
        // Both facts go to the state before anything is drawn: the chosen size, if there is one,
        // and whether the user's own sizes changed.
        self->state_.pageClosed(result.selectedCanvasInfo, result.isMineChanged);
        if (result.isMineChanged) {
            // The row itself is out of date here, and a successful reload redraws all sections
            // when the list arrives.
            self->reloadRow();
        } else {
            self->rebuildShape();
            self->rebuildFields();
            self->rebuildChips();
            self->refreshPreview();
        }
        // The keyboard comes back to "More", which opened the library, unless a size chosen
        // there took it elsewhere in the dialog.
        const QWidget* focused = QApplication::focusWidget();
        if (self->more_ && (!focused || !self->isAncestorOf(focused)))
            self->more_->setFocus(Qt::TabFocusReason);
    };
    auto running = run(this);
    Q_UNUSED(running);
}

void EditCanvasInfoWidget::pickBackground(const QByteArray& bytes, const QString& file) {
    // The bytes and the name are taken by value: the references given to pickBackground may be
    // gone by the time the editor dialog closes.
    auto run = [](QPointer<EditCanvasInfoWidget> self, QByteArray bytes,
                  QString file) -> QCoro::Task<void> {
        // The editor is given the label's shape and its width divided by height, so 60 × 40 mm
        // asks for a ratio of 1.5. Both are read before the dialog opens.
        const bool circle = self->state_.edited().shapeType == model::CanvasShape::circle;
        const double ratio = self->state_.edited().width / self->state_.edited().height;
        auto shown = widgets::AppNavigator::showImageEditorDialog(self, bytes, circle, ratio);
        const std::optional<QByteArray> edited = co_await std::move(shown);
        // An editor closed without a result leaves the background and the remembered file name as
        // they were.
        if (!self || !edited) co_return;
        self->pickedFile_ = file;
        self->state_.setBackground(*edited);
        self->refreshPreview();
    };
    auto running = run(this, bytes, file);
    Q_UNUSED(running);
}

// Finishes the form. The state gives no record while the label name is missing, and then nothing
// is saved or reported and the form stays open for another try.
void EditCanvasInfoWidget::create() {
    const auto record = state_.create();
    if (!record) {
        widgets::AppToast::warning(editCanvasInfoWidgetTr_("Please Input Label Name"));
        return;
    }
    // The store keeps the size without its picture; the opener gets the picture with it.
    auto save = [](core::CanvasInfoData r) -> QCoro::Task<void> {
        try {
            co_await sizes::CanvasInfoSaveUtil::addCanvasInfoModel(std::move(r));
        } catch (const std::exception& e) {
            // A failed save is logged and goes no further: the opener still gets its record.
            AppLogger::error(QStringLiteral("保存画布尺寸失败"), QString::fromUtf8(e.what()));
        }
    }(*record);
    Q_UNUSED(save);
    // Called without waiting for the save to finish, and last of all, so nothing here touches the
    // widget after the opener has had its turn.
    if (onCreated_) onCreated_(*record);
}

}  // namespace qm::pages

#include "moc_edit_canvas_info_widget.cpp"
