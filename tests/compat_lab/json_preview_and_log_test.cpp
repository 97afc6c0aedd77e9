// The JSON preview and upload log pages, and the simulated reader they offer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "compat/template_policies.h"
#include "compat_lab/catalog/template_reader_simulator.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/template_compat_debug_page.h"
#include "compat_lab/ui/template_compat_json_preview_page.h"
#include "compat_lab/ui/template_compat_upload_log_page.h"
#include "foundation/platform/build_target.h"
#include "support/widget_app.h"

using namespace qm;
using namespace qm::compat_lab;

namespace {

// Runs the pages against the program's own host configuration, with toasts, uploads and deletions
// replaced by recorders so that nothing reaches a network. The log store, the reader simulator,
// the inspect policy and the installed configuration outlive a single test, so they are reset
// around each one.
class LabPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::widgetApp();
        compat::setDebugInspectPolicy(std::nullopt);
        TemplateCompatDebugStore::instance().clear();
        auto host = debug::PcTemplateCompatConfig::build();
        host.toast = [this](const QString& t) { toasts << t; };
        // The request is taken by value because a coroutine's frame keeps its own copy of a value
        // parameter, while a reference could outlive the caller's argument.
        host.upload = [this](TemplateUploadRequest r) -> QCoro::Task<TemplateUploadResult> {
            requests.push_back(r);
            TemplateUploadResult result;
            result.success = true;
            result.cloudId = QStringLiteral("c9");
            co_return result;
        };
        // Records the ids before answering, so failed attempts are counted too. The answer is read
        // when the call is made, which lets a test change deleteWorks between two clean-ups.
        host.deleteCloud = [this](QStringList ids) -> QCoro::Task<bool> {
            deleted.push_back(ids);
            co_return deleteWorks;
        };
        debug::PcTemplateCompatConfig::install(host);
    }
    // The profile goes back to current first, while a host configuration is still installed,
    // because the simulator changes the policy through that configuration's hook.
    void TearDown() override {
        TemplateReaderSimulator::instance().setProfile(QStringLiteral("current"));
        compat::setDebugInspectPolicy(std::nullopt);
        debug::PcTemplateCompatConfig::reset();
        TemplateCompatDebugStore::instance().clear();
    }
    // Page actions start tasks that nobody here awaits. A few rounds of the event loop let their
    // queued steps run, including steps queued by earlier ones, without waiting on a clock.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QStringList toasts;
    std::vector<TemplateUploadRequest> requests;
    std::vector<QStringList> deleted;
    bool deleteWorks = true;
};

// The page still opens on text that does not parse and shows it unaltered. An upload is then
// stopped inside the page, with the same message as error box, upload error and toast.
TEST_F(LabPagesTest, BrokenFixtureShowsItsTextAndTheParseErrorAndIsNotUploaded) {
    const auto broken = templateCompatFixtures().at(11);
    TemplateCompatJsonPreviewPage page(QString::fromUtf8(broken.bytes), broken.name, {});
    EXPECT_EQ(page.currentJson(), QString::fromUtf8(broken.bytes));
    EXPECT_EQ(page.shownErrors(), QStringList{QStringLiteral("JSON 解析失败，无法上传")});
    EXPECT_TRUE(page.shownWarnings().isEmpty());
    page.upload();
    // Needed although nothing should be sent: a request started from a queued step would otherwise
    // go unseen by the next check.
    settle();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(page.uploadError(), QStringLiteral("JSON 解析失败，无法上传"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("JSON 解析失败，无法上传")});
}

// Each change to the text field runs the checks again at once. A width of 0 is an error, while a
// box wider than the paper is only a warning and leaves the error list empty.
TEST_F(LabPagesTest, AdvancedEditsUpdateTheBoxesAndAreDroppedWhenSwitchedOff) {
    const QByteArray doc = templateCompatFixtures().at(1).bytes;
    TemplateCompatJsonPreviewPage page(QString::fromUtf8(doc), QStringLiteral("n"), {});
    EXPECT_TRUE(page.shownErrors().isEmpty());
    page.setAdvanced(true);
    ASSERT_NE(page.jsonField(), nullptr);
    const QString pretty = page.jsonField()->toPlainText();
    EXPECT_EQ(pretty, TemplateCompatJsonPreviewPage::prettyForm(QString::fromUtf8(doc)));
    // The first element's width becomes 0, then 60 (wider than the 50 mm paper).
    QString edited = pretty;
    // 13 is the length of "width": 24.0 with its quotes, colon and space (7 + 1 + 1 + 4).
    // Replacing by position changes the first match alone; replacing by text would change every
    // element that has this width.
    edited.replace(edited.indexOf(QStringLiteral("\"width\": 24.0")), 13,
                   QStringLiteral("\"width\": 0"));
    page.jsonField()->setPlainText(edited);
    EXPECT_EQ(page.shownErrors(), QStringList{QStringLiteral("元素 1 宽度必须大于 0")});
    // The trailing comma limits the match to a width of exactly 0; without it, a width such as 0.5
    // would match as well.
    edited.replace(QStringLiteral("\"width\": 0,"), QStringLiteral("\"width\": 60,"));
    page.jsonField()->setPlainText(edited);
    EXPECT_TRUE(page.shownErrors().isEmpty());
    EXPECT_EQ(page.shownWarnings(),
              QStringList{QStringLiteral("元素 1 横向超出纸张（纸宽 50mm）")});
    // Leaving the advanced mode throws the edits away, so coming back shows the first pretty text
    // and not the one with 60 in it.
    page.setAdvanced(false);
    page.setAdvanced(true);
    EXPECT_EQ(page.jsonField()->toPlainText(), pretty);
}

// The two actions use different forms of the text: copying gives the indented form, while
// uploading sends the bytes as they were received.
TEST_F(LabPagesTest, CopyAndUploadTheTextAsReceived) {
    const QString text = QStringLiteral(R"({"canvasInfo":{"size":{"width":40,"height":30}},)"
                                        R"("drawInfo":[{"size":{"width":1,"height":1}}]})");
    TemplateCompatJsonPreviewPage page(text, QStringLiteral("x"), QStringLiteral("预设 02：正常"));
    page.copyJson();
    const QString pretty = TemplateCompatJsonPreviewPage::prettyForm(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pretty);
    EXPECT_EQ(toasts.last(), QStringLiteral("已复制 JSON（%1 字符）").arg(pretty.size()));
    // A name made only of spaces counts as empty. The page then uses its fallback name, which must
    // appear both in the request and in the log entry.
    page.nameField()->setText(QStringLiteral("  "));
    page.upload();
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].templateBytes, text.toUtf8());  // not the pretty form
    EXPECT_EQ(requests[0].name, QStringLiteral("V1-自定义-模板"));
    // The width comes from the canvas size, 40, and not from the element, whose width is 1.
    EXPECT_EQ(requests[0].width, 40);
    EXPECT_EQ(toasts.last(), QStringLiteral("已上传：c9"));
    ASSERT_EQ(TemplateCompatDebugStore::instance().logs().size(), 1);
    EXPECT_EQ(TemplateCompatDebugStore::instance().logs()[0].name,
              QStringLiteral("V1-自定义-模板"));
}

TEST_F(LabPagesTest, UploadLogSummaryAndCleanUp) {
    {
        // The empty page lives in its own block, so it is gone before the store gets its first
        // entry.
        TemplateCompatUploadLogPage empty;
        EXPECT_NE(empty.findChild<QLabel*>(QStringLiteral("labLogEmpty")), nullptr);
        EXPECT_EQ(empty.findChild<QComboBox*>(), nullptr);
    }
    auto& store = TemplateCompatDebugStore::instance();
    store.add({QStringLiteral("bad"), QString(), false, "core", "core", QStringLiteral("x"), {}});
    TemplateCompatUploadLogPage page;
    // Looks the button up afresh on each call, so the test does not hold on to a widget that the
    // page might replace when the log changes.
    auto clean = [&] { return page.findChild<QPushButton*>(QStringLiteral("labCleanUp")); };
    // One failed entry leaves nothing to delete in the cloud, so the button is off. The entry
    // added next must reach the open page without any refresh call: two entries, one of them with
    // a cloud record.
    EXPECT_FALSE(clean()->isEnabled());
    store.add({QStringLiteral("good"), QStringLiteral("c1"), true, "core", "core", {}, {}});
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("labLogSummary"))->text(),
              QStringLiteral("共 2 条，可清理 1 条云端记录"));
    // A failed clean-up keeps the whole log, so the same ids can be tried again. A successful one
    // empties it, including the failed entry that had no cloud id to delete.
    deleteWorks = false;
    page.cleanUp();
    settle();
    EXPECT_EQ(toasts.last(), QStringLiteral("清理失败，请检查网络"));
    EXPECT_EQ(store.logs().size(), 2);
    deleteWorks = true;
    page.cleanUp();
    settle();
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[1], QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(store.logs().isEmpty());
    EXPECT_EQ(toasts.last(), QStringLiteral("已清理 1 条云端记录"));
}

// Choosing a reader and simulating it are separate things. An unknown name falls back to current,
// and a release build remembers the id "old" but neither simulates it nor offers the dropdown.
TEST_F(LabPagesTest, SimulatedReaderFollowsTheBuild) {
    struct Case {
        BuildPlatformTarget target;
        const char* choose;
        QString id;
        bool simulating;
        bool dropdown;
    };
    const Case cases[] = {
        {BuildPlatformTarget::test, "old", QStringLiteral("old"), true, true},
        {BuildPlatformTarget::test, "nobody", QStringLiteral("current"), false, true},
        {BuildPlatformTarget::release, "old", QStringLiteral("old"), false, false},
    };
    // Gives the log page something to list; the empty page has no dropdown on any account, as the
    // clean-up test shows, and the check below would then say nothing about the build.
    TemplateCompatDebugStore::instance().add({"e", "c1", true, "core", "core", {}, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choose);
        BuildTargetOverride target(c.target);
        auto& sim = TemplateReaderSimulator::instance();
        // Built before the profile is chosen, so that its tiles have to follow a later change
        // instead of just reading the state at construction.
        TemplateCompatDebugPage main;
        sim.setProfile(QString::fromLatin1(c.choose));
        EXPECT_EQ(sim.profileId(), c.id);
        EXPECT_EQ(sim.isSimulating(), c.simulating);
        EXPECT_EQ(compat::isDebugSimulatingUpgrade(), c.simulating);
        // The main page's tiles follow the chosen reader at once.
        const QString label = c.simulating ? QStringLiteral("old（1.0.0 读取器 + 新版门禁）")
                                           : QStringLiteral("current（当前 App 1.1.0）");
        EXPECT_TRUE(main.tileText(QStringLiteral("02")).contains(label + QStringLiteral("：")));
        if (c.simulating) {  // the old reader cannot read a 1.1.0 template fully
            EXPECT_FALSE(
                main.tileText(QStringLiteral("02")).contains(label + QStringLiteral("：L0")));
        }
        TemplateCompatUploadLogPage log;
        EXPECT_EQ(log.findChild<QComboBox*>(QStringLiteral("labProfile")) != nullptr, c.dropdown);
        // Goes back while the build override is still in force, so the next case does not start
        // with this reader active.
        sim.setProfile(QStringLiteral("current"));
    }
}

// The simulator puts a reader in place only through the host configuration's hook, and the
// tiles read levels with the configuration's policy in force.
TEST_F(LabPagesTest, SimulatedReaderGoesThroughTheHostsPolicyHook) {
    struct Case {
        const char* choose;
        bool withHook;
        int calls;
        bool policyGiven;  // of the last call
        bool simulating;
    };
    const Case cases[] = {
        {"old", true, 1, true, true},
        {"nobody", true, 1, false, false},
        {"old", false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.choose) + (c.withHook ? " hook" : " none"));
        BuildTargetOverride target(BuildPlatformTarget::test);
        // Starts from a copy of the installed configuration, so the recorders set up by the
        // fixture stay in use and only the policy functions differ.
        auto host = *debug::PcTemplateCompatConfig::current();
        int calls = 0;
        std::optional<compat::TemplateVersionPolicy> last;
        host.setPolicy = nullptr;
        if (c.withHook)
            host.setPolicy = [&](std::optional<compat::TemplateVersionPolicy> p) {
                ++calls;
                last = p;
            };
        int asked = 0;
        host.currentPolicy = [&asked] {
            ++asked;
            return compat::pcInspectPolicy();
        };
        debug::PcTemplateCompatConfig::install(host);
        auto& sim = TemplateReaderSimulator::instance();
        sim.setProfile(QString::fromLatin1(c.choose));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(last.has_value(), c.policyGiven);
        EXPECT_EQ(sim.isSimulating(), c.simulating);
        // Nothing but the hook changes the program's policy.
        EXPECT_FALSE(compat::isDebugSimulatingUpgrade());
        EXPECT_TRUE(templateCompatFixtures().at(1).currentCompat().has_value());
        // Counted over the whole iteration, so it shows two things: one level reading asks for the
        // policy once, and choosing a reader does not ask for it at all.
        EXPECT_EQ(asked, 1);
        host.setPolicy = nullptr;
        debug::PcTemplateCompatConfig::install(host);
        sim.setProfile(QStringLiteral("current"));
    }
}

}  // namespace
