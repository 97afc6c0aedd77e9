// The login dialog at start, e-mail sign-in, registration with the visitor's labels moving
// into the new account, and the code countdown, all against the fake cloud.

#include <QFile>

#include "account_fixture.h"
#include "core/database/database_service.h"
#include "core/settings/user_storage_service.h"
#include "pages/main_tab/home_screen.h"

using namespace qm;
using namespace qm::pages;

namespace {

const QString kLogin = QStringLiteral("/printerAuth/login");
const QString kRegister = QStringLiteral("/printerAuth/register");
const QString kSend = QStringLiteral("/printerAuth/sendMessage");
const QString kReset = QStringLiteral("/printerAuth/updatePassword");

// Nobody is signed in before the window starts, so each test begins as a visitor with the login
// dialog already open.
class EmailSignInTest : public test::AccountFixture {
protected:
    // Looked up anew on each call, since switching pages or closing the dialog replaces the page;
    // a kept pointer could be stale.
    LoginWithEmailPage* loginPage() { return shown<LoginWithEmailPage>(); }
    // The tap toggles the tick box, so agree is only right on a page whose box is still clear. A
    // failed ASSERT leaves just this helper.
    void fillLogin(const QString& email, const QString& password, bool agree) {
        LoginWithEmailPage* page = loginPage();
        ASSERT_NE(page, nullptr);
        type(page->emailField(), email);
        type(page->passwordField(), password);
        if (agree) test::tap(page->consent()->tickBox());
    }
    // Follows a link of the sign-in page, given by its object name. Registration and password
    // reset both lead to an EmailCodePage, so callers check kind() where the difference matters.
    // Returns null when a step on the way is missing.
    EmailCodePage* openCodePage(const char* link) {
        LoginWithEmailPage* page = loginPage();
        if (!page) return nullptr;
        auto* button = page->findChild<widgets::Pressable*>(QString::fromLatin1(link));
        if (!button) return nullptr;
        test::tap(button);
        settle();
        return shown<EmailCodePage>();
    }
};

TEST_F(EmailSignInTest, VisitorSignsInFromTheStartDialogAndTheTipShowsTheNickname) {
    ASSERT_NE(loginPage(), nullptr) << "a visitor gets the login dialog at start";
    ASSERT_NE(topDialog(), nullptr);
    cloud->answerJson(
        "POST", kLogin,
        test::loginAnswer(42, QStringLiteral("tok-secret-42"), QStringLiteral("Ann <b>bold</b>")));
    fillLogin(QStringLiteral("  ann@example.com "), QStringLiteral("pass word1"), true);
    test::tap(loginPage()->loginButton());
    // Both conditions are needed: the user being set does not yet mean that the dialog has closed.
    ASSERT_TRUE(test::pumpUntil([&] { return users().user().has_value() && !topDialog(); }));

    const auto sent = requestsTo(kLogin);
    ASSERT_EQ(sent.size(), 1u);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body["type"], "email");
    EXPECT_EQ(body["username"], "ann@example.com");  // trimmed
    EXPECT_EQ(body["password"], "pass word1");       // as typed
    EXPECT_EQ(users().user()->userId, 42);
    EXPECT_EQ(users().state().status, core::UserStatus::signedIn);

    // The home tip names the user, as plain text.
    settle();
    // Compares with the raw nickname, tags included, and counts only visible labels, as a hidden
    // one would not show the user anything.
    bool named = false;
    for (QLabel* label : app->findChildren<QLabel*>())
        named = named || (label->text() == QStringLiteral("Ann <b>bold</b>") && label->isVisible());
    EXPECT_TRUE(named);

    // Neither the log nor any file under the home holds the password or the token.
    EXPECT_FALSE(logHolds(QStringLiteral("pass word1")));
    EXPECT_FALSE(logHolds(QStringLiteral("tok-secret-42")));
    EXPECT_TRUE(filesHolding("pass word1").isEmpty());
    EXPECT_TRUE(filesHolding("tok-secret-42").isEmpty())
        << filesHolding("tok-secret-42").join(' ').toStdString();
}

// Typing as soon as a page opens goes into its e-mail field, not nowhere.
TEST_F(EmailSignInTest, EachPageOpensWithTheEmailFieldFocused) {
    LoginWithEmailPage* page = loginPage();
    ASSERT_NE(page, nullptr);
    // Focus arrives through the event loop, so it is waited for and not read right after opening.
    ASSERT_TRUE(test::pumpUntil([&] { return page->emailField()->hasEditorFocus(); }));
    // The keys go to whatever widget holds the focus and not to the field directly. If the focus
    // were elsewhere, the field would stay empty and the next check would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("ann@example.com"));

    EmailCodePage* reg = openCodePage("registerNowLink");
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return reg->emailField()->hasEditorFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new@example.com"));
    EXPECT_EQ(reg->emailField()->text(), QStringLiteral("new@example.com"));
}

TEST_F(EmailSignInTest, TheHomeTipOpensTheLoginDialogAgainForAVisitor) {
    auto* bar = topDialog()->findChild<widgets::PDialogAccountBar*>();
    ASSERT_NE(bar, nullptr);
    // The start dialog has to be closed first, so that the dialog found at the end can only come
    // from the tap on the tip.
    test::tap(bar->closeButton());
    settle();
    ASSERT_EQ(topDialog(), nullptr);
    auto* tip = shown<pages::LoginTipWidget>();
    ASSERT_NE(tip, nullptr);
    test::tap(tip, QPoint(10, 10));
    settle();
    EXPECT_NE(topDialog(), nullptr);
    EXPECT_NE(loginPage(), nullptr);
}

// Escape closes the sign-in dialog like its close button, from the dialog itself or from a
// field being typed in; a click beside it still does not.
TEST_F(EmailSignInTest, EscapeClosesTheLoginDialogAClickBesideItDoesNot) {
    // The first round uses the dialog from the start; its Escape closes that one, so the second
    // round opens its own.
    for (const bool fromField : {false, true}) {
        if (!topDialog()) {
            pages::showLoginDialog(app->navigator());
            settle();
        }
        widgets::DialogRoute* route = topDialog();
        ASSERT_NE(route, nullptr);
        ASSERT_NE(loginPage(), nullptr);
        const QPoint beside(1, 1);
        // Makes sure the point really lies beside the panel; if the panel covered it, the click
        // would prove nothing.
        ASSERT_FALSE(route->panel()->geometry().contains(beside));
        test::tap(route, beside);
        settle();
        // Comparing with the kept route shows that the same dialog is still up, not a new one
        // opened in its place.
        EXPECT_EQ(topDialog(), route) << "a click beside the dialog closed it";
        QWidget* target = route;
        if (fromField) {
            type(loginPage()->emailField(), QStringLiteral("ann@"));
            // The key goes to the inner line edit, so Escape has to find its way from there to the
            // dialog.
            target = loginPage()->emailField()->lineEdit();
        }
        QTest::keyClick(target, Qt::Key_Escape);
        settle();
        EXPECT_EQ(topDialog(), nullptr) << (fromField ? "from the field" : "from the dialog");
        EXPECT_FALSE(users().user().has_value());
    }
}

TEST_F(EmailSignInTest, ShowLoginDialogEndsOnlyWhenASignInClosedIt) {
    // Closes the start dialog, so that the login page seen below belongs to the call being
    // awaited.
    widgets::DialogRoute::close(topDialog());
    settle();
    bool ended = false;
    // The coroutine takes its data as parameters and captures nothing. Captures would live in the
    // temporary lambda, which is gone at the end of this statement while the coroutine is still
    // suspended; parameters are kept in the coroutine's frame. The flag is passed by reference and
    // must outlive the task.
    auto waiting = [](QWidget* context, bool& ended) -> QCoro::Task<void> {
        co_await AccountPageUtil::showLoginDialog(context);
        ended = true;
    }(app->navigator(), ended);
    settle();
    ASSERT_NE(loginPage(), nullptr);
    EXPECT_FALSE(ended);
    cloud->answerJson("POST", kLogin,
                      test::loginAnswer(3, QStringLiteral("tok-3"), QStringLiteral("Three")));
    fillLogin(QStringLiteral("three@example.com"), QStringLiteral("secret3"), true);
    test::tap(loginPage()->loginButton());
    // Waits for the coroutine itself to resume, which is later than the user being set or the
    // dialog closing on its own.
    ASSERT_TRUE(test::pumpUntil([&] { return ended; }));
    // The caller that waited sees the new user.
    ASSERT_TRUE(users().user().has_value());
    EXPECT_EQ(users().user()->userId, 3);
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(EmailSignInTest, InvalidInputWarnsAndSendsNothing) {
    struct Case {
        const char* email;
        const char* password;
        bool agree;
        // Holds the untranslated text; it is translated only when compared with the toast.
        QString toast;
    };
    const std::vector<Case> cases = {
        {"ann@example.com", "secret1", false, AccountInputText::consentMissing},
        {"ann@example", "secret1", true, AccountInputText::emailInvalid},
        {"ann@example.com", "12345", true, AccountInputText::passwordInvalid},
    };
    for (const Case& c : cases) {
        // Each case on a fresh page: switch to the QR page and back.
        fillLogin(QString::fromUtf8(c.email), QString::fromUtf8(c.password), c.agree);
        test::tap(loginPage()->loginButton());
        settle();
        EXPECT_EQ(toastText(), l10n::translate(c.toast)) << c.email;
        // The consent box is why the page has to be renewed: the second case ticks it, and on the
        // same page the tap of the third case would clear it again.
        auto* corner = loginPage()->switchCorner();
        test::tap(corner, QPoint(10, 10));
        settle();
        auto* qr = shown<LoginWithQrPage>();
        ASSERT_NE(qr, nullptr);
        test::tap(qr->switchCorner(), QPoint(10, 10));
        settle();
    }
    // Counted once after all the cases, so a request sent by an earlier one would show up here
    // too.
    EXPECT_EQ(count(kLogin), 0);
}

TEST_F(EmailSignInTest, CloudRefusalShowsItsMessageAndKeepsThePage) {
    cloud->answerJson("POST", kLogin, R"({"code":500,"msg":"Wrong <i>password</i>"})");
    fillLogin(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), true);
    test::tap(loginPage()->loginButton());
    // The request reaching the cloud comes before its answer is shown, so the toast is waited for
    // as well.
    ASSERT_TRUE(test::pumpUntil([&] { return count(kLogin) == 1 && !toastText().isEmpty(); }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("Wrong <i>password</i>"));
    // The message comes from the server and may hold tags. The text alone would match in either
    // format, so the label's format is checked too.
    auto* label = widgets::AppToast::current()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(users().user().has_value());
    ASSERT_NE(loginPage(), nullptr);
    // The typed address is kept, so the user can correct the password and try again.
    EXPECT_EQ(loginPage()->emailField()->text(), QStringLiteral("ann@example.com"));
}

TEST_F(EmailSignInTest, AFailedSignInShowsAnErrorAndTheDialogStays) {
    // The account's database cannot be made current.
    core::UserBloc::setSession({.signIn = [](core::UserModel, QString) -> QCoro::Task<void> {
                                    // The cloud accepts the login in this test; the failure comes
                                    // from the local step that follows, so the cloud's answer
                                    // alone must not leave a user set.
                                    throw std::runtime_error("disk full");
                                    // Never reached, but it is what makes the lambda a coroutine.
                                    // The exception is therefore kept in the task and thrown where
                                    // it is awaited, not at the call itself.
                                    co_return;
                                },
                                .mergeVisitorData = {},
                                .signOut = {}});
    cloud->answerJson("POST", kLogin,
                      test::loginAnswer(42, QStringLiteral("tok-42"), QStringLiteral("Ann")));
    fillLogin(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), true);
    test::tap(loginPage()->loginButton());
    // The status is waited for because the user is empty before the sign-in as well as after the
    // failure, and so could not tell that the attempt has ended.
    ASSERT_TRUE(
        test::pumpUntil([&] { return users().state().status == core::UserStatus::signInFailed; }));
    settle();
    EXPECT_FALSE(users().user().has_value());
    EXPECT_EQ(toastText(), l10n::translate(QStringLiteral("Login failed")));
    EXPECT_NE(topDialog(), nullptr);
    EXPECT_NE(loginPage(), nullptr);
}

// The button counts from 60 down to 0 and shows each number for a second, which makes 61 seconds.
// It reads "60" at the start, "1" after 59 s and "0" after 60 s while still disabled, and is
// enabled again only after 61 s. The fake clock is moved by hand, so the test does not wait for
// real.
TEST_F(EmailSignInTest, CodeCountdownRunsSixtyOneSecondsOnTheFakeClock) {
    EmailCodePage* page = openCodePage("registerNowLink");
    ASSERT_NE(page, nullptr);
    // Without a valid e-mail nothing is sent.
    test::tap(page->codeField()->sendButton());
    settle();
    EXPECT_EQ(toastText(), l10n::translate(AccountInputText::emailEmpty));
    EXPECT_EQ(count(kSend), 0);

    // A refused send starts no countdown.
    cloud->answerJson("POST", kSend, R"({"code":500,"msg":"busy"})");
    type(page->emailField(), QStringLiteral("new@example.com"));
    test::tap(page->codeField()->sendButton());
    ASSERT_TRUE(test::pumpUntil([&] { return count(kSend) == 1; }));
    // The cloud has counted the request, but its answer may not be handled yet; only after that do
    // the countdown and the toast say anything.
    settle(0);
    EXPECT_FALSE(page->countdownRunning());
    EXPECT_EQ(toastText(), QStringLiteral("busy"));

    cloud->answerJson("POST", kSend, R"({"code":200})");
    test::tap(page->codeField()->sendButton());
    ASSERT_TRUE(test::pumpUntil([&] { return page->countdownRunning(); }));
    const Json body = Json::parse(requestsTo(kSend).back().body.toStdString());
    EXPECT_EQ(body["receiveMailAccount"], "new@example.com");
    EXPECT_EQ(body["type"], "register");
    auto* send = page->codeField()->sendButton();
    EXPECT_EQ(send->config().text, QStringLiteral("60"));
    EXPECT_FALSE(send->config().enabled);
    // Jumps over 59 ticks in one go; the text must have followed each of them and not just the
    // last.
    clock.advanceMs(59'000);
    EXPECT_EQ(send->config().text, QStringLiteral("1"));
    clock.advanceMs(1'000);
    EXPECT_EQ(send->config().text, QStringLiteral("0"));
    EXPECT_FALSE(send->config().enabled);
    // A press while counting sends nothing.
    test::tap(send);
    // The 61st second: the zero has had its full second and the button goes back to its first
    // state.
    clock.advanceMs(1'000);
    EXPECT_TRUE(send->config().enabled);
    EXPECT_EQ(send->config().text, QStringLiteral("Send"));
    EXPECT_FALSE(page->countdownRunning());
    settle(0);
    // The two are the refused request and the accepted one. Neither the press without an address
    // nor the one during the countdown added to them.
    EXPECT_EQ(count(kSend), 2);

    // The pushed page's bar leads back to the sign-in page.
    auto* bar = page->findChild<widgets::PDialogAccountBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->backButton(), nullptr);
    test::tap(bar->backButton());
    settle();
    EXPECT_EQ(shown<EmailCodePage>(), nullptr);
    EXPECT_NE(loginPage(), nullptr);
}

TEST_F(EmailSignInTest, RegistrationMovesTheVisitorsTemplatesIntoTheNewAccountOnly) {
    core::PatternData label;
    label.localId = QStringLiteral("visitor-label");
    label.type = model::PatternType::mine;
    label.name = QStringLiteral("kept");
    // Nobody is signed in yet, so the label lands in the visitor's own database, the file of
    // kDefaultUserId that is read at the end.
    test::run(dbs().patternDataDao().insertOrUpdatePattern(label));

    EmailCodePage* page = openCodePage("registerNowLink");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->kind(), EmailCodePage::Kind::registration);
    cloud->answerJson("POST", kRegister,
                      test::loginAnswer(77, QStringLiteral("tok-77"), QStringLiteral("Neo")));
    type(page->emailField(), QStringLiteral("neo@example.com"));
    type(page->codeField()->field(), QStringLiteral("C0DE42"));
    type(page->passwordField(), QStringLiteral("matrix99"));
    test::tap(page->consent()->tickBox());
    test::tap(page->submitButton());
    ASSERT_TRUE(test::pumpUntil([&] { return users().user().has_value() && !topDialog(); }));
    settle();

    const Json body = Json::parse(requestsTo(kRegister).at(0).body.toStdString());
    EXPECT_EQ(body["authCode"], "C0DE42");
    EXPECT_EQ(body["uuid"], "device-7");  // the visitor's identity
    // The files are read with the sqlite3 tool and not through the application's own database
    // objects, so this shows what is really on disk.
    EXPECT_EQ(test::sqlite3(userFile(QStringLiteral("77")),
                            QStringLiteral("SELECT local_id FROM pattern;")),
              QStringLiteral("visitor-label"));
    // Zero rows left with the visitor means the label was moved, not copied.
    EXPECT_EQ(test::sqlite3(userFile(core::kDefaultUserId),
                            QStringLiteral("SELECT count(*) FROM pattern;")),
              QStringLiteral("0"));
    EXPECT_FALSE(logHolds(QStringLiteral("C0DE42")));
    EXPECT_FALSE(logHolds(QStringLiteral("matrix99")));
    EXPECT_TRUE(filesHolding("C0DE42").isEmpty());
    EXPECT_TRUE(filesHolding("matrix99").isEmpty());
}

TEST_F(EmailSignInTest, AFailedMoveOfTheVisitorsLabelsStillSignsInWithAWarning) {
    // The sign-in step is left empty, so the move is the only step that fails. The throw followed
    // by co_return makes a failing coroutine, as in the failed sign-in test.
    core::UserBloc::setSession({.signIn = {},
                                .mergeVisitorData = []() -> QCoro::Task<void> {
                                    throw std::runtime_error("locked");
                                    co_return;
                                },
                                .signOut = {}});
    EmailCodePage* page = openCodePage("registerNowLink");
    ASSERT_NE(page, nullptr);
    cloud->answerJson("POST", kRegister,
                      test::loginAnswer(77, QStringLiteral("tok-77"), QStringLiteral("Neo")));
    type(page->emailField(), QStringLiteral("neo@example.com"));
    type(page->codeField()->field(), QStringLiteral("1234"));
    type(page->passwordField(), QStringLiteral("matrix99"));
    test::tap(page->consent()->tickBox());
    test::tap(page->submitButton());
    ASSERT_TRUE(test::pumpUntil([&] { return users().user().has_value() && !topDialog(); }));
    // A user and an error stand side by side here: the account is usable, and the error is about
    // the labels alone. A failed sign-in leaves an error without a user.
    EXPECT_FALSE(users().state().error.isEmpty());
    ASSERT_NE(widgets::AppToast::current(), nullptr);
    // The kind matters, because an error toast would suggest that the sign-in itself had failed.
    EXPECT_EQ(widgets::AppToast::current()->kind(), widgets::AppToastKind::warning);
}

// The reset uses the same kind of page as registration and signs in too, but it leads to an
// account that already exists, so the visitor's labels must stay where they are.
TEST_F(EmailSignInTest, PasswordResetSignsInAndLeavesTheVisitorsTemplates) {
    core::PatternData label;
    label.localId = QStringLiteral("stays");
    label.type = model::PatternType::mine;
    test::run(dbs().patternDataDao().insertOrUpdatePattern(label));

    EmailCodePage* page = openCodePage("forgetPasswordButton");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->kind(), EmailCodePage::Kind::passwordReset);
    cloud->answerJson("POST", kReset,
                      test::loginAnswer(5, QStringLiteral("tok-5"), QStringLiteral("Five")));
    type(page->emailField(), QStringLiteral("five@example.com"));
    type(page->codeField()->field(), QStringLiteral("9999"));
    type(page->passwordField(), QStringLiteral("newpass1"));
    test::tap(page->consent()->tickBox());
    test::tap(page->submitButton());
    ASSERT_TRUE(test::pumpUntil([&] { return users().user().has_value() && !topDialog(); }));
    settle();
    EXPECT_EQ(users().user()->userId, 5);
    // Asks for the id and not for a count, so it is this very label that has to be left.
    EXPECT_EQ(test::sqlite3(userFile(core::kDefaultUserId),
                            QStringLiteral("SELECT local_id FROM pattern;")),
              QStringLiteral("stays"));
    // The account's file may not even have been written yet; nothing of the visitor's is in it.
    const QString mine = userFile(QStringLiteral("5"));
    // The shell command .tables lists the tables, so the count is asked for only when there is a
    // pattern table to count in.
    if (QFile::exists(mine) && test::sqlite3(mine, QStringLiteral(".tables")).contains("pattern")) {
        EXPECT_EQ(test::sqlite3(mine, QStringLiteral("SELECT count(*) FROM pattern;")),
                  QStringLiteral("0"));
    }
}

}  // namespace

// Tab goes round the sign-in dialog from the e-mail field: every stop inside the dialog and
// drawn otherwise than with no focus, never the window behind it; Shift+Tab walks back.
TEST_F(EmailSignInTest, TabGoesRoundTheSignInDialogShowingEachStop) {
    LoginWithEmailPage* page = loginPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return page->emailField()->hasEditorFocus(); }));
    widgets::DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    QWidget* panel = route->panel();
    // The first stop is the widget that has the focus now, the editor inside the e-mail field. The
    // round is complete when Tab comes back to it.
    QList<QWidget*> stops{QApplication::focusWidget()};
    // The limit ends the test even if Tab never comes round; the check after the loop then fails.
    for (int i = 0; i < 40; ++i) {
        // Taken before each key press, so that a focus change which alters nothing in the panel's
        // picture is noticed.
        const QImage before = panel->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << i;
        const std::string where =
            std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
        // Tab must not leave the dialog for the window behind it, where the user could work
        // widgets the dialog is covering.
        ASSERT_TRUE(route->isAncestorOf(at)) << where;
        EXPECT_NE(panel->grab().toImage(), before) << "no focus shown on " << where;
        if (at == stops.front()) break;
        // Returning to a stop other than the first would be a smaller ring that never reaches the
        // e-mail field again.
        ASSERT_FALSE(stops.contains(at)) << where;
        stops << at;
    }
    ASSERT_EQ(QApplication::focusWidget(), stops.front()) << "Tab came round to the e-mail field";
    EXPECT_GE(stops.size(), 4) << "fields, consent and buttons take the keyboard";
    // The focus is back on the first stop, so the walk starts with the last one. With stops A, B,
    // C and D, Shift+Tab has to give D, C, B and then A. The index is signed, so it can fall below
    // zero and end the loop.
    for (qsizetype i = stops.size() - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), stops[i]) << i;
    }
}
