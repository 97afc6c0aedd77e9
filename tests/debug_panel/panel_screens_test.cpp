// Screenshots of the panel and the environment dialogs for review: runs only when QM_SHOTS_DIR
// names a folder (under Xvfb).
#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QTest>

#include "core/settings/global_params.h"
#include "debug/app_debug_tools.h"
#include "debug/debug_kit.h"
#include "debug_dev/dev_tools.h"
#include "debug_dev/panel/env_switch_dialog.h"
#include "debug_panel/debug_panel_page.h"
#include "foundation/platform/build_target.h"
#include "support/core_test_support.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/navigator.h"

using namespace qm;
using namespace qm::debug;
using namespace qm::debug_panel;
using namespace qm::debug_dev;

namespace {

// Opens the debug panel in a navigator, walks the environment switch from choice through
// confirmation to result with real mouse clicks, and saves a picture of the window at each stage.
// The steps build on each other: a click needs the dialog that the step before it opened, and the
// waits between them let that dialog appear. The navigator key, the switch configuration, the
// tools and the registry are shared state, so the test's last lines detach or reset them.
class PanelScreens : public test::TempHome {
protected:
    void SetUp() override {
        test::widgetApp();
        TempHome::SetUp();
        installDevTools();
    }
};

TEST_F(PanelScreens, GrabThePanelAndTheEnvironmentDialogs) {
    const QString dir = qEnvironmentVariable("QM_SHOTS_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "QM_SHOTS_DIR not set";
    QDir().mkpath(dir);
    BuildTargetOverride target(BuildPlatformTarget::test);
    test::run(AppDebugTools::registerTools());
    DebugRegistry::instance().set(DebugKit::saveCanvasDebugImage, true);
    EnvSwitchConfig config = envSwitchConfig();
    // Puts the switch's files under the temporary home, so that confirming it works on a throwaway
    // folder.
    config.baseFolder = homePath() + QStringLiteral("/support");
    DebugEnvSwitch::setConfig(config);
    // Does nothing on a restart request, so the program keeps running until the result page has
    // been grabbed.
    setRestartHandler([](QWidget*) {});
    widgets::Navigator nav;
    auto* panel = new DebugPanelPage;
    nav.setHome(panel);
    nav.resize(900, 700);
    nav.show();
    widgets::AppNavigator::globalNavigatorKey().attach(&nav);
    QTest::qWait(50);
    ASSERT_TRUE(nav.grab().save(dir + QStringLiteral("/panel.png")));
    // Held but not awaited: the dialog has to stay open while the test clicks through it.
    auto showing = showEnvSwitchDialog(panel);
    QTest::qWait(300);
    ASSERT_TRUE(nav.grab().save(dir + QStringLiteral("/env_choice.png")));
    // Looks the route up at each call, because the dialog on top may be another one after a click.
    auto top = [&] { return qobject_cast<widgets::DialogRoute*>(nav.topRoute()); };
    for (auto* tile : top()->findChildren<QFrame*>(QStringLiteral("envOptionTile")))
        if (tile->property("envName").toString() == QLatin1String("test"))
            QTest::mouseClick(tile, Qt::LeftButton);
    QTest::qWait(300);
    ASSERT_TRUE(nav.grab().save(dir + QStringLiteral("/env_confirm.png")));
    QTest::mouseClick(top()->findChild<QWidget*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    QTest::qWait(300);
    ASSERT_TRUE(nav.grab().save(dir + QStringLiteral("/env_result.png")));
    widgets::AppNavigator::globalNavigatorKey().detach();
    DebugEnvSwitch::reset();
    AppDebugTools::reset();
    DebugRegistry::instance().reset();
}

}  // namespace
