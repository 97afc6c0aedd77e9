/*
 * Builds the settings content as one column of rows with a divider under each, and ties the
 * controls to stored state. The two switches write to the settings service; the tutorial switch
 * also follows a notifier, so the listener registered in the constructor has to be removed in the
 * destructor. The update row starts a coroutine that may outlast the widget, and checking_ bars a
 * second run until the first one ends. installAppSettings() gives the navigator a factory for the
 * content.
 */
#include "pages/app_settings/app_settings_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/settings/app_setting_storage_service.h"
#include "core/settings/global_params.h"
#include "l10n/translate_keys.h"
#include "pages/version_update/version_update_action.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/new_version_red_dot.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

namespace Settings = core::AppSettingStorageService;

namespace {

QString translated(const char* source) {
    return l10n::translate(QString::fromUtf8(source));
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E5E6EB;"));
    return line;
}

// A fixed title translates itself; a title with a value is set by retranslate().
QLabel* rowTitle(const char* source = nullptr) {
    // Without a source the label is a plain QLabel, so nothing competes with retranslate() for its
    // text.
    QLabel* label = source ? new widgets::I18nText(QString::fromUtf8(source)) : new QLabel;
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    return label;
}

}  // namespace

AppSettingsDialog::AppSettingsDialog(QWidget* dialogContext,
                                     services::VersionUpdateService* service, QWidget* parent)
    : QWidget(parent), dialogContext_(dialogContext), service_(service) {
    setObjectName(QStringLiteral("appSettingsDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);

    // The widgets come in without a parent; adding the row to the column, whose layout is
    // installed on this widget, adopts them. The stretch pushes trailing to the far end, while
    // besideTitle stays next to the title.
    auto addRow = [column](QLabel* title, QWidget* trailing, QWidget* besideTitle = nullptr) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(6);
        row->addWidget(title);
        if (besideTitle) row->addWidget(besideTitle, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(trailing);
        column->addLayout(row);
        column->addWidget(divider());
    };

    reminderTitle_ = rowTitle("Print overwidth reminder");
    reminder_ = new widgets::AdaptiveSwitch(
        {.value = Settings::getPrintWideReminderSetting(), .onChanged = [this](bool on) {
             Settings::setPrintWideReminderSetting(on);
             // The stored value is what the switch shows.
             reminder_->setValue(Settings::getPrintWideReminderSetting());
         }});
    reminder_->setObjectName(QStringLiteral("printWideReminderSwitch"));
    // The switches are said by their rows' titles.
    widgets::showText(reminder_, "accessibleName", l10n::uiText("Print overwidth reminder"));
    addRow(reminderTitle_, reminder_);
    column->addSpacing(14);

    tutorialTitle_ = rowTitle("PDF Import Tutorial");
    auto& tutorialNotifier = Settings::pdfTutorialEnabledNotifier();
    tutorial_ =
        new widgets::AdaptiveSwitch({.value = tutorialNotifier.value(), .onChanged = [](bool on) {
                                         Settings::setPdfTutorialEnabledSetting(on);
                                     }});
    tutorial_->setObjectName(QStringLiteral("pdfTutorialSwitch"));
    widgets::showText(tutorial_, "accessibleName", l10n::uiText("PDF Import Tutorial"));
    // Sets the switch whenever the notifier reports a value, so it need not have been tapped here.
    // The id is kept because the callback holds a bare this and has to be withdrawn later.
    tutorialListener_ = tutorialNotifier.listen([this](bool on) { tutorial_->setValue(on); });
    addRow(tutorialTitle_, tutorial_);
    column->addSpacing(14);

    updateTitle_ = rowTitle();
    auto* dot = new widgets::NewVersionRedDot(6);
    check_ =
        widgets::AppButton::primary([this] { checkForUpdates(); }, translated("Check for Updates"),
                                    {.size = widgets::AppButtonSize::min});
    check_->setObjectName(QStringLiteral("checkForUpdatesButton"));
    addRow(updateTitle_, check_, dot);
    column->addStretch(1);
    // Comes after the rows because it writes to updateTitle_, which has no text until now.
    retranslate();
}

AppSettingsDialog::~AppSettingsDialog() {
    // The notifier can outlive this widget and would then call back into a deleted switch.
    Settings::pdfTutorialEnabledNotifier().removeListener(tutorialListener_);
}

void AppSettingsDialog::checkForUpdates() {
    if (checking_) return;
    // Set before the coroutine starts: it runs at once up to its first wait and may already have
    // cleared the flag when the call below returns.
    checking_ = true;
    refreshChecking();
    // Handed over as an argument, like the context and the service: arguments are copied into the
    // coroutine's frame, while captures would go with the temporary lambda at the end of the
    // statement.
    QPointer<AppSettingsDialog> self(this);
    // The check outlives a closed dialog; it then only reports through its own dialogs.
    auto task = [](QPointer<AppSettingsDialog> self, QWidget* context,
                   services::VersionUpdateService* service) -> QCoro::Task<void> {
        auto running = VersionUpdateAction::checkAndShow(context, true, service);
        co_await std::move(running);
        if (!self) co_return;
        self->checking_ = false;
        self->refreshChecking();
    }(self, dialogContext_ ? dialogContext_.data() : this, service_);
    // Dropping a QCoro::Task does not cancel it; the coroutine runs on to its end by itself.
    Q_UNUSED(task);
}

void AppSettingsDialog::refreshChecking() {
    check_->setEnabled(!checking_);
}

void AppSettingsDialog::retranslate() {
    widgets::showText(updateTitle_, "text",
                      l10n::uiText(QStringLiteral("Software Update (Current Version: %s)"),
                                   {core::GlobalParams::appversion()}));
}

void AppSettingsDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void installAppSettings() {
    auto& c = widgets::AppNavigator::contents();
    // An opener that is already set is kept, so a repeated call changes nothing.
    if (!c.appSettings) {
        c.appSettings = [](QWidget* dialog, QWidget*) -> QWidget* {
            return new AppSettingsDialog(dialog);
        };
    }
}

}  // namespace qm::pages

#include "moc_app_settings_dialog.cpp"
