// The agreement page against a page host on 127.0.0.1: links of the same host open in the
// page with a back arrow, other hosts go to the browser, an HTTP error shows the failure view.

#include "pages/account/agreement_webview.h"

#include <QTextBrowser>

#include "account_fixture.h"

using namespace qm;
using namespace qm::pages;

namespace {

class AgreementWebviewTest : public test::AccountFixture {
protected:
    void SetUp() override {
        test::AccountFixture::SetUp();
        // Out of the way: a visitor's login dialog is open over the window.
        if (auto* route = topDialog()) widgets::DialogRoute::close(route);
        settle();
        AgreementWebview::setExternalOpener([this](const QUrl& url) { opened << url; });
        // Made once the application exists, so its socket has an event loop.
        pages = std::make_unique<test::FakeCloud>();
        pages->answer("GET", QStringLiteral("/pcFile/License_en.html"),
                      {.body = "<html><body><h1>Terms</h1><a href=\"part2.html\">Part 2</a>"
                               "<img src=\"file:///etc/hostname\"><img src=\"logo.png\">"
                               "<script>document.title='ran'</script></body></html>",
                       .contentType = "text/html"});
        pages->answer(
            "GET", QStringLiteral("/pcFile/part2.html"),
            {.body = "<html><body><p>Second part</p></body></html>", .contentType = "text/html"});
        pages->answer("GET", QStringLiteral("/pcFile/missing.html"),
                      {.status = 404, .body = "<p>Not here</p>", .contentType = "text/html"});
    }
    void TearDown() override {
        AgreementWebview::setExternalOpener({});
        test::AccountFixture::TearDown();
        pages.reset();
    }
    AgreementWebview* open(const QString& page) {
        const QString address = pages->baseUrl() + QStringLiteral("/pcFile/") + page;
        auto shownDialog = widgets::PDialog::showCustomDialog(
            app->navigator(),
            [address](QWidget* d, QWidget* p) {
                return widgets::AppNavigator::contents().agreementWebview(
                    d, p, address, QStringLiteral("User Agreement"));
            },
            {.title = std::nullopt, .dialogWidth = 720, .dialogHeight = 520});
        Q_UNUSED(shownDialog);
        settle(0);
        auto* view = shown<AgreementWebview>();
        if (view) test::pumpUntil([&] { return !view->loading(); });
        settle(0);
        return view;
    }
    int pageRequests() const { return int(pages->requests.size()); }

    std::unique_ptr<test::FakeCloud> pages;
    QList<QUrl> opened;
};

TEST_F(AgreementWebviewTest, SameHostLinkOpensInThePageWithABackArrow) {
    AgreementWebview* view = open(QStringLiteral("License_en.html"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->failed());
    EXPECT_TRUE(view->browser()->toPlainText().contains(QStringLiteral("Terms")));
    EXPECT_FALSE(view->browser()->toPlainText().contains(QStringLiteral("ran")));
    // Neither the local file nor the page host's picture was read.
    EXPECT_FALSE(
        view->browser()
            ->document()
            ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")))
            .isValid());
    for (const auto& r : pages->requests) EXPECT_FALSE(r.path.endsWith(QStringLiteral("logo.png")));
    EXPECT_EQ(view->shownTitle(), QStringLiteral("User Agreement"));
    EXPECT_FALSE(view->backButton()->isVisible());

    view->followLink(QUrl(QStringLiteral("part2.html")));
    ASSERT_TRUE(test::pumpUntil([&] { return !view->loading(); }));
    settle(0);
    EXPECT_TRUE(view->browser()->toPlainText().contains(QStringLiteral("Second part")));
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->shownTitle(), QString());

    test::tap(view->backButton());
    ASSERT_TRUE(test::pumpUntil([&] { return !view->loading(); }));
    settle(0);
    EXPECT_TRUE(view->browser()->toPlainText().contains(QStringLiteral("Terms")));
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_EQ(view->shownTitle(), QStringLiteral("User Agreement"));
}

TEST_F(AgreementWebviewTest, ForeignAndOtherSchemeLinksDoNotLoad) {
    AgreementWebview* view = open(QStringLiteral("License_en.html"));
    ASSERT_NE(view, nullptr);
    const int before = pageRequests();
    view->followLink(QUrl(QStringLiteral("https://elsewhere.example/terms")));
    view->followLink(QUrl(QStringLiteral("javascript:alert(1)")));
    view->followLink(QUrl(QStringLiteral("file:///etc/passwd")));
    settle();
    EXPECT_EQ(pageRequests(), before);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://elsewhere.example/terms")));
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->browser()->toPlainText().contains(QStringLiteral("Terms")));
}

TEST_F(AgreementWebviewTest, HttpErrorShowsTheFailureViewAndRefreshTriesAgain) {
    AgreementWebview* view = open(QStringLiteral("missing.html"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->failed());
    EXPECT_TRUE(view->refreshButton()->isVisible());
    EXPECT_FALSE(view->browser()->toPlainText().contains(QStringLiteral("Not here")));
    EXPECT_EQ(toastText(), l10n::translate(QStringLiteral("Data Error")));

    pages->answer("GET", QStringLiteral("/pcFile/missing.html"),
                  {.body = "<p>Now here</p>", .contentType = "text/html"});
    test::tap(view->refreshButton());
    ASSERT_TRUE(test::pumpUntil([&] { return !view->loading(); }));
    settle(0);
    EXPECT_FALSE(view->failed());
    EXPECT_TRUE(view->browser()->toPlainText().contains(QStringLiteral("Now here")));
}

TEST_F(AgreementWebviewTest, ScriptRoutedPageOpensInTheBrowserAndTheDialogCloses) {
    const QString address = pages->baseUrl() + QStringLiteral("/pdfTutorial/#/");
    auto shownDialog = widgets::PDialog::showCustomDialog(
        app->navigator(),
        [address](QWidget* d, QWidget* p) {
            return widgets::AppNavigator::contents().agreementWebview(
                d, p, address, QStringLiteral("Platform selection"));
        },
        {.title = std::nullopt, .dialogWidth = 720, .dialogHeight = 520});
    Q_UNUSED(shownDialog);
    settle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(address));
    EXPECT_EQ(pageRequests(), 0);
    EXPECT_EQ(topDialog(), nullptr);
}

}  // namespace
