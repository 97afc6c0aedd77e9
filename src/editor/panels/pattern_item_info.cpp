#include "editor/panels/pattern_item_info.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/state/main_tab_bloc.h"
#include "core/state/unit_bloc.h"
#include "editor/panels/canvas_info_side.h"
#include "editor/panels/code_info_side.h"
#include "editor/panels/date_info_side.h"
#include "editor/panels/picture_info_side.h"
#include "editor/panels/serial_number_info_side.h"
#include "editor/panels/shape_info_side.h"
#include "editor/panels/text_info_side.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_focus.h"
#include "widgets/holder_scope.h"

namespace qm::panels {

namespace {

// What an element panel shows of an element: everything but its place and size (the top bar
// shows those) and its selection flag; and its content unless `withContent` is false.
model::DrawAttributeItem panelView(model::DrawAttributeItem e, bool withContent) {
    e.origin = {};
    e.size = {};
    e.selected = false;
    if (e.textItem && !withContent) {
        e.textItem->content.clear();
        // Typing switches the size calculation, which no panel shows.
        e.textItem->sizeCalcMode = model::TextCalcMode::scaled;
    }
    return e;
}

// The panel's content field holds this text already (the user typed it there).
bool fieldHolds(const QWidget* panel, const model::DrawAttributeItem& e) {
    if (!panel || !e.textItem) return false;
    const auto* field = panel->findChild<const QPlainTextEdit*>(QStringLiteral("contentField"));
    // The field's own text: the editor's plain text turns no-break spaces into spaces.
    const auto* box =
        field ? qobject_cast<const widgets::AppTextField*>(field->parentWidget()) : nullptr;
    return box && box->text() == e.textItem->content;
}

// Where the named scrolling boxes inside a panel are scrolled to (the content box, say).
std::vector<std::pair<QString, int>> boxScrolls(const QWidget* page) {
    std::vector<std::pair<QString, int>> out;
    if (!page) return out;
    for (const auto* box : page->findChildren<const QAbstractScrollArea*>())
        if (!box->objectName().isEmpty() && box->verticalScrollBar()->value() > 0)
            out.emplace_back(box->objectName(), box->verticalScrollBar()->value());
    return out;
}

}  // namespace

PatternItemInfo::PatternItemInfo(PanelEditor* editor, QWidget* parent)
    : QScrollArea(parent), editor_(editor) {
    setObjectName(QStringLiteral("patternItemInfo"));
    setFixedWidth(kWidth);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Its fields take the keyboard, not the scrolling area.
    setFocusPolicy(Qt::NoFocus);
    if (editor_) connect(editor_, &PanelEditor::changed, this, &PatternItemInfo::scheduleRebuild);
    rebuild();
}

void PatternItemInfo::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (joined_) return;
    joined_ = true;
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(this)) {
        setUnit(units->unit());
        connect(units, &core::UnitBloc::stateChanged, this,
                [this, units] { setUnit(units->unit()); });
    }
    auto* real = qobject_cast<DrawManagerPanelEditor*>(editor_.data());
    auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(this);
    if (!real || !tabs) return;
    QPointer<core::MainTabBloc> bloc(tabs);
    // The main window's record of the open tab follows a canvas change.
    real->setTabDataChanged([bloc, id = real->tabId()](const model::PatternModel& doc) {
        if (!bloc) return;
        for (const auto& tab : bloc->state().tabs) {
            if (tab->tabID() != id) continue;
            if (const auto label = core::asLabelTab(tab))
                bloc->add(core::UpdateLabelTabData{id, label->pattern(), doc});
            return;
        }
    });
}

void PatternItemInfo::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        canvasInfo_ = nullptr;
        scheduleRebuild();
    }
}

void PatternItemInfo::setUnit(core::SupportedUnit unit) {
    if (unit == unit_) return;
    unit_ = unit;
    canvasInfo_ = nullptr;
    rebuild();
}

void PatternItemInfo::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

void PatternItemInfo::refresh() {
    pending_ = false;
    const model::DrawList sel = editor_ ? editor_->selectedList() : model::DrawList{};
    const bool typed = sel.size() == 1 && fieldHolds(current_, sel.first());
    if (sel.size() == 1 && shown_ && current_ && sel.first().id == shown_->id &&
        sel.first().editType == shown_->editType && editor_->readOnly() == shownReadOnly_ &&
        isSpreadsheetBound(sel.first(), editor_->tabId()) == shownBound_ &&
        panelView(sel.first(), !typed) == panelView(*shown_, !typed)) {
        shown_ = sel.first();
        return;
    }
    rebuild();
}

void PatternItemInfo::rebuild() {
    pending_ = false;
    const model::DrawList sel = editor_ ? editor_->selectedList() : model::DrawList{};
    // The same element shown anew stays where the user had scrolled its panel.
    const bool same = shown_ && sel.size() == 1 && sel.first().id == shown_->id;
    const int scrolled = same ? verticalScrollBar()->value() : 0;
    const auto boxes = same ? boxScrolls(widget()) : std::vector<std::pair<QString, int>>{};
    shown_.reset();
    // The canvas information panel keeps its remembered sizes while it stays on screen.
    if (sel.isEmpty() && canvasInfo_ && current_ == canvasInfo_) {
        canvasInfo_->setInfo(editor_->canvasInfo());
        return;
    }
    const auto focus = widgets::FocusMemo::take(widget());
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("patternItemInfoPage"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    QWidget* panel = nullptr;
    canvasInfo_ = nullptr;
    PanelEditor* ed = editor_;
    if (sel.isEmpty() && ed) {
        QPointer<PanelEditor> guard(ed);
        auto* side = new CanvasInfoSide(
            ed->canvasInfo(),
            [guard](const model::PatternCanvasInfoModel& info) {
                if (guard) guard->changeCanvasInfo(info);
            },
            unit_, page);
        canvasInfo_ = side;
        panel = side;
    } else if (sel.size() == 1) {
        const model::DrawAttributeItem& e = sel.first();
        using model::EditType;
        switch (e.editType) {
            case EditType::text:
                panel = new TextInfoSide(e, TextInfoCallbacks::shortcuts(ed, this), ed, page);
                break;
            case EditType::twoCode:
                panel = new CodeInfoSide(CodeInfoSide::Kind::twoCode, e, ed, page);
                break;
            case EditType::oneCode:
                panel = new CodeInfoSide(CodeInfoSide::Kind::oneCode, e, ed, page);
                break;
            case EditType::date:
                panel = new DateInfoSide(e, TextInfoCallbacks::common(ed), ed, page);
                break;
            case EditType::serialNumber:
                panel = new SerialNumberInfoSide(e, TextInfoCallbacks::common(ed), ed, page);
                break;
            case EditType::decal:
            case EditType::border:
                panel = new MaterialInfoSide(e, ed, page);
                break;
            case EditType::shape:
                panel = new ShapeInfoSide(e, ed, page);
                break;
            case EditType::picture:
                panel = new PictureInfoSide(e, ed, page);
                break;
            default: {
                auto* l = new QLabel(e.id, page);
                l->setObjectName(QStringLiteral("elementIdLine"));
                l->setContentsMargins(16, 12, 16, 12);
                panel = l;
            }
        }
    }
    if (panel) col->addWidget(panel, 0, Qt::AlignTop);
    col->addStretch();
    current_ = panel;
    if (sel.size() == 1 && ed) {
        shown_ = sel.first();
        shownBound_ = isSpreadsheetBound(sel.first(), ed->tabId());
        shownReadOnly_ = ed->readOnly();
    }
    // The old page goes after the new one is in place, so a focused field is never left
    // dangling mid-event.
    if (QWidget* old = takeWidget()) old->deleteLater();
    setWidget(page);
    if (scrolled > 0 || !boxes.empty()) {
        // Sized now, so the scroll bars have their range before the first paint.
        page->resize(viewport()->width(),
                     std::max(viewport()->height(), page->sizeHint().height()));
        page->layout()->activate();
        verticalScrollBar()->setValue(scrolled);
    }
    focus.restore(page);
    // After the caret is back, which would scroll to itself: the boxes stay where they were.
    for (const auto& [name, value] : boxes)
        if (auto* box = page->findChild<QAbstractScrollArea*>(name))
            box->verticalScrollBar()->setValue(value);
}

}  // namespace qm::panels

#include "moc_pattern_item_info.cpp"
