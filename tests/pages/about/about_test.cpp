// The about dialog: the build-time digits in any time zone, the version line, and the support
// address it copies.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "config/server_config.h"
#include "debug/app_debug_tools.h"
#include "debug_panel/debug_panel_page.h"
#include "foundation/platform/device_package_info.h"
#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/about/about_us_dialog.h"
#include "pages/about/build_time.h"
#include "pages/main_tab/main_tab_bar.h"
#include "pages/version_update/info_pages_support.h"
#include "support/scoped_time_zone.h"
#include "widgets/buttons/repeated_tap_detector.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/menus/app_context_menu.h"
#ifdef QM_DEV_TOOLS
#include "compat_lab/catalog/template_compat_fixtures.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/host/compat_lab_install.h"
#include "compat_lab/ui/template_compat_debug_page.h"
#include "compat_lab/ui/template_compat_upload_log_page.h"
#include "config/server_config.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/user_database_service.h"
#include "core/settings/file_paths.h"
#include "debug_dev/dev_tools.h"
#include "foundation/platform/build_target.h"
#endif

namespace qm::pages {
namespace {

// Checks the build-time digits and the version line as plain functions, then the dialog that shows
// them, mostly in the running window. The AboutTest fixture gives AppNavigator a builder for the
// dialog, openFromMenu clicks its way there through the settings menu, and the tests then read
// widgets by type or object name while a fake cloud answers the requests. Changes of time zone,
// build target and language are ended by scope or by a reset call, so that the next test starts
// afresh. The last test, built only with QM_DEV_TOOLS, goes on from the dialog to the
// compatibility lab and the editor tabs.
TEST(BuildTime, SameDigitsInEveryTimeZone) {
    // The digits are year, month, day and hour, two each, at a fixed eight hours ahead of UTC.
    // 1767196799 is 15:59:59 UTC on the last day of 2025, so 23:59:59 there, which gives 25123123;
    // one second later the day turns and the digits are 26010100.
    struct Case {
        const char* constant;
        const char* digits;
    };
    // Blanks around the number do not matter: 1700000000 with a space on each side still gives
    // 23111506. Text that is no number gives the digits of second 0, whose hour reads 08 because
    // of the eight-hour shift.
    const Case cases[] = {
        {"0", "70010108"},          {"1767225599", "26010107"},  // 2025-12-31 23:59:59 UTC
        {"1767196800", "26010100"},  // 2025-12-31 16:00:00 UTC: midnight in UTC+8
        {"1767196799", "25123123"}, {" 1700000000 ", "23111506"}, {"not a number", "70010108"},
        {"", "70010108"},           {"12.5", "70010108"},
    };
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "UTC"}) {
        // Declared inside the loop, so one zone's object is destroyed before the next zone is set.
        test::ScopedTimeZone tz(zone);
        for (const Case& c : cases) {
            EXPECT_EQ(formattedBuildTime(QString::fromUtf8(c.constant)),
                      QString::fromUtf8(c.digits))
                << zone << " " << c.constant;
        }
    }
    // The constant of this build is a whole number of seconds.
    bool ok = false;
    // This call also fills ok, so the check of ok has to come after it. Text that does not parse
    // yields 0 and fails the lower bound too.
    EXPECT_GT(buildTimeConstant().toLongLong(&ok), 1'600'000'000);
    EXPECT_TRUE(ok);
    EXPECT_EQ(formattedBuildTime().size(), 8);
}

TEST(BuildTime, VersionLineNamesTheEnvironmentOutsideReleaseBuilds) {
    const QString digits = formattedBuildTime();
    {
        // The braces end the release override before the test override below is made, so the two
        // never overlap.
        config::ServerConfig::TargetOverride release(config::BuildPlatformTarget::release);
        EXPECT_EQ(aboutVersionLine(QStringLiteral("2.0.0")),
                  QStringLiteral("Version: 2.0.0 (") + digits + QStringLiteral(")"));
        // An empty version is not dropped from the line: the blanks on both sides of it stay,
        // which makes two spaces before the bracket.
        EXPECT_EQ(aboutVersionLine(QString()), QStringLiteral("Version:  (") + digits + ")");
    }
    config::ServerConfig::TargetOverride test(config::BuildPlatformTarget::test);
    // Which of the three prefixes applies depends on the environment of the run, so the test
    // accepts each of them and builds the expected line from the one it got.
    const QString prefix = environmentPrefix();
    EXPECT_TRUE(prefix == QStringLiteral("DEV_RELEASE_") || prefix == QStringLiteral("DEV_TEST_") ||
                prefix == QStringLiteral("DEV_LOCAL_"))
        << prefix.toStdString();
    EXPECT_EQ(aboutVersionLine(QStringLiteral("2.0.0")),
              QStringLiteral("Version: 2.0.0 (") + prefix + digits + QStringLiteral(")"));
}

// Used both to script the fake cloud's answer and to count the requests, so the two always mean
// the same path.
const QString kAccountsPath = QStringLiteral("/printer/afterSaleWhatsappAccount/getAccount");

// Owns the contact service, while the dialogs it builds get only a plain pointer to it. The
// service must therefore outlive every dialog opened in a test.
class AboutTest : public test::InfoPagesFixture {
protected:
    // The base SetUp comes first because the contact service is built on *net.
    void SetUp() override {
        InfoPagesFixture::SetUp();
        contacts = std::make_unique<services::ContactUsService>(
            *net, services::ContactUsService::PersistentCache{});
        // The builder captures this and reads contacts when a dialog is opened, not when it is
        // registered. It must not stay registered after the fixture is gone.
        widgets::AppNavigator::contents().aboutUs = [this](QWidget* dialog, QWidget*) {
            return new AboutUsDialog(dialog, contacts.get());
        };
    }
    // The builder is cleared first, so nothing can call into this fixture any more. The service is
    // freed after the base TearDown, so a dialog that lives until then still holds a valid
    // pointer.
    void TearDown() override {
        widgets::AppNavigator::contents().aboutUs = nullptr;
        InfoPagesFixture::TearDown();
        contacts.reset();
    }
    // Returns null when the menu has no root panel, no entry reads About Us, or the tap leaves no
    // dialog on top; callers assert on the result. The entry is found by its English text, so the
    // menu has to be in English.
    AboutUsDialog* openFromMenu() {
        auto* menu = screen()->bar()->settingsMenu();
        screen()->bar()->rebuildSettingsMenu();
        menu->controller().show();
        settle();
        widgets::MenuPanel* root = menu->rootPanel();
        if (!root) return nullptr;
        for (int i = 0; i < root->entryCount(); ++i) {
            QWidget* entry = root->entryWidget(i);
            for (QLabel* label : entry->findChildren<QLabel*>()) {
                if (label->text() != QStringLiteral("About Us")) continue;
                // The tap goes to the entry, not to the label inside it. Both ways on from here
                // return, so no entry is touched after the tap, when the menu may already be
                // closing.
                test::tap(entry, QPoint(20, 10));
                settle();
                widgets::DialogRoute* route = topDialog();
                return route ? route->findChild<AboutUsDialog*>() : nullptr;
            }
        }
        return nullptr;
    }
    std::unique_ptr<services::ContactUsService> contacts;
};

TEST_F(AboutTest, ShowsVersionAndCopiesTheSupportAddressShown) {
    // The e-mail is two blanks rather than missing, so the dialog has to treat blank text as no
    // address to reach its fallback.
    cloud->answerJson("GET", kAccountsPath, R"({"code":200,"data":[
        {"accountType":"1","emailCode":"  ","whatsappAccount":"+100"}]})");
    AboutUsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(topDialogShows(QStringLiteral("About Us")));
    // The package's own version, read when the dialog opens.
    const QString version = DevicePackageInfo::buildAppVersion();
    ASSERT_FALSE(version.isEmpty());
    ASSERT_TRUE(
        waitFor([&] { return dialog->versionLine()->text() == aboutVersionLine(version); }));
    // Makes sure that the dialog really asked for the list, and only once, before its address is
    // judged.
    ASSERT_TRUE(waitFor([&] { return requestsTo(kAccountsPath) == 1; }));
    // An account without an e-mail shows the built-in support address.
    EXPECT_EQ(dialog->shownEmail(), services::ContactUsAccountModel::supportEmail());

    // Emptied first, so the text found later can only come from the click on the row.
    QGuiApplication::clipboard()->clear();
    auto* row = dialog->findChild<QWidget*>(QStringLiteral("aboutRow2"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 10));
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog->shownEmail());
    EXPECT_EQ(toastText(), QStringLiteral("Copy Success"));
    // The shared legal footer with this year, and the shared logo of the language.
    auto* footer = dialog->findChild<QWidget*>(QStringLiteral("aboutFooter"));
    ASSERT_NE(footer, nullptr);
    QString footerText;
    // The labels are joined into one text, so the check does not depend on which of them carries
    // the year.
    for (auto* line : footer->findChildren<QLabel*>()) footerText += line->text();
    EXPECT_TRUE(footerText.contains(QString::number(QDate::currentDate().year())));
    auto* logo = dialog->findChild<widgets::LogoWidget*>(QStringLiteral("aboutLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->picturePath(), QStringLiteral("assets/common/quillmark_logo.png"));
}

// The legal notice comes from the catalogue, with this year, and follows a language switch.
TEST_F(AboutTest, TheFooterSpeaksTheLanguageShown) {
    const QString year = QString::number(QDate::currentDate().year());
    AboutUsDialog dialog(nullptr, contacts.get());
    // Both labels are looked up once and read again after every switch. The dialog must therefore
    // change their text in place; if it replaced the labels, these pointers would dangle.
    auto* rights = dialog.findChild<QLabel*>(QStringLiteral("copyrightNotice"));
    auto* reserve = dialog.findChild<QLabel*>(QStringLiteral("reproductionNotice"));
    ASSERT_TRUE(rights && reserve);
    const QString englishRights = rights->text();
    EXPECT_EQ(englishRights,
              QStringLiteral("Copyright © %1 Quillmark Desk. All rights reserved.").arg(year));
    for (const char* locale : {"de", "zh", "ar", "ja"}) {
        SCOPED_TRACE(locale);
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        QEvent change(QEvent::LanguageChange);
        // Qt's sendEvent delivers at once, so the labels can be read straight after the loop. The
        // list holds the dialog's descendants but not the dialog itself, so the texts must be
        // renewed by the widgets inside it.
        for (QWidget* w : dialog.findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
        EXPECT_TRUE(rights->text().contains(year));
        EXPECT_NE(rights->text(), englishRights);
        // Equality with the catalogue would also hold if both sides had stayed English, which is
        // why the difference from the English text is checked as well.
        EXPECT_EQ(rights->text(),
                  l10n::translateWithArgs(
                      QStringLiteral("Copyright © %s Quillmark Desk. All rights reserved."),
                      {QDate::currentDate().year()}));
        EXPECT_NE(reserve->text(),
                  QStringLiteral("No part of this program may be reproduced without permission."));
    }
    // Drops the last locale of the loop, Japanese, which would otherwise stay set for the tests
    // that follow.
    l10n::setCurrentLocalizations(std::nullopt);
}

// The grey content keeps the panel's round lower corners, the title stands at the dialogs'
// content inset from the start edge and the close button 16 from the end.
TEST_F(AboutTest, RoundCornersAndTheTitleInsetOfTheOtherDialogs) {
    AboutUsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    widgets::DialogRoute* route = topDialog();
    auto* panel = route->findChild<QWidget*>(QStringLiteral("dialogPanel"));
    ASSERT_NE(panel, nullptr);
    const QImage shot = route->grab().toImage();
    // geometry() is relative to the panel's parent, but the pixels are read from a picture of the
    // route. The two agree as long as the parent starts at the route's origin and one logical
    // pixel is one picture pixel.
    const QRect p = panel->geometry();
    const QColor grey(0xF7, 0xF8, 0xFA);
    // A point 30 pixels in from the left is well clear of the rounding and must be grey. QRect's
    // right() and bottom() name the last pixel inside the panel, so the two corner points below
    // still belong to it and must not be grey.
    EXPECT_EQ(shot.pixelColor(p.left() + 30, p.bottom() - 3), grey);
    for (const QPoint corner : {QPoint(p.left(), p.bottom()), QPoint(p.right(), p.bottom())})
        EXPECT_NE(shot.pixelColor(corner), grey) << corner.x();

    auto* title = route->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    auto* close = route->findChild<QWidget*>(QStringLiteral("dialogCloseButton"));
    ASSERT_TRUE(title && close);
    const int titleInset = title->mapTo(panel, QPoint(0, 0)).x();
    // Measured from the button's right edge to the panel's: in a panel 600 wide, an edge at 584
    // gives 16. This takes a left-to-right layout for granted.
    const int closeInset = panel->width() - close->mapTo(panel, QPoint(close->width(), 0)).x();
    EXPECT_EQ(titleInset, widgets::kDialogContentInset);
    EXPECT_EQ(closeInset, 16);
}

TEST_F(AboutTest, ShowsTheAccountsAddressOnceTheListArrives) {
    cloud->answerJson("GET", kAccountsPath, R"({"code":200,"data":[
        {"accountType":"1","emailCode":"help@x.co"}]})");
    AboutUsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    // Waited for, because the answer arrives only after the dialog is open and another address may
    // be shown until then.
    ASSERT_TRUE(waitFor([&] { return dialog->shownEmail() == QStringLiteral("help@x.co"); }));
}

// In every build: the release program has the panel too.
TEST_F(AboutTest, TwentyTapsOnTheFooterOpenTheDebugPanelInTheDialog) {
#ifdef QM_DEV_TOOLS
    debug::installDevTools();
#endif
    debug_panel::installDebugPanel();
    // The installers run before the tools are registered, and run() takes the registration to its
    // end before the dialog opens.
    test::run(debug::AppDebugTools::registerTools());
    AboutUsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    auto* entry = dialog->findChild<widgets::RepeatedTapDetector*>(QStringLiteral("debugEntry"));
    ASSERT_NE(entry, nullptr);
    // The footer line is what is tapped.
    ASSERT_NE(entry->findChild<QWidget*>(QStringLiteral("aboutFooter")), nullptr);
    // Nineteen clicks must leave the panel closed and the twentieth must open it, which pins the
    // threshold at exactly 20. The settle before the last click means that the count has to
    // survive a short pause.
    for (int i = 0; i < 19; ++i) QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    // Searched from the whole window, so a panel opened outside the dialog would be noticed too.
    EXPECT_EQ(dialog->window()->findChild<debug_panel::DebugPanelPage*>(), nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    widgets::DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    auto* panel = route->findChild<debug_panel::DebugPanelPage*>();
    ASSERT_NE(panel, nullptr);
    // Two switches are expected with QM_DEV_TOOLS and without it.
    EXPECT_EQ(panel->switchToggles().size(), 2);
    debug::AppDebugTools::reset();
}

#ifdef QM_DEV_TOOLS
// The whole road in the running window: About, twenty taps, the panel, the lab; fixtures go up to
// the fake cloud and open from the upload log like the user's own cloud templates, through the
// open gate: an ordinary one opens in an editor tab; one that needs a newer reader and one of a
// newer structure stop at the gate's dialog, judged strictly as the user's own.
TEST_F(AboutTest, FixturesUploadedFromTheLabOpenFromTheLogThroughTheGate) {
    BuildTargetOverride target(BuildPlatformTarget::test);
    config::ServerConfig::initServerEnv(QStringLiteral("test"));
    // The template files of the running program: the download lands in its folders.
    core::FilePaths::init();
    core::CacheFilePaths::init();
    // The visitor's database: opening a cloud template looks for its local row there.
    QTemporaryDir databases;
    // The folder is set before the databases are reset and initialized, so they open there. The
    // resets at the end of the test run before the temporary folder's destructor removes it.
    core::AppDatabase::setDatabaseFolder(databases.path());
    test::run(core::UserDatabaseService::instance().resetForTests());
    core::DatabaseService::instance().resetForTests();
    test::run(core::DatabaseService::instance().initialize());
    debug::installDevTools();
    debug_panel::installDebugPanel();
    test::run(debug::AppDebugTools::registerTools());
    compat_lab::installCompatLab(net.get());
    const auto fixtures = compat_lab::templateCompatFixtures();
    // An unknown id is recorded as a failure and the first fixture stands in, so the lambda always
    // has something to return. It returns a copy, and the list must not be empty.
    const auto fixture = [&](const char* id) {
        for (const auto& f : fixtures)
            if (f.id == QLatin1String(id)) return f;
        ADD_FAILURE() << id;
        return fixtures.first();
    };
    const QByteArray base = cloud->baseUrl().toUtf8();
    // Under a display with QM_SHOTS_DIR set, the window is grabbed along the road.
    const QString shots = qEnvironmentVariable("QM_SHOTS_DIR");
    // Does nothing unless the folder is named. Otherwise shot("1_panel") writes road_1_panel.png
    // there, after a settle so that pending painting is done.
    const auto shot = [&](const std::string& name) {
        if (shots.isEmpty()) return;
        QDir().mkpath(shots);
        settle();
        EXPECT_TRUE(app->grab().save(shots + QStringLiteral("/road_") +
                                     QString::fromStdString(name) + QStringLiteral(".png")));
    };

    AboutUsDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    auto* entry = dialog->findChild<widgets::RepeatedTapDetector*>(QStringLiteral("debugEntry"));
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 20; ++i) QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    widgets::DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    auto* panel = route->findChild<debug_panel::DebugPanelPage*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->actionRows().size(), 3);
    shot("1_panel");
    panel->triggerAction(1);  // 模板兼容夹具
    settle();
    // The lab and its log are both looked up under the panel's route, so they have to open inside
    // the same dialog and not in one of their own.
    auto* lab = route->findChild<compat_lab::TemplateCompatDebugPage*>();
    ASSERT_NE(lab, nullptr);
    shot("2_lab");
    lab->openLog();
    settle();
    auto* log = route->findChild<compat_lab::TemplateCompatUploadLogPage*>();
    ASSERT_NE(log, nullptr);
    // One store is shared by the whole process. The size checks below count from zero, so it has
    // to be empty here, and it is cleared at the end.
    auto& logs = compat_lab::TemplateCompatDebugStore::instance();

    struct Case {
        const char* fixture;
        // The id that the fake cloud gives to the upload. It also names the two files: c2 is
        // served as /t/c2.json and /t/c2.png.
        const char* cloudId;
        bool opens;
    };
    const Case cases[] = {{"02", "c2", true}, {"04", "c4", false}, {"08", "c8", false}};
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray id = c.cloudId;
        // All three answers are set before the upload starts. The template path in this one leads
        // back to the fake cloud, where the fixture's own bytes are served, so the gate judges
        // exactly what the fixture holds.
        cloud->answerJson(
            "POST", QStringLiteral("/printer/template/addUserTemplate"),
            R"({"code":200,"data":{"id":")" + id +
                R"(","type":0,"createTimestamp":"1700000000000","updateTimestamp":"1700000000001",)"
                R"("templatePath":")" +
                base + "/t/" + id + R"(.json","imagePath":")" + base + "/t/" + id +
                R"(.png","width":50,"height":33,"name":"lab","shapeType":2,)"
                R"("localId":"","deviceId":"device-42"}})");
        cloud->answer("GET", QStringLiteral("/t/") + c.cloudId + QStringLiteral(".json"),
                      {200, fixture(c.fixture).bytes, "application/json"});
        cloud->answer("GET", QStringLiteral("/t/") + c.cloudId + QStringLiteral(".png"),
                      {200, compat_lab::compatDebugThumbnail(), "image/png"});
        lab->uploadOne(QString::fromLatin1(c.fixture));
        ++uploads;
        ASSERT_TRUE(waitFor([&] { return logs.logs().size() == uploads; }));
        ASSERT_TRUE(logs.logs()[0].success);
        EXPECT_EQ(logs.logs()[0].cloudId, QString::fromLatin1(c.cloudId));
        // The fake cloud keeps its requests across the rounds, so the count is compared with the
        // running total and not with 1.
        EXPECT_EQ(requestsTo(QStringLiteral("/printer/template/addUserTemplate")), uploads);

        // Taken anew in each round, because the tab opened by the first fixture is still there in
        // the later ones.
        const auto before = tabs().state().tabs.size();
        test::LogCapture captured;
        shot(std::string("3_log_") + c.fixture);
        log->openEntry(0);  // newest first
        if (c.opens) {
            // GoogleTest evaluates the streamed part only on failure, so the toast and the joined
            // log lines are gathered only when the tab did not open.
            ASSERT_TRUE(waitFor([&] { return tabs().state().tabs.size() == before + 1; }))
                << toastText().toStdString() << " " << [&] {
                       QStringList l;
                       for (const auto& [level, line] : captured.lines) l << line;
                       return l.join(QLatin1Char('|')).toStdString();
                   }();
            const auto label = core::asLabelTab(tabs().state().tabs.back());
            ASSERT_TRUE(label);
            EXPECT_EQ(label->pattern().cloudId, QString::fromLatin1(c.cloudId));
            shot(std::string("4_editor_") + c.fixture);
        } else {
            ASSERT_TRUE(
                waitFor([&] { return topDialogShows(QStringLiteral("Template Version")); }));
            shot(std::string("4_gate_") + c.fixture);
            // Cancelling must bring back the same route, because the next round uses the lab and
            // the log inside it again.
            clickInTopDialog("cancelButton");
            ASSERT_TRUE(waitFor([&] { return topDialog() == route; }));
            EXPECT_EQ(tabs().state().tabs.size(), before);
        }
    }
    // Undoes the shared state set up above: the log, the compatibility settings, the tools, the
    // databases, the file paths and the server environment.
    logs.clear();
    debug::PcTemplateCompatConfig::reset();
    debug::AppDebugTools::reset();
    test::run(core::UserDatabaseService::instance().resetForTests());
    core::DatabaseService::instance().resetForTests();
    core::FilePaths::reset();
    core::CacheFilePaths::reset();
    config::ServerConfig::initServerEnv();
}
#endif

}  // namespace
}  // namespace qm::pages
