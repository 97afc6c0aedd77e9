/*
 * Draws a horizontal and a vertical ruler over the canvas, with a white corner square where they
 * meet. Nothing about the view is cached: each paint builds both painters from the tab's editing
 * state and CanvasState, and changes to the elements, zoom, position or unit just schedule a
 * repaint. The public ruler getters go through the same builder, so they agree with what a paint
 * at that moment would use.
 */
#include "editor/view/canvas_ruler_overlay.h"

#include <QPainter>

#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "element_model/canvas/canvas_state.h"

namespace qm::editor {

namespace CanvasRulerConfig {
canvas::RulerConfig of(canvas::RulerUnit unit, canvas::RulerAxis) {
    canvas::RulerConfig c;
    c.unit = unit;
    c.mode = canvas::RulerMode::fullScreen;
    c.thickness = kThickness;
    c.anchor = canvas::RulerTickAnchor::end;
    return c;
}
}  // namespace CanvasRulerConfig

CanvasRulerOverlay::CanvasRulerOverlay(QString tabId, canvas::RulerUnit unit, QWidget* parent)
    : QWidget(parent), tabId_(std::move(tabId)), unit_(unit) {
    // The overlay covers the canvas, so without this it would take the mouse events meant for the
    // view beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto& st = model::CanvasState::state(tabId_);
    auto refresh = [this] { update(); };
    // With this widget as the context object, Qt drops the connections when it is destroyed, so
    // the lambda never runs on a dead overlay.
    connect(&st, &model::CanvasState::drawListChanged, this, refresh);
    connect(&st, &model::CanvasState::canvasScaleChanged, this, refresh);
    connect(&st, &model::CanvasState::canvasPositionChanged, this, refresh);
}

void CanvasRulerOverlay::setUnit(canvas::RulerUnit unit) {
    unit_ = unit;
    update();
}

namespace {
canvas::RulerPainter rulerOf(const QString& tabId, canvas::RulerUnit unit, canvas::RulerAxis axis) {
    canvas::RulerPainter p;
    p.axis = axis;
    p.config = CanvasRulerConfig::of(unit, axis);
    const auto* edit = EditSaveTemplateState::find(tabId);
    // Without editing state there is no label to measure, so just the axis and config are filled
    // in.
    if (!edit) return p;
    const auto& st = model::CanvasState::state(tabId);
    const QSizeF label = edit->labelSize();
    const double s = st.canvasScale();
    // The stored position is that of the unscaled box, which is scaled about its centre; this
    // gives the label's visible top-left. For a width of 400, a zoom of 1.8 and a position of 200
    // it is 200 + 200 * (1 - 1.8) = 40.
    const QPointF origin =
        st.canvasPosition() + QPointF(label.width() / 2, label.height() / 2) * (1 - s);
    const bool horizontal = axis == canvas::RulerAxis::horizontal;
    p.scale = s;
    p.origin = horizontal ? origin.x() : origin.y();
    p.paperLength = horizontal ? label.width() : label.height();
    // The corner square lies over both rulers' starts.
    p.labelsFrom = CanvasRulerConfig::kThickness;
    if (st.hasSelected()) {
        const QRectF r = st.getSelectItemRect();
        p.highlight = horizontal ? canvas::RulerRange{r.left(), r.right()}
                                 : canvas::RulerRange{r.top(), r.bottom()};
    }
    return p;
}
}  // namespace

canvas::RulerPainter CanvasRulerOverlay::horizontalRuler() const {
    return rulerOf(tabId_, unit_, canvas::RulerAxis::horizontal);
}
canvas::RulerPainter CanvasRulerOverlay::verticalRuler() const {
    return rulerOf(tabId_, unit_, canvas::RulerAxis::vertical);
}

void CanvasRulerOverlay::paintEvent(QPaintEvent*) {
    const auto h = horizontalRuler();
    const auto v = verticalRuler();
    // A label without size shows no rulers.
    if (h.paperLength <= 0 || v.paperLength <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    h.paint(p, width());
    v.paint(p, height());
    // The corner, over the rulers, bordered on the edges that face the label.
    const double t = CanvasRulerConfig::kThickness;
    p.fillRect(QRectF(0, 0, t, t), Qt::white);
    p.setPen(QPen(QColor::fromRgba(0xFFE6E6E6), 1));
    // The pen is 1 wide, so centring it half a pixel in, at 19.5 for a thickness of 20, keeps the
    // border inside the square.
    p.drawLine(QPointF(t - 0.5, 0), QPointF(t - 0.5, t));
    p.drawLine(QPointF(0, t - 0.5), QPointF(t, t - 0.5));
}

}  // namespace qm::editor

#include "moc_canvas_ruler_overlay.cpp"
