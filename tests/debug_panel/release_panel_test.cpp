// The debug panel of the release program: linked without the developer tools and registered as
// its start-up does, it opens after twenty taps and holds the two picture switches, the divider
// and the copy row, nothing else.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/settings/storage_service.h"
#include "debug/app_debug_tools.h"
#include "debug/debug_kit.h"
#include "debug_panel/debug_panel_page.h"
#include "foundation/platform/build_target.h"
#include "support/await_task.h"
#include "support/core_test_support.h"
#include "support/widget_app.h"
#include "widgets/buttons/repeated_tap_detector.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/navigator.h"

using namespace qm;
using namespace qm::debug;
using namespace qm::debug_panel;

namespace {

class ReleasePanelTest : public test::TempHome {
protected:
    void SetUp() override {
        test::widgetApp();
        TempHome::SetUp();
        DebugRegistry::instance().reset();
        AppDebugTools::reset();
        installDebugPanel();
    }
    void TearDown() override {
        DebugRegistry::instance().reset();
        AppDebugTools::reset();
        TempHome::TearDown();
    }
    // The title and the line under it of each row.
    static QStringList texts(QWidget* row) {
        QStringList out;
        for (auto* label : row->findChildren<QLabel*>())
            if (!label->text().isEmpty()) out << label->text();
        return out;
    }
};

TEST_F(ReleasePanelTest, TwentyTapsOpenThePanelWithTheSwitchesAndTheCopyRowOnly) {
    ASSERT_EQ(buildPlatformTarget(), BuildPlatformTarget::release);
    test::run(AppDebugTools::registerTools());

    widgets::Navigator nav;
    auto* home = new QWidget;
    auto* entry = debugEntry(new QLabel(QStringLiteral("footer")));
    entry->setParent(home);
    nav.setHome(home);
    auto* detector = qobject_cast<widgets::RepeatedTapDetector*>(entry);
    ASSERT_NE(detector, nullptr);
    for (int i = 0; i < 20; ++i) detector->tap();
    auto* page = qobject_cast<DebugPanelPage*>(nav.topRoute());
    ASSERT_NE(page, nullptr);

    ASSERT_EQ(page->switchToggles().size(), 2);
    EXPECT_EQ(page->switchToggles()[0]->objectName(),
              QStringLiteral("debugSwitch_save_image_on_print"));
    EXPECT_EQ(
        texts(page->switchToggles()[0]->parentWidget()),
        (QStringList{QStringLiteral("打印存图"),
                     QStringLiteral("开启后保存打印图片到缓存目录，进入打印预览后自动打开")}));
    EXPECT_EQ(page->switchToggles()[1]->objectName(),
              QStringLiteral("debugSwitch_save_canvas_debug_image"));
    EXPECT_EQ(
        texts(page->switchToggles()[1]->parentWidget()),
        (QStringList{
            QStringLiteral("保存画布调试图"),
            QStringLiteral("保存预览画布、标签画布等中间图片；进入打印预览后自动打开缓存目录")}));
    EXPECT_TRUE(page->hasDivider());
    ASSERT_EQ(page->actionRows().size(), 1);
    EXPECT_EQ(page->actionRows()[0]->objectName(), QStringLiteral("debugAction_copy_uuid"));
    EXPECT_EQ(texts(page->actionRows()[0]).value(0), QStringLiteral("复制设备 UUID"));

    // A switch turned on in the panel is stored for the next start.
    page->switchToggles()[1]->toggle();
    EXPECT_TRUE(page->switchToggles()[1]->value());
    EXPECT_TRUE(DebugKit::saveCanvasDebugImageEnabled());
    EXPECT_EQ(core::Storage::getBool(QStringLiteral("vantage.save_canvas_debug_image")), true);
}

}  // namespace
