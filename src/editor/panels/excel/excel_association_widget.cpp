/*
 * Ties one canvas element to a column of the tab's spreadsheet and shows that link in a panel.
 * ExcelAssociationSection is the outer shell: it listens to ExcelState::changed and builds,
 * refreshes or removes the inner ExcelAssociationWidget, which shows a bound or an unbound part.
 * User edits go to ExcelState or through ExcelCanvasBinding, and the display follows by rebuilding
 * the part rather than by adjusting single controls. Tab and element are kept as ids and looked up
 * again when needed, so callbacks hold no pointer to a state or element that may have gone.
 */
#include "editor/panels/excel/excel_association_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/panels/excel/excel_canvas_binding.h"
#include "editor/panels/excel/excel_tick_mark.h"
#include "element_model/canvas/canvas_state.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_state.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;
using model::EditType;
using spreadsheet::ExcelState;
namespace Ui = widgets::Ui;

namespace {

// The position in this table is also the segment number in the selector and the glyph number in
// paintTypeGlyph(). A new or moved type has to be changed in all three, together with the loops
// that count to 3 and the range check in onTypeSelected().
constexpr EditType kTypes[] = {EditType::text, EditType::oneCode, EditType::twoCode};

QLabel* sectionLabel(const widgets::UiText& text) {
    auto* l = widgets::newLabel(text);
    l->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    return l;
}

// A "Bind data"-style row: the form's switch row, grey title and the switch at its end.
QWidget* switchRow(const widgets::UiText& title, bool on, bool enabled,
                   std::function<void(bool)> onChanged) {
    auto* row = widgets::formSwitch(title, on, std::move(onChanged));
    row->setEnabled(enabled);
    return row;
}

// A column line: its tick and its name; a tap rebinds.
class ColumnLine : public QWidget {
public:
    // The bound line keeps the arrow cursor and ignores taps, since its column is already in use.
    // The tooltip carries the full name, which painting may shorten.
    ColumnLine(const QString& name, bool bound, std::function<void()> onTap)
        : name_(name), bound_(bound), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("columnLine"));
        setFixedHeight(28);
        setCursor(bound ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setToolTip(name);
    }
    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintExcelTickMark(p, QRectF(8, (height() - 16) / 2.0, 16, 16), bound_);
        p.setPen(QColor::fromRgba(Ui::kText));
        // The tick spans 8 to 24, so the text starts 8 pixels after it and ends 8 pixels before
        // the right edge; a longer name is cut with an ellipsis.
        const QRect text = rect().adjusted(32, 0, -8, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(name_, Qt::ElideRight, text.width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The callback comes last because it can lead to a rebuild that discards the list holding
        // this line; nothing of the line is used after it.
        if (e->button() == Qt::LeftButton && !bound_ && onTap_) onTap_();
    }

private:
    QString name_;
    bool bound_;
    std::function<void()> onTap_;
};

// The index follows kTypes: 0 draws a letter, 1 a row of bars, and any other value three outlined
// squares and a filled one. Saving and restoring the painter keeps the pen, brush and font set
// here out of the caller's next segment.
void paintTypeGlyph(QPainter& p, const QRectF& r, int index, const QColor& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    // The box stays 16 by 16 around the centre of r, so a wider segment moves the glyph but does
    // not scale it.
    const QRectF box(r.center().x() - 8, r.center().y() - 8, 16, 16);
    if (index == 0) {
        QFont f = p.font();
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
    } else if (index == 1) {
        const double widths[] = {1.5, 1, 2.5, 1, 1.5, 2, 1};
        double x = box.left();
        // A gap of 1.2 follows each bar: the first covers 0 to 1.5 from the left edge, the second
        // starts at 2.7.
        for (double w : widths) {
            p.fillRect(QRectF(x, box.top() + 1, w, box.height() - 2), c);
            x += w + 1.2;
        }
    } else {
        const double s = 6;
        p.drawRect(QRectF(box.left(), box.top(), s, s));
        p.drawRect(QRectF(box.right() - s, box.top(), s, s));
        p.drawRect(QRectF(box.left(), box.bottom() - s, s, s));
        p.fillRect(QRectF(box.right() - s + 1, box.bottom() - s + 1, s - 2, s - 2), c);
    }
    p.restore();
}

}  // namespace

// ---- output type selector

ExcelOutputTypeSelector::ExcelOutputTypeSelector(int selected, std::function<void(int)> onSelected,
                                                 QWidget* parent)
    : QWidget(parent), selected_(selected), onSelected_(std::move(onSelected)) {
    setObjectName(QStringLiteral("outputTypeSelector"));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
}

// Painting and hit testing both use this, so they agree on where a segment lies. A width of 304
// gives three segments of 100 at 2, 102 and 202. With 300 the division rounds down to 98, and the
// 2 pixels left over stay at the right, outside the segments.
QRect ExcelOutputTypeSelector::segmentRect(int index) const {
    const int w = (width() - 4) / 3;
    return QRect(2 + index * w, 2, w, height() - 4);
}

void ExcelOutputTypeSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Ui::kFill));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    for (int i = 0; i < 3; ++i) {
        const QRect r = segmentRect(i);
        if (i == selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(r), 5, 5);
        }
        paintTypeGlyph(p, r, i, QColor::fromRgba(i == selected_ ? Ui::kAccent : Ui::kTextGrey));
    }
}

// Reports the segment without changing selected_; the mark moves when the owner builds a new
// selector with the new index. A click on the border hits no segment and does nothing.
void ExcelOutputTypeSelector::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    for (int i = 0; i < 3; ++i)
        if (segmentRect(i).contains(e->position().toPoint())) {
            if (onSelected_) onSelected_(i);
            // Leaves at once, because the callback may already have discarded this selector
            // through a rebuild.
            return;
        }
}

// ---- widget

ExcelAssociationWidget::ExcelAssociationWidget(QString elementId, QString tabId, QWidget* parent)
    : QWidget(parent), elementId_(std::move(elementId)), tabId_(std::move(tabId)) {
    setObjectName(QStringLiteral("excelAssociationWidget"));
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(10);
    auto* heading = widgets::newLabel(uiText(QStringLiteral("Excel data source")));
    heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: #1A1A1A;"));
    body_->addWidget(heading);
    // Needs body_ and the ids in place. The heading above stays for the widget's lifetime; only
    // the content below it is replaced.
    rebuild();
}

// A kind that is not in kTypes maps to 0, so the selector then marks text.
int ExcelAssociationWidget::typeIndex(EditType kind) {
    for (int i = 0; i < 3; ++i)
        if (kTypes[i] == kind) return i;
    return 0;
}

// Returns a copy, which stays usable while the draw list changes. The result is empty when the tab
// has no canvas state or no element has this id.
std::optional<model::DrawAttributeItem> ExcelAssociationWidget::element() const {
    if (!model::CanvasState::hasState(tabId_)) return std::nullopt;
    for (const auto& e : model::CanvasState::state(tabId_).drawList())
        if (e.id == elementId_) return e;
    return std::nullopt;
}

// Drops the old content, then builds the part that matches the current binding. If the tab has no
// spreadsheet state, content_ stays null and only the heading remains.
void ExcelAssociationWidget::rebuild() {
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        // A rebuild can start in a click handler inside this very content, as it does through
        // onTypeSelected(). Deferred deletion lets that handler return before its widget is
        // destroyed.
        content_->deleteLater();
        content_ = nullptr;
    }
    const ExcelState* st = ExcelState::find(tabId_);
    if (!st) return;
    content_ = st->bindingOf(elementId_) ? buildBound() : buildUnbound();
    body_->addWidget(content_);
}

QWidget* ExcelAssociationWidget::buildHint() {
    auto* hint =
        widgets::newLabel(uiText(QStringLiteral("The current Excel has no available columns")));
    hint->setObjectName(QStringLiteral("noColumnsHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
    return hint;
}

QWidget* ExcelAssociationWidget::buildUnbound() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("unboundPart"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    const ExcelState* st = ExcelState::find(tabId_);
    const bool hasColumns = st && !st->columns().isEmpty();
    const QString tab = tabId_, id = elementId_;
    // Without columns there is nothing to bind to, so the switch is disabled and the hint below
    // gives the reason.
    auto* row =
        switchRow(translate(QStringLiteral("Bind data")), false, hasColumns, [tab, id](bool on) {
            ExcelState* s = ExcelState::find(tab);
            // Checked again at the click, because the columns may have changed since the switch
            // was built and first() needs a list that is not empty.
            if (!on || !s || s->columns().isEmpty()) return;
            s->bind(id, s->columns().first(), {}, true);
            // Comes after bind(), so that the new binding is already in place when the row is
            // applied.
            s->applyCurrentRow();
        });
    row->setObjectName(QStringLiteral("bindSwitch"));
    l->addWidget(row);
    if (!hasColumns) l->addWidget(buildHint());
    return w;
}

// Call only while the tab has a state and the element a binding, as rebuild() makes sure: both are
// dereferenced without a check.
QWidget* ExcelAssociationWidget::buildBound() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("boundPart"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    const ExcelState* st = ExcelState::find(tabId_);
    const auto binding = st->bindingOf(elementId_);
    const QString tab = tabId_, id = elementId_;
    // Only switching off acts here; the switch starts on because a binding exists. The callback
    // captures the ids by value and does not depend on this widget.
    auto* bind = switchRow(translate(QStringLiteral("Bind data")), true, true, [tab, id](bool on) {
        if (on) return;
        if (ExcelState* s = ExcelState::find(tab)) s->unbind(id);
    });
    bind->setObjectName(QStringLiteral("bindSwitch"));
    l->addWidget(bind);

    l->addWidget(sectionLabel(translate(QStringLiteral("Output type"))));
    const auto e = element();
    // If the element is no longer on the canvas, the selector falls back to text.
    auto* types = new ExcelOutputTypeSelector(typeIndex(e ? e->editType : EditType::text),
                                              [this](int i) { onTypeSelected(i); });
    l->addWidget(types);

    auto* header = switchRow(translate(QStringLiteral("Show column header")),
                             binding->showColumnName, true, [tab, id](bool on) {
                                 if (ExcelState* s = ExcelState::find(tab))
                                     s->setShowColumnName(id, on);
                             });
    header->setObjectName(QStringLiteral("headerSwitch"));
    l->addWidget(header);

    l->addWidget(sectionLabel(translate(QStringLiteral("Binding column"))));
    l->addWidget(buildColumnList(binding->columnName));
    return w;
}

QWidget* ExcelAssociationWidget::buildColumnList(const QString& boundColumn) {
    const ExcelState* st = ExcelState::find(tabId_);
    if (!st || st->columns().isEmpty()) return buildHint();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("columnList"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "#columnList { background: #FAFAFA; border: 1px solid #E6E6E6; border-radius: 6px; }"));
    auto* inner = new QWidget;
    inner->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 4, 0, 4);
    il->setSpacing(0);
    const QString tab = tabId_, id = elementId_;
    for (const QString& c : st->columns()) {
        // Reads the element at the moment of the tap rather than when the list was built, so the
        // rebind works on its present state; if it has been removed, the tap does nothing.
        il->addWidget(new ColumnLine(c, c == boundColumn, [this, tab, c] {
            if (const auto e = element()) ExcelCanvasBinding::rebind(c, *e, tab);
        }));
    }
    il->addStretch(1);
    scroll->setWidget(inner);
    scroll->setMaximumHeight(200);
    // 28 is the fixed line height, and the extra 10 covers the 4 pixel margins and 1 pixel border
    // at top and bottom. Three columns ask for 94 pixels; from seven on, 206 and more, the height
    // stops at 200 and the list scrolls.
    scroll->setMinimumHeight(std::min(200, int(st->columns().size()) * 28 + 10));
    return scroll;
}

// Does nothing for an index outside kTypes, a missing element or the type already set, so pressing
// the marked segment causes no canvas change.
void ExcelAssociationWidget::onTypeSelected(int index) {
    if (index < 0 || index > 2) return;
    const auto e = element();
    if (!e || kTypes[index] == e->editType) return;
    ExcelCanvasBinding::switchType(*e, tabId_, kTypes[index]);
    // Called directly instead of waiting for ExcelState::changed, so the selector marks the new
    // type even if the switch sends no such signal.
    rebuild();
}

// ---- section

ExcelAssociationSection::ExcelAssociationSection(const model::DrawAttributeItem& element,
                                                 QString tabId, QWidget* parent)
    : QWidget(parent), elementId_(element.id), tabId_(std::move(tabId)) {
    setObjectName(QStringLiteral("excelAssociationSection"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 12, 16, 0);
    l->setSpacing(12);
    // Only a state that exists at this point is followed, so it has to be created before the
    // section. With the section as context, the connection ends when the section is destroyed.
    if (ExcelState* st = ExcelState::find(tabId_)) {
        connect(st, &ExcelState::changed, this, [this] { sync(); });
    }
    // Sets the first view, since a signal sent before the connection was made is not repeated.
    sync();
}

// Brings the section in line with the state: without a spreadsheet for this tab it is emptied and
// hidden, on first need the widget and its divider are built, and after that only the widget's
// content is rebuilt. It can be called repeatedly, because widget_ tells whether the contents
// exist.
void ExcelAssociationSection::sync() {
    const ExcelState* st = ExcelState::find(tabId_);
    const bool show = st && st->belongsTo(tabId_) && st->hasExcel();
    if (!show) {
        if (widget_) {
            // Empties the whole layout, so the divider goes along with the widget and a later
            // build does not add a second one. takeAt() passes ownership of the item to the
            // caller, so each item is deleted here, while its widget is freed separately.
            while (QLayoutItem* item = layout()->takeAt(0)) {
                if (QWidget* w = item->widget()) {
                    w->hide();
                    w->setParent(nullptr);
                    w->deleteLater();
                }
                delete item;
            }
            // Must be cleared, or the next sync() with a spreadsheet would call rebuild() on a
            // discarded widget instead of building a new one.
            widget_ = nullptr;
        }
        setVisible(false);
        return;
    }
    if (!widget_) {
        widget_ = new ExcelAssociationWidget(elementId_, tabId_);
        layout()->addWidget(widget_);
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
        layout()->addWidget(divider);
    } else {
        widget_->rebuild();
    }
    setVisible(true);
}

}  // namespace qm::panels

#include "moc_excel_association_widget.cpp"
