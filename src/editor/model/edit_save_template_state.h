#pragma once
// What one editor tab edits and how it was entered; one per tab, looked up by tab id.

#include <qcorotask.h>

#include <QSizeF>
#include <QString>
#include <optional>

#include "compat/pattern_model.h"

namespace qm::editor {

enum class EnterEditType { create, localMinePattern, couldMinePattern, sharePattern, share };

// What a tab is opened with.
struct CanvasArgItem {
    model::PatternModel patternModel;
    EnterEditType enterEditType = EnterEditType::create;
};

class EditSaveTemplateState {
public:
    // Replaces any state already registered under the tab id.
    static EditSaveTemplateState& initState(const CanvasArgItem& arg, const QString& tabId);
    // Throws std::logic_error when the tab has no state: a programming error.
    static EditSaveTemplateState& state(const QString& tabId);
    static EditSaveTemplateState* find(const QString& tabId);
    static void deleteState(const QString& tabId);

    const CanvasArgItem& argItem() const { return arg_; }
    model::PatternCanvasInfoModel canvasInfo;
    EnterEditType enterCanvasDrawType = EnterEditType::create;
    std::optional<model::PatternModel> prePatternModel;

    QSizeF labelSize() const { return canvasInfo.size; }
    bool isCreate() const { return enterCanvasDrawType == EnterEditType::create; }
    // Fixed for the tab's life: it reads the document the tab was opened with.
    bool isReadOnly() const;
    // No baseline yet, a change of live date values only, or an equal document.
    bool isEffectivelyUnchangedComparedTo(const model::PatternModel& current) const;
    // Turns the background picture by the angle (clockwise quarter turns); nothing without a
    // background or at 0. A picture that does not decode stays as it was; a tab closed
    // meanwhile is left alone.
    static QCoro::Task<void> rotateBgImage(QString tabId, double angle);

private:
    explicit EditSaveTemplateState(const CanvasArgItem& arg);
    CanvasArgItem arg_;
};

}  // namespace qm::editor
