#pragma once
// A press area that reports a tap once, and a long press when it is recognised (500 ms after
// the press) and again every repeat interval while it is held. Timers come from the clock.

#include <QWidget>
#include <functional>

#include "foundation/async/clock.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

enum class TapAndLongPressType { tap, longPress };

class TapAndLongPressButton : public QWidget {
    Q_OBJECT
public:
    TapAndLongPressButton(QWidget* child, std::function<void(TapAndLongPressType)> onPressed,
                          bool enabled = true, int repeatIntervalMs = Ui::kRepeatMs,
                          QWidget* parent = nullptr);

    // Disabling stops a running repeat.
    void setEnabledPress(bool enabled);
    bool enabledPress() const { return enabled_; }
    bool isRepeating() const { return repeat_.isActive(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void longPressStarted();
    void stop();

    std::function<void(TapAndLongPressType)> onPressed_;
    bool enabled_;
    int repeatMs_;
    bool down_ = false;
    bool longPressed_ = false;
    Timer recognise_;
    Timer repeat_;
};

}  // namespace qm::widgets
