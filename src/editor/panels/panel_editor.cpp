/*
 * Links the property panels to one editor tab, named by its id. Reads take the selection, the
 * elements and the canvas record from the tab's state and fall back to empty values when there is
 * none. Edits go on to the tab's draw manager, except the canvas record, which is written here
 * directly. Changes come back to the panels through the changed signal, so a panel reads again
 * instead of keeping a copy.
 */
#include "editor/panels/panel_editor.h"

#include "editor/model/edit_save_template_state.h"
#include "element_model/fonts/font_files.h"
#include "element_model/items/text_limits.h"

namespace qm::panels {

using editor::CanvasStateShareDrawManager;
using editor::EditSaveTemplateState;

DrawManagerPanelEditor::DrawManagerPanelEditor(QString tabId, Hooks hooks, QObject* parent)
    : tabId_(std::move(tabId)), hooks_(std::move(hooks)) {
    // PanelEditor declares no constructor that takes a parent, so ownership is set here.
    setParent(parent);
    // Checked once: if the tab has no canvas state yet, nothing is connected later, and only
    // changeCanvasInfo emits changed.
    if (model::CanvasState::hasState(tabId_)) {
        auto& st = model::CanvasState::state(tabId_);
        connect(&st, &model::CanvasState::drawListChanged, this, &PanelEditor::changed);
        // A label rotation swaps the label's width and height without touching the elements.
        connect(&st, &model::CanvasState::canvasRotateDirectionChanged, this,
                &PanelEditor::changed);
    }
}

DrawManagerPanelEditor::~DrawManagerPanelEditor() = default;

// Edits come through here without the hasState check that the reads make.
CanvasStateShareDrawManager& DrawManagerPanelEditor::dm() const {
    return CanvasStateShareDrawManager::getOrAdd(tabId_);
}

model::DrawList DrawManagerPanelEditor::selectedList() const {
    if (!model::CanvasState::hasState(tabId_)) return {};
    return model::CanvasState::state(tabId_).selectedList();
}

model::PatternCanvasInfoModel DrawManagerPanelEditor::canvasInfo() const {
    const auto* s = EditSaveTemplateState::find(tabId_);
    return s ? s->canvasInfo : model::PatternCanvasInfoModel{};
}

// A tab with no template state counts as editable here; changeCanvasInfo tests for the missing
// state itself.
bool DrawManagerPanelEditor::readOnly() const {
    const auto* s = EditSaveTemplateState::find(tabId_);
    return s && s->isReadOnly();
}

double DrawManagerPanelEditor::paperMaxStrokeWidth(const model::DrawAttributeItem& e) const {
    return dm().paperMaxStrokeWidth(e);
}

QStringList DrawManagerPanelEditor::labelFontPaths() const {
    if (!model::CanvasState::hasState(tabId_)) return {};
    // Taken from the whole label, not just the selection.
    QStringList paths =
        model::DrawAttributesList::fontPaths(model::CanvasState::state(tabId_).showDrawList());
    // The first of equal paths keeps its place: a, empty, b, a becomes a, b once the empty one is
    // dropped too.
    paths.removeDuplicates();
    paths.removeAll(QString());
    return paths;
}

qsizetype DrawManagerPanelEditor::labelTextLength() const {
    if (!model::CanvasState::hasState(tabId_)) return 0;
    return model::textLength(model::CanvasState::state(tabId_).showDrawList());
}

void DrawManagerPanelEditor::upDataFontName(bool clearFontRef, const QStringList& fontPaths,
                                            std::optional<model::KelFontRef> fontRef) {
    // The task is not awaited: the call may return before the font is applied, and no outcome is
    // reported to the panel.
    auto task = dm().upDataFontName(clearFontRef, fontPaths, std::move(fontRef));
    Q_UNUSED(task);
}

void DrawManagerPanelEditor::upDateDrawText(const TextEdit& e) {
    dm().upDateDrawText(e);
}

void DrawManagerPanelEditor::upDataTextStyle(const model::TextStyle& partial) {
    // Only the style is named, so the other members of the edit keep their defaults.
    dm().upDateDrawText({.textStyle = partial});
}

void DrawManagerPanelEditor::upDataFontStyle(bool on, editor::FontStyleType type) {
    dm().upDataFontStyle(on, type);
}

void DrawManagerPanelEditor::upDataCode(std::optional<model::CodeEncodingType> barCodeType,
                                        std::optional<model::PTextPosition> textPosition,
                                        std::optional<model::CodeTextAlignment> textAlignment) {
    dm().upDataCode(barCodeType, textPosition, textAlignment);
}

void DrawManagerPanelEditor::upDataBasic(const BasicEdit& b) {
    dm().upDataBasic(b);
}

void DrawManagerPanelEditor::upDateDrawDate(const model::KELDateItem::Changes& c) {
    dm().upDateDrawDate(c);
}

void DrawManagerPanelEditor::upDateDrawSerialNumber(std::optional<QString> prefix,
                                                    std::optional<QString> suffix,
                                                    std::optional<QString> startNumberStr,
                                                    std::optional<std::int64_t> interval) {
    dm().upDateDrawSerialNumber(std::move(prefix), std::move(suffix), std::move(startNumberStr),
                                interval);
}

void DrawManagerPanelEditor::upDataDitherOrParams(
    std::shared_ptr<const rj::dithers::DitherAlg> alg) {
    // Not awaited either, as with the font.
    auto task = dm().upDataDitherOrParams(std::move(alg));
    Q_UNUSED(task);
}

void DrawManagerPanelEditor::upDataDrawShape(std::optional<double> strokeWidth,
                                             std::optional<QString> dashValues,
                                             std::optional<double> roundedCorner) {
    dm().upDataDrawShape(strokeWidth, std::move(dashValues), roundedCorner);
}

void DrawManagerPanelEditor::changeCanvasInfo(const model::PatternCanvasInfoModel& info) {
    auto* s = EditSaveTemplateState::find(tabId_);
    if (!s || s->isReadOnly()) return;
    // Compared before the record is overwritten. A change to any other field leaves this false, so
    // the user's zoom and position stay.
    const bool resized =
        s->canvasInfo.size != info.size || s->canvasInfo.shapeType != info.shapeType;
    // Stored before the hooks and the signal, because a panel answering changed reads canvasInfo()
    // again.
    s->canvasInfo = info;
    if (resized && hooks_.resetInitState) hooks_.resetInitState();
    // Runs for every accepted call, resized or not; either hook may be empty.
    if (hooks_.tabDataChanged) hooks_.tabDataChanged(dm().patternModel());
    // Emitted by hand, since writing the record raises neither of the canvas signals connected in
    // the constructor.
    emit changed();
}

}  // namespace qm::panels

#include "moc_panel_editor.cpp"
