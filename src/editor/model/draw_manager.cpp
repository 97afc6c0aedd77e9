/*
 * Carries out the editing commands of one label tab on that tab's canvas state. Managers live in a
 * process-wide map keyed by tab id, and a command usually refuses a read-only tab, opens a change
 * batch and walks a snapshot of the selection. Changes go through upDataBasic(), where
 * basicChanges() filters them before the canvas state stores them; the command then reframes the
 * selection box and takes one undo record for the whole step. Measuring, dialogs, toasts and
 * loading go through hooks. Commands that wait on a task keep the tab id and look the manager up
 * again afterwards, since the tab may have closed meanwhile.
 */
#include "editor/model/draw_manager.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <cmath>

#include "canvas_kit/kel_text_item_measure.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/model/shape_sizing.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/fonts/font_files.h"
#include "element_model/fonts/font_size_fit.h"
#include "element_model/items/display_texts.h"
#include "element_model/items/draw_attributes_list.h"
#include "element_model/items/draw_list_pages.h"
#include "element_model/items/kel_text_item_arg.h"
#include "element_model/items/text_limits.h"
#include "element_model/items/text_params.h"
#include "element_model/pictures/picture_batch.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"

namespace qm::editor {

using model::DrawAttributeItem;
using model::DrawList;
using model::EditType;

namespace {

// Label width at which progressScale() reaches 1; default sizes of new elements shrink or grow in
// proportion to it.
constexpr double kMaxLabelWidth = 300;
// Inset from the label edge, in label units, used for placing new elements and as the alignment
// frame.
constexpr double kSafeMargin = 0.5;

// The map sits inside a function so that it is built on first use, whatever the order of static
// initialisation. Its shared pointers keep the managers alive until remove(). There is no lock
// around it, so callers have to stay on one thread.
QHash<QString, std::shared_ptr<CanvasStateShareDrawManager>>& instances() {
    static QHash<QString, std::shared_ptr<CanvasStateShareDrawManager>> r;
    return r;
}

// Tenths 0-2 round down to .0, 3-7 to .5, 8-9 up to the next whole number.
double fixed1ToZeroOrFive(double v) {
    const double whole = std::floor(v);
    // The small addend rescues tenths that binary arithmetic stores a hair low: 2.3 - 2 times 10
    // comes out just under 3, which would floor to 2 and give 2.0 in place of 2.5.
    const int tenths = int(std::floor((v - whole) * 10 + 1e-9));
    if (tenths <= 2) return whole;
    if (tenths <= 7) return whole + 0.5;
    return whole + 1;
}

QString newCopyId() {
    // Five hex digits of a fresh key's hash, in the toolkit's key text form.
    const uint h = qHash(QUuid::createUuid()) & 0xFFFFFu;
    // Padded with zeros to five digits, so a hash of 0x1a gives [#0001a].
    return QStringLiteral("[#%1]").arg(h, 5, 16, QLatin1Char('0'));
}

}  // namespace

// ---- registry

DrawManagerHooks& CanvasStateShareDrawManager::defaultHooks() {
    // One shared set of defaults, handed out by reference. A manager's hooks are initialised from
    // it at construction, so defaults have to be adjusted before the tab's manager is made. Hooks
    // not listed here start empty, which is why callers test them before use.
    static DrawManagerHooks h{
        .controlHeld =
            [] {
                // Without an application object the key counts as not held, so the query is not
                // made at all. The query asks the window system for the present state of the keys
                // and does not rely on the last event delivered.
                return qGuiApp &&
                       QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
            },
        .measure =
            [](const model::KELTextItem& item, EditType, const QString& shown) {
                return canvas::KELTextItemArg::onlyCalculateSize(item, shown);
            },
        .minTextWidth =
            [](const model::KELTextItem& item, EditType, const QString& shown) {
                return canvas::KELTextItemCalcModeExt::widthLimits(item, shown, shown).min;
            },
        .measureBox = [](const model::KELTextItem& item, EditType kind, const QString& shown,
                         QSizeF bounds) -> std::optional<QSizeF> {
            // With scaled rendering on, the drag is measured on a migrated copy of the text; the
            // element itself is not touched.
            const auto measured = model::TextRenderConfig::scaled()
                                      ? model::KELTextItemCalcModeExt::migratedCalc(item)
                                      : item;
            return canvas::KelTextItemMeasure::measureDragSize(measured, kind, shown, bounds);
        },
        .measureIn = [](const model::KELTextItem& item, EditType kind, const QString& shown,
                        QSizeF bounds) -> std::optional<QSizeF> {
            return canvas::KelTextItemMeasure::measureSize(item, kind, shown, bounds, shown);
        },
    };
    return h;
}

CanvasStateShareDrawManager::CanvasStateShareDrawManager(
    QString tabId, std::optional<model::PatternModel> patternModel)
    : hooks(defaultHooks()), tabId_(std::move(tabId)), patternModel_(std::move(patternModel)) {}

// Returns the manager of the tab, making it on the first call. For a tab that exists already the
// pattern argument is ignored, so the first call decides which document the manager falls back on.
// The reference is good until remove() drops the tab.
CanvasStateShareDrawManager& CanvasStateShareDrawManager::getOrAdd(
    const QString& tabId, const std::optional<model::PatternModel>& patternModel) {
    if (auto it = instances().constFind(tabId); it != instances().constEnd()) {
        AppLogger::debug(QStringLiteral("CanvasStateShareDrawManager id为 %1 已存在").arg(tabId));
        return **it;
    }
    auto m = std::shared_ptr<CanvasStateShareDrawManager>(
        new CanvasStateShareDrawManager(tabId, patternModel));
    instances().insert(tabId, m);
    return *m;
}

// Gives up the map's ownership, which destroys the manager unless another shared pointer holds it.
// Code resuming from an await must test has() before touching members.
void CanvasStateShareDrawManager::remove(const QString& tabId) {
    instances().remove(tabId);
}

bool CanvasStateShareDrawManager::has(const QString& tabId) {
    return instances().contains(tabId);
}

QStringList CanvasStateShareDrawManager::tabIds() {
    return instances().keys();
}

// A tab with no registered template state counts as editable.
bool CanvasStateShareDrawManager::isReadOnly() const {
    const auto* s = EditSaveTemplateState::find(tabId_);
    return s && s->isReadOnly();
}

// The gate the edit commands ask first. Selection does not pass through it; basicChanges() sorts
// out what a read-only tab may still change.
bool CanvasStateShareDrawManager::refuseEdit() const {
    return isReadOnly();
}

// The live template state wins over the pattern the manager was opened with, since the label may
// have been resized since. With neither, the size is zero, and so is progressScale().
QSizeF CanvasStateShareDrawManager::labelSize() const {
    const auto* s = EditSaveTemplateState::find(tabId_);
    if (s) return s->labelSize();
    return patternModel_ ? patternModel_->canvasInfo.size : QSizeF(0, 0);
}

// Example: a label 75 wide gives 0.25, so a default of 10 units becomes 2.5.
double CanvasStateShareDrawManager::progressScale() const {
    return labelSize().width() / kMaxLabelWidth;
}

// The hook is copied into the returned function, which therefore holds no pointer to the manager
// and may outlive it. The scale and size type passed by callers are ignored; the text is measured
// inside the offered size by textSizeIn().
model::TextMeasureFn CanvasStateShareDrawManager::measureFn() const {
    auto measureIn = hooks.measureIn;
    return [measureIn](const model::KELTextItem& t, QSizeF size, EditType kind, double,
                       model::TextCalculateSizeType) -> std::optional<QSizeF> {
        return textSizeIn(measureIn, t, kind, size);
    };
}

// ---- opening and saving

void CanvasStateShareDrawManager::initArgItem(const DrawList& items) {
    // An empty list leaves the canvas state as it is. Loaded shapes are normalised before the
    // state receives them, so the starting list already holds the normalised values.
    if (items.isEmpty()) return;
    canvasState().initDrawList(ShapeItemCompatibility::normalizeLoadedItems(items));
}

// Hands the present list back to the same entry that opening a document uses. It is held in a
// local first, so the argument does not depend on the state being set up again.
void CanvasStateShareDrawManager::resetHistoryBaseline() {
    auto& cs = canvasState();
    const DrawList present = cs.drawList();
    cs.initDrawList(present);
}

// Normalises copies, so the list being edited keeps its values while the output gets the
// normalised ones.
DrawList CanvasStateShareDrawManager::outputDrawList() const {
    DrawList r = canvasState().showDrawList();
    for (auto& e : r) e = ShapeItemCompatibility::normalizeForOutput(e);
    return r;
}

// Builds the document to save from copies of the output list, the canvas description and the data
// carried over from the opened pattern. The canvas state is only read.
model::PatternModel CanvasStateShareDrawManager::patternModel(const model::PatternAuthorship& self,
                                                              const QLocale& uiLocale) const {
    DrawList items = outputDrawList();
    for (auto& e : items) {
        e.selected = false;
        // An untouched text element has empty content and shows a prompt in the editor, from the
        // same key as showString(). The prompt is written into the saved copy, while the live
        // element stays empty.
        if (e.editType == EditType::text && e.textItem && e.textItem->content.isEmpty()) {
            e.textItem->content = l10n::translate(QStringLiteral("Double Click Edit"));
        }
    }
    // The canvas comes from the live state first, then from the opened pattern, then from
    // defaults, in the same order of preference as labelSize().
    const auto* st = EditSaveTemplateState::find(tabId_);
    model::PatternCanvasInfoModel canvas =
        st ? st->canvasInfo
           : (patternModel_ ? patternModel_->canvasInfo : model::PatternCanvasInfoModel{});
    model::PatternModel::DrawOptions o;
    // Saving an opened document again keeps its author, creation time and system details. A new
    // label has no pattern, and the options stay at their defaults.
    if (patternModel_) {
        o.appVersion = patternModel_->appVersion;
        o.author = patternModel_->author;
        o.createTime = patternModel_->createTime;
        o.systemType = patternModel_->systemType;
        o.systemVersion = patternModel_->systemVersion;
        // The spreadsheet binding travels with the document until the spreadsheet state
        // takes it over.
        o.excelItem = patternModel_->excelItem;
        o.excelBindings = patternModel_->excelBindings;
    }
    // When the hook is set its answer replaces the values copied above, also when it has no
    // record: the item is then cleared and the bindings become an empty object, so an unbound
    // spreadsheet does not come back from the old pattern.
    if (hooks.spreadsheetRecord) {
        const auto record = hooks.spreadsheetRecord(tabId_);
        o.excelItem = record ? std::optional<Json>(record->first) : std::nullopt;
        o.excelBindings = record ? record->second : Json::object();
    }
    return model::PatternModel::draw(canvas, items, self, uiLocale, o);
}

// ---- getters

std::optional<DrawAttributeItem> CanvasStateShareDrawManager::currentItem() const {
    // The first selected element stands for the selection. The commands for dates, codes, serial
    // numbers, shapes and dithering act on this one.
    const DrawList s = selectedList();
    if (s.isEmpty()) return std::nullopt;
    return s.first();
}

// With several elements selected this gives the box that frames them, not one of the elements. If
// the list holds no box, it falls back to the first selected element.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::activeItem() const {
    if (isMultipleSelected()) {
        for (const auto& e : canvasState().drawList()) {
            if (e.editType == EditType::multipleBox) return e;
        }
    }
    const DrawList s = canvasState().allSelectedList();
    if (s.isEmpty()) return std::nullopt;
    return s.first();
}

// True for an empty selection as well, because all_of finds nothing that is unlocked. Callers that
// care need to test for a selection separately.
bool CanvasStateShareDrawManager::allLocked() const {
    const DrawList s = selectedList();
    return std::all_of(s.begin(), s.end(), [](const DrawAttributeItem& e) { return e.locked; });
}

bool CanvasStateShareDrawManager::hasSelectedText() const {
    const DrawList s = selectedList();
    return std::any_of(s.begin(), s.end(),
                       [](const DrawAttributeItem& e) { return e.textItem.has_value(); });
}

// The demand for at least one shown element applies to labels being created. An existing label, or
// a tab without state, may be saved empty.
bool CanvasStateShareDrawManager::canSave() const {
    const auto* s = EditSaveTemplateState::find(tabId_);
    if (!s || !s->isCreate()) return true;
    return !canvasState().showDrawList().isEmpty();
}

// ---- selection

bool CanvasStateShareDrawManager::multipleMode() const {
    // Once several elements are selected, a plain click goes on toggling without Ctrl, until the
    // selection shrinks or is reset.
    return (hooks.controlHeld && hooks.controlHeld()) || isMultipleSelected();
}

void CanvasStateShareDrawManager::checkItemOrOutSide(const std::optional<DrawAttributeItem>& item) {
    {
        // The inner scope ends the batch before the edited hook runs, so the hook sees the
        // selection in its final state.
        const model::CanvasState::ChangeBatch batch(canvasState());
        if (!item) {
            resetState();
        } else {
            chooseCurrentItem(*item);
        }
    }
    if (hooks.edited) hooks.edited(tabId_);
}

// Selects an element in one of two ways. In multiple mode the element is toggled: with A selected,
// Ctrl and B gives both and the sheet for several elements, and B again leaves A with A's own
// sheet. Otherwise the element replaces the selection. No undo record is taken, as choosing is not
// an edit.
DrawAttributeItem CanvasStateShareDrawManager::chooseCurrentItem(const DrawAttributeItem& item) {
    auto& cs = canvasState();
    const model::CanvasState::ChangeBatch batch(cs);
    // Typing after a change of selection is a step of its own, even with the caret left in
    // the field.
    cs.endRun();
    if (multipleMode()) {
        // A locked element cannot join a multiple selection, though the plain path below does
        // select it.
        if (item.locked) {
            if (hooks.toast) hooks.toast(QStringLiteral("Lock elements cannot be selected"));
            return item;
        }
        // Membership is looked up by id in the live selection, because the flag in the caller's
        // copy may be out of date.
        const DrawList sel = selectedList();
        const bool isIn = std::any_of(sel.begin(), sel.end(),
                                      [&](const DrawAttributeItem& e) { return e.id == item.id; });
        const auto updated =
            upDataBasic({.checkedItem = item, .addRecord = false, .changes = {.selected = !isIn}});
        upDataMultipleBoxRect();
        // Read again after the toggle; the list taken above still describes the selection before
        // it.
        const DrawList now = selectedList();
        if (!now.isEmpty()) {
            if (hooks.showSheet) {
                hooks.showSheet(now.size() == 1 ? now.first().editType : EditType::multipleBox);
            }
        } else {
            // Deselecting the last element also has to leave multiple mode and close what is open.
            resetState();
        }
        // Falls back to the caller's element when the update yielded nothing, so the result can
        // always be used.
        return updated.value_or(item);
    }
    // The clearing has to come before the update, or the newly chosen element would be deselected
    // with the others.
    cs.unCheckList();
    const auto updated =
        upDataBasic({.checkedItem = item, .addRecord = false, .changes = {.selected = true}});
    // A locked element becomes selected, but its property sheet stays closed.
    if (!item.locked && hooks.showSheet) hooks.showSheet(item.editType);
    return updated.value_or(item);
}

void CanvasStateShareDrawManager::chooseAllItem() {
    // chooseCurrentItem on every shown element not selected yet, in list order, in one walk:
    // the box framed and the sheet shown once at the end, each locked element warned about.
    auto& cs = canvasState();
    const model::CanvasState::ChangeBatch batch(cs);
    cs.endRun();
    // Ctrl is read once, so letting go of the key during the walk cannot split the elements
    // between two modes.
    const bool ctrl = hooks.controlHeld && hooks.controlHeld();
    // Where the selected elements and the box are, so a plain choice clears them without a
    // search.
    QList<qsizetype> selectedAt;
    // Counts elements without the framing box, whereas selectedAt also holds the box's index so
    // that a plain choice can clear it.
    int count = 0;
    for (qsizetype i = 0; i < cs.drawList().size(); ++i) {
        const DrawAttributeItem& e = cs.drawList().at(i);
        if (!e.selected) continue;
        selectedAt.append(i);
        if (!model::isMultipleBox(e)) ++count;
    }
    bool frame = false;
    std::optional<EditType> sheet;
    for (qsizetype i = 0; i < cs.drawList().size(); ++i) {
        const DrawAttributeItem& at = cs.drawList().at(i);
        if (!at.isShow || model::isMultipleBox(at) || at.selected) continue;
        // A copy, because the updates below may change the list and leave the reference dangling.
        const DrawAttributeItem e = at;
        // The count stands in for the isMultipleSelected() half of multipleMode(). Without Ctrl
        // and with fewer than two elements selected, a choice replaces the one before, just as
        // single calls would do.
        const bool multi = ctrl || count >= 2;
        if (multi && e.locked) {
            if (hooks.toast) hooks.toast(QStringLiteral("Lock elements cannot be selected"));
            continue;
        }
        if (!multi) {
            for (const qsizetype j : selectedAt) {
                const DrawAttributeItem& s = cs.drawList().at(j);
                if (!s.selected) continue;
                DrawAttributeItem::Changes c{.selected = false};
                // The framing box has to be hidden as well as deselected, or its outline would
                // stay on the canvas.
                if (model::isMultipleBox(s)) c.isShow = false;
                cs.upDateDrawItemAt(j, false, c);
            }
            selectedAt.clear();
            count = 0;
            frame = false;
        }
        // The same filter as in upDataBasic(), but the update goes by index, which spares a search
        // of the list for each element.
        const auto changes = basicChanges(e, {.changes = {.selected = true}});
        const auto updated = changes ? cs.upDateDrawItemAt(i, false, *changes) : std::nullopt;
        // Counted from the stored result, since the canvas state may turn the change down.
        if (updated && updated->selected) {
            selectedAt.append(i);
            ++count;
        }
        if (!multi) {
            // A locked element does not ask for a sheet, so the request of an earlier unlocked
            // element stands.
            if (!e.locked) sheet = e.editType;
            continue;
        }
        frame = true;
        if (count == 0) {
            // A box put in now comes first in the list: the walk goes on where it was.
            const qsizetype size = cs.drawList().size();
            upDataMultipleBoxRect();
            resetState();
            i += cs.drawList().size() - size;
            selectedAt.clear();
            frame = false;
        } else if (count == 1) {
            // With one element left in multiple mode, the sheet is that element's own, so its type
            // is looked up by the remembered index.
            for (const qsizetype j : selectedAt) {
                const DrawAttributeItem& s = cs.drawList().at(j);
                if (s.selected && !model::isMultipleBox(s)) sheet = s.editType;
            }
        } else {
            sheet = EditType::multipleBox;
        }
    }
    // Framing once after the walk gives the same box as framing after each choice, with far less
    // work.
    if (frame) upDataMultipleBoxRect();
    if (sheet && hooks.showSheet) hooks.showSheet(*sheet);
}

void CanvasStateShareDrawManager::unCheckList() {
    canvasState().unCheckList();
}

// Ends the typing run first, so that the next typing starts a new undo step, then closes what is
// open, clears the selection and leaves multiple mode.
void CanvasStateShareDrawManager::resetState() {
    auto& cs = canvasState();
    const model::CanvasState::ChangeBatch batch(cs);
    cs.endRun();
    cs.closeAll();
    cs.unCheckList();
    cs.setMultiple(false);
}

// Leaves multiple mode without touching the selected flags of the elements. The result is false on
// every call.
bool CanvasStateShareDrawManager::upDataMultiple() {
    canvasState().setMultiple(false);
    return false;
}

// Fits the framing box to the selection. It has to run after a change to the selection or to the
// geometry of selected elements, because the box is an element of the list with a stored size and
// origin. At a canvas scale of 4 the margin below is 0.5 label units.
void CanvasStateShareDrawManager::upDataMultipleBoxRect() {
    auto& cs = canvasState();
    // 2 screen pixels at any zoom.
    const double m = 2.0 / cs.canvasScale();
    const QRectF r =
        cs.hasSelected() ? cs.getMultipleBoxRect(QMarginsF(m, m, m, m)) : QRectF(0, 0, 0, 0);
    // Fetched after the rectangle is computed. The box may be put into the list by this function,
    // and it then comes first, so indexes held by a caller can shift.
    const DrawAttributeItem box = cs.multipleBoxItem();
    // The box is shown for a multiple selection and hidden otherwise. It is updated without a
    // record, as it is part of the display, and basicChanges() lets it through on read-only tabs.
    upDataBasic({.checkedItem = box,
                 .addRecord = false,
                 .changes = {.isShow = isMultipleSelected(),
                             .selected = true,
                             .size = r.size(),
                             .origin = r.topLeft()}});
    if (!cs.hasSelected()) cs.setMultiple(false);
}

// ---- edits and records

std::optional<DrawAttributeItem::Changes> CanvasStateShareDrawManager::basicChanges(
    const DrawAttributeItem& item, const Basic& b) const {
    // Turns a requested change into the one to store, or into nothing when it is refused. Passing
    // displayOnly lifts the read-only test; font refreshes use it.
    if (refuseEdit() && !b.displayOnly && item.editType != EditType::multipleBox) {
        // Only the selection may change on a read-only tab.
        auto c = b.changes;
        c.selected.reset();
        // Compares the outcome, not the list of fields: a change that sets a field to the value it
        // already has still passes. If anything besides the selection would differ, the whole
        // change is dropped, the selection with it.
        if (!(item.copyWith(c) == item)) return std::nullopt;
    }
    auto changes = b.changes;
    // The new shape and the new size are combined where given, and the element's own values fill
    // the gaps, so a change of size alone also normalises the shape.
    const auto shape = changes.shapeItem ? changes.shapeItem : item.shapeItem;
    if (shape && !b.deferRadiusNormalization) {
        changes.shapeItem = ShapeItemCompatibility::normalizedShapeForSize(
            *shape, changes.size.value_or(item.size));
        // No change is no change: a locked shape must not look edited.
        if (!b.changes.shapeItem && changes.shapeItem == item.shapeItem) {
            changes.shapeItem.reset();
        }
    }
    return changes;
}

// The single route by which element changes reach the canvas state. Without a checkedItem it acts
// on currentItem(). An empty result means there was no element, the change was refused, or the
// state returned nothing.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::upDataBasic(Basic b) {
    auto& cs = canvasState();
    const auto item = b.checkedItem ? b.checkedItem : currentItem();
    if (!item) return std::nullopt;
    const auto changes = basicChanges(*item, b);
    if (!changes) return std::nullopt;
    // A record is taken here for a single selection, and by default. Commands that walk several
    // elements pass addRecord as false and record once after their loop, which makes the walk one
    // undo step.
    const bool record = isSingleSelected() && b.addRecord.value_or(true);
    auto updated = cs.upDateDrawItem(false, *item, *changes);
    addMultipleHistory(record);
    return updated;
}

void CanvasStateShareDrawManager::addMultipleHistory(bool addRecord, const QString& run) {
    // An undo step that would change nothing is no step.
    if (!addRecord || canvasState().matchesCurrentRecord()) return;
    // A named run goes to addRunRecord(), which is used for typing. The run ends through endRun()
    // when the selection changes.
    if (run.isEmpty()) {
        canvasState().addRecordList();
    } else {
        canvasState().addRunRecord(run);
    }
}

void CanvasStateShareDrawManager::undo() {
    if (refuseEdit()) return;
    auto& cs = canvasState();
    {
        // The views see the step once, its selection back.
        const model::CanvasState::ChangeBatch batch(cs);
        cs.closeAll();
        // The elements selected when the undone step began are selected again where shown.
        const int from = cs.currentIndex();
        // Undo looks at the step it leaves: going from 3 to 2 selects what was selected before
        // step 3. If the index did not move there was nothing to undo, and no element is selected
        // again.
        cs.undoRecord();
        reselect(from != cs.currentIndex() ? cs.recordSelection(from).before : QStringList());
    }
    // Runs after the batch has closed, so the bindings are matched against the finished list.
    if (hooks.syncSpreadsheetBindings) hooks.syncSpreadsheetBindings(tabId_);
}

void CanvasStateShareDrawManager::restore() {
    if (refuseEdit()) return;
    auto& cs = canvasState();
    {
        const model::CanvasState::ChangeBatch batch(cs);
        cs.closeAll();
        const int from = cs.currentIndex();
        cs.restoreRecord();
        // Redo looks at the step it arrives at, so the index is read after the move: going from 2
        // to 3 selects what was selected after step 3.
        reselect(from != cs.currentIndex() ? cs.recordSelection(cs.currentIndex()).after
                                           : QStringList());
    }
    if (hooks.syncSpreadsheetBindings) hooks.syncSpreadsheetBindings(tabId_);
}

// Adds the selected flag to the shown elements with these ids and then reframes. It does not clear
// other flags, and ids that are hidden or no longer in the list are skipped.
void CanvasStateShareDrawManager::reselect(const QStringList& ids) {
    auto& cs = canvasState();
    const QSet<QString> wanted(ids.begin(), ids.end());
    for (qsizetype i = 0; i < cs.drawList().size(); ++i) {
        const DrawAttributeItem& e = cs.drawList().at(i);
        if (!e.isShow || model::isMultipleBox(e) || !wanted.contains(e.id)) continue;
        cs.upDateDrawItemAt(i, false, {.selected = true});
    }
    upDataMultipleBoxRect();
}

void CanvasStateShareDrawManager::clearDraw() {
    if (refuseEdit()) return;
    auto& cs = canvasState();
    cs.clearDrawList();
    // The emptied list is recorded before resetState() goes on to the menus and the selection.
    cs.addRecordList();
    resetState();
}

void CanvasStateShareDrawManager::remove(const std::optional<DrawAttributeItem>& item) {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    // A snapshot, because the loop clears the selected flags it was built from.
    const DrawList start = selectedList();
    // One undo step for the whole removal, taken at the end.
    for (const auto& e : start) {
        // With an item given, that one element is removed, and it has to be part of the selection.
        // Without one, the whole selection goes.
        if (item && e.id != item->id) continue;
        // Removal hides the element and keeps it in the list, so code that walks the list must
        // test isShow.
        upDataBasic({.checkedItem = e,
                     .addRecord = false,
                     .changes = {.isShow = false, .selected = false}});
    }
    // If several elements are still selected after removing one, the box is fitted to them; in the
    // other cases the selection is reset.
    if (item && isMultipleSelected()) {
        upDataMultipleBoxRect();
    } else {
        resetState();
    }
    addMultipleHistory();
}

// ---- transforms

void CanvasStateShareDrawManager::copy(const std::optional<DrawAttributeItem>& curItem) {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    auto& cs = canvasState();
    const double scale = cs.canvasScale();
    // Taken before the loop, so the copies, which are selected as they are put in, are not copied
    // in turn.
    const DrawList start = selectedList();
    // A copy that would take the label's texts past their total is left out, and said so now:
    // the label could not be saved.
    qsizetype texts = model::textLength(cs.showDrawList());
    bool leftOut = false;
    // Called before the selection changes, while the originals are still the selected elements.
    cs.noteEditStart();
    for (const auto& e : start) {
        if (curItem && e.id != curItem->id) continue;
        const qsizetype length = model::textLength(e);
        // The loop goes on after a copy that does not fit, so a shorter one may still be taken:
        // with room for 10 characters, a text of 12 is left out and a following one of 8 is
        // copied.
        if (texts + length > model::kMaxTotalTextLength) {
            leftOut = true;
            continue;
        }
        texts += length;
        DrawAttributeItem c = e;
        c.id = newCopyId();
        c.selected = true;
        // Offset by 20 screen pixels whatever the zoom; at a scale of 2 that is 10 label units.
        c.origin = e.origin + QPointF(20, 20) / scale;
        // Outside multiple mode the original is deselected, so the copy becomes the selection. In
        // multiple mode nothing is deselected and the copies join what is selected.
        if (!multipleMode()) cs.unCheckList();
        cs.putItem(false, c);
        upDataMultipleBoxRect();
    }
    // Also needed when no copy was made and the call inside the loop never ran.
    upDataMultipleBoxRect();
    addMultipleHistory();
    if (leftOut && hooks.toast) hooks.toast(QString::fromLatin1(kTemplateTextLengthLimitKey));
}

// Moves the selection by a distance in screen pixels. A drag can pass addRecord as false for its
// intermediate steps and true for the last, so the whole drag is one undo step.
void CanvasStateShareDrawManager::move(
    QPointF deltaPx, bool addRecord,
    const std::function<void(const DrawAttributeItem&)>& callback) {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    auto& cs = canvasState();
    // Divided by the zoom, so the elements keep up with the pointer: 30 pixels at a scale of 3 are
    // 10 label units.
    const QPointF d = deltaPx / cs.canvasScale();
    if (!hasSelected()) return;
    const DrawList sel = cs.allSelectedList();
    for (const auto& e : sel) {
        // The callback reports a locked element but does not skip it. The change is passed on, and
        // the canvas state decides what becomes of it.
        if (e.locked && callback) callback(e);
        upDataBasic({.checkedItem = e, .addRecord = false, .changes = {.origin = e.origin + d}});
    }
    upDataMultipleBoxRect();
    addMultipleHistory(addRecord);
}

// Turns a drag on screen into growth of the unrotated width and height. At 90 and 270 degrees the
// axes trade places, so a drag of (3, 1) becomes (1, 3). The division truncates, so 45 degrees
// counts as upright.
QPointF CanvasStateShareDrawManager::toSizeDelta(const DrawAttributeItem& e, QPointF delta) {
    const int quarter = int(e.angle / 90);
    return quarter % 2 != 0 ? QPointF(delta.y(), delta.x()) : delta;
}

// Finds the origin that keeps the visible top left corner in place while the size changes. The
// origin belongs to the unrotated rectangle and the element turns about its centre, so growth
// would otherwise shift a turned element. Example: 20 by 10 at (0, 0), turned 90 degrees, shows
// its corner at (5, -5); made 30 by 10, its centre becomes (10, 10) and its origin (-5, 5), and
// the corner still shows at (5, -5).
QPointF CanvasStateShareDrawManager::pinnedOriginForSize(const DrawAttributeItem& e, QSizeF size) {
    const QRectF old = model::rotatedAabb(e);
    const QRectF turned = model::znRotateRect(
        QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), QPointF(0, 0),
        qDegreesToRadians(e.angle));
    const QPointF centre = old.topLeft() - turned.topLeft();
    return centre - QPointF(size.width() / 2, size.height() / 2);
}

QCoro::Task<void> CanvasStateShareDrawManager::zoomSize(bool addRecord, QPointF deltaPx) {
    if (refuseEdit()) co_return;
    if (isMultipleSelected()) co_return;
    // Kept in the coroutine's own frame, because the manager may be destroyed during the await
    // below; past that point it is reached through getOrAdd(tab).
    const QString tab = tabId_;
    // A zero delta marks the closing pass of a resize: sizes are worked out once more and pictures
    // are dithered again.
    const QPointF d = deltaPx.isNull() ? QPointF(0, 0) : deltaPx / canvasState().canvasScale();
    const double ps = progressScale();
    const QSizeF minSize(10 * ps, 10 * ps);
    for (const auto& e : selectedList()) {
        QSizeF size;
        // Text takes its size from measuring, shapes have limits that depend on the stroke, and
        // everything else is held to minSize.
        if (model::isRegardAsText(e) && e.textItem) {
            size = textDragUpdateSize(e, d);
        } else if (e.shapeItem && e.editType == EditType::shape) {
            const bool line = e.shapeItem->shapeType == model::ShapeType::line;
            const double stroke = e.shapeItem->strokeWidth;
            size = model::dragUpdateSize(e, toSizeDelta(e, d), measureFn(),
                                         QSizeF(ShapeSizingConfig::minWidth(line, stroke),
                                                ShapeSizingConfig::minHeight(line, stroke)));
            size = normalizedShapeSize(*e.shapeItem, size, e.scaleMode == model::ScaleMode::equal);
        } else {
            size = model::dragUpdateSize(e, toSizeDelta(e, d), measureFn(), minSize);
        }
        model::DrawAttributeItem::Changes c{.size = size, .origin = pinnedOriginForSize(e, size)};
        // Dithering is costly, so it waits for the closing pass that is also recorded. During the
        // drag the old picture is shown at the new size.
        if (deltaPx.isNull() && addRecord && model::isRealPicture(e)) {
            if (hooks.showLoading) hooks.showLoading();
            auto redither =
                model::PictureDither::resetDitherArgToModel(e.pictureItem->imageModel, size);
            std::optional<model::EditAndFilterModel> m;
            try {
                m = co_await std::move(redither);
            } catch (const std::exception& ex) {
                // A failure leaves the model empty; the new size is still applied, with the
                // picture as it was.
                qWarning() << "picture not dithered again:" << ex.what();
            }
            if (!has(tab)) co_return;
            auto& self = getOrAdd(tab);
            if (self.hooks.closeLoading) self.hooks.closeLoading();
            if (m) c.pictureItem = model::KELPictureItem{.imageModel = *m};
        }
        // While the resize is unrecorded the shape settings are left alone, and the recorded pass
        // normalises them once for the final size.
        getOrAdd(tab).upDataBasic({.checkedItem = e,
                                   .addRecord = false,
                                   .deferRadiusNormalization = !addRecord,
                                   .changes = c});
    }
    auto& self = getOrAdd(tab);
    self.upDataMultipleBoxRect();
    self.addMultipleHistory(addRecord);
}

void CanvasStateShareDrawManager::rotate() {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    for (const auto& e : selectedList()) {
        // Turned about the centre by a quarter, wrapping from 270 to 0. Size and origin stay those
        // of the unrotated rectangle, so they need no change.
        upDataBasic({.checkedItem = e,
                     .addRecord = false,
                     .changes = {.angle = std::fmod(e.angle + 90, 360)}});
    }
    upDataMultipleBoxRect();
    addMultipleHistory();
}

void CanvasStateShareDrawManager::changeLock(bool locked,
                                             const std::optional<DrawAttributeItem>& curItem) {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    for (const auto& e : selectedList()) {
        if (curItem && e.id != curItem->id) continue;
        upDataBasic({.checkedItem = e, .addRecord = false, .changes = {.locked = locked}});
        // An id names one element, so nothing more can match.
        if (curItem) break;
    }
    addMultipleHistory();
}

void CanvasStateShareDrawManager::upDataLayerIndex(ItemLayerMovePosition position) {
    if (refuseEdit()) return;
    auto& cs = canvasState();
    // Reorders a copy and hands it back in one go, so the state sees the final order. The end of
    // the list is the top layer.
    DrawList list = cs.drawList();
    const DrawList sel = selectedList();
    for (const auto& e : sel) {
        // Searched again for each element, because the moves before it shift positions. Bringing A
        // and B of A, B, C to the top gives B, C, A and then C, A, B, which keeps their order
        // among themselves.
        const auto j = std::find_if(list.begin(), list.end(),
                                    [&](const DrawAttributeItem& x) { return x.id == e.id; }) -
                       list.begin();
        // find_if returned the end: the selected element is not in the list.
        if (j >= list.size()) continue;
        const qsizetype last = list.size() - 1;
        qsizetype target = j;
        switch (position) {
            case ItemLayerMovePosition::moveUp:
                target = j + 1;
                break;
            case ItemLayerMovePosition::moveDown:
                target = j - 1;
                break;
            case ItemLayerMovePosition::moveToTop:
                target = last;
                break;
            case ItemLayerMovePosition::moveToBottom:
                target = 0;
                break;
        }
        // A step past either end stays where it is: moving up from index 4 of five asks for 5, is
        // held to 4, and no move is made.
        target = std::clamp<qsizetype>(target, 0, last);
        if (target != j) list.move(j, target);
    }
    cs.resetList(list);
}

// Aligns by what is visible: the bounding box of the rotated element is moved against the
// reference, and the origin is derived back from it.
void CanvasStateShareDrawManager::upDataAlignment(MenuActionType action) {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    auto& cs = canvasState();
    const QSizeF label = labelSize();
    // For a label of 50 by 30 the frame runs from (0.5, 0.5) to (49.5, 29.5).
    QRectF ref(QPointF(kSafeMargin, kSafeMargin),
               QPointF(label.width() - kSafeMargin, label.height() - kSafeMargin));
    // Several elements align to the box around them, taken here without the margin, unless the
    // state asks for alignment to the canvas.
    if (isMultipleSelected() && !cs.multipleAlignInCanvas()) ref = cs.getMultipleBoxRect();
    for (const auto& e : selectedList()) {
        QRectF r = model::rotatedAabb(e);
        switch (action) {
            case MenuActionType::alignmentLeft:
                r.moveLeft(ref.left());
                break;
            case MenuActionType::alignmentCenterH:
                r.moveCenter({ref.center().x(), r.center().y()});
                break;
            case MenuActionType::alignmentRight:
                r.moveRight(ref.right());
                break;
            case MenuActionType::alignmentTop:
                r.moveTop(ref.top());
                break;
            case MenuActionType::alignmentCenterV:
                r.moveCenter({r.center().x(), ref.center().y()});
                break;
            case MenuActionType::alignmentBottom:
                r.moveBottom(ref.bottom());
                break;
        }
        // The centre is shared by the turned and the unturned rectangle, so subtracting half the
        // unrotated size gives the origin. Example: 20 by 10 turned 90 degrees is 10 wide on
        // screen; aligned left at 0.5 its centre is at 5.5 and its origin at -4.5.
        const QPointF origin = r.center() - QPointF(e.size.width() / 2, e.size.height() / 2);
        upDataBasic({.checkedItem = e, .addRecord = false, .changes = {.origin = origin}});
    }
    upDataMultipleBoxRect();
    addMultipleHistory();
}

// Writes typed values to every selected element. A value that is not given keeps the element's
// own, so several elements can share an x and keep their different y. The run name is passed on to
// the history, so typing can be recorded as a run.
void CanvasStateShareDrawManager::updatePositionOrSize(std::optional<double> x,
                                                       std::optional<double> y,
                                                       std::optional<double> width,
                                                       std::optional<double> height,
                                                       const QString& run) {
    if (refuseEdit()) return;
    const model::CanvasState::ChangeBatch batch(canvasState());
    auto& cs = canvasState();
    if (!hasSelected()) return;
    for (const auto& e : cs.allSelectedList()) {
        const QPointF o(x.value_or(e.origin.x()), y.value_or(e.origin.y()));
        const QSizeF s(width.value_or(e.size.width()), height.value_or(e.size.height()));
        // Normalising is put off, because a half-typed size should not alter the shape settings.
        upDataBasic({.checkedItem = e,
                     .addRecord = false,
                     .deferRadiusNormalization = true,
                     .changes = {.size = s, .origin = o}});
    }
    addMultipleHistory(true, run);
}

QPointF CanvasStateShareDrawManager::canvasToScreen() const {
    const auto& cs = canvasState();
    const QSizeF label = labelSize();
    // The canvas is scaled about its centre, so its top left corner shifts by half the size times
    // (1 - scale): a label of 100 by 60 at scale 2 starts 50 to the left of and 30 above the
    // canvas position. At scale 1 the position is returned unchanged.
    return cs.canvasPosition() +
           QPointF(label.width() / 2, label.height() / 2) * (1 - cs.canvasScale());
}

// ---- new elements

QString CanvasStateShareDrawManager::showString(const model::KELTextItem& text, EditType kind) {
    // The string to measure and show. Empty content is replaced by a sample or a prompt that suits
    // the kind, so an element not filled in yet still gets a usable size.
    if (!text.content.isEmpty()) return text.content;
    switch (kind) {
        case EditType::oneCode:
            return QStringLiteral("123456");
        case EditType::serialNumber:
            return model::KelSerialNumberItemArg::showTextString(model::KELSerialNumberItem{});
        case EditType::date:
            return model::KeLDateItemArg::showDateTimeText(
                model::KELDateItem{.ymdDateTime = DateTime::now(), .hmsDateTime = DateTime::now()});
        default:
            return l10n::translate(QStringLiteral("Double Click Edit"));
    }
}

// Rounds up to a whole size between 2 and 15: a label 75 wide gives 3.75 and so 4, one 300 wide or
// more gives 15. The tiny subtraction stops a product that lies a rounding error above a whole
// number from going up by one.
double CanvasStateShareDrawManager::defaultFontSize(double progressScale) {
    return std::clamp(std::ceil(progressScale * 15 - 1e-9), 2.0, 15.0);
}

model::TextStyle CanvasStateShareDrawManager::defaultTextStyle() const {
    model::TextStyle s;
    s.color = Color::black();
    s.fontSize = defaultFontSize(progressScale());
    s.fontWeight = FontWeight::w400;
    s.fontStyle = FontStyle::normal;
    s.letterSpacing = 0.0;
    s.height = 0.0;
    s.decoration = TextDecoration::none;
    // Figures of equal width keep dates and serial numbers from changing width as their digits
    // change.
    s.fontFeatures = {model::TextStyle::tabularFigures()};
    return s;
}

// The common start for text, dates, serial numbers and code captions. The content may be empty;
// showString() then supplies the text to measure.
model::KELTextItem CanvasStateShareDrawManager::textItemDef(const QString& content) const {
    model::KELTextItem t;
    t.content = content;
    t.alignment = Alignment{-1, 0};
    t.textStyle = defaultTextStyle();
    t.singleCharPerLine = true;
    t.sizeCalcMode = model::TextCalcMode::scaled;
    // Han text is drawn in the face of the interface's language, as in an opened template.
    return model::withLocaleFallback(t, hooks.uiContext ? hooks.uiContext() : std::nullopt);
}

// On a round label the top left corner lies outside the paper, so the element is centred: 20 by 10
// on a circle of 40 goes to (10, 15). Other labels use the corner inset.
QPointF CanvasStateShareDrawManager::startOffset(QSizeF size) const {
    const auto* s = EditSaveTemplateState::find(tabId_);
    if (s && s->canvasInfo.shapeType == model::CanvasShape::circle) {
        const QSizeF l = labelSize();
        return {(l.width() - size.width()) / 2, (l.height() - size.height()) / 2};
    }
    return {kSafeMargin, kSafeMargin};
}

QSizeF CanvasStateShareDrawManager::textSize(const model::KELTextItem& text, EditType kind) const {
    const QString shown = showString(text, kind);
    QSizeF s = hooks.measure(text, kind, shown);
    const double extra = kind == EditType::serialNumber ? 5 : kind == EditType::date ? 0 : 15;
    s.setWidth(s.width() + progressScale() * extra);
    // Applied after the spare width, as a floor: the padding counts towards the minimum and is not
    // added on top of it.
    if (hooks.minTextWidth) s.setWidth(std::max(s.width(), hooks.minTextWidth(text, kind, shown)));
    return s;
}

// Measures text inside the size it has now. An empty result leaves the element's size alone, as
// callers pass it straight into the size field of a change. Codes always give that result, because
// their size belongs to the symbol and not to its caption.
std::optional<QSizeF> CanvasStateShareDrawManager::textSizeIn(const TextBoxMeasurer& measureIn,
                                                              const model::KELTextItem& text,
                                                              EditType kind, QSizeF present) {
    if (kind == EditType::oneCode || kind == EditType::twoCode || !measureIn) return std::nullopt;
    const auto box = measureIn(text, kind, showString(text, kind), present);
    if (!box) return std::nullopt;
    return QSizeF(std::max(box->width(), 0.0), std::max(box->height(), 0.0));
}

// Works out a text element's size during a drag in two steps: the drag proposes a size according
// to the scale mode, then the text is measured inside it and the measured box wins.
QSizeF CanvasStateShareDrawManager::textDragUpdateSize(const DrawAttributeItem& e,
                                                       QPointF delta) const {
    const QPointF dd = toSizeDelta(e, delta);
    QSizeF proposed;
    switch (e.scaleMode) {
        case model::ScaleMode::equal:
            // Both sides are scaled by one factor, so the proportions hold however the pointer
            // moves.
            proposed = e.size * model::znMinSizeScale(e.size, e.size + QSizeF(dd.x(), dd.y()));
            break;
        case model::ScaleMode::nonEqual:
            proposed = e.size + QSizeF(dd.x(), dd.y());
            break;
        default:
            // heightOnly is treated as widthOnly: the height follows the text.
            proposed = QSizeF(e.size.width() + dd.x(), e.size.height());
    }
    const model::KELTextItem& text = *e.textItem;
    const QString shown = showString(text, e.editType);
    QSizeF bounds = proposed;
    // Only the width is raised to the minimum the text needs; the height comes out of the
    // measuring.
    if (hooks.minTextWidth) {
        bounds.setWidth(std::max(bounds.width(), hooks.minTextWidth(text, e.editType, shown)));
    }
    const auto box = hooks.measureBox ? hooks.measureBox(text, e.editType, shown, bounds)
                                      : std::optional<QSizeF>();
    // Without a measurement the proposed size is used as it is, including the part the minimum
    // width would have added.
    if (!box) return proposed;
    return {std::max(box->width(), 0.0), std::max(box->height(), 0.0)};
}

// The last step for new elements: clears the old selection outside multiple mode, puts the element
// in selected and frames the result. noteEditStart() comes first, while the old selection is still
// in place.
void CanvasStateShareDrawManager::putDrawItem(const DrawAttributeItem& item, bool addRecord) {
    if (refuseEdit()) return;
    auto& cs = canvasState();
    cs.noteEditStart();
    if (!multipleMode()) cs.unCheckList();
    DrawAttributeItem e = item;
    e.selected = true;
    cs.putItem(addRecord, e);
    upDataMultipleBoxRect();
}

namespace {
// Fills the fields that new elements have in common. The caller must add the item that belongs to
// the kind before passing it to putDrawItem().
DrawAttributeItem baseItem(EditType kind, model::ScaleMode mode, QSizeF size, QPointF origin) {
    DrawAttributeItem e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.editType = kind;
    e.isShow = true;
    e.selected = true;
    e.scaleMode = mode;
    e.size = size;
    e.origin = origin;
    e.color = Color::black();
    return e;
}
}  // namespace

// The content stays empty on purpose: textSize() measures the prompt, and patternModel() writes
// the prompt into the saved copy if nothing has been typed.
void CanvasStateShareDrawManager::putDrawText() {
    const auto text = textItemDef(QString());
    const QSizeF size = textSize(text, EditType::text);
    auto e = baseItem(EditType::text, model::ScaleMode::widthOnly, size, startOffset(size));
    e.textItem = text;
    putDrawItem(e);
}

void CanvasStateShareDrawManager::putDrawDate() {
    model::KELDateItem date{.ymdDateTime = DateTime::now(), .hmsDateTime = DateTime::now()};
    date.isRealTime = true;
    // The date is formatted into the text's content, and that is what gets measured, so the text
    // must be derived again when the date changes, as upDateDrawDate() does.
    const auto text = textItemDef(model::KeLDateItemArg::showDateTimeText(date));
    const QSizeF size = textSize(text, EditType::date);
    auto e = baseItem(EditType::date, model::ScaleMode::widthOnly, size, startOffset(size));
    e.dateItem = date;
    e.textItem = text;
    putDrawItem(e);
}

void CanvasStateShareDrawManager::putDrawSerialNumber() {
    const model::KELSerialNumberItem serial;
    // As with dates, the text is derived from the serial settings and has to be renewed together
    // with them.
    const auto text = textItemDef(model::KelSerialNumberItemArg::showTextString(serial));
    const QSizeF size = textSize(text, EditType::serialNumber);
    auto e = baseItem(EditType::serialNumber, model::ScaleMode::widthOnly, size, startOffset(size));
    e.serialNumberItem = serial;
    e.textItem = text;
    putDrawItem(e);
}

// Sizes a new code from the label and the height of its caption. Here b is the height of a flat
// code and half the side of a square one.
DrawAttributeItem CanvasStateShareDrawManager::initCodeItem(
    std::optional<model::CodeEncodingType> symbology, EditType kind, const QString& codeValue) {
    model::KELCodeItem code;
    code.barCodeType =
        symbology.value_or(kind == EditType::oneCode ? model::CodeEncodingType::code128
                                                     : model::CodeEncodingType::qrCode);
    code.textPosition = model::PTextPosition::bottom;
    code.contentType = model::CodeContentType::fixed;
    code.textAlignment = model::CodeTextAlignment::center;
    code.serialNumberItem = model::KELSerialNumberItem{};
    auto text = textItemDef(codeValue);
    // The caption is first measured at size 1 to learn the least height it needs; its real size is
    // set below, once b is known.
    text.textStyle.fontSize = 1.0;

    const QSizeF label = labelSize();
    const double a = 3 * model::KELTextItemDyCode::textRealHeight(text);
    // The starting value is a sixth of the label's smaller side: 60 by 40 gives about 6.7, so a
    // square code is about 13.3 on each side.
    double b = std::min(label.width(), label.height()) / 3 / 2;
    if (a > b) {
        // Never past half the smaller side of the label's safe area.
        const double safe = std::min(label.width(), label.height()) - 2 * kSafeMargin;
        // Example: a smaller side of 10 leaves 9 inside the margins. If a is 5, twice that is 10
        // and does not fit, so b becomes 4.5 and a square code is 9 wide.
        b = 2 * a > safe ? safe / 2 : a;
    }
    // The caption gets a third of b, snapped to a whole or half size.
    text.textStyle.fontSize =
        fixed1ToZeroOrFive(model::DoubleTextFontSize::calculateFontSize(b / 3));
    // PDF417 is a two-dimensional code but is laid out twice as wide as high, like a barcode.
    const bool flat =
        kind == EditType::oneCode || code.barCodeType == model::CodeEncodingType::pdf417;
    const QSizeF size(2 * b, flat ? b : 2 * b);
    const QSizeF l = labelSize();
    const auto* s = EditSaveTemplateState::find(tabId_);
    const QPointF origin =
        s && s->canvasInfo.shapeType == model::CanvasShape::circle
            ? QPointF((l.width() - size.width()) / 2, (l.height() - size.height()) / 2)
            : QPointF(kSafeMargin, kSafeMargin);
    // Two-dimensional codes keep their proportions when dragged; barcodes can be stretched freely.
    auto e = baseItem(
        kind, kind == EditType::twoCode ? model::ScaleMode::equal : model::ScaleMode::nonEqual,
        size, origin);
    e.codeItem = code;
    e.textItem = text;
    return e;
}

void CanvasStateShareDrawManager::putDrawBarCode(EditType kind) {
    putDrawItem(initCodeItem(std::nullopt, kind));
}

QSizeF CanvasStateShareDrawManager::minSize() const {
    return QSizeF(10, 10) * progressScale();
}

// A picture starts at its printed size, is fitted into half the label and is kept from falling
// below minSize(). One with no usable dimensions gets minSize() directly.
QSizeF CanvasStateShareDrawManager::pictureSize(const rj::models::RjFileImage& picture) const {
    const QSizeF mm = model::PictureDither::dot12ToSizeMm(picture);
    if (mm.isEmpty()) return minSize();
    return model::znEnsureMinMaxSize(model::znContainIn(mm, labelSize() / 2, true), minSize());
}

// Dithers an edited picture for a given size, with the picture as first picked passed along as its
// source. The pixel dimensions come from probing the bytes.
QCoro::Task<model::EditAndFilterModel> CanvasStateShareDrawManager::pictureModel(
    QByteArray edited, rj::models::RjFileImage picked, QSizeF sizeMm,
    std::shared_ptr<const rj::dithers::DitherAlg> alg) {
    const auto header = rj::dithers::PictureCodec::probe(edited);
    rj::models::RjFileImage image{
        .fileBytes = edited, .width = header.size.width(), .height = header.size.height()};
    // A new picture brings no algorithm and gets this default; modifyPictureData() passes the one
    // the element already uses, so that choice survives an edit.
    if (!alg) alg = std::make_shared<rj::dithers::AdaptiveIntegralDither>(15, 0.125);
    auto dithering = model::PictureDither::fastModel(image, alg, picked, sizeMm);
    co_return co_await std::move(dithering);
}

// The element takes its size from the dots of the dithered result and not from the size asked for,
// so the frame matches what will be printed.
void CanvasStateShareDrawManager::putPicture(const model::EditAndFilterModel& imageModel) {
    const QSizeF size = imageModel.afterDitherImageModel
                            ? model::PictureDither::dot12ToSizeMm(*imageModel.afterDitherImageModel)
                            : minSize();
    auto e = baseItem(EditType::picture, model::ScaleMode::equal, size, startOffset(size));
    e.pictureItem = model::KELPictureItem{.imageModel = imageModel};
    putDrawItem(e);
}

// Adds an element of the chosen kind and then calls done. A cancelled or failed picture returns
// early without calling it, as does a read-only tab.
QCoro::Task<void> CanvasStateShareDrawManager::bottomBarAction(EditType kind,
                                                               std::function<void()> done) {
    if (refuseEdit()) co_return;
    const QString tab = tabId_;
    switch (kind) {
        case EditType::picture: {
            if (!hooks.pickPicture || !hooks.editPicture) co_return;
            auto picking = hooks.pickPicture();
            const auto picked = co_await std::move(picking);
            // An empty result means that nothing was picked. The tab is tested as well, since it
            // can be closed while the dialog is open.
            if (!picked || !has(tab)) co_return;
            // The manager is looked up afresh after each wait and not reached through this.
            auto editing = getOrAdd(tab).hooks.editPicture(*picked);
            const auto edited = co_await std::move(editing);
            if (!edited || !has(tab)) co_return;
            std::optional<model::EditAndFilterModel> m;
            try {
                const auto pickedHeader = rj::dithers::PictureCodec::probe(*picked);
                const rj::models::RjFileImage source{.fileBytes = *picked,
                                                     .width = pickedHeader.size.width(),
                                                     .height = pickedHeader.size.height()};
                const auto header = rj::dithers::PictureCodec::probe(*edited);
                const QSizeF size = getOrAdd(tab).pictureSize({.fileBytes = *edited,
                                                               .width = header.size.width(),
                                                               .height = header.size.height()});
                auto dithering = pictureModel(*edited, source, size, nullptr);
                m = co_await std::move(dithering);
            } catch (const std::exception& ex) {
                // A picture that cannot be read or dithered is logged and leaves the model empty,
                // so no element is added.
                qWarning() << "picture not added:" << ex.what();
            }
            if (!m || !has(tab)) co_return;
            getOrAdd(tab).putPicture(*m);
            break;
        }
        case EditType::text:
            // Nothing has been awaited on this path, so the member can be called directly.
            putDrawText();
            break;
        case EditType::oneCode:
        case EditType::twoCode:
            putDrawBarCode(kind);
            break;
        case EditType::serialNumber:
            putDrawSerialNumber();
            break;
        case EditType::date:
            putDrawDate();
            break;
        default:
            break;
    }
    if (done) done();
}

QCoro::Task<bool> CanvasStateShareDrawManager::putMaterial(model::KELMaterialItem material) {
    if (refuseEdit()) co_return false;
    const QString tab = tabId_;
    if (hooks.showLoading) hooks.showLoading();
    // A third of the label's width, with the height from the material's proportions: a label 60
    // wide and a material of 200 by 100 give 20 by 10. Unknown dimensions count as square, which
    // also avoids a division by zero.
    const double w = labelSize().width() / 3;
    const double ratio =
        material.height > 0 && material.width > 0 ? material.width / material.height : 1.0;
    const QSizeF size = model::znEnsureMinMaxSize(QSizeF(w, w / ratio), minSize());
    // Without a loader the material is used as it was passed. With one, an empty result means it
    // could not be loaded, and nothing is added.
    std::optional<model::KELMaterialItem> loaded = material;
    if (hooks.loadMaterial) {
        auto loading = hooks.loadMaterial(material);
        loaded = co_await std::move(loading);
    }
    if (!loaded || !has(tab)) co_return false;
    auto& self = getOrAdd(tab);
    auto e = baseItem(EditType::decal, model::ScaleMode::equal, size, self.startOffset(size));
    e.materialItem = *loaded;
    self.putDrawItem(e);
    if (self.hooks.materialAdded) self.hooks.materialAdded(*loaded);
    if (self.hooks.closeLoading) self.hooks.closeLoading();
    co_return true;
}

QCoro::Task<void> CanvasStateShareDrawManager::upDataDitherOrParams(
    std::shared_ptr<const rj::dithers::DitherAlg> alg) {
    if (refuseEdit()) co_return;
    const auto cur = currentItem();
    if (!cur || !model::isRealPicture(*cur)) co_return;
    const QString tab = tabId_;
    // Copied before the wait, because the selection may change in the meantime; the result is
    // still meant for this element.
    const DrawAttributeItem e = *cur;
    if (hooks.showLoading) hooks.showLoading();
    // A newer request cancels this one's delivery; the dithering itself runs to its end.
    auto op = canvasState().upDataCancelableOperation(
        model::PictureDither::resetDitherArgToModel(e.pictureItem->imageModel, e.size, alg));
    auto waiting = op->valueOrCancellation();
    std::optional<model::EditAndFilterModel> m;
    try {
        m = co_await std::move(waiting);
    } catch (const std::exception& ex) {
        qWarning() << "picture not dithered:" << ex.what();
    }
    if (!has(tab)) co_return;
    auto& self = getOrAdd(tab);
    if (self.hooks.closeLoading) self.hooks.closeLoading();
    // Empty after a cancellation and after a failure. In both cases the element keeps its present
    // picture.
    if (!m) co_return;
    self.upDataBasic({.checkedItem = e,
                      .addRecord = true,
                      .changes = {.pictureItem = model::KELPictureItem{.imageModel = *m}}});
}

// The element is taken by value, so it stays intact while the editor is open. Its size and picture
// change together in one recorded step, and just when the dithering gave a result.
QCoro::Task<void> CanvasStateShareDrawManager::modifyPictureData(DrawAttributeItem e) {
    if (refuseEdit() || e.locked || !model::isRealPicture(e) || !hooks.editPicture) co_return;
    const QString tab = tabId_;
    canvasState().hideMenu();
    // Editing starts from the stored origin picture and not from the dithered one, so repeated
    // edits do not dither an already dithered image.
    const auto source = e.pictureItem->imageModel.originImageModel;
    auto editing = hooks.editPicture(source.fileBytes);
    const std::optional<QByteArray> edited = co_await std::move(editing);
    if (!edited || !has(tab)) co_return;
    auto& self = getOrAdd(tab);
    if (self.hooks.showLoading) self.hooks.showLoading();
    std::optional<model::EditAndFilterModel> m;
    try {
        const auto header = rj::dithers::PictureCodec::probe(*edited);
        const QSizeF size = self.pictureSize(
            {.fileBytes = *edited, .width = header.size.width(), .height = header.size.height()});
        auto dithering = pictureModel(*edited, source, size, e.pictureItem->imageModel.ditherAlg);
        m = co_await std::move(dithering);
    } catch (const std::exception& ex) {
        qWarning() << "edited picture not used:" << ex.what();
    }
    if (!has(tab)) co_return;
    // A second lookup, because the dithering was awaited after the first and the earlier reference
    // may be stale.
    auto& again = getOrAdd(tab);
    if (m && m->afterDitherImageModel && m->ditherAlg) {
        again.upDataBasic(
            {.checkedItem = e,
             .addRecord = true,
             .changes = {.size = model::PictureDither::dot12ToSizeMm(*m->afterDitherImageModel),
                         .pictureItem = model::KELPictureItem{.imageModel = *m}}});
    }
    if (again.hooks.closeLoading) again.hooks.closeLoading();
}

model::KELShapeItem CanvasStateShareDrawManager::shapeItemDef(model::ShapeType type) const {
    // Stroke width follows the label's scale; rounded rectangles start with a corner of 3 and the
    // other shapes with none.
    return {.strokeWidth = KELShapeUtilsItem::strokeWidth(progressScale()),
            .shapeType = type,
            .isDash = false,
            .dashValues = QString(),
            .roundedCorner = type == model::ShapeType::roundedRectangle ? 3.0 : 0.0};
}

void CanvasStateShareDrawManager::putDrawShape(model::ShapeType type) {
    const auto shape = shapeItemDef(type);
    const auto mode = shapeScaleMode(type);
    // The size starts from the label and is then normalised for the shape, keeping the proportions
    // for types whose scale mode is equal.
    const QSizeF size = normalizedShapeSize(
        shape, KELShapeItemDy::getNewItemSize(shape, labelSize()), mode == model::ScaleMode::equal);
    auto e = baseItem(EditType::shape, mode, size, startOffset(size));
    e.shapeItem = shape;
    putDrawItem(e);
}

// Adds a text below what is already on the label: its top sits at the lowest edge of the shown
// elements, or at 0 on an empty label. It takes 90 percent of the width, centred: a label 50 wide
// gives 45, starting at 2.5. The result is the element as built here, not as the state stored it.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::putExcelBindingText(
    const QString& content) {
    if (refuseEdit()) return std::nullopt;
    const auto text = textItemDef(content);
    const QSizeF label = labelSize();
    const double w = label.width() * 0.9;
    const QSizeF size(w, textSize(text, EditType::text).height());
    const DrawList shown = model::showList(canvasState().drawList());
    const double y = shown.isEmpty() ? 0 : model::DrawAttributesList::itemMaxY(shown);
    auto e = baseItem(EditType::text, model::ScaleMode::widthOnly, size,
                      QPointF((label.width() - w) / 2, y));
    e.textItem = text;
    putDrawItem(e);
    return e;
}

// ---- property edits

std::optional<DrawAttributeItem> CanvasStateShareDrawManager::upDateDrawText(const TextEdit& t) {
    // Applies one set of text changes to every selected element and takes a single undo record at
    // the end. Fields not given keep each element's own value. The result is that of the last
    // element handled.
    if (refuseEdit()) return std::nullopt;
    if (!hasSelected()) return std::nullopt;
    std::optional<DrawAttributeItem> last;
    for (const auto& e : selectedList()) {
        // Elements without text take just the colour and the reverse setting, so a mixed selection
        // can be recoloured in one go.
        if (!isTextBearing(e)) {
            model::DrawAttributeItem::Changes c;
            c.reverseWrite = t.reverseWrite;
            if (t.textStyle && t.textStyle->color) c.color = *t.textStyle->color;
            last = upDataBasic({.checkedItem = e, .addRecord = false, .changes = c});
            continue;
        }
        model::KELTextItem text = *e.textItem;
        model::TextStyle style = text.textStyle;
        // Set when a change affects how much room the glyphs take, and used below to switch the
        // text to scaled calculation. Colour and alignment do not count.
        bool remeasure = t.string || t.lineHeight || t.fontPaths || t.clearFontRef;
        // The family that goes with a font change: the reference's file, else the first
        // path's, without extension.
        std::optional<QString> family;
        if (t.fontPaths || t.clearFontRef) {
            // Clearing wins over a reference that was passed in. If neither is asked for, the
            // element's own reference still names the family.
            const auto ref = t.clearFontRef ? std::nullopt : t.fontRef ? t.fontRef : text.fontRef;
            const auto paths = t.clearFontRef ? std::nullopt : t.fontPaths;
            if (ref) {
                family = QFileInfo(ref->fileName).completeBaseName();
            } else if (paths && !paths->isEmpty() && !paths->first().isEmpty()) {
                family = QFileInfo(paths->first()).completeBaseName();
            } else {
                // An empty string means that the family is to be removed, while an unset optional
                // means that the font was not part of the change.
                family = QString();
            }
        }
        if (const auto& g = t.textStyle) {
            if (g->fontSize) style.fontSize = g->fontSize;
            if (g->fontStyle) style.fontStyle = g->fontStyle;
            if (g->fontWeight) style.fontWeight = g->fontWeight;
            if (g->decoration) style.decoration = g->decoration;
            if (g->height) style.height = g->height;
            if (g->letterSpacing) style.letterSpacing = g->letterSpacing;
            if (g->color) style.color = g->color;
            if (g->fontFamily) style.fontFamily = g->fontFamily;
            remeasure = remeasure || g->fontSize || g->letterSpacing || g->wordSpacing ||
                        g->fontWeight || g->fontStyle || g->decoration || g->height;
        }
        // Comes after the style fields are merged, so the family that belongs to a font change
        // overrides one given in the style.
        if (family) style.fontFamily = family->isEmpty() ? std::nullopt : family;
        text.textStyle = style;
        if (t.fontPaths) text.fontPaths = *t.fontPaths;
        if (t.fontRef || t.clearFontRef) {
            text = model::withFont(text, t.clearFontRef ? std::nullopt : t.fontRef);
        }
        if (t.alignment) text.alignment = *t.alignment;
        if (t.string) text.content = *t.string;
        if (t.lineHeight) text.lineHeight = *t.lineHeight;
        if (remeasure) text.sizeCalcMode = model::TextCalcMode::scaled;
        model::DrawAttributeItem::Changes c{.reverseWrite = t.reverseWrite, .textItem = text};
        // The element's own colour is kept equal to that of its text, with black where the style
        // has none.
        c.color = style.color.value_or(Color::black());
        // Measured for every text change. For codes the result is empty and the size stays as it
        // is.
        c.size = textSizeIn(hooks.measureIn, text, e.editType, e.size);
        last = upDataBasic({.checkedItem = e, .addRecord = false, .changes = c});
    }
    upDataMultipleBoxRect();
    // The run name lets consecutive typing be recorded as a run; an empty one takes an ordinary
    // record.
    addMultipleHistory(true, t.run);
    return last;
}

// Sends a style with a single field set, so upDateDrawText() leaves the others alone. Switching
// off writes an explicit normal value, since an unset field would mean no change.
void CanvasStateShareDrawManager::upDataFontStyle(bool on, FontStyleType type) {
    model::TextStyle s;
    s.fontFeatures.clear();
    switch (type) {
        case FontStyleType::bold:
            s.fontWeight = on ? FontWeight::w700 : FontWeight::w400;
            break;
        case FontStyleType::underLine:
            s.decoration = on ? TextDecoration::underline : TextDecoration::none;
            break;
        case FontStyleType::italic:
            s.fontStyle = on ? FontStyle::italic : FontStyle::normal;
            break;
    }
    upDateDrawText({.textStyle = s});
}

std::optional<DrawAttributeItem> CanvasStateShareDrawManager::upDateDrawDate(
    const model::KELDateItem::Changes& changes) {
    if (refuseEdit()) return std::nullopt;
    const auto e = currentItem();
    if (!e || !model::isRealDate(*e)) return std::nullopt;
    // The text is derived from the merged date, so both go into the same change; storing one
    // without the other would show an outdated string.
    const model::KELDateItem date = e->dateItem->copyWith(changes);
    model::KELTextItem text = *e->textItem;
    text.content = model::KeLDateItemArg::showDateTimeText(date);
    text.sizeCalcMode = model::TextCalcMode::scaled;
    const auto size = textSizeIn(hooks.measureIn, text, e->editType, e->size);
    return upDataBasic({.checkedItem = e,
                        .addRecord = true,
                        .changes = {.size = size, .textItem = text, .dateItem = date}});
}

void CanvasStateShareDrawManager::upDataCode(
    std::optional<model::CodeEncodingType> barCodeType,
    std::optional<model::PTextPosition> textPosition,
    std::optional<model::CodeTextAlignment> textAlignment) {
    if (refuseEdit()) return;
    const auto e = currentItem();
    if (!e || !model::isRealCode(*e)) return;
    model::KELCodeItem code = *e->codeItem;
    // The previous type is kept because the height is adjusted only when PDF417 is entered or
    // left: a code of 20 by 20 becomes 20 by 10, and 20 by 20 again on the way back. Other changes
    // of type keep the size.
    const auto before = code.barCodeType;
    if (barCodeType) code.barCodeType = *barCodeType;
    if (textPosition) code.textPosition = *textPosition;
    if (textAlignment) code.textAlignment = *textAlignment;
    QSizeF size = e->size;
    const auto pdf = model::CodeEncodingType::pdf417;
    if (code.barCodeType == pdf && before != pdf) size = QSizeF(size.width(), size.width() / 2);
    if (code.barCodeType != pdf && before == pdf) size = QSizeF(size.width(), size.width());
    upDataBasic({.checkedItem = e, .addRecord = true, .changes = {.size = size, .codeItem = code}});
}

void CanvasStateShareDrawManager::upDateDrawSerialNumber(std::optional<QString> prefix,
                                                         std::optional<QString> suffix,
                                                         std::optional<QString> startNumberStr,
                                                         std::optional<std::int64_t> interval) {
    if (refuseEdit()) return;
    const auto e = currentItem();
    if (!e || !model::isRealSerialNumber(*e)) return;
    // Settings that are not given keep their value. The shown text is then derived from the merged
    // settings and measured again.
    const auto serial = e->serialNumberItem->copyWith({.prefixStr = prefix,
                                                       .suffixStr = suffix,
                                                       .startNumber = startNumberStr,
                                                       .interval = interval});
    model::KELTextItem text = *e->textItem;
    text.content = model::KelSerialNumberItemArg::showTextString(serial);
    text.sizeCalcMode = model::TextCalcMode::scaled;
    const auto size = textSizeIn(hooks.measureIn, text, e->editType, e->size);
    upDataBasic({.checkedItem = e,
                 .addRecord = true,
                 .changes = {.size = size, .textItem = text, .serialNumberItem = serial}});
}

// ---- fonts

QCoro::Task<void> CanvasStateShareDrawManager::rotateBgImage() {
    if (refuseEdit()) co_return;
    const QString tab = tabId_;
    // Read before the wait, because resetDirection() below clears the rotation once the background
    // has taken it over.
    const double angle = canvasState().canvasRotateAngle();
    auto turning = EditSaveTemplateState::rotateBgImage(tab, angle);
    co_await std::move(turning);
    if (!has(tab)) co_return;
    auto& self = getOrAdd(tab);
    const auto* st = EditSaveTemplateState::find(tab);
    // The label's size is reported only if there was a turn to apply and the template state still
    // exists.
    if (angle != 0 && st && self.hooks.recordLabelSize) self.hooks.recordLabelSize(st->canvasInfo);
    self.canvasState().resetDirection();
}

// The widest stroke the paper allows. A line is limited by the side it thickens towards, which is
// the label's width for a vertical line and its height otherwise. With 12 units on that side and 4
// for spacing the limit is 8; on large labels it is 10, and it does not go below 0.
double CanvasStateShareDrawManager::paperMaxStrokeWidth(const DrawAttributeItem& e) const {
    if (!e.shapeItem) return 10;
    if (e.shapeItem->shapeType != model::ShapeType::line) {
        return ShapeSizingConfig::maxStrokeWidth(labelSize());
    }
    const QSizeF l = labelSize();
    const double side = model::znIsVerticalAngle(e.angle) ? l.width() : l.height();
    return std::min(10.0, std::max(0.0, side - KELShapeUtilsItem::allLineSpace(progressScale())));
}

void CanvasStateShareDrawManager::upDataDrawShape(std::optional<double> strokeWidth,
                                                  std::optional<QString> dashValues,
                                                  std::optional<double> roundedCorner) {
    if (refuseEdit()) return;
    const auto cur = currentItem();
    if (!cur || cur->editType != EditType::shape || !cur->shapeItem) return;
    const DrawAttributeItem& e = *cur;
    model::KELShapeItem shape = *e.shapeItem;
    if (strokeWidth) shape.strokeWidth = *strokeWidth;
    if (dashValues) {
        // The dash flag follows the pattern, so an empty pattern switches back to a solid stroke.
        shape.dashValues = *dashValues;
        shape.isDash = !dashValues->isEmpty();
    }
    // A plain rectangle has square corners whatever radius was passed in.
    if (shape.shapeType == model::ShapeType::rectangle) {
        shape.roundedCorner = 0.0;
    } else if (roundedCorner) {
        shape.roundedCorner = *roundedCorner;
    }
    const bool keep = shapeScaleMode(shape.shapeType) == model::ScaleMode::equal;
    // The size depends on the stroke width, so this is run again if the stroke is cut back below.
    const auto sizeFor = [&](const model::KELShapeItem& s) {
        return normalizedShapeSize(
            s, KELShapeItemDy::getNewItemSize(s, labelSize(), e, s.strokeWidth), keep);
    };
    QSizeF size = sizeFor(shape);
    if (strokeWidth) {
        // The paper's limit, but never thinner than what the shape already has.
        const double paperCap = std::floor((paperMaxStrokeWidth(e) + 1e-9) * 10) / 10;
        // Example: with a limit of 5 and a present stroke of 6, asking for 8 gives 6, so the call
        // does not make the line thinner than it was.
        const double cap = std::max(paperCap, e.shapeItem->strokeWidth);
        if (*strokeWidth > cap) {
            shape.strokeWidth = cap;
            size = sizeFor(shape);
        }
    }
    // Done after the stroke limit, because the shape has to be normalised for the size that is
    // finally stored.
    shape = ShapeItemCompatibility::normalizedShapeForSize(shape, size);
    model::DrawAttributeItem::Changes c{.shapeItem = shape};
    // The origin is adjusted only along with a new size, to hold the visible corner in place; a
    // change of dash alone leaves the position untouched.
    if (size != e.size) {
        c.size = size;
        c.origin = pinnedOriginForSize(e, size);
    }
    upDataBasic({.checkedItem = e, .addRecord = true, .changes = c});
}

// True means that the textItem is present, so callers can dereference it without another test.
bool CanvasStateShareDrawManager::isTextBearing(const DrawAttributeItem& e) {
    switch (e.editType) {
        case EditType::text:
        case EditType::oneCode:
        case EditType::twoCode:
        case EditType::serialNumber:
        case EditType::date:
            return e.textItem.has_value();
        default:
            return false;
    }
}

model::TextStyle CanvasStateShareDrawManager::textStyleWithoutFontFamily(
    const model::TextStyle& style) {
    model::TextStyle s = style;
    s.fontFamily.reset();
    return s;
}

void CanvasStateShareDrawManager::refreshFontFamilies(const QHash<QString, QString>& idToFamily) {
    // Walks the whole list and not just the selection. It is held in a local, since the updates
    // change the state's own list.
    const DrawList all = canvasState().drawList();
    for (const auto& e : all) {
        // An id missing from the map yields an empty string, which leaves the element's family as
        // it is.
        const QString family = idToFamily.value(e.id);
        if (family.isEmpty() || !isTextBearing(e)) continue;
        model::KELTextItem text = *e.textItem;
        text.textStyle.fontFamily = family;
        model::DrawAttributeItem::Changes c{.textItem = text};
        c.size = textSizeIn(hooks.measureIn, text, e.editType, e.size);
        // Showing a loaded font is not an edit, so it takes no undo step and is let through on a
        // read-only tab.
        upDataBasic({.checkedItem = e, .addRecord = false, .changes = c, .displayOnly = true});
    }
}

void CanvasStateShareDrawManager::useDefaultFontFamilies(const QSet<QString>& ids) {
    const DrawList all = canvasState().drawList();
    for (const auto& e : all) {
        // Elements without a family already use the default, so they are neither updated nor
        // measured again.
        if (!ids.contains(e.id) || !isTextBearing(e) || !e.textItem->textStyle.fontFamily) {
            continue;
        }
        model::KELTextItem text = *e.textItem;
        text.textStyle = textStyleWithoutFontFamily(text.textStyle);
        model::DrawAttributeItem::Changes c{.textItem = text};
        // The default face has other glyph widths, so the box is measured again along with the
        // change.
        c.size = textSizeIn(hooks.measureIn, text, e.editType, e.size);
        upDataBasic({.checkedItem = e, .addRecord = false, .changes = c, .displayOnly = true});
    }
}

// Works on a copy and does not touch the canvas state. An element loses its font reference and
// family as soon as one of the paths it would load is unusable. Elements with no reference, or
// with one of unknown source, are left alone.
DrawList CanvasStateShareDrawManager::withoutUnusableFonts(const DrawList& list,
                                                           const QSet<QString>& unusablePaths) {
    if (unusablePaths.isEmpty()) return list;
    DrawList out = list;
    for (auto& e : out) {
        if (!e.textItem || !e.textItem->fontRef ||
            e.textItem->fontRef->source == model::KelFontSource::unknown) {
            continue;
        }
        const QStringList paths = model::fontLoadPaths(*e.textItem);
        const bool unusable = std::any_of(paths.begin(), paths.end(), [&](const QString& p) {
            return unusablePaths.contains(p);
        });
        if (!unusable) continue;
        model::KELTextItem text = model::withFont(*e.textItem, std::nullopt);
        text.textStyle = textStyleWithoutFontFamily(text.textStyle);
        e.textItem = text;
    }
    return out;
}

QCoro::Task<void> CanvasStateShareDrawManager::upDataFontName(
    bool clearFontRef, QStringList fontPaths, std::optional<model::KelFontRef> fontRef) {
    if (refuseEdit()) co_return;
    const QString tab = tabId_;
    // The font is loaded before it is applied, so that the measuring which follows can use its
    // real glyph widths.
    if (!fontPaths.isEmpty() && !fontPaths.first().isEmpty() && hooks.loadLocalFont) {
        auto loading = hooks.loadLocalFont(fontPaths.first());
        co_await std::move(loading);
        // The tab may have closed while the file was read; `this` went with it.
        if (!has(tab)) co_return;
    }
    getOrAdd(tab).applyFontName(clearFontRef, fontPaths, fontRef);
}

void CanvasStateShareDrawManager::applyFontName(bool clearFontRef, const QStringList& fontPaths,
                                                const std::optional<model::KelFontRef>& fontRef) {
    if (refuseEdit()) return;
    // With paths the change goes through upDateDrawText(), which also works out the family name.
    // An empty list means a return to the default font, which is handled below.
    if (!fontPaths.isEmpty()) {
        upDateDrawText({.fontPaths = fontPaths, .fontRef = fontRef, .clearFontRef = clearFontRef});
        return;
    }
    for (const auto& e : selectedList()) {
        if (!isTextBearing(e)) continue;
        // Both the reference and the family have to go, because either one would still name the
        // old font.
        model::KELTextItem text = model::withFont(*e.textItem, std::nullopt);
        text.textStyle = textStyleWithoutFontFamily(text.textStyle);
        model::DrawAttributeItem::Changes c{.textItem = text};
        c.color = text.textStyle.color.value_or(Color::black());
        c.size = textSizeIn(hooks.measureIn, text, e.editType, e.size);
        upDataBasic({.checkedItem = e, .addRecord = true, .changes = c});
    }
}

// Produces the list as it looks on a given page, working on a copy so that the edited elements
// keep their own values. The measuring function is passed along because changed texts may need a
// new size.
DrawList CanvasStateShareDrawManager::dynamicToPage(const DrawList& list, std::int64_t page) const {
    DrawList out = list;
    model::DrawAttributesList::dynamicFromPage(out, page, measureFn());
    return out;
}

}  // namespace qm::editor
