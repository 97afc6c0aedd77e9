// The account information dialog against the fake cloud: the fetched record, the nickname
// edit, sign-out and deletion, and what a 401 does to the user's local files.

#include <QFile>

#include "account_fixture.h"
#include "core/settings/user_storage_service.h"
#include "widgets/image_picker_util.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/smart_dialog_utils.h"

using namespace qm;
using namespace qm::pages;

namespace {

const QString kInfo = QStringLiteral("/printerAuth/user/getUserInfo");
const QString kUpdate = QStringLiteral("/printerAuth/user/updateUserInfo");
const QString kLogout = QStringLiteral("/printerAuth/logout");
const QString kDelete = QStringLiteral("/printerAuth/writeOff");

// Goes through the same JSON helper and parser as the cloud's answers. The nickname "Old" differs
// from the names the tests let the cloud return, so a record that was never refreshed can be told
// apart.
core::UserModel user(std::int64_t id) {
    return core::UserModel::fromJson(Json::parse(test::userJson(id, "Old").toStdString()));
}

class AccountInfoTest : public test::AccountFixture {
protected:
    // Signed in as user 42 before the window starts, so no login dialog comes up.
    void beforeMount() override {
        ASSERT_TRUE(core::UserStorageService::saveCurrentUser(user(42)));
        // The token is stored apart from the user record, and test::run finishes the call before
        // the window starts. AStale401KeepsTheUser depends on this value differing from the token
        // it reports.
        ASSERT_TRUE(test::run(core::UserStorageService::saveCurrentUserToken("tok-42")));
    }
    // Opens the dialog and returns its page once the fetch has ended either way, or null if no
    // such page is shown. The answer for kInfo has to be set before the call, because the wait is
    // for that fetch. The 401 test opens the dialog by itself, since there it is the user going
    // away that ends the wait.
    AccountInfoPage* openInfo() {
        pages::showAccountInfoDialog(app->navigator());
        settle(0);
        AccountInfoPage* page = shown<AccountInfoPage>();
        // A failed fetch ends the wait as well as a good one. The result of the wait is not
        // checked here, so a timeout surfaces only in the caller's own checks of record() or
        // showsError().
        if (page) test::pumpUntil([&] { return page->record() || page->showsError(); });
        settle(0);
        return page;
    }
    // Taps the visible widget with this object name; hidden ones of the same name are passed over,
    // and of several visible ones the last found is taken. A failed ASSERT leaves only this
    // helper, so the calling test runs on after it.
    void clickIn(QWidget* page, const char* name) {
        QWidget* target = nullptr;
        for (auto* w : page->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) target = w;
        ASSERT_NE(target, nullptr) << name;
        test::tap(target);
    }
    QString accountFile() const { return userFile(QStringLiteral("42")); }
    // The fixture has to be set up first, since dbs() is used right after it. A fatal failure in
    // here makes GoogleTest skip the test body.
    void SetUp() override {
        test::AccountFixture::SetUp();
        // A label of the account's, so its database file is on disk.
        core::PatternData label;
        label.localId = QStringLiteral("a1");
        label.type = model::PatternType::mine;
        test::run(dbs().patternDataDao().insertOrUpdatePattern(label));
        // Without this, the later checks that the file is gone would also pass for a file that was
        // never written.
        ASSERT_TRUE(QFile::exists(accountFile()));
    }
};

TEST_F(AccountInfoTest, FetchedRecordIsShownAndStored) {
    // The window has picked up the stored user by itself; the fetch below then has something to
    // replace.
    ASSERT_EQ(users().user()->userId, 42);
    cloud->answerJson("GET", kInfo,
                      "{\"code\":200,\"data\":" + test::userJson(42, "<b>Fresh</b>") + "}");
    AccountInfoPage* page = openInfo();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->record());
    EXPECT_EQ(page->nicknameLabel()->text(), QStringLiteral("<b>Fresh</b>"));
    // text() returns the raw string whatever the format, so the check above cannot tell how it is
    // drawn. A QLabel left on its automatic format would take the tags for rich text and show the
    // name in bold.
    EXPECT_EQ(page->nicknameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->emailLabel()->text(), QStringLiteral("user42@example.com"));
    // The page can show the record before the user state has taken it over, so the store is read
    // only after the status says updated. Until then it may still hold "Old".
    ASSERT_TRUE(
        test::pumpUntil([&] { return users().state().status == core::UserStatus::updated; }));
    EXPECT_EQ(core::UserStorageService::getCurrentUser()->nickName, QStringLiteral("<b>Fresh</b>"));
}

TEST_F(AccountInfoTest, NicknameEditSendsOnlyAChangedTrimmedName) {
    cloud->answerJson("GET", kInfo, "{\"code\":200,\"data\":" + test::userJson(42, "Ann") + "}");
    cloud->answerJson("POST", kUpdate, "{\"code\":200,\"data\":" + test::userJson(42, "Zed") + "}");
    AccountInfoPage* page = openInfo();
    ASSERT_NE(page, nullptr);
    // Confirms the input dialog with the text typed over the current one.
    auto rename = [&](const QString& text) {
        clickIn(page, "editNicknameButton");
        settle(0);
        widgets::DialogRoute* route = topDialog();
        // An ASSERT inside this lambda ends the lambda and not the test; the request counts below
        // then catch a rename that never happened.
        ASSERT_NE(route, nullptr);
        auto* edit = route->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), 30);
        // With the current name selected the typed keys replace it; otherwise they would be added
        // to "Ann".
        edit->selectAll();
        QTest::keyClicks(edit, text);
        for (auto* b : route->findChildren<widgets::AppButton*>())
            if (b->config().text == l10n::translate(QStringLiteral("Confirm"))) test::tap(b);
        settle();
    };
    rename(QStringLiteral("Ann"));
    // Trimmed, this is "Ann" again, so it counts as unchanged just like the plain "Ann" before it.
    rename(QStringLiteral("  Ann "));
    // Counted after both renames have settled, so that a request sent by mistake has had its
    // chance to arrive.
    EXPECT_EQ(count(kUpdate), 0);
    rename(QStringLiteral("  Zed "));
    ASSERT_TRUE(test::pumpUntil([&] { return count(kUpdate) == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return page->nicknameLabel()->text() == "Zed"; }));
    const auto parts = requestsTo(kUpdate).at(0).formParts();
    // A single part means that a nickname edit carries no avatar along with it.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, QStringLiteral("nickName"));
    EXPECT_EQ(parts[0].body, QByteArray("Zed"));
    ASSERT_TRUE(test::pumpUntil([&] { return users().user()->nickName == QStringLiteral("Zed"); }));
    // A success without a message shows no "Unknown error".
    EXPECT_NE(toastText(), l10n::translate(QStringLiteral("Unknown error")));
}

TEST_F(AccountInfoTest, AvatarEditSendsTheCentredSquareAsAPicturePart) {
    cloud->answerJson("GET", kInfo, "{\"code\":200,\"data\":" + test::userJson(42, "A") + "}");
    cloud->answerJson("POST", kUpdate, "{\"code\":200,\"data\":" + test::userJson(42, "A") + "}");
    // A 60 x 40 picture: red on the left and right, blue in the middle 40 x 40.
    QImage picked(60, 40, QImage::Format_RGB32);
    // Red goes on first and the loop then paints columns 10 to 49 blue. That is the centred square
    // of a 60 wide and 40 high picture: (60 - 40) / 2 = 10 columns are left red on each side.
    picked.fill(Qt::red);
    for (int y = 0; y < 40; ++y)
        for (int x = 10; x < 50; ++x) picked.setPixel(x, y, qRgb(0, 0, 255));
    const QString file = homePath() + QStringLiteral("/tmp/picked.png");
    ASSERT_TRUE(picked.save(file));
    // Stands in for the file dialog, which would otherwise wait for a person. It is set on the
    // class and not on an object, so it outlasts this page until it is cleared again below.
    widgets::ImagePickerHandler::setOpenDialog(
        [file](bool, const QString&) { return QStringList{file}; });
    AccountInfoPage* page = openInfo();
    ASSERT_NE(page, nullptr);
    clickIn(page, "editAvatarButton");
    ASSERT_TRUE(test::pumpUntil([&] { return count(kUpdate) == 1; }));
    widgets::ImagePickerHandler::setOpenDialog({});
    const auto parts = requestsTo(kUpdate).at(0).formParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, QStringLiteral("userAvatar"));
    EXPECT_EQ(parts[0].fileName, QStringLiteral("avatar.png"));
    const QImage sent = QImage::fromData(parts[0].body, "PNG");
    // The shorter side gives the size of the square, so 60 x 40 becomes 40 x 40 without scaling.
    ASSERT_EQ(sent.size(), QSize(40, 40));
    // The two corners together prove the crop is centred. A square cut from the left edge would
    // have red at (0, 0), and one cut from the right edge would have red at (39, 39). PNG is
    // lossless, so the colours can be compared exactly.
    EXPECT_EQ(sent.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(sent.pixel(39, 39), qRgb(0, 0, 255));
}

// Signing out locally must not depend on the cloud: the request is made once and refused, and the
// user, the token and the files still go.
TEST_F(AccountInfoTest, LogoutWithTheCloudFailingStillDeletesTheUsersFiles) {
    ASSERT_TRUE(QFile::exists(accountFile()));
    cloud->answerJson("GET", kInfo, "{\"code\":200,\"data\":" + test::userJson(42, "A") + "}");
    cloud->answerJson("DELETE", kLogout, R"({"code":500,"msg":"down"})", 500);
    AccountInfoPage* page = openInfo();
    ASSERT_NE(page, nullptr);
    clickIn(page, "logoutButton");
    ASSERT_TRUE(test::pumpUntil([&] { return !users().user().has_value(); }));
    settle();
    EXPECT_EQ(count(kLogout), 1);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_FALSE(QFile::exists(accountFile()));
    // SQLite keeps recent writes in this write-ahead log beside the database, so a leftover one
    // could still hold the user's data.
    EXPECT_FALSE(QFile::exists(accountFile() + QStringLiteral("-wal")));
    EXPECT_FALSE(core::UserStorageService::getCurrentUserToken().has_value());
}

TEST_F(AccountInfoTest, FailedFetchStillOffersLogout) {
    // The failure is given by the code in the body, with no HTTP status passed, unlike the logout
    // answer in the test above.
    cloud->answerJson("GET", kInfo, R"({"code":500,"msg":"no"})");
    AccountInfoPage* page = openInfo();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->showsError());
    // The shared error card, with the cloud's reason.
    auto* tip = page->findChild<widgets::DefaultErrorTipWidget*>();
    ASSERT_NE(tip, nullptr);
    auto* reason = tip->findChild<QLabel*>(QStringLiteral("errorMessage"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), QStringLiteral("no"));
    // No answer is set for the logout request in this test, and the sign-out still has to run to
    // its end.
    clickIn(page, "logoutButton");
    // The user is dropped at once and the files go after; signed out means both are done.
    ASSERT_TRUE(
        test::pumpUntil([&] { return users().state().status == core::UserStatus::signedOut; }));
    EXPECT_FALSE(users().user().has_value());
    EXPECT_FALSE(QFile::exists(accountFile()));
}

// An expired token ends the session but is not the user's wish to leave: the token goes while the
// database file stays. Logout and deletion remove both.
TEST_F(AccountInfoTest, AnExpiredTokenSignsOutButKeepsTheFile) {
    cloud->answerJson("GET", kInfo, R"({"code":401,"msg":"expired"})", 401);
    pages::showAccountInfoDialog(app->navigator());
    ASSERT_TRUE(test::pumpUntil([&] { return !users().user().has_value(); }));
    settle();
    EXPECT_TRUE(QFile::exists(accountFile()));
    EXPECT_FALSE(core::UserStorageService::getCurrentUserToken().has_value());
}

// Reports a 401 for a token other than the stored "tok-42", as a late answer to an older request
// would. Only a 401 for the current token may end the session.
TEST_F(AccountInfoTest, AStale401KeepsTheUser) {
    users().add(core::UserTokenExpired{QStringLiteral("an-older-token")});
    settle();
    ASSERT_TRUE(users().user().has_value());
    EXPECT_EQ(users().user()->userId, 42);
    EXPECT_TRUE(QFile::exists(accountFile()));
}

TEST_F(AccountInfoTest, RefusedDeletionKeepsTheUserAcceptedOneDeletesTheFiles) {
    cloud->answerJson("GET", kInfo, "{\"code\":200,\"data\":" + test::userJson(42, "A") + "}");
    cloud->answerJson("POST", kDelete, R"({"code":500,"msg":"refused"})");
    AccountInfoPage* page = openInfo();
    ASSERT_NE(page, nullptr);
    // Looks up the top dialog on each call, because every tap on the delete button brings up a new
    // confirmation. The button is picked first and tapped after the loop, so the list is no longer
    // being walked when the tap closes the dialog.
    auto confirm = [&] {
        auto* route = topDialog();
        ASSERT_NE(route, nullptr);
        QWidget* yes = nullptr;
        for (auto* b : route->findChildren<widgets::AppButton*>())
            if (b->config().text == l10n::translate(QStringLiteral("Confirm"))) yes = b;
        ASSERT_NE(yes, nullptr);
        test::tap(yes);
    };
    clickIn(page, "deleteAccountButton");
    settle(0);
    confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return count(kDelete) == 1; }));
    // The request reaching the server says nothing of when its answer is handled: wait for
    // the run to end (its loading overlay gone) before reading the toast and tapping again.
    ASSERT_TRUE(test::pumpUntil([&] { return !widgets::ZNSmartDialogUtils::isLoading(); }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("refused"));
    EXPECT_EQ(users().user()->userId, 42);
    EXPECT_TRUE(QFile::exists(accountFile()));

    // Takes the place of the refusal for the same path. The page pointer is still good because the
    // refused deletion left the account dialog open.
    cloud->answerJson("POST", kDelete, R"({"code":200})");
    clickIn(page, "deleteAccountButton");
    settle(0);
    confirm();
    // The user is dropped at once and the files go after; signed out means both are done.
    ASSERT_TRUE(
        test::pumpUntil([&] { return users().state().status == core::UserStatus::signedOut; }));
    EXPECT_FALSE(users().user().has_value());
    EXPECT_FALSE(QFile::exists(accountFile()));
}

}  // namespace
