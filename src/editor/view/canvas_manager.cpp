/*
 * Keeps one manager for each tab id in a function-local map and works out how the tab's label is
 * fitted into its viewport. Zoom and position themselves live in the tab's CanvasState; the
 * manager holds just the viewport size and derives the rest on each call. The initial zoom is the
 * base for the percentages, the limits and the reset.
 */
#include "editor/view/canvas_manager.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/model/edit_save_template_state.h"
#include "element_model/canvas/canvas_state.h"

namespace qm::editor {

namespace {
QHash<QString, std::shared_ptr<CanvasManager>>& instances() {
    static QHash<QString, std::shared_ptr<CanvasManager>> map;
    return map;
}
// Room left around the label at the initial zoom.
constexpr double kSideMargin = 40;
constexpr double kBottomMargin = 70;  // keeps the zoom control clear of the label
}  // namespace

// The map holds shared pointers, so a returned reference stays valid while the map grows, until
// remove() drops that tab.
CanvasManager& CanvasManager::getOrAdd(const QString& tabId) {
    auto& map = instances();
    if (auto it = map.find(tabId); it != map.end()) return **it;
    auto m = std::shared_ptr<CanvasManager>(new CanvasManager(tabId));
    map.insert(tabId, m);
    return *m;
}

void CanvasManager::remove(const QString& tabId) {
    instances().remove(tabId);
}
bool CanvasManager::has(const QString& tabId) {
    return instances().contains(tabId);
}

QSizeF CanvasManager::labelSize() const {
    if (const auto* st = EditSaveTemplateState::find(tabId_)) return st->labelSize();
    return {};
}

void CanvasManager::setViewportSize(const QSizeF& area) {
    // An empty area is ignored and the last usable one kept, 800 by 600 at first.
    if (area.width() > 0 && area.height() > 0) viewport_ = area;
}

double CanvasManager::initScale() const {
    const QSizeF label = labelSize();
    if (label.width() <= 0 || label.height() <= 0) return 1;
    const double byWidth = (viewport_.width() - 2 * kSideMargin) / label.width();
    const double byHeight = (viewport_.height() - kInitTop - kBottomMargin) / label.height();
    // The tighter direction wins: a 400 by 200 label in 800 by 600 gives 720 / 400 = 1.8 and 460 /
    // 200 = 2.3, so 1.8. The floor of 0.01 keeps the zoom positive in a tiny viewport, and
    // zoomPercent() divides by it.
    return std::max(0.01, std::min(byWidth, byHeight));
}

QPointF CanvasManager::initPosition() const {
    const QSizeF label = labelSize();
    const double s = initScale();
    // The box is scaled about its centre: its scaled top-left is the position plus half the
    // size times (1 - s).
    return {(viewport_.width() - label.width() * s) / 2 - label.width() / 2 * (1 - s),
            kInitTop - label.height() / 2 * (1 - s)};
}

void CanvasManager::setCanvasScale(double scale) {
    model::CanvasState::state(tabId_).setCanvasScale(std::clamp(scale, minScale(), maxScale()));
}

bool CanvasManager::needResetCanvas() const {
    const auto& st = model::CanvasState::state(tabId_);
    return st.canvasScale() != initScale() || st.canvasPosition() != initPosition();
}

void CanvasManager::resetInitState() {
    if (!needResetCanvas()) return;
    setCanvasScale(initScale());
    model::CanvasState::state(tabId_).setCanvasPosition(initPosition());
}

int CanvasManager::zoomPercent() const {
    return int(std::round(model::CanvasState::state(tabId_).canvasScale() / initScale() * 100));
}

void CanvasManager::changeScaleByPercent(int delta) {
    // Steps start from the rounded figure: at 102.4 % a delta of 5 gives 107 %.
    setCanvasScale(initScale() * (zoomPercent() + delta) / 100.0);
}

void CanvasManager::upDataCanvasInfoModel(const model::PatternCanvasInfoModel& info) {
    // Stored first, because the reset fits the view to the new label size.
    if (auto* st = EditSaveTemplateState::find(tabId_)) st->canvasInfo = info;
    resetInitState();
}

void CanvasManager::showSheet(model::EditType kind) {
    if (kind == model::EditType::text && focusTextEntry) focusTextEntry();
}

}  // namespace qm::editor
