#pragma once
// The developer panel: one row per registered switch, a divider, one row per action. The rows
// are read from the registry each time the page is built.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

namespace qm::widgets {
class AdaptiveSwitch;
}

namespace qm::debug_panel {

class DebugPanelPage : public QWidget {
    Q_OBJECT
public:
    explicit DebugPanelPage(QWidget* parent = nullptr);
    ~DebugPanelPage() override;

    // Switch rows in order, then action rows; tests click them.
    QList<widgets::AdaptiveSwitch*> switchToggles() const { return toggles_; }
    QList<QWidget*> actionRows() const { return actionRows_; }
    bool hasDivider() const { return hasDivider_; }
    // Runs the action of that row, as a click does.
    void triggerAction(int index);

private:
    QList<widgets::AdaptiveSwitch*> toggles_;
    QList<QWidget*> actionRows_;
    QList<std::pair<QString, int>> listeners_;
    bool hasDivider_ = false;
};

// The About footer wrapped in the twenty-tap detector (3 s idle reset) that opens the panel.
QWidget* debugEntry(QWidget* footer);
// Pushes the panel as a full page on the context's navigator; completes when it is popped.
QCoro::Task<void> openPanel(QWidget* context);
// Puts the entry around the About footer and gives the copy action its toast; called once at
// start-up, in every build.
void installDebugPanel();

}  // namespace qm::debug_panel
