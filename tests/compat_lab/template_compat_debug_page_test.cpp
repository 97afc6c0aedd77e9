// The lab's first page, offscreen: selection, batch and single uploads through the host hook.
#include "compat_lab/ui/template_compat_debug_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "compat/template_policies.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "support/widget_app.h"

using namespace qm;
using namespace qm::compat_lab;

namespace {

// What the page showed at the moment an upload ran. The fake upload fills it in, because the
// progress line is empty again once the batch ends.
struct Seen {
    QString progress;
    QString uploading;
    bool controlsEnabled = true;
    QByteArray bytes;
};

class LabPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::widgetApp();
        // The inspect policy and the log store outlive a test, so leftovers from an earlier one
        // are cleared before the page is built.
        compat::setDebugInspectPolicy(std::nullopt);
        TemplateCompatDebugStore::instance().clear();
        auto host = debug::PcTemplateCompatConfig::build();
        host.appVersion = QStringLiteral("1.0.0");
        host.deviceId = QStringLiteral("dev");
        host.toast = [this](const QString& t) { toasts << t; };
        // Takes a snapshot of the page, then answers at once without suspending. page is read when
        // the upload runs, so it may still be null while the lambda is made. The request is taken
        // by value, so the coroutine holds its own.
        host.upload = [this](TemplateUploadRequest r) -> QCoro::Task<TemplateUploadResult> {
            Seen s;
            s.progress = page->progressLine();
            s.uploading = page->uploadingId().value_or(QString());
            for (const char* name : {"labSelectCore", "labSelectExtended", "labClear",
                                     "labUploadSelected", "labUploadAll", "labNewCustom"})
                s.controlsEnabled =
                    s.controlsEnabled && page->button(QString::fromLatin1(name))->isEnabled();
            s.controlsEnabled = s.controlsEnabled || page->selectAllBox()->isEnabled();
            s.bytes = r.templateBytes;
            seen.push_back(s);
            TemplateUploadResult result;
            // An id listed in failIds makes that upload fail with an empty cloudId; others get
            // "c-" plus the id, so 04 becomes c-04.
            result.success = !failIds.contains(s.uploading);
            result.cloudId = result.success ? QStringLiteral("c-") + s.uploading : QString();
            co_return result;
        };
        // Must come before the page is made: its constructor throws std::logic_error when no
        // configuration is installed.
        debug::PcTemplateCompatConfig::install(host);
        page = std::make_unique<TemplateCompatDebugPage>();
        page->resize(600, 900);
    }
    void TearDown() override {
        page.reset();
        debug::PcTemplateCompatConfig::reset();
        TemplateCompatDebugStore::instance().clear();
    }
    void finish() {
        // Turns the event loop so that an upload started by a click or call can run to its end
        // before the checks.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<TemplateCompatDebugPage> page;
    std::vector<Seen> seen;
    QStringList toasts;
    QSet<QString> failIds;
};

TEST_F(LabPageTest, ABatchOfAllTwentyOneShowsItsProgressWithControlsDisabled) {
    EXPECT_EQ(page->headerText(), QStringLiteral("21 个预设（核心 12 + 扩展 9）"));
    // An entry from before the batch shows that the log is extended, not replaced, and at which
    // end new entries land.
    TemplateCompatDebugStore::instance().add({"older", "c0", true, "core", "core", {}, {}});
    failIds = {QStringLiteral("07")};
    QTest::mouseClick(page->button(QStringLiteral("labUploadAll")), Qt::LeftButton);
    finish();
    const auto fixtures = templateCompatFixtures();
    ASSERT_EQ(seen.size(), 21u);
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        // The count is one-based and names the upload in progress: index 0 shows 1/21, index 20
        // shows 21/21.
        EXPECT_EQ(seen[i].progress, QStringLiteral("上传中 %1/21").arg(i + 1));
        EXPECT_EQ(seen[i].uploading, fixtures[i].id);
        EXPECT_FALSE(seen[i].controlsEnabled);
        EXPECT_EQ(seen[i].bytes, fixtures[i].bytes);
    }
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->progressLine(), QString());
    // The failed 07 neither stops the batch nor changes the closing message; the failure is left
    // to the log.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("批量上传完成")});
    const auto& logs = TemplateCompatDebugStore::instance().logs();
    ASSERT_EQ(logs.size(), 22);
    EXPECT_EQ(logs.first().name, fixtures.last().name);
    EXPECT_EQ(logs.last().name, QStringLiteral("older"));
    // The newest entry is at index 0, so upload number n sits at 21 - n: number 21 at 0, number 7
    // at 14 and number 1 at 20, with the older entry behind them at 21.
    EXPECT_FALSE(logs[21 - 7].success);  // fixture 07, seventh uploaded
    EXPECT_EQ(page->button(QStringLiteral("labLogButton"))->text(),
              QStringLiteral("上传记录（22）"));
}

TEST_F(LabPageTest, SelectionControls) {
    auto selected = [&] { return page->button(QStringLiteral("labUploadSelected")); };
    EXPECT_EQ(selected()->text(), QStringLiteral("上传选中（0）"));
    EXPECT_FALSE(selected()->isEnabled());
    EXPECT_FALSE(page->selectAllBox()->isChecked());
    page->tileBox(QStringLiteral("E03"))->setChecked(true);
    QTest::mouseClick(page->button(QStringLiteral("labSelectCore")), Qt::LeftButton);
    // The core button adds to the selection rather than replacing it: 12 core presets plus the E03
    // ticked by hand make 13.
    EXPECT_EQ(page->selection().size(), 13);
    EXPECT_TRUE(page->selection().contains(QStringLiteral("E03")));
    EXPECT_FALSE(page->selectAllBox()->isChecked());
    QTest::mouseClick(page->button(QStringLiteral("labSelectExtended")), Qt::LeftButton);
    // 12 core and 9 extended make 21, so the select-all box ticks itself; with 13 it stayed off.
    EXPECT_TRUE(page->selectAllBox()->isChecked());
    EXPECT_EQ(selected()->text(), QStringLiteral("上传选中（21）"));
    page->selectAllBox()->setChecked(false);
    EXPECT_TRUE(page->selection().isEmpty());
    page->tileBox(QStringLiteral("12"))->setChecked(true);
    page->tileBox(QStringLiteral("02"))->setChecked(true);
    QTest::mouseClick(selected(), Qt::LeftButton);
    finish();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].uploading, QStringLiteral("02"));  // catalogue order
    EXPECT_EQ(seen[1].uploading, QStringLiteral("12"));
}

TEST_F(LabPageTest, ASingleUploadShowsTheRingAndSaysWhatHappened) {
    page->uploadOne(QStringLiteral("04"));
    finish();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].uploading, QStringLiteral("04"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已上传：c-04")});
    EXPECT_TRUE(page->tileUpload(QStringLiteral("04"))->isEnabled());
    failIds = {QStringLiteral("05")};
    page->uploadOne(QStringLiteral("05"));
    finish();
    // Presets are in catalogue order from index 0, so 05 is at index 4. A failure names the
    // preset, while a success gives the cloud id.
    EXPECT_EQ(toasts.last(), QStringLiteral("上传失败：") + templateCompatFixtures()[4].name);
}

TEST_F(LabPageTest, TilesShowBothLevelsAndTheNote) {
    const QString t03 = page->tileText(QStringLiteral("03"));
    EXPECT_TRUE(t03.startsWith(QStringLiteral("预期：可打开 + 降级提示\n产物：普通模板\n")));
    EXPECT_TRUE(t03.contains(QStringLiteral("current（当前 App 1.1.0）：L1　模拟旧读取器：")));
    EXPECT_TRUE(t03.endsWith(QStringLiteral("旋转仍按 90° 步进")));
    // The file of 12 can't be graded, so a dash stands in place of both levels.
    EXPECT_TRUE(
        page->tileText(QStringLiteral("12")).contains(QStringLiteral("：—　模拟旧读取器：—")));
    EXPECT_TRUE(page->tileText(QStringLiteral("08")).contains(QStringLiteral("：L3")));
}

TEST(LabConfigTest, PagesNeedTheConfiguration) {
    test::widgetApp();
    debug::PcTemplateCompatConfig::reset();
    try {
        TemplateCompatDebugPage page;
        // Reached if the constructor returns normally, which must not happen once the
        // configuration has been reset.
        FAIL() << "a page was built without a configuration";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("TemplateCompatDebug 尚未 configure；请在宿主启动早期注入配置"));
    }
}

}  // namespace
