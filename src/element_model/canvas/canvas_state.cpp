/*
 * Holds the editing state of each tab and runs its edits, undo records and change notices. An edit
 * notes the selection it starts from, changes drawList_ and the parallel recordForms_ together,
 * calls listChanged and then, if asked, takes a record. Records are lists of shared immutable
 * elements, and undo or redo loads one of them back into the list. recordList_ and
 * recordSelections_ also run in parallel, with currentIndex_ pointing at the record the list was
 * last taken from or restored to.
 */
#include "element_model/canvas/canvas_state.h"

#include <algorithm>

#include "element_model/canvas/element_geometry.h"
#include "element_model/canvas/keyboard_visibility_state_share.h"

namespace qm::model {

namespace {

// The map owns its states through raw pointers; deleteState is where an entry is removed and its
// state deleted.
QHash<QString, CanvasState*>& registry() {
    static QHash<QString, CanvasState*> states;
    return states;
}

}  // namespace

// ---- registry and lifecycle

CanvasState& CanvasState::state(const QString& tabId) {
    auto& states = registry();
    if (auto it = states.find(tabId); it != states.end()) return **it;
    auto* s = new CanvasState;
    states.insert(tabId, s);
    s->onInit();
    return *s;
}

void CanvasState::deleteState(const QString& tabId) {
    // The entry leaves the map before closing begins, so a slot that looks the tab up while
    // onClose emits gets a new state, not the one being destroyed.
    CanvasState* s = registry().take(tabId);
    if (!s) return;
    s->onClose();
    delete s;
}

bool CanvasState::hasState(const QString& tabId) {
    return registry().contains(tabId);
}

CanvasState::CanvasState() : menuController_(std::make_unique<PopupMenuController>()) {
    drawList_.append(DrawAttributeItem::defMultipleBox());
    recordForms_.append(nullptr);
}

CanvasState::~CanvasState() = default;

// Record 0 is the list holding just the hidden box. It makes index 0 mean that there is nothing to
// undo.
void CanvasState::onInit() {
    recordList_.append(buildRecord());
    recordSelections_.append(StepSelection{});
    observing_ = true;
}

// Listeners go first, so emptying the list reaches only slots connected to the signals. The last
// call drops listeners such slots may have added.
void CanvasState::onClose() {
    closeAll();
    clearDrawList();
    clearListeners();
}

// ---- element list and records

DrawList CanvasState::recordItems(const Record& r) {
    // Every pointer must be set; buildRecord guarantees this by filling the null slots before it
    // returns.
    DrawList out;
    out.reserve(r.size());
    for (const auto& e : r) out.append(*e);
    return out;
}

// Copies only the elements whose slot in recordForms_ is null and shares the rest with earlier
// records. With 50 elements and one changed, a record costs one element copy and 50 pointers.
CanvasState::Record CanvasState::buildRecord() {
    // Hidden elements are kept with their flag: leaving them out would delete them on undo.
    for (qsizetype i = 0; i < drawList_.size(); ++i) {
        if (recordForms_.at(i)) continue;
        DrawAttributeItem copy = drawList_.at(i);
        // Selection and the box's visibility are normalised, so lists that differ only in these
        // compare equal in sameRecord.
        copy.selected = false;
        if (copy.editType == EditType::multipleBox) copy.isShow = false;
        recordForms_[i] = std::make_shared<const DrawAttributeItem>(std::move(copy));
    }
    return recordForms_;
}

CanvasState::ChangeBatch::ChangeBatch(CanvasState& state) : state_(&state) {
    ++state.openBatches_;
}

// The QPointer is null if the state was deleted while the batch was open. Only the batch that
// brings the count to 0 notifies, and it clears the flag first, so a change made by a listener
// then notifies by itself.
CanvasState::ChangeBatch::~ChangeBatch() {
    if (!state_ || --state_->openBatches_ > 0 || !state_->changedInBatch_) return;
    state_->changedInBatch_ = false;
    state_->notifyListChanged();
}

// Call this after drawList_ and recordForms_ are both updated, because listeners run at once when
// no batch is open.
void CanvasState::listChanged() {
    if (!observing_) return;
    if (openBatches_ > 0) {
        changedInBatch_ = true;
        return;
    }
    notifyListChanged();
}

void CanvasState::notifyListChanged() {
    emit drawListChanged();
    // Copies: a listener may add or remove listeners while it runs.
    const auto lists = listListeners_;
    for (const auto& [handle, f] : lists) f(drawList_);
    if (selectionListeners_.empty()) return;
    // Taken after the list listeners ran, so selection changes they made are included. Selection
    // listeners run on every list change, even when the selection stayed the same.
    const DrawList selected = model::selectedList(drawList_);
    const auto sels = selectionListeners_;
    for (const auto& [handle, f] : sels) f(selected);
}

// Outside a batch this notifies twice, for the empty list and for the new one, both before the old
// records are replaced.
void CanvasState::initDrawList(const DrawList& items) {
    clearDrawList();
    resetList(items);
    recordList_.clear();
    recordList_.append(buildRecord());
    recordSelections_ = {StepSelection{}};
    editStartSelection_.reset();
    run_.clear();
    setCurrentIndex(0);
}

void CanvasState::clearDrawList() {
    drawList_.clear();
    recordForms_.clear();
    listChanged();
}

void CanvasState::resetList(const DrawList& items) {
    drawList_ = items;
    // One null slot per element, so the next record copies them all afresh.
    recordForms_ = Record(items.size());
    listChanged();
}

void CanvasState::putItem(bool addRecord, const DrawAttributeItem& item) {
    // Must come before the append, or an item that arrives selected would count as selected before
    // the edit.
    noteEditStart();
    drawList_.append(item);
    recordForms_.append(nullptr);
    listChanged();
    if (addRecord) addRecordList();
}

std::optional<DrawAttributeItem> CanvasState::upDateDrawItem(bool addRecord,
                                                             const DrawAttributeItem& checkedItem,
                                                             DrawAttributeItem::Changes changes) {
    const auto it =
        std::find_if(drawList_.cbegin(), drawList_.cend(),
                     [&](const DrawAttributeItem& e) { return e.id == checkedItem.id; });
    // When the id is not found, the index equals the list size, which updateAt turns away as out
    // of range.
    return updateAt(it - drawList_.cbegin(), addRecord, checkedItem, std::move(changes));
}

std::optional<DrawAttributeItem> CanvasState::upDateDrawItemAt(qsizetype index, bool addRecord,
                                                               DrawAttributeItem::Changes changes) {
    if (index < 0 || index >= drawList_.size()) return std::nullopt;
    // A copy: the element's place in the list is written below.
    const DrawAttributeItem item = drawList_.at(index);
    return updateAt(index, addRecord, item, std::move(changes));
}

// The new value is built from checkedItem, the caller's copy, and not from the element in the
// list; whatever that copy holds replaces what the list has.
std::optional<DrawAttributeItem> CanvasState::updateAt(qsizetype index, bool addRecord,
                                                       const DrawAttributeItem& checkedItem,
                                                       DrawAttributeItem::Changes changes) {
    if (!changes.locked && checkedItem.locked && !changes.isShow && !changes.selected) {
        return currentItem();
    }
    changes.id.reset();
    changes.materialItem.reset();
    const DrawAttributeItem updated = checkedItem.copyWith(changes);
    // A change beyond the selection (and the box that follows it) begins an edit.
    if (checkedItem.editType != EditType::multipleBox) {
        // With the old selection flag put back, a pure selection change compares equal and starts
        // no edit. This has to run before the list is written, since noteEditStart reads the
        // selection from it.
        DrawAttributeItem unselected = updated;
        unselected.selected = checkedItem.selected;
        if (!(unselected == checkedItem)) noteEditStart();
    }
    if (index < 0 || index >= drawList_.size()) return checkedItem;
    drawList_[index] = updated;
    // Without the null, the next record would reuse the element's old form and miss this change.
    recordForms_[index] = nullptr;
    listChanged();
    if (addRecord) addRecordList();
    return updated;
}

namespace {
// Two records show the same elements: shared ones, or equal copies.
bool sameRecord(const CanvasState::Record& a, const CanvasState::Record& b) {
    // The size test comes first because this form of std::equal would otherwise read past the end
    // of a shorter b. Equal pointers spare the comparison of values.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return x == y || *x == *y; });
}
}  // namespace

// Typing a, ab, abc under one run name appends a record for the first call and rewrites that same
// record for the next two, so one undo removes all three letters. The run continues only while its
// record is both the current and the last one.
void CanvasState::addRunRecord(const QString& run) {
    const bool continues = !run.isEmpty() && run == run_ && currentIndex_ > 0 &&
                           currentIndex_ == recordList_.size() - 1;
    if (!continues) {
        addRecordList();
        // Set after addRecordList, which clears run_.
        run_ = run;
        return;
    }
    recordList_[currentIndex_] = buildRecord();
    // Typed back to where the run began: the step changes nothing, so it goes.
    const Record& before = recordList_.at(currentIndex_ - 1);
    const Record& now = recordList_.at(currentIndex_);
    if (sameRecord(before, now)) {
        // The references before and now point into recordList_ and must not be used from here on.
        recordList_.removeLast();
        recordSelections_.resize(recordList_.size());
        run_.clear();
        setCurrentIndex(currentIndex_ - 1);
        return;
    }
    QStringList ids;
    for (const auto& e : selectedList()) ids.append(e.id);
    recordSelections_.resize(recordList_.size());
    // Only the after side moves on; the before side stays as it was when the run began.
    recordSelections_[currentIndex_].after = ids;
    editStartSelection_.reset();
}

void CanvasState::addRecordList() {
    run_.clear();
    if (currentIndex_ < recordList_.size() - 1) {
        // A record taken after an undo drops the redo steps: at index 2 of 5 records, 3 and 4 go
        // and the new one becomes 3.
        recordList_.erase(recordList_.begin() + currentIndex_ + 1, recordList_.end());
    }
    recordSelections_.resize(recordList_.size());
    recordList_.append(buildRecord());
    QStringList ids;
    for (const auto& e : selectedList()) ids.append(e.id);
    // Without a noted edit start, the current selection serves as both sides.
    recordSelections_.append(StepSelection{editStartSelection_.value_or(ids), ids});
    editStartSelection_.reset();
    // The 101st record pushes out the oldest one together with its selections, so both lists stay
    // aligned. At the limit the index stays 99, and currentIndexChanged is then not emitted.
    if (recordList_.size() > kMaxRecords) {
        recordList_.removeFirst();
        recordSelections_.removeFirst();
    }
    setCurrentIndex(int(recordList_.size()) - 1);
}

CanvasState::StepSelection CanvasState::recordSelection(int index) const {
    return index >= 0 && index < recordSelections_.size() ? recordSelections_.at(index)
                                                          : StepSelection{};
}

void CanvasState::noteEditStart() {
    // The first call after a record or restore wins; later changes of the same step keep that
    // selection.
    if (editStartSelection_) return;
    QStringList ids;
    for (const auto& e : selectedList()) ids.append(e.id);
    editStartSelection_ = ids;
}

// Not const, because buildRecord fills the missing record forms on the way. Selection plays no
// part in the answer.
bool CanvasState::matchesCurrentRecord() {
    if (currentIndex_ < 0 || currentIndex_ >= recordList_.size()) return false;
    return sameRecord(recordList_.at(currentIndex_), buildRecord());
}

// Moves the index only; restore is what also loads the record into the list.
void CanvasState::setCurrentIndex(int index) {
    const int v = recordList_.isEmpty() ? 0 : std::clamp(index, 0, int(recordList_.size()) - 1);
    if (v == currentIndex_) return;
    currentIndex_ = v;
    emit currentIndexChanged(v);
}

void CanvasState::undoRecord() {
    restore(currentIndex_ - 1);
}

void CanvasState::restoreRecord() {
    restore(currentIndex_ + 1);
}

// Changes not yet recorded are replaced by the record's content. The index is clamped, so an undo
// at index 0 loads record 0 again. Elements come back deselected, and selecting them again from
// recordSelection is left to the caller.
void CanvasState::restore(int index) {
    editStartSelection_.reset();
    run_.clear();
    setCurrentIndex(index);
    const Record r = recordList_.isEmpty() ? Record{} : recordList_.at(currentIndex_);
    drawList_ = recordItems(r);
    recordForms_ = r;  // the restored elements are their own record form
    listChanged();
}

bool CanvasState::canClean() const {
    return std::any_of(drawList_.begin(), drawList_.end(), [](const DrawAttributeItem& e) {
        return e.editType != EditType::multipleBox;
    });
}

// ---- listeners

int CanvasState::addListListener(ListListener f) {
    // Both kinds of listener draw from one counter, so a handle given to the wrong remove function
    // matches nothing.
    const int h = nextListenerHandle_++;
    listListeners_.emplace_back(h, std::move(f));
    return h;
}

void CanvasState::removeListListener(int handle) {
    // A listener removed during a notification can still be called in that round, because the loop
    // runs over a copy.
    std::erase_if(listListeners_, [&](const auto& p) { return p.first == handle; });
}

int CanvasState::addSelectionListener(ListListener f) {
    const int h = nextListenerHandle_++;
    selectionListeners_.emplace_back(h, std::move(f));
    return h;
}

void CanvasState::removeSelectionListener(int handle) {
    std::erase_if(selectionListeners_, [&](const auto& p) { return p.first == handle; });
}

void CanvasState::clearListeners() {
    listListeners_.clear();
    selectionListeners_.clear();
}

// ---- selection

bool CanvasState::hasSelected() const {
    return std::any_of(drawList_.begin(), drawList_.end(), [](const DrawAttributeItem& e) {
        return e.selected && e.editType != EditType::multipleBox;
    });
}

// Also true when nothing is selected; only a second selected element makes it false.
bool CanvasState::isSingleSelected() const {
    int n = 0;
    for (const auto& e : drawList_) {
        if (e.selected && e.editType != EditType::multipleBox && ++n >= 2) return false;
    }
    return true;
}

// Answers a copy of the first selected element in list order, the lowest one in the stacking.
std::optional<DrawAttributeItem> CanvasState::currentItem() const {
    for (const auto& e : drawList_) {
        if (e.selected && e.editType != EditType::multipleBox) return e;
    }
    return std::nullopt;
}

DrawAttributeItem CanvasState::multipleBoxItem() {
    for (const auto& e : drawList_) {
        if (e.editType == EditType::multipleBox) return e;
    }
    DrawAttributeItem box = DrawAttributeItem::defMultipleBox();
    // Inserting at the front shifts every element's index by one, so indices taken earlier no
    // longer fit. No record is taken.
    drawList_.prepend(box);
    recordForms_.prepend(nullptr);
    listChanged();
    return box;
}

void CanvasState::unCheckItem(const DrawAttributeItem& item) {
    if (!item.selected) return;
    // Setting selected in the changes also lets the update through for a locked element.
    DrawAttributeItem::Changes c{.selected = false};
    if (item.editType == EditType::multipleBox) c.isShow = false;
    upDateDrawItem(false, item, c);
}

void CanvasState::unCheckList() {
    // Walks by index because each update writes into the list, and e must not be used after it.
    // Outside a batch, each deselected element notifies separately.
    for (qsizetype i = 0; i < drawList_.size(); ++i) {
        const DrawAttributeItem& e = drawList_.at(i);
        if (!e.selected) continue;
        DrawAttributeItem::Changes c{.selected = false};
        if (e.editType == EditType::multipleBox) c.isShow = false;
        upDateDrawItemAt(i, false, c);
    }
}

void CanvasState::unCheckSingle() {
    if (multiple_) return;
    const DrawList selected = selectedList();
    if (selected.size() == 1) unCheckItem(selected.first());
}

QRectF CanvasState::getMultipleBoxRect(const QMarginsF& insets) const {
    std::optional<QRectF> frame;
    for (const auto& e : drawList_) {
        if (!e.selected || e.editType == EditType::multipleBox) continue;
        const QRectF b = rotatedAabb(e);
        if (!frame) {
            frame = b;
        } else {
            // Joined by hand because QRectF::united ignores a null rectangle, while here an
            // element without size still counts. Bounds (0,0)-(10,10) and (5,20)-(15,30) give
            // (0,0)-(15,30).
            frame =
                QRectF(QPointF(std::min(frame->left(), b.left()), std::min(frame->top(), b.top())),
                       QPointF(std::max(frame->right(), b.right()),
                               std::max(frame->bottom(), b.bottom())));
        }
    }
    if (!frame) return QRectF(0, 0, 0, 0);
    return znAugmentInsets(*frame, insets);
}

QRectF CanvasState::getSelectItemRect(const QMarginsF& insets) const {
    if (isSingleSelected()) {
        const auto item = currentItem();
        // The insets apply only to the multiple frame, not to a single element's bounds.
        return item ? rotatedAabb(*item) : QRectF(0, 0, 0, 0);
    }
    return getMultipleBoxRect(insets);
}

// ---- view state

void CanvasState::setCanvasScale(double s) {
    // An unchanged value emits nothing, so a view that writes back what it was just told causes no
    // loop.
    if (s == canvasScale_) return;
    canvasScale_ = s;
    emit canvasScaleChanged(s);
}

void CanvasState::setCanvasPosition(QPointF p) {
    // QPointF's == is approximate, so a move within its tolerance is dropped.
    if (p == canvasPosition_) return;
    canvasPosition_ = p;
    emit canvasPositionChanged(p);
}

void CanvasState::setMoving(bool m) {
    if (m == moving_) return;
    moving_ = m;
    emit movingChanged(m);
}

void CanvasState::setMultiple(bool m) {
    if (m == multiple_) return;
    multiple_ = m;
    emit multipleChanged(m);
}

void CanvasState::setMultipleAlignInCanvas(bool m) {
    if (m == multipleAlignInCanvas_) return;
    multipleAlignInCanvas_ = m;
    emit multipleAlignInCanvasChanged(m);
}

void CanvasState::resetDirection() {
    if (canvasRotateDirection_ == 0) return;
    canvasRotateDirection_ = 0;
    emit canvasRotateDirectionChanged(0);
}

int CanvasState::invertCanvasRotateDirection() {
    // Runs 0, 1, 2, 3 and back to 0, which is 0, 90, 180 and 270 degrees.
    canvasRotateDirection_ = (canvasRotateDirection_ + 1) % 4;
    emit canvasRotateDirectionChanged(canvasRotateDirection_);
    return canvasRotateDirection_;
}

void CanvasState::closeCancelableOperation() {
    // cancel() runs the job's callbacks and resumes its waiters at once, while the pointer still
    // refers to it. The signal follows even when no job was pending.
    if (cancelableOperation_) cancelableOperation_->cancel();
    cancelableOperation_.reset();
    emit cancelableOperationChanged();
}

void CanvasState::closeAll() {
    clearListeners();
    KeyboardVisibilityStateShare::unfocus();
    hideMenu();
    closeCancelableOperation();
}

QPointF toCanvasLocal(QPointF global, const CanvasState& state) {
    // The view pointer turns null once the view is destroyed, which keeps a mapping function left
    // behind from being called.
    if (!state.canvasKey.view || !state.canvasKey.mapFromGlobal) return global;
    return state.canvasKey.mapFromGlobal(global);
}

}  // namespace qm::model

#include "moc_canvas_state.cpp"
