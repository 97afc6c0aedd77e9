#pragma once
// The per-tab state of one label being edited: its elements with the multi-select box, the
// bounded undo and redo records, the selection, and how the canvas is shown (zoom, pan,
// quarter turns, gesture flags, the pending cancelable job, the popup menu).
//
// One instance per editor tab, created by the first lookup of the tab id and removed when
// the tab closes. Views observe the signals; the editor performs every edit through these
// operations and decides itself when a record is taken.

#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "element_model/canvas/cancelable_operation.h"
#include "element_model/canvas/popup_menu_controller.h"
#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/draw_attributes_list.h"

namespace qm::model {

// The canvas view attached to a state: the view itself and how it maps a global position
// into the coordinates elements are laid out in. Set by the view while it is shown.
struct ViewKey {
    QPointer<QObject> view;
    std::function<QPointF(QPointF)> mapFromGlobal;
};

class CanvasState : public QObject {
    Q_OBJECT
public:
    // A record holds the list as it was, each element deselected. Element values are
    // immutable, so records share every element that did not change between them.
    using Record = QList<std::shared_ptr<const DrawAttributeItem>>;
    static constexpr int kMaxRecords = 100;
    static DrawList recordItems(const Record& r);

    // ---- registry

    // The state of the tab, created (and initialised) when the tab has none yet.
    static CanvasState& state(const QString& tabId);
    // Closes and removes the tab's state; a later lookup starts with a fresh history.
    static void deleteState(const QString& tabId);
    static bool hasState(const QString& tabId);

    ~CanvasState() override;

    ViewKey canvasKey;
    // The canvas view while one is attached.
    QObject* context() const { return canvasKey.view; }
    PopupMenuController& menuController() { return *menuController_; }

    // ---- element list and records

    const DrawList& drawList() const { return drawList_; }
    const QList<Record>& recordList() const { return recordList_; }

    // A new list that becomes the only record (index 0). The box is not added here.
    void initDrawList(const DrawList& items);
    // Empties the list, the box included. No record.
    void clearDrawList();
    // Replaces the whole list. No record.
    void resetList(const DrawList& items);
    // Appends on top of the stacking order.
    void putItem(bool addRecord, const DrawAttributeItem& item);

    // Replaces checkedItem (found by id) by a changed copy; the id and the material payload
    // of `changes` are ignored. A locked element keeps its value unless the change touches
    // its lock, visibility or selection; it then answers the first selected element. An id
    // not in the list changes nothing and answers checkedItem.
    std::optional<DrawAttributeItem> upDateDrawItem(bool addRecord,
                                                    const DrawAttributeItem& checkedItem,
                                                    DrawAttributeItem::Changes changes = {});
    // The same for the element at `index` of the list, for a walk that knows where it is.
    std::optional<DrawAttributeItem> upDateDrawItemAt(qsizetype index, bool addRecord,
                                                      DrawAttributeItem::Changes changes);

    // Each record keeps the ids of the elements selected (the box left out) before the edit
    // that led to it began and when it was taken, so that undo and redo select again what
    // the step changed.
    void addRecordList();
    // A record of a run of like edits (typing into one field): while no other record came
    // between, the run's next record replaces its last one, so the whole run is one undo step.
    void addRunRecord(const QString& run);
    // Another element was chosen: the next edit starts a new step even in the same run (the
    // caret can stay in its field while the user picks another element on the canvas).
    void endRun() { run_.clear(); }
    struct StepSelection {
        QStringList before;
        QStringList after;
    };
    StepSelection recordSelection(int index) const;
    // An edit begins: the selection now is the one its undo brings back. Changes of elements
    // call it themselves; an edit that first changes the selection calls it before.
    void noteEditStart();
    // The list equals the current record: an edit that changed nothing.
    bool matchesCurrentRecord();
    int currentIndex() const { return currentIndex_; }
    // Clamped into the records (0 when there are none).
    void setCurrentIndex(int index);
    void undoRecord();
    // Redo.
    void restoreRecord();
    bool canUndo() const { return currentIndex_ != 0; }
    bool canRedo() const { return currentIndex_ != recordList_.size() - 1; }
    bool canClean() const;

    // ---- listeners, called after every change of the list

    // Changes of the list made while a batch is open notify once, when the outermost batch
    // closes: an edit of many elements refreshes the views once, not once per element.
    class ChangeBatch {
    public:
        explicit ChangeBatch(CanvasState& state);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        QPointer<CanvasState> state_;
    };

    using ListListener = std::function<void(const DrawList&)>;
    int addListListener(ListListener f);
    void removeListListener(int handle);
    int addSelectionListener(ListListener f);
    void removeSelectionListener(int handle);
    void clearListeners();

    // ---- selection

    DrawList selectedList() const { return model::selectedList(drawList_); }
    DrawList allSelectedList() const { return model::allSelectedList(drawList_); }
    DrawList showDrawList() const { return model::showList(drawList_); }
    DrawList allShowDrawList() const { return model::allShowList(drawList_); }
    bool hasSelected() const;
    bool isSingleSelected() const;
    bool isMutSelected() const { return !isSingleSelected(); }
    std::optional<DrawAttributeItem> currentItem() const;
    // The multi-select box; inserted at the bottom of the list when it is missing.
    DrawAttributeItem multipleBoxItem();

    void unCheckList();
    void unCheckItem(const DrawAttributeItem& item);
    void unCheckSingle();

    // Frame of the selection in millimetres, grown by the insets; empty when nothing is
    // selected.
    QRectF getMultipleBoxRect(const QMarginsF& insets = {}) const;
    // The rotated bounds of the one selected element, or the multiple frame.
    QRectF getSelectItemRect(const QMarginsF& insets = {}) const;

    // ---- view state

    double canvasScale() const { return canvasScale_; }
    void setCanvasScale(double s);
    QPointF canvasPosition() const { return canvasPosition_; }
    void setCanvasPosition(QPointF p);
    bool moving() const { return moving_; }
    void setMoving(bool m);
    bool multiple() const { return multiple_; }
    void setMultiple(bool m);
    bool multipleAlignInCanvas() const { return multipleAlignInCanvas_; }
    void setMultipleAlignInCanvas(bool m);
    int canvasRotateDirection() const { return canvasRotateDirection_; }
    double canvasRotateAngle() const { return canvasRotateDirection_ * 90.0; }
    bool isCanvasRotate() const { return canvasRotateAngle() != 0; }
    void resetDirection();
    int invertCanvasRotateDirection();

    CancelableOperationBase* cancelableOperation() const { return cancelableOperation_.get(); }
    // Cancels the pending job and keeps this one as pending.
    template <class T>
    std::shared_ptr<CancelableOperation<T>> upDataCancelableOperation(QCoro::Task<T> job) {
        if (cancelableOperation_) cancelableOperation_->cancel();
        auto op = CancelableOperation<T>::fromTask(std::move(job));
        cancelableOperation_ = op;
        emit cancelableOperationChanged();
        return op;
    }
    void closeCancelableOperation();
    void hideMenu() { menuController_->hideMenu(); }
    // Releases listeners, keyboard focus, the menu and the pending job.
    void closeAll();

signals:
    void drawListChanged();
    void currentIndexChanged(int index);
    void canvasScaleChanged(double scale);
    void canvasPositionChanged(QPointF position);
    void movingChanged(bool moving);
    void multipleChanged(bool multiple);
    void multipleAlignInCanvasChanged(bool value);
    void canvasRotateDirectionChanged(int quarterTurns);
    void cancelableOperationChanged();

private:
    CanvasState();
    void onInit();
    void onClose();

    Record buildRecord();
    void listChanged();
    void notifyListChanged();
    std::optional<DrawAttributeItem> updateAt(qsizetype index, bool addRecord,
                                              const DrawAttributeItem& checkedItem,
                                              DrawAttributeItem::Changes changes);
    void restore(int index);

    std::unique_ptr<PopupMenuController> menuController_;
    DrawList drawList_;
    // The record form of each element of drawList_, made when a record needs it; null where
    // the element changed since.
    Record recordForms_;
    QList<Record> recordList_;
    QList<StepSelection> recordSelections_;
    // The selection when the first change after the last record began; none before it.
    std::optional<QStringList> editStartSelection_;
    // The run the last record belongs to; empty when it belongs to none.
    QString run_;
    int currentIndex_ = 0;
    double canvasScale_ = 1.0;
    QPointF canvasPosition_{0, 0};
    bool moving_ = false;
    bool multiple_ = false;
    std::shared_ptr<CancelableOperationBase> cancelableOperation_;
    bool multipleAlignInCanvas_ = false;
    int canvasRotateDirection_ = 0;
    bool observing_ = false;
    int openBatches_ = 0;
    bool changedInBatch_ = false;
    int nextListenerHandle_ = 1;
    std::vector<std::pair<int, ListListener>> listListeners_;
    std::vector<std::pair<int, ListListener>> selectionListeners_;
};

// The canvas view's coordinates of a global position; unchanged while no view is attached.
QPointF toCanvasLocal(QPointF global, const CanvasState& state);

}  // namespace qm::model
