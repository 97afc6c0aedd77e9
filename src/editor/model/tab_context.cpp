/*
 * Resolves which editor tab a view belongs to by climbing its QObject parents to a stored tab id,
 * then uses that id to reach the tab's editing state, draw manager and canvas state. Most of these
 * lookups need a view already parented below a provider root; the label size lookup copes without
 * one. The rectangle helpers work on a canvas state alone.
 */
#include "editor/model/tab_context.h"

#include <QVariant>
#include <stdexcept>

#include "element_model/canvas/element_geometry.h"

namespace qm::editor {

namespace {
constexpr const char* kTabIdProperty = "qmLabelTabId";
}  // namespace

void LabelTabIDProvider::provide(QObject* root, const QString& tabId) {
    root->setProperty(kTabIdProperty, tabId);
}

QString LabelTabIDProvider::of(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        // An unset property reads as an invalid QVariant, so a provider holding an empty id still
        // ends the climb.
        const QVariant v = o->property(kTabIdProperty);
        if (v.isValid()) return v.toString();
    }
    return {};
}

QString LabelTabIDProvider::getID(const QObject* context) {
    QString id = of(context);
    if (id.isEmpty()) throw std::logic_error("view context outside any editor tab");
    return id;
}

EditSaveTemplateState& ContextEditStateExt::editSaveTemplateState(const QObject* context) {
    return EditSaveTemplateState::state(LabelTabIDProvider::getID(context));
}

CanvasStateShareDrawManager& ContextEditStateExt::canvasStateShareDrawManager(
    const QObject* context) {
    return CanvasStateShareDrawManager::getOrAdd(LabelTabIDProvider::getID(context));
}

model::CanvasState& ContextEditStateExt::canvasStateShare(const QObject* context) {
    return model::CanvasState::state(LabelTabIDProvider::getID(context));
}

model::FindTabContext ContextEditStateExt::findTabContext(QObject* context) {
    return {.context = context, .labelTabID = canvasStateShareDrawManager(context).tabId()};
}

QSizeF FindTabContextArg::paperStandardSize(const model::FindTabContext& ctx) {
    QString id = ctx.labelTabID;
    if (ctx.context) {
        // A provider above the view wins over the id stored in the context.
        const QString fromView = LabelTabIDProvider::of(ctx.context);
        if (!fromView.isEmpty()) id = fromView;
    }
    const auto* st = EditSaveTemplateState::find(id);
    // The fallback is an invalid size of −1 × −1, so width then gives −1.
    return st ? st->labelSize() : QSizeF();
}

double FindTabContextArg::width(const model::FindTabContext& ctx) {
    return paperStandardSize(ctx).width();
}

double FindTabContextArg::progressScale(const model::FindTabContext& ctx) {
    return width(ctx) / 300;
}

QRectF CanvasStateDy::realMultipleBoxRect(const model::CanvasState& cs) {
    return cs.getMultipleBoxRect(QMarginsF());
}

QRectF CanvasStateDy::multipleBoxRect(const model::CanvasState& cs) {
    // Dividing by the scale keeps the margin constant on screen: at scale 4 it is 0.5.
    const double m = 2.0 / cs.canvasScale();
    return cs.getMultipleBoxRect(QMarginsF(m, m, m, m));
}

QRectF CanvasStateDy::selectItemRect(const model::CanvasState& cs) {
    const auto selected = cs.selectedList();
    if (selected.size() < 2) {
        return selected.isEmpty() ? QRectF(0, 0, 0, 0) : model::rotatedAabb(selected.first());
    }
    return multipleBoxRect(cs);
}

}  // namespace qm::editor
