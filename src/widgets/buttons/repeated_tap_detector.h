#pragma once
// Fires an action on the last tap of a run of taps, each within the streak time of the one
// before (20 taps within 3 seconds each open the developer tools).

#include <QWidget>
#include <functional>

#include "foundation/async/clock.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

class RepeatedTapDetector : public QWidget {
    Q_OBJECT
public:
    RepeatedTapDetector(QWidget* child, std::function<void()> onTriggered, int requiredTaps = 20,
                        int streakTimeoutMs = Ui::kTapStreakMs, QWidget* parent = nullptr);

    int tapCount() const { return count_; }
    // One tap, as a click on the area gives.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTriggered_;
    int required_;
    int streakMs_;
    int count_ = 0;
    Timer streak_;
};

}  // namespace qm::widgets
