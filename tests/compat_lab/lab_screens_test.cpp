// Screenshots of the developer pages for review: runs only when QM_SHOTS_DIR names a folder
// (under Xvfb), and checks that each page paints at a usable size.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "compat/template_policies.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/template_compat_custom_page.h"
#include "compat_lab/ui/template_compat_debug_page.h"
#include "compat_lab/ui/template_compat_item_edit_page.h"
#include "compat_lab/ui/template_compat_json_preview_page.h"
#include "compat_lab/ui/template_compat_upload_log_page.h"
#include "support/widget_app.h"

using namespace qm;
using namespace qm::compat_lab;

namespace {

// Walks through the pages in one run because they build on each other: the uploads made on the
// main page fill the log page, and the draft of the custom page feeds both element pages.
TEST(LabScreens, GrabThePages) {
    const QString dir = qEnvironmentVariable("QM_SHOTS_DIR");
    // Also true when the variable is set but empty. Skipping comes before the widget application
    // is created, so an ordinary run needs no display.
    if (dir.isEmpty()) GTEST_SKIP() << "QM_SHOTS_DIR not set";
    test::widgetApp();
    compat::setDebugInspectPolicy(std::nullopt);
    auto host = debug::PcTemplateCompatConfig::build();
    host.toast = [](const QString&) {};
    host.upload = [](TemplateUploadRequest r) -> QCoro::Task<TemplateUploadResult> {
        TemplateUploadResult result;
        // Only the fixture whose name marks it as broken JSON fails, so the log picture shows both
        // kinds of entry. The ids are built from the length of the name, so two names of equal
        // length share one.
        result.success = !r.name.contains(QStringLiteral("JSON损坏"));
        result.cloudId =
            result.success ? QStringLiteral("c-") + QString::number(r.name.size()) : QString();
        if (!result.success) result.message = QStringLiteral("模板文件解析失败");
        co_return result;
    };
    debug::PcTemplateCompatConfig::install(host);
    QDir().mkpath(dir);
    TemplateCompatDebugPage page;
    page.resize(720, 1400);
    page.show();
    page.selectLayer(TemplateFixtureLayer::core);
    QTest::qWait(400);
    // Saving returns false for an empty picture as well as for a folder that cannot be written, so
    // this one check covers both the painting and the file.
    ASSERT_TRUE(page.grab().save(dir + QStringLiteral("/lab_main.png")));
    page.uploadAll();
    QTest::qWait(50);
    TemplateCompatUploadLogPage log;
    log.resize(720, 900);
    log.show();
    QTest::qWait(50);
    ASSERT_TRUE(log.grab().save(dir + QStringLiteral("/lab_upload_log.png")));
    // A fixture whose canvas is 0 × 0: the paper errors show above its text.
    const auto e07 = templateCompatFixtures().at(18);
    TemplateCompatJsonPreviewPage preview(QString::fromUtf8(e07.bytes),
                                          e07.name + QStringLiteral("-副本"),
                                          QStringLiteral("预设 E07：") + e07.expected);
    preview.resize(720, 1000);
    preview.show();
    QTest::qWait(50);
    ASSERT_TRUE(preview.grab().save(dir + QStringLiteral("/lab_json_preview_errors.png")));
    // The custom page with a second element, and that element's page after a kind change.
    TemplateCompatCustomPage custom;
    custom.resize(720, 1300);
    // Adds the element at index 1, next to the one the draft already holds at index 0. The element
    // pages below keep a pointer to this draft, so the custom page must outlive them; being
    // declared first, it is destroyed last.
    custom.draft().addItem(1);
    custom.show();
    QTest::qWait(50);
    ASSERT_TRUE(custom.grab().save(dir + QStringLiteral("/lab_custom.png")));
    TemplateCompatItemEditPage item(&custom.draft(), 1);
    item.changeEditType(2);
    item.resize(720, 1300);
    item.show();
    QTest::qWait(50);
    ASSERT_TRUE(item.grab().save(dir + QStringLiteral("/lab_item.png")));
    // The first, a text element, with a font reference typed in.
    TemplateCompatItemEditPage text(&custom.draft(), 0);
    text.resize(720, 1300);
    text.show();
    QLineEdit* font = text.payloadField(QStringLiteral("textItem.fontRef"));
    ASSERT_NE(font, nullptr);
    font->setText(QStringLiteral("Noto Sans"));
    // QLineEdit emits textEdited for typing but not for setText. Emitting it by hand makes the
    // page treat the text as the user's input.
    emit font->textEdited(font->text());
    QTest::qWait(50);
    ASSERT_TRUE(text.grab().save(dir + QStringLiteral("/lab_item_text.png")));
    // The configuration and the log store are process-wide, so later tests in the same program
    // would otherwise see these fake uploads.
    debug::PcTemplateCompatConfig::reset();
    TemplateCompatDebugStore::instance().clear();
}

}  // namespace
