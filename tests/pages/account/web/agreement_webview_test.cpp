// The in-app web page on the real web engine against page hosts on 127.0.0.1: scripts run
// (a page routed by its hash shows what its script writes), links of the same host open in
// the page with the back arrow, other hosts go to the browser on a click of the user (one
// per click, never for a script), a failed load, an HTTP error or a redirect to another host
// gives one toast and the failure view, whose "Refresh" loads again, and a page that never
// ends loading still lets its dialog close.

#include "pages/account/agreement_webview.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include "account_fixture.h"
#include "config/server_config.h"
#include "pages/account/web_module.h"
#include "pages/account/web_surface.h"
#include "widgets/smart_dialog_utils.h"

using namespace qm;
using namespace qm::pages;

namespace {

bool mapsWebEngine() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngine");
}

// Counts the toasts shown.
class ToastCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<widgets::AppToastContent*>(watched))
            ++shown;
        return false;
    }
};

// Links stand one under the other, large enough to click.
const QByteArray kFirstPage =
    "<html><head><title>first</title><style>a, p { display: block; height: 40px; }</style>"
    "</head><body><h1 id=\"h\">Terms</h1>"
    "<a id=\"next\" href=\"part2.html\">Part 2</a>"
    "<a id=\"away\" href=\"https://elsewhere.example/terms\">Elsewhere</a>"
    "<a id=\"blank\" target=\"_blank\" href=\"https://other.example/new\">New window</a>"
    "<a id=\"local\" href=\"file:///etc/hostname\">Local</a>"
    "<p id=\"twice\" onclick=\"window.open('https://other.example/one');"
    " window.open('https://other.example/two'); window.clicked = true;\">Two windows</p>"
    "<script>document.getElementById('h').dataset.ran = 'yes';</script></body></html>";

// A page routed by its scripts: what it shows is written for the route after "#".
const QByteArray kRoutedPage =
    "<html><body><div id=\"app\"></div><script>"
    "function show() { document.getElementById('app').textContent ="
    " 'Route ' + location.hash.slice(1); }"
    "window.addEventListener('hashchange', show); show();"
    "</script></body></html>";

class AgreementWebviewTest : public test::AccountFixture {
protected:
    void SetUp() override {
        test::AccountFixture::SetUp();
        if (auto* route = topDialog()) widgets::DialogRoute::close(route);
        settle();
        web_module::setFolder(QM_WEB_MODULE_FOLDER);
        AgreementWebview::setExternalOpener([this](const QUrl& url) { opened << url; });
        pages = std::make_unique<test::FakeCloud>();
        // The page host is the configured environment's, which alone may serve plain http.
        config::ServerConfig::setLocalApiBase(pages->baseUrl() + QStringLiteral("/api"));
        config::ServerConfig::initServerEnv(QStringLiteral("local"));
        pages->answer("GET", QStringLiteral("/pcFile/License_en.html"),
                      {.body = kFirstPage, .contentType = "text/html"});
        pages->answer("GET", QStringLiteral("/pcFile/part2.html"),
                      {.body = "<html><head><title>second</title></head><body><p id=\"p\">"
                               "Second part</p></body></html>",
                       .contentType = "text/html"});
        pages->answer("GET", QStringLiteral("/pcFile/missing.html"),
                      {.status = 404, .body = "<p>Not here</p>", .contentType = "text/html"});
        pages->answer("GET", QStringLiteral("/pdfTutorial/"),
                      {.body = kRoutedPage, .contentType = "text/html"});
        qApp->installEventFilter(&toasts);
    }
    void TearDown() override {
        qApp->removeEventFilter(&toasts);
        AgreementWebview::setExternalOpener({});
        test::AccountFixture::TearDown();
        config::ServerConfig::setLocalApiBase(std::nullopt);
        config::ServerConfig::initServerEnv();
        pages.reset();
    }
    // The agreement dialogs' options, by default; wait: until the first load has ended.
    AgreementWebview* open(const QString& address, const QString& title,
                           widgets::CustomDialogOptions options = {.title = std::nullopt,
                                                                   .dialogWidth = 720,
                                                                   .dialogHeight = 520},
                           bool wait = true) {
        auto shownDialog = widgets::PDialog::showCustomDialog(
            app->navigator(),
            [address, title](QWidget* d, QWidget* p) {
                return widgets::AppNavigator::contents().agreementWebview(d, p, address, title);
            },
            options);
        Q_UNUSED(shownDialog);
        settle(0);
        auto* view = shown<AgreementWebview>();
        if (view && wait) waitLoaded(view);
        return view;
    }
    AgreementWebview* openPage(const QString& page) {
        return open(pages->baseUrl() + QStringLiteral("/pcFile/") + page,
                    QStringLiteral("User Agreement"));
    }
    static bool waitLoaded(AgreementWebview* view) {
        return test::pumpUntil([&] { return !view->loading(); });
    }
    // The value of a script run in the page.
    static QVariant read(AgreementWebview* view, const QString& script) {
        QVariant value;
        bool done = false;
        view->surface()->runScript(script, [&](const QVariant& v) {
            value = v;
            done = true;
        });
        test::pumpUntil([&] { return done; });
        return value;
    }
    static bool waitFor(AgreementWebview* view, const QString& script, const QVariant& want) {
        return test::pumpUntil([&] { return read(view, script) == want; });
    }
    // A click of the mouse on the element, as the user makes it: through the window.
    static void click(AgreementWebview* view, const QString& id) {
        const QJsonObject box =
            QJsonDocument::fromJson(
                read(view, QStringLiteral("JSON.stringify(document.getElementById('%1')"
                                          ".getBoundingClientRect())")
                               .arg(id))
                    .toString()
                    .toUtf8())
                .object();
        QWidget* page = view->surface()->widget();
        const QPoint at = page->mapTo(
            page->window(), QPoint(qRound(box.value(QStringLiteral("x")).toDouble()) + 10,
                                   qRound(box.value(QStringLiteral("y")).toDouble()) + 10));
        QTest::mouseClick(page->window()->windowHandle(), Qt::LeftButton, {}, at);
    }
    // Requests for pages, the engine's own for the site's icon aside.
    int pageRequests() const {
        int n = 0;
        for (const auto& r : pages->requests) n += r.path != QStringLiteral("/favicon.ico");
        return n;
    }
    int failuresLogged() const {
        int n = 0;
        for (const QString& line : log) n += line.contains(QStringLiteral("web page failed"));
        return n;
    }

    config::ServerConfig::TargetOverride target{BuildPlatformTarget::test};
    std::unique_ptr<test::FakeCloud> pages;
    QList<QUrl> opened;
    ToastCounter toasts;
};

TEST_F(AgreementWebviewTest, TheWebEngineIsMappedOnlyOnceAPageOpens) {
    if (!web_module::isOpen()) {
        EXPECT_FALSE(mapsWebEngine());
    }
    AgreementWebview* view = openPage(QStringLiteral("License_en.html"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->surface(), nullptr);
    EXPECT_FALSE(view->failed());
    EXPECT_TRUE(web_module::isOpen());
    EXPECT_TRUE(mapsWebEngine());
    // Scripts run.
    EXPECT_EQ(read(view, QStringLiteral("document.getElementById('h').dataset.ran")).toString(),
              QStringLiteral("yes"));
}

TEST_F(AgreementWebviewTest, AScriptRoutedPageShowsWhatItsScriptWritesForTheRoute) {
    AgreementWebview* view = open(pages->baseUrl() + QStringLiteral("/pdfTutorial/#/platforms"),
                                  QStringLiteral("Platform selection"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->failed());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(waitFor(view, QStringLiteral("document.getElementById('app').textContent"),
                        QStringLiteral("Route /platforms")));
    // A route change inside the page stays in the page.
    read(view, QStringLiteral("location.hash = '#/amazon'"));
    EXPECT_TRUE(waitFor(view, QStringLiteral("document.getElementById('app').textContent"),
                        QStringLiteral("Route /amazon")));
    EXPECT_EQ(view->surface()->url().fragment(), QStringLiteral("/amazon"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AgreementWebviewTest, FollowingALinkHidesTheTitleAndBackBringsItBack) {
    AgreementWebview* view = openPage(QStringLiteral("License_en.html"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownTitle(), QStringLiteral("User Agreement"));
    EXPECT_FALSE(view->backButton()->isVisible());

    read(view, QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(test::pumpUntil([&] {
        return view->surface()->url().path().endsWith(QStringLiteral("part2.html")) &&
               !view->loading() && view->canGoBack();
    }));
    settle(0);
    EXPECT_TRUE(waitFor(view, QStringLiteral("document.getElementById('p').textContent"),
                        QStringLiteral("Second part")));
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->shownTitle(), QString());

    test::tap(view->backButton());
    ASSERT_TRUE(test::pumpUntil([&] {
        return view->surface()->url().path().endsWith(QStringLiteral("License_en.html")) &&
               !view->canGoBack();
    }));
    settle(0);
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_EQ(view->shownTitle(), QStringLiteral("User Agreement"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AgreementWebviewTest, LinksToOtherHostsGoToTheBrowserAndLocalFilesNowhere) {
    AgreementWebview* view = openPage(QStringLiteral("License_en.html"));
    ASSERT_NE(view, nullptr);
    const QUrl home = view->surface()->url();
    const int before = pageRequests();
    click(view, QStringLiteral("away"));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    click(view, QStringLiteral("blank"));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 2; }));
    click(view, QStringLiteral("local"));
    read(view, QStringLiteral("location.href = 'file:///etc/hostname'"));
    // One click, two windows asked for: one goes out.
    click(view, QStringLiteral("twice"));
    ASSERT_TRUE(waitFor(view, QStringLiteral("window.clicked === true"), true));
    settle();
    EXPECT_EQ(opened.value(0), QUrl(QStringLiteral("https://elsewhere.example/terms")));
    EXPECT_EQ(opened.value(1), QUrl(QStringLiteral("https://other.example/new")));
    EXPECT_EQ(opened.value(2), QUrl(QStringLiteral("https://other.example/one")));
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(view->surface()->url(), home);
    EXPECT_FALSE(view->canGoBack());
    EXPECT_FALSE(view->failed());
    EXPECT_EQ(pageRequests(), before);
    EXPECT_EQ(read(view, QStringLiteral("document.getElementById('h').textContent")).toString(),
              QStringLiteral("Terms"));
    // Nor does the page log a load of them.
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains(QStringLiteral("elsewhere.example")) ||
                     line.contains(QStringLiteral("other.example")))
            << line.toStdString();
    }
}

// What a page's scripts ask for goes nowhere without a click: windows, links clicked by a
// script, and a loop sending the page to another host.
TEST_F(AgreementWebviewTest, WithoutAClickNothingGoesToTheBrowser) {
    AgreementWebview* view = openPage(QStringLiteral("License_en.html"));
    ASSERT_NE(view, nullptr);
    const QUrl home = view->surface()->url();
    read(view, QStringLiteral("window.open('https://other.example/script')"));
    read(view, QStringLiteral("document.getElementById('away').click()"));
    read(view, QStringLiteral("document.getElementById('blank').click()"));
    read(view, QStringLiteral("document.getElementById('twice').click()"));
    read(view, QStringLiteral("window.n = 0; window.loop = setInterval(() =>"
                              " { location.href = 'https://elsewhere.example/loop' + n++; }, 5)"));
    // Fifty rounds of the loop have been refused.
    ASSERT_TRUE(waitFor(view, QStringLiteral("n >= 50"), true));
    read(view, QStringLiteral("clearInterval(window.loop)"));
    settle();
    EXPECT_EQ(opened, QList<QUrl>());
    EXPECT_EQ(view->surface()->url(), home);
    EXPECT_FALSE(view->failed());
    EXPECT_FALSE(view->loading());

    // A page sending itself to another host every 50 ms while the user clicks beside its links
    // or presses Space to scroll: what the script asks for goes nowhere; a click on a link
    // after that still hands off its own address, once.
    enum class Input { clickOnNoLink, spaceThrice };
    struct Row {
        const char* name;
        Input input;
    };
    const Row rows[] = {{"a click on no link", Input::clickOnNoLink},
                        {"three presses of Space", Input::spaceThrice}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        read(view, QStringLiteral("window.n = 0; window.loop = setInterval(() =>"
                                  " { location.href = 'https://elsewhere.example/loop' + n++; },"
                                  " 50)"));
        ASSERT_TRUE(waitFor(view, QStringLiteral("n >= 2"), true));
        if (row.input == Input::clickOnNoLink) {
            click(view, QStringLiteral("h"));
        } else {
            QWidget* page = view->surface()->widget()->focusProxy();
            ASSERT_NE(page, nullptr);
            page->setFocus();
            for (int i = 0; i < 3; ++i) QTest::keyClick(page, Qt::Key_Space, {}, 80);
        }
        // Rounds of the loop after the input have been refused.
        const int after = read(view, QStringLiteral("n")).toInt();
        ASSERT_TRUE(waitFor(view, QStringLiteral("n >= %1").arg(after + 4), true));
        read(view, QStringLiteral("clearInterval(window.loop)"));
        click(view, QStringLiteral("away"));
        ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }));
        settle();
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://elsewhere.example/terms"))});
        EXPECT_EQ(view->surface()->url(), home);
    }
}

// A redirect of the page's own load to another host ends it as a failure (the overlay gone,
// one toast, the failure view) and hands the target to the browser once per load; a redirect
// within the host shows its page; a redirect loop within the host fails handing off nothing.
TEST_F(AgreementWebviewTest, ARedirectToAnotherHostEndsTheLoadAsAFailure) {
    struct Case {
        const char* name;
        const char* location;
        bool fails;
        const char* handedOff;  // nullptr: nothing
    };
    const Case cases[] = {
        {"to another host", "https://elsewhere.example/terms", true,
         "https://elsewhere.example/terms"},
        {"within the host", "/pcFile/part2.html", false, nullptr},
        {"in a loop within the host", "/pcFile/moved.html", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages->answer(
            "GET", QStringLiteral("/pcFile/moved.html"),
            {.status = 302, .body = "", .contentType = "text/html", .location = c.location});
        toasts.shown = 0;
        opened.clear();
        AgreementWebview* view = openPage(QStringLiteral("moved.html"));
        ASSERT_NE(view, nullptr);
        settle();
        EXPECT_FALSE(view->loading());
        EXPECT_FALSE(widgets::ZNSmartDialogUtils::isLoading());
        EXPECT_EQ(view->failed(), c.fails);
        const QList<QUrl> once =
            c.handedOff ? QList<QUrl>{QUrl(QString::fromLatin1(c.handedOff))} : QList<QUrl>();
        EXPECT_EQ(opened, once);
        if (c.fails) {
            EXPECT_TRUE(view->refreshButton()->isVisible());
            EXPECT_EQ(toasts.shown, 1);
            EXPECT_EQ(toastText(), l10n::translate(QStringLiteral("Data Error")));
            // "Refresh" is a click of its own: the same end, the target once more.
            test::tap(view->refreshButton());
            ASSERT_TRUE(waitLoaded(view));
            settle();
            EXPECT_TRUE(view->failed());
            EXPECT_EQ(toasts.shown, 2);
            EXPECT_EQ(opened, once + once);
        } else {
            EXPECT_TRUE(waitFor(view, QStringLiteral("document.getElementById('p').textContent"),
                                QStringLiteral("Second part")));
            EXPECT_EQ(toasts.shown, 0);
        }
        if (auto* route = topDialog()) widgets::DialogRoute::close(route);
        settle();
    }
}

// The page dialogs over a page that never answers: the tutorial's (no title, not closed by a
// click beside it) and an agreement's. The overlay covers the window, yet Escape (wherever the
// focus is: where the dialog put it, or inside the page, which passes no key on), or a click on
// the close button through the overlay, closes the dialog and the overlay goes with it.
TEST_F(AgreementWebviewTest, ADialogOverAPageStillLoadingCloses) {
    pages->answer("GET", QStringLiteral("/pcFile/slow.html"), {.hold = true});
    enum class Close { escapeWhereTheFocusIs, escapeInThePage, closeButton };
    struct Kind {
        const char* name;
        const char* title;
        widgets::CustomDialogOptions options;
    };
    const Kind kinds[] = {
        {"the tutorial's dialog",
         "Platform selection",
         {.title = std::nullopt, .barrierDismissible = false}},
        {"an agreement's dialog",
         "User Agreement",
         {.title = std::nullopt, .dialogWidth = 720, .dialogHeight = 520}},
    };
    for (const Kind& kind : kinds) {
        for (const Close by :
             {Close::escapeWhereTheFocusIs, Close::escapeInThePage, Close::closeButton}) {
            SCOPED_TRACE(std::string(kind.name) + ", " +
                         (by == Close::escapeWhereTheFocusIs ? "Escape where the focus is"
                          : by == Close::escapeInThePage     ? "Escape in the page"
                                                             : "the close button"));
            AgreementWebview* view = open(pages->baseUrl() + QStringLiteral("/pcFile/slow.html"),
                                          QString::fromLatin1(kind.title), kind.options, false);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(test::pumpUntil([&] {
                for (const auto& r : pages->requests)
                    if (r.path.endsWith(QStringLiteral("slow.html"))) return true;
                return false;
            }));
            settle();
            ASSERT_TRUE(view->loading());
            ASSERT_TRUE(widgets::ZNSmartDialogUtils::isLoading());
            QPointer<AgreementWebview> alive(view);
            if (by == Close::escapeWhereTheFocusIs) {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                QTest::keyClick(focused, Qt::Key_Escape);
            } else if (by == Close::escapeInThePage) {
                QWidget* page = view->surface()->widget()->focusProxy();
                ASSERT_NE(page, nullptr);
                page->setFocus();
                QTest::keyClick(page, Qt::Key_Escape);
            } else {
                auto* bar = view->findChild<widgets::PDialogAppBar*>();
                ASSERT_NE(bar, nullptr);
                QWidget* close = bar->closeButton();
                ASSERT_NE(close, nullptr);
                const QPoint at = close->mapTo(close->window(), close->rect().center());
                QWidget* hit = close->window()->childAt(at);
                EXPECT_TRUE(hit == close || close->isAncestorOf(hit)) << "under the overlay";
                QTest::mouseClick(close->window()->windowHandle(), Qt::LeftButton, {}, at);
            }
            settle();
            EXPECT_TRUE(alive.isNull());
            EXPECT_EQ(topDialog(), nullptr);
            EXPECT_FALSE(widgets::ZNSmartDialogUtils::isLoading());
            if (auto* route = topDialog()) widgets::DialogRoute::close(route);
            settle();
        }
    }
}

// A 404 and a refused connection: one toast and the failure view each; "Refresh" shows the
// overlay and loads the address again, ending with the page or the failure view. The view
// never shows the engine's own error page, nor the error status's page, not even under the
// overlay while "Refresh" loads.
TEST_F(AgreementWebviewTest, AFailedLoadShowsOneToastAndTheFailureViewAndRefreshLoadsAgain) {
    struct Case {
        const char* name;
        bool refused;  // no server at the address; else the page answers 404
    };
    const Case cases[] = {{"http 404", false}, {"connection refused", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString address = pages->baseUrl() + QStringLiteral("/pcFile/missing.html");
        if (c.refused) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            // The environment's host, a port nothing listens on.
            address =
                QStringLiteral("http://127.0.0.1:%1/pcFile/gone.html").arg(probe.serverPort());
            probe.close();
        }
        pages->answer("GET", QStringLiteral("/pcFile/missing.html"),
                      {.status = 404, .body = "<p>Not here</p>", .contentType = "text/html"});
        toasts.shown = 0;
        log.clear();
        AgreementWebview* view = open(address, QStringLiteral("User Agreement"));
        ASSERT_NE(view, nullptr);
        settle();
        EXPECT_TRUE(view->failed());
        ASSERT_NE(view->refreshButton(), nullptr);
        EXPECT_TRUE(view->refreshButton()->isVisible());
        EXPECT_FALSE(widgets::ZNSmartDialogUtils::isLoading());
        EXPECT_EQ(toasts.shown, 1);
        EXPECT_EQ(failuresLogged(), 1);
        EXPECT_EQ(toastText(), l10n::translate(QStringLiteral("Data Error")));
        ASSERT_NE(view->surface(), nullptr);
        EXPECT_FALSE(view->surface()->widget()->isVisible());
        EXPECT_FALSE(read(view, QStringLiteral("document.documentElement.innerHTML"))
                         .toString()
                         .contains(QStringLiteral("ERR_")));

        if (!c.refused) {
            pages->answer("GET", QStringLiteral("/pcFile/missing.html"),
                          {.body = "<p id=\"p\">Now here</p>", .contentType = "text/html"});
        }
        test::tap(view->refreshButton());
        EXPECT_TRUE(widgets::ZNSmartDialogUtils::isLoading());
        EXPECT_FALSE(view->failed());
        EXPECT_FALSE(view->surface()->widget()->isVisible());
        ASSERT_TRUE(waitLoaded(view));
        settle();
        EXPECT_EQ(view->surface()->widget()->isVisible(), !c.refused);
        if (c.refused) {
            EXPECT_TRUE(view->failed());
            EXPECT_EQ(toasts.shown, 2);
            EXPECT_EQ(failuresLogged(), 2);
        } else {
            EXPECT_FALSE(view->failed());
            EXPECT_EQ(toasts.shown, 1);
            EXPECT_TRUE(waitFor(view, QStringLiteral("document.getElementById('p').textContent"),
                                QStringLiteral("Now here")));
        }
        EXPECT_FALSE(widgets::ZNSmartDialogUtils::isLoading());
        if (auto* route = topDialog()) widgets::DialogRoute::close(route);
        settle();
    }
}

// The page is denied what it asks for, its downloads are cancelled, and nothing of it is kept
// on disk.
TEST_F(AgreementWebviewTest, PermissionsAndDownloadsAreRefusedAndNothingIsWrittenToDisk) {
    pages->answer("GET", QStringLiteral("/pcFile/report.bin"),
                  {.body = QByteArray("marker-7f3a9 ") + QByteArray(4096, 'x'),
                   .contentType = "application/octet-stream"});
    pages->answer("GET", QStringLiteral("/pcFile/asks.html"),
                  {.body = "<html><body><p>marker-7f3a9</p><script>"
                           "localStorage.setItem('k', 'marker-7f3a9');"
                           "document.cookie = 'c=marker-7f3a9';"
                           "window.results = {};"
                           "Notification.requestPermission().then(p => results.notify = p);"
                           "navigator.geolocation.getCurrentPosition(() => results.geo = 'granted',"
                           "  e => results.geo = 'denied ' + e.code);"
                           "navigator.clipboard.readText().then(() => results.clip = 'read',"
                           "  e => results.clip = 'refused');"
                           "</script></body></html>",
                   .contentType = "text/html"});
    AgreementWebview* view = openPage(QStringLiteral("asks.html"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->failed());
    EXPECT_TRUE(waitFor(view, QStringLiteral("results.notify"), QStringLiteral("denied")));
    EXPECT_TRUE(waitFor(view, QStringLiteral("results.geo"), QStringLiteral("denied 1")));
    EXPECT_TRUE(waitFor(view, QStringLiteral("results.clip"), QStringLiteral("refused")));
    EXPECT_EQ(read(view, QStringLiteral("localStorage.getItem('k')")).toString(),
              QStringLiteral("marker-7f3a9"));
    const QUrl page = view->surface()->url();
    read(view, QStringLiteral("location.href = 'report.bin'"));
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const auto& r : pages->requests)
            if (r.path.endsWith(QStringLiteral("report.bin"))) return true;
        return false;
    }));
    settle();
    settle();
    EXPECT_EQ(view->surface()->url(), page);
    EXPECT_FALSE(view->failed());
    EXPECT_EQ(filesHolding("marker-7f3a9"), QStringList());
}

TEST(AgreementWebviewRule, TheViewStaysOnThePagesOwnHost) {
    config::ServerConfig::setLocalApiBase(QStringLiteral("http://127.0.0.1:8123/api"));
    config::ServerConfig::TargetOverride target(BuildPlatformTarget::test);
    config::ServerConfig::initServerEnv(QStringLiteral("local"));
    struct Case {
        const char* target;
        const char* home;
        bool inPage;
    };
    const Case cases[] = {
        {"https://www.quillmark.example/pdfTutorial/#/x", "https://www.quillmark.example/a", true},
        {"https://WWW.quillmark.example/b.html", "https://www.quillmark.example/a", true},
        {"http://www.quillmark.example/b.html", "https://www.quillmark.example/a", false},
        {"https://elsewhere.example/b.html", "https://www.quillmark.example/a", false},
        {"https://quillmark.example.elsewhere.example/", "https://www.quillmark.example/a", false},
        {"http://127.0.0.1:8123/pcFile/b.html", "http://127.0.0.1:8123/pcFile/a.html", true},
        {"http://127.0.0.1:9999/x", "http://127.0.0.1:8123/pcFile/a.html", true},
        {"http://localhost:8123/x", "http://127.0.0.1:8123/pcFile/a.html", false},
        {"http://plain.example/a", "http://plain.example/a", false},
        {"file:///etc/hostname", "https://www.quillmark.example/a", false},
        {"file://www.quillmark.example/etc/hostname", "https://www.quillmark.example/a", false},
        {"data:text/html,hi", "https://www.quillmark.example/a", false},
        {"javascript:alert(1)", "https://www.quillmark.example/a", false},
        {"qrc:/x", "https://www.quillmark.example/a", false},
        {"ftp://www.quillmark.example/x", "https://www.quillmark.example/a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgreementWebview::mayShowInPage(QUrl(QString::fromLatin1(c.target)),
                                                  QUrl(QString::fromLatin1(c.home))),
                  c.inPage)
            << c.target << " from " << c.home;
    }
    config::ServerConfig::setLocalApiBase(std::nullopt);
    config::ServerConfig::initServerEnv();
}

}  // namespace
