// The settings dialog: its switches and the stored values, and the manual update check.

#include <gtest/gtest.h>

#include "core/settings/app_setting_storage_service.h"
#include "core/settings/language_service.h"
#include "core/settings/storage_constants.h"
#include "core/settings/storage_service.h"
#include "core/state/language_bloc.h"
#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/app_settings/app_settings_dialog.h"
#include "pages/main_tab/main_tab_bar.h"
#include "pages/version_update/info_pages_support.h"
#include "support/await_task.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/new_version_red_dot.h"
#include "widgets/holder_scope.h"
#include "widgets/menus/app_context_menu.h"

namespace qm::pages {
namespace {

namespace K = core::StorageConstants;

// Fixture that puts a real AppSettingsDialog behind the main tab's settings menu. The dialog gets
// a VersionUpdateService built on the base fixture's net, so tests steer update checks through
// canned cloud answers.
class AppSettingsTest : public test::InfoPagesFixture {
protected:
    void SetUp() override {
        InfoPagesFixture::SetUp();
        // The base SetUp has to run first, because the service takes a reference to net.
        service = std::make_unique<services::VersionUpdateService>(*net);
        // The lambda reads service when a dialog is opened, not when the hook is installed, and it
        // holds this, so it must not outlive the fixture.
        widgets::AppNavigator::contents().appSettings = [this](QWidget* dialog, QWidget*) {
            return new AppSettingsDialog(dialog, service.get());
        };
    }
    void TearDown() override {
        // Teardown runs in reverse: first the hook that captures this, then the service that
        // refers to net, and the base fixture last.
        widgets::AppNavigator::contents().appSettings = nullptr;
        service.reset();
        InfoPagesFixture::TearDown();
    }
    // Opens the dialog the way the user does: the settings menu's "App Settings" entry.
    AppSettingsDialog* openFromMenu() {
        // Returns null if the menu has no panel, no entry matches or no settings dialog ends up on
        // top, so callers assert on the result before using it. The menu pointer is taken before
        // the rebuild and used after it, which relies on the rebuild keeping the same menu object.
        auto* menu = screen()->bar()->settingsMenu();
        screen()->bar()->rebuildSettingsMenu();
        menu->controller().show();
        settle();
        widgets::MenuPanel* root = menu->rootPanel();
        if (!root) return nullptr;
        for (int i = 0; i < root->entryCount(); ++i) {
            QWidget* entry = root->entryWidget(i);
            for (QLabel* label : entry->findChildren<QLabel*>()) {
                // The match is on the displayed English text, so this helper finds nothing while
                // another language is active.
                if (label->text() != QStringLiteral("App Settings")) continue;
                test::tap(entry, QPoint(20, 10));
                settle();
                widgets::DialogRoute* route = topDialog();
                return route ? route->findChild<AppSettingsDialog*>() : nullptr;
            }
        }
        return nullptr;
    }
    std::unique_ptr<services::VersionUpdateService> service;
};

TEST_F(AppSettingsTest, SwitchesShowAndStoreTheSettings) {
    AppSettingsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(topDialogShows(QStringLiteral("Settings")));
    // A fresh installation: both on.
    EXPECT_TRUE(dialog->reminderSwitch()->value());
    EXPECT_TRUE(dialog->tutorialSwitch()->value());

    dialog->tutorialSwitch()->toggle();
    settle(1000);
    // The stored tutorial flag is the inverse of the switch: turning the switch off stores true
    // while the notifier reads false, and turning it on again stores false.
    EXPECT_EQ(core::Storage::getBool(K::pdfTutorial), std::optional<bool>(true));
    EXPECT_FALSE(core::AppSettingStorageService::pdfTutorialEnabledNotifier().value());
    dialog->tutorialSwitch()->toggle();
    settle(1000);
    EXPECT_EQ(core::Storage::getBool(K::pdfTutorial), std::optional<bool>(false));

    // Another view switching the tutorial moves this switch too.
    core::AppSettingStorageService::setPdfTutorialEnabledSetting(false);
    // Nothing is pumped between the setter and this check, so the switch has to follow the
    // notifier synchronously.
    EXPECT_FALSE(dialog->tutorialSwitch()->value());

    dialog->reminderSwitch()->toggle();
    settle(1000);
    // Unlike the tutorial flag, the reminder is stored as shown: off is false.
    EXPECT_EQ(core::Storage::getBool(K::globalPrintWideReminder), std::optional<bool>(false));
    // The print preview turning it back on shows the next time the dialog opens.
    core::AppSettingStorageService::setPrintWideReminderSetting(true);
    widgets::DialogRoute::close(topDialog());
    settle();
    // The old pointer belongs to the closed route, so it is replaced before any switch is read
    // again.
    dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->reminderSwitch()->value());
    EXPECT_FALSE(dialog->tutorialSwitch()->value());
}

// The switch titles translate themselves: a language switch with the dialog open shows them
// in the new language.
TEST_F(AppSettingsTest, SwitchTitlesFollowTheLanguage) {
    AppSettingsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    QStringList sources;
    // sourceText() is the untranslated key, so these lookups hold in any language.
    for (auto* t : dialog->findChildren<widgets::I18nText*>()) sources << t->sourceText();
    EXPECT_TRUE(sources.contains(QStringLiteral("Print overwidth reminder")));
    EXPECT_TRUE(sources.contains(QStringLiteral("PDF Import Tutorial")));
    auto& language = widgets::HolderScope::read<core::LanguageBloc>(app.get());
    language.add(core::LanguageEventChange{core::SupportedLanguage::german});
    // The expected text comes from the German table itself, so rewording the translation does not
    // break the test.
    const QString german =
        l10n::translate(l10n::lookupAppLocalizations(u"de"), QStringLiteral("PDF Import Tutorial"));
    // Without a translation that differs from the key, the wait below could succeed before any
    // language change took effect.
    ASSERT_NE(german, QStringLiteral("PDF Import Tutorial"));
    // Searches the dialog again on each poll, so no label pointer is kept across the language
    // change.
    const auto shown = [&] {
        for (auto* t : dialog->findChildren<widgets::I18nText*>())
            if (t->sourceText() == QStringLiteral("PDF Import Tutorial")) return t->text();
        return QString();
    };
    EXPECT_TRUE(test::pumpUntil([&] { return shown() == german; })) << shown().toStdString();
    language.add(core::LanguageEventChange{core::SupportedLanguage::english});
    EXPECT_TRUE(test::pumpUntil([&] { return shown() == QStringLiteral("PDF Import Tutorial"); }));
    // The language service and the current localizations are global state; clearing them keeps
    // this test's choice from reaching later tests, whose menu lookup needs English.
    core::LanguageService::instance().reset();
    l10n::setCurrentLocalizations(std::nullopt);
}

TEST_F(AppSettingsTest, SecondCheckDuringAHeldAnswerSendsNothing) {
    const QString path = QStringLiteral("/printerAuth/version/checkVersion");
    // The held answer keeps the first check in flight, so the busy state can be examined.
    cloud->answer("POST", path, {.hold = true});
    AppSettingsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    test::tap(dialog->checkButton(), QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return requestsTo(path) == 1; }));
    EXPECT_TRUE(dialog->checking());
    EXPECT_FALSE(dialog->checkButton()->isEnabled());
    // Tries both ways in: the direct call bypasses the disabled button and must be stopped by the
    // dialog itself, while the tap must be stopped by the button.
    dialog->checkForUpdates();
    test::tap(dialog->checkButton(), QPoint(10, 10));
    // Gives a wrongly sent second request time to arrive; counting at once could miss it.
    QTest::qWait(200);
    settle();
    EXPECT_EQ(requestsTo(path), 1);

    // A fresh dialog with a failing server: the toast, then the button again.
    widgets::DialogRoute::close(topDialog());
    settle();
    cloud->answerJson("POST", path, R"({"code":500,"msg":"down"})");
    dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    dialog->checkForUpdates();
    // This wait relies on checkForUpdates() raising checking() before it returns; otherwise it
    // would end immediately.
    ASSERT_TRUE(waitFor([&] { return !dialog->checking(); }));
    EXPECT_EQ(toastText(), QStringLiteral("Failed to check for updates"));
    EXPECT_TRUE(dialog->checkButton()->isEnabled());
    // The count runs over the whole test: one held request from the first dialog plus one failed
    // request from this one.
    EXPECT_EQ(requestsTo(path), 2);
}

TEST_F(AppSettingsTest, RedDotFollowsTheMarkerOfTheRunningVersion) {
    AppSettingsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    auto* dot = dialog->findChild<widgets::NewVersionRedDot*>();
    ASSERT_NE(dot, nullptr);
    core::AppSettingStorageService::setNewVersionNotify(QStringLiteral("2.0.0"));
    // isVisible() is true only while the parents are shown too, so the dialog must stay open for
    // these checks.
    EXPECT_TRUE(dot->isVisible());
    // A marker left by an older version shows nothing.
    core::AppSettingStorageService::setNewVersionNotify(QStringLiteral("1.9.0"));
    EXPECT_FALSE(dot->isVisible());
    // The dot is hidden at this point, so if it shows after the check, the check itself brought it
    // back.
    cloud->answerJson("POST", QStringLiteral("/printerAuth/version/checkVersion"),
                      R"({"code":200,"data":{"code":0,"newestVersion":"2.0.5"}})");
    dialog->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return topDialogName() == QStringLiteral("updatePromptDialog"); }));
    // The prompt now lies on top, but Qt still counts a covered widget as visible, so the dot
    // beneath it can be checked.
    EXPECT_TRUE(dot->isVisible());
}

}  // namespace
}  // namespace qm::pages
