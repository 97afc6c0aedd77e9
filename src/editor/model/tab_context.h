#pragma once
// How a view inside an editor tab finds its tab: the tab's root view carries the tab id, and
// every object below it (by QObject parentage) reads the nearest one.

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "element_model/canvas/hit_testing.h"

namespace qm::editor {

class LabelTabIDProvider {
public:
    // Marks `root` as the top of a tab's views.
    static void provide(QObject* root, const QString& tabId);
    // The tab id of the nearest provider at or above `context`; empty outside any tab.
    static QString of(const QObject* context);
    // As `of`; std::logic_error outside any tab (a programming error).
    static QString getID(const QObject* context);
};

// The tab's objects from a view context inside it.
namespace ContextEditStateExt {
EditSaveTemplateState& editSaveTemplateState(const QObject* context);
CanvasStateShareDrawManager& canvasStateShareDrawManager(const QObject* context);
model::CanvasState& canvasStateShare(const QObject* context);
model::FindTabContext findTabContext(QObject* context);
}  // namespace ContextEditStateExt

namespace FindTabContextArg {
// The label size from the tab's editing state; empty when the tab has none.
QSizeF paperStandardSize(const model::FindTabContext& ctx);
double width(const model::FindTabContext& ctx);
double progressScale(const model::FindTabContext& ctx);
}  // namespace FindTabContextArg

namespace CanvasStateDy {
// The selection's box grown by 2 screen pixels; zero when nothing is selected.
QRectF multipleBoxRect(const model::CanvasState& cs);
QRectF realMultipleBoxRect(const model::CanvasState& cs);
// A single selection's rotated bounds, else the grown box.
QRectF selectItemRect(const model::CanvasState& cs);
}  // namespace CanvasStateDy

}  // namespace qm::editor
