#pragma once
// The canvas area of an editor tab: a grey desk with the label at the tab's zoom and pan, its
// elements painted by canvas_kit, the selection chrome, the alignment lines of a drag, the
// label outline, and the zoom control in its lower right corner. Pointer input goes to the
// gesture controller; a read-only tab ignores it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "editor/view/canvas_gesture_controller.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "widgets/buttons/tap_and_long_press_button.h"

class QLabel;
class QToolButton;

namespace qm::editor {

// The zoom control: out, percent, in, a divider and reset. The zoom buttons are tap-and-hold
// buttons: a click steps once, holding steps again every 100 ms after the long press until
// release or until the button becomes disabled.
class CanvasScaleWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasScaleWidget(QWidget* parent = nullptr);
    void setState(int scalePercent, bool canScaleUp, bool canScaleDown);
    widgets::TapAndLongPressButton* scaleUpButton() const { return up_; }
    widgets::TapAndLongPressButton* scaleDownButton() const { return down_; }
    QToolButton* resetButton() const { return reset_; }
    QString percentText() const;
    bool canScaleUp() const { return up_->enabledPress(); }
    bool canScaleDown() const { return down_->enabledPress(); }

signals:
    void scaleUp();
    void scaleDown();
    void scaleReset();

private:
    widgets::TapAndLongPressButton* down_;
    widgets::TapAndLongPressButton* up_;
    QToolButton* downIcon_;
    QToolButton* upIcon_;
    QToolButton* reset_;
    QLabel* percent_;
};

class CanvasGestureWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasGestureWidget(QString tabId, QWidget* parent = nullptr);
    ~CanvasGestureWidget() override;

    CanvasGestureController& controller() { return *controller_; }
    CanvasScaleWidget* scaleWidget() const { return scale_; }
    const QString& tabId() const { return tabId_; }

    // The label, elements and chrome (without the desk and the zoom control) as seen now.
    void paintCanvas(QPainter& painter) const;
    // Whether a live date or time element is on the label.
    bool showsLiveDate() const;
    // The source text of the tooltip of the selection's handle at a point; empty elsewhere.
    QString handleToolTip(QPointF at) const;
    // What lies over the canvas's edges (the rulers): its focus ring is drawn inside them.
    void setCoveredEdges(QMargins covered);
    QMargins coveredEdges() const { return covered_; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool readOnly() const;
    void syncScaleWidget();
    void placeScaleWidget();
    void checkLiveDates();

    QString tabId_;
    std::unique_ptr<CanvasGestureController> controller_;
    CanvasScaleWidget* scale_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
    bool placed_ = false;
    bool pinching_ = false;
    double pinchFactor_ = 1;
    QMargins covered_;
    int pictureListener_ = 0;
    // Carried by the decodings this tab's paints ask for: a closed tab's are dropped.
    rj::dithers::PictureCancel pictures_;
};

}  // namespace qm::editor
