// The program as main() installs it, on a fresh root view in a fresh user database: the
// fixture the program's tests share. Only the cloud is faked (a QHttpServer on 127.0.0.1
// taking uploads and the version check); the database, the template folders, the dialogs and
// the editor are the program's.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QWindow>

#include "app/wiring/program_wiring.h"
#include "canvas_kit/canvas_snapshots.h"
#include "core/database/pattern_data_dao.h"
#include "core/http/network_service.h"
#include "core/settings/file_paths.h"
#include "core/settings/global_params.h"
#include "core/settings/language_service.h"
#include "core/settings/window_config.h"
#include "core/state/main_tab_bloc.h"
#include "core/state/user_bloc.h"
#include "editor/files/canvas_save_utils.h"
#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/model/editor_tab.h"
#include "editor/view/canvas_manager.h"
#include "editor/view/edit_custom_appbar_pc.h"
#include "editor/view/edit_main_screen.h"
#include "editor/view/editmain_shortcuts_defines.h"
#include "editor/view/print_export_actions.h"
#include "element_model/canvas/keyboard_visibility_state_share.h"
#include "l10n/translate_keys.h"
#include "pages/about/about_us_dialog.h"
#include "pages/main_tab/edit_main_shortcuts_listener.h"
#include "pages/main_tab/home_screen.h"
#include "pages/main_tab/main_tab_hooks.h"
#include "pages/main_tab/main_tab_screen.h"
#include "pages/main_tab/main_tab_shortcuts_listener.h"
#include "pages/root/my_app.h"
#include "pages/template_library/pattern_list_view.h"
#include "services/content_services.h"
#include "shell/app_service_manager.h"
#include "support/await_task.h"
#include "support/fake_cloud.h"
#include "support/layout_misfits.h"
#include "support/person_keys.h"
#include "support/user_db_test_support.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/image_picker_util.h"
#include "widgets/menus/app_context_menu.h"
#include "widgets/shortcuts/intent_actions.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/style/ui_tokens.h"
#include "widgets/widget_test_support.h"

namespace qm::test {

using editor::CanvasSaveUtils;
using editor::CanvasStateShareDrawManager;

class ProgramTest : public UserDbTest {
protected:
    void SetUp() override {
        widgetApp();
        UserDbTest::SetUp();
        initServices();
        // The start-up's folder step: templates are written under the application data.
        core::FilePaths::init();
        core::CacheFilePaths::init();
        cloud = std::make_unique<FakeCloud>();
        cloud->answerJson("POST", "/printer/template/addUserTemplate",
                          R"({"code":500,"msg":"offline test cloud"})");
        net = std::make_unique<core::NetworkService>(QUrl(cloud->baseUrl()),
                                                     core::ClientHeaderSources::program());
        sinceStart.start();
        startApp();
        // The cloud is an outside service: uploads and the version check go to the fake one.
        CanvasSaveUtils::defaultServices() = [this] {
            auto s = editor::SaveServices::program();
            s.upload =
                [this](
                    core::MultipartForm form) -> QCoro::Task<core::ApiResponse<core::PatternData>> {
                services::PatternInfoService service(*net);
                auto sending = service.putToCloudPattern(std::move(form));
                co_return co_await std::move(sending);
            };
            s.connected = []() -> QCoro::Task<bool> { co_return false; };
            return s;
        };
        showApp();
    }
    // The program's installation on a new root view, as main() runs it; what it installed is
    // kept before the cloud's parts are faked.
    void startApp() {
        app = std::make_unique<pages::MyApp>();
        app::installProgram(*app, sinceStart);
        installedMainTab = pages::MainTabHooks::current();
        installedStartup = shell::AppServiceManager::instance().hooks();
        // The version check and the sign-in dialog's QR code talk to the cloud.
        auto& main = pages::MainTabHooks::current();
        main.checkVersion = [](QWidget*, bool) -> QCoro::Task<bool> { co_return true; };
        main.showLoginDialog = [this](QWidget*) { ++signInDialogs; };
    }
    void showApp() {
        app->resize(1400, 900);
        app->mount();
        app->show();
        QApplication::setActiveWindow(app.get());
        settle();
    }
    // After the window closed for good: a new one, as the next run of the program.
    void restartApp() {
        app.reset();
        settle();
        startApp();
        showApp();
    }
    void TearDown() override {
        app.reset();
        settle();
        CanvasSaveUtils::defaultServices() = [] { return editor::SaveServices::program(); };
        cloud.reset();
        core::FilePaths::reset();
        core::CacheFilePaths::reset();
        UserDbTest::TearDown();
    }

    void settle() {
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }
    core::MainTabBloc& tabs() { return widgets::ContextBlocExt::mainTabBloc(app->navigator()); }
    widgets::DialogRoute* topDialog() {
        return qobject_cast<widgets::DialogRoute*>(app->navigator()->topRoute());
    }
    bool topDialogShows(const QString& text) {
        auto* route = topDialog();
        if (!route) return false;
        for (QLabel* label : route->findChildren<QLabel*>())
            if (label->text() == text) return true;
        return false;
    }
    void clickInTopDialog(const QString& name) {
        auto* route = topDialog();
        ASSERT_NE(route, nullptr);
        auto* button = route->findChild<QWidget*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        tap(button);
        settle();
    }
    // A saved template opened from the local list, then changed by one new shape.
    core::AppTabLabelRef openChangedLabel(const QString& name) {
        core::PatternData row;
        row.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.name = name;
        row.width = 50;
        row.height = 30;
        widgets::AppNavigator::createAndChangeToLabelTabScreen(
            app->navigator(), editor::EnterEditType::localMinePattern, row, std::nullopt);
        settle();
        auto tab = core::asLabelTab(tabs().state().tabs.back());
        EXPECT_TRUE(tab);
        CanvasStateShareDrawManager::getOrAdd(tab->tabID())
            .putDrawShape(model::ShapeType::rectangle);
        return tab;
    }
    // The main window's Ctrl+W.
    QShortcut* closeShortcut() {
        for (auto* s : app->findChildren<QShortcut*>())
            if (s->key() == QKeySequence(QStringLiteral("Ctrl+W"))) return s;
        return nullptr;
    }
    bool isOpen(const core::AppTabLabelRef& tab) {
        for (const auto& t : tabs().state().tabs)
            if (t->tabID() == tab->tabID()) return true;
        return false;
    }
    editor::EditMainScreen* editorOf(const core::AppTabLabelRef& tab) {
        for (auto* s : app->findChildren<editor::EditMainScreen*>())
            if (s->tabId() == tab->tabID()) return s;
        return nullptr;
    }
    // A new 40 x 30 mm label with a text on it, so that closing it asks.
    core::AppTabLabelRef openChangedNewLabel(const QString& name = {}) {
        core::CanvasInfoData size;
        if (!name.isEmpty()) size.name = name;
        size.width = 40;
        size.height = 30;
        widgets::AppNavigator::contents().openLabelTab(app->navigator(), size);
        settle();
        auto tab = core::asLabelTab(tabs().state().tabs.back());
        if (tab) CanvasStateShareDrawManager::getOrAdd(tab->tabID()).putDrawText();
        return tab;
    }
    // A new label saved as it closes, as its own template. Waits for the close itself, however
    // slow the machine: a closing task left running at the test's end would be destroyed
    // half-way.
    bool saveNewLabelAsItCloses(const QString& name) {
        auto tab = openChangedNewLabel(name);
        if (!tab) return false;
        Running closing(pages::closeLabelTab(app->navigator(), tab, true));
        settle();
        clickInTopDialog(QStringLiteral("saveChoice_%1").arg(int(editor::SaveSheetChoice::save)));
        // The tab goes on the turn after the close ends.
        return closing.wait().finished && pumpUntil([&] { return !isOpen(tab); });
    }
    // What a tab id still has registered: nothing once its tab closed.
    static QStringList registeredFor(const QString& id) {
        QStringList left;
        if (CanvasStateShareDrawManager::has(id)) left << "draw manager";
        if (editor::CanvasManager::has(id)) left << "canvas manager";
        if (CanvasSaveUtils::find(id)) left << "save utility";
        if (model::CanvasState::hasState(id)) left << "canvas state";
        if (editor::EditSaveTemplateState::find(id)) left << "editing state";
        return left;
    }
    // The names of the templates in the user's database, read by the sqlite3 shell.
    QString savedRows() {
        const QString file = core::DatabaseService::instance().database()->path();
        if (!QFile::exists(file)) return {};
        return sqlite3(file, QStringLiteral("SELECT name FROM pattern ORDER BY name;"));
    }

    // A key as the keyboard gives it: to the focused widget, else to the active window.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
        settle();
    }
    static std::string focusName() {
        QWidget* f = QApplication::focusWidget();
        if (!f) return "focus: none";
        return "focus: " + std::string(f->metaObject()->className()) + " " +
               f->objectName().toStdString();
    }

    std::unique_ptr<FakeCloud> cloud;
    std::unique_ptr<core::NetworkService> net;
    QElapsedTimer sinceStart;
    std::unique_ptr<pages::MyApp> app;
    pages::MainTabHooks installedMainTab;
    shell::StartupHooks installedStartup;
    int signInDialogs = 0;
};

}  // namespace qm::test
