#pragma once
// The canvas's view settings of one editor tab: the zoom kept between 5 % and 300 % of the
// initial zoom, the initial zoom and position for the area the canvas is shown in, and the
// return to them. One per tab id; it reads the tab's canvas and editing state on every call.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "element_model/canvas/canvas_info.h"
#include "element_model/items/edit_type.h"

namespace qm::editor {

class CanvasManager {
public:
    static constexpr int kMinPercent = 5;
    static constexpr int kMaxPercent = 300;
    static constexpr int kPercentStep = 5;
    // The label's top edge in the canvas area at the initial position.
    static constexpr double kInitTop = 70;

    static CanvasManager& getOrAdd(const QString& tabId);
    static void remove(const QString& tabId);
    static bool has(const QString& tabId);

    const QString& tabId() const { return tabId_; }

    // The area the label is shown in; sets the initial zoom (the label fits it) and the
    // initial position (centred across, top edge at kInitTop).
    void setViewportSize(const QSizeF& area);
    QSizeF viewportSize() const { return viewport_; }
    double initScale() const;
    QPointF initPosition() const;
    double minScale() const { return initScale() * kMinPercent / 100; }
    double maxScale() const { return initScale() * kMaxPercent / 100; }

    // Stores the zoom clamped to [minScale, maxScale].
    void setCanvasScale(double scale);
    bool needResetCanvas() const;
    void resetInitState();

    // The zoom as a whole percent of the initial zoom, half away from zero.
    int zoomPercent() const;
    bool canScaleUp() const { return zoomPercent() < kMaxPercent; }
    bool canScaleDown() const { return zoomPercent() > kMinPercent; }
    // From the rounded percent shown, not the exact zoom.
    void changeScaleByPercent(int delta);

    // A new label size for the tab, then the view back to its initial state.
    void upDataCanvasInfoModel(const model::PatternCanvasInfoModel& info);

    // Focuses the text entry for a text element; pickers are opened by the palette.
    std::function<void()> focusTextEntry;
    void showSheet(model::EditType kind);

private:
    explicit CanvasManager(QString tabId) : tabId_(std::move(tabId)) {}
    QSizeF labelSize() const;

    QString tabId_;
    QSizeF viewport_{800, 600};
};

}  // namespace qm::editor
