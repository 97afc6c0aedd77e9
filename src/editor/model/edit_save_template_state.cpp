#include "editor/model/edit_save_template_state.h"

#include <QHash>
#include <memory>
#include <stdexcept>

namespace qm::editor {

namespace {
QHash<QString, std::shared_ptr<EditSaveTemplateState>>& registry() {
    static QHash<QString, std::shared_ptr<EditSaveTemplateState>> r;
    return r;
}
}  // namespace

EditSaveTemplateState::EditSaveTemplateState(const CanvasArgItem& arg)
    : canvasInfo(arg.patternModel.canvasInfo), arg_(arg) {}

EditSaveTemplateState& EditSaveTemplateState::initState(const CanvasArgItem& arg,
                                                        const QString& tabId) {
    auto s = std::shared_ptr<EditSaveTemplateState>(new EditSaveTemplateState(arg));
    registry().insert(tabId, s);
    return *s;
}

EditSaveTemplateState* EditSaveTemplateState::find(const QString& tabId) {
    const auto it = registry().constFind(tabId);
    return it == registry().constEnd() ? nullptr : it->get();
}

EditSaveTemplateState& EditSaveTemplateState::state(const QString& tabId) {
    if (auto* s = find(tabId)) return *s;
    throw std::logic_error("no editing state for tab " + tabId.toStdString());
}

void EditSaveTemplateState::deleteState(const QString& tabId) {
    registry().remove(tabId);
}

bool EditSaveTemplateState::isReadOnly() const {
    // The write result wins: a document we can write back is editable even when reading it
    // found features we do not know.
    const auto& m = arg_.patternModel;
    const auto& r = m.writeCompat ? m.writeCompat : m.compat;
    if (!r) return false;
    return r->level == compat::TemplateCompatLevel::danger ||
           r->level == compat::TemplateCompatLevel::blocked;
}

bool EditSaveTemplateState::isEffectivelyUnchangedComparedTo(
    const model::PatternModel& current) const {
    if (!prePatternModel) return true;
    if (prePatternModel->isOnlyRealTimeDateUpdatedComparedTo(current)) return true;
    return prePatternModel->isNoChange(current);
}

}  // namespace qm::editor
