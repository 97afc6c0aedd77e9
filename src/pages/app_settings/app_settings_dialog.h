#pragma once
// The "Settings" dialog's content: two switches and the software update row with its manual
// check.

#include <QPointer>
#include <QWidget>

#include "services/info_services.h"

class QLabel;

namespace qm::widgets {
class AdaptiveSwitch;
class AppButton;
}  // namespace qm::widgets

namespace qm::pages {

class AppSettingsDialog : public QWidget {
    Q_OBJECT
public:
    // service: where the manual check asks (none: the shared cloud client).
    explicit AppSettingsDialog(QWidget* dialogContext,
                               services::VersionUpdateService* service = nullptr,
                               QWidget* parent = nullptr);
    ~AppSettingsDialog() override;

    bool checking() const { return checking_; }
    widgets::AdaptiveSwitch* reminderSwitch() const { return reminder_; }
    widgets::AdaptiveSwitch* tutorialSwitch() const { return tutorial_; }
    widgets::AppButton* checkButton() const { return check_; }
    void checkForUpdates();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refreshChecking();

    QPointer<QWidget> dialogContext_;
    services::VersionUpdateService* service_;
    bool checking_ = false;
    int tutorialListener_ = 0;
    QLabel* reminderTitle_;
    QLabel* tutorialTitle_;
    QLabel* updateTitle_;
    widgets::AdaptiveSwitch* reminder_;
    widgets::AdaptiveSwitch* tutorial_;
    widgets::AppButton* check_;
};

// Puts the dialog into the settings menu's opener.
void installAppSettings();

}  // namespace qm::pages
