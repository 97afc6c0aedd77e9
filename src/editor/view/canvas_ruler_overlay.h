#pragma once
// The editor's rulers over the canvas area: left and top, 20 pixels thick, in millimetres or
// inches, following the tab's zoom and pan and marking the selection. Clicks pass through.

#include <QString>
#include <QWidget>

#include "canvas_kit/ruler.h"

namespace qm::editor {

namespace CanvasRulerConfig {
inline constexpr double kThickness = 20;
canvas::RulerConfig of(canvas::RulerUnit unit, canvas::RulerAxis axis);
}  // namespace CanvasRulerConfig

class CanvasRulerOverlay : public QWidget {
    Q_OBJECT
public:
    CanvasRulerOverlay(QString tabId, canvas::RulerUnit unit, QWidget* parent = nullptr);
    void setUnit(canvas::RulerUnit unit);
    canvas::RulerUnit unit() const { return unit_; }
    // The two rulers as they are painted now; for tests and the screen's chrome.
    canvas::RulerPainter horizontalRuler() const;
    canvas::RulerPainter verticalRuler() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString tabId_;
    canvas::RulerUnit unit_;
};

}  // namespace qm::editor
