/*
 * Drives the service classes through a real NetworkService against the fixture's FakeCloud. A test
 * registers a canned answer for a method and path, starts a service call, waits for its task, and
 * reads the value or the exception from the outcome. The recorded requests show whether a call was
 * shared or never sent, and the captured log shows what was written about it. An answer must be
 * registered before the call that needs it, and a later one for the same path takes over from the
 * earlier one.
 */
#include "core/settings/storage_service.h"
#include "services/account_service.h"
#include "services/api_service_callback_util.h"
#include "services/contact_us_service.h"
#include "services/content_services.h"
#include "services/info_services.h"
#include "services_fixture.h"

using namespace qm;
using namespace qm::services;
using qm::test::awaitTask;
using ServicesTest = qm::test::ServicesTest;
using qm::test::CannedAnswer;

namespace {

// Keeps the persistent copies in memory so that they outlast any single service. The callbacks
// from cache() capture this, so the object must stay in place and outlive every service that holds
// them.
struct MapCache {
    std::map<QString, Json> stored;
    int writes = 0;
    ContactUsService::PersistentCache cache() {
        ContactUsService::PersistentCache c;
        c.read = [this](QString k) -> QCoro::Task<std::optional<Json>> {
            auto it = stored.find(k);
            // A missing key gives nullopt, which the reader can tell apart from a stored null.
            co_return it == stored.end() ? std::nullopt : std::optional<Json>(it->second);
        };
        c.write = [this](QString k, Json v) -> QCoro::Task<void> {
            stored[k] = v;
            // Saving the same key twice leaves the map's size unchanged, so only this counter
            // reveals a repeated save.
            ++writes;
            co_return;
        };
        return c;
    }
};

const QString kContactPath = QStringLiteral("/printer/afterSaleWhatsappAccount/getAccount");

}  // namespace

TEST_F(ServicesTest, ContactRequestsAreSharedAndCached) {
    MapCache store;
    ContactUsService contacts(net, store.cache());
    cloud.answerJson(
        "GET", kContactPath,
        R"({"code":200,"version":"v5","data":[{"languageCode":"en","accountType":2,"emailCode":" a@x ","startTime":"9:30","endTime":"24:00"}]})");
    // Both calls are started before either is waited for. Waiting for the first before starting
    // the second would exercise the cache, not the sharing of a running request.
    test::Running<ContactUsService::Accounts> first(contacts.getAccounts("en"));
    test::Running<ContactUsService::Accounts> second(contacts.getAccounts("en"));
    const auto& a = first.wait();
    const auto& b = second.wait();
    ASSERT_TRUE(a.value && b.value);
    EXPECT_EQ(cloud.requests.size(), 1u);
    EXPECT_EQ(*a.value, *b.value);
    ASSERT_EQ(a.value->size(), 1u);
    const auto& account = a.value->front();
    EXPECT_EQ(account.rule, ContactUsAccountRule::timeRange);
    EXPECT_EQ(account.emailCode, "a@x");
    EXPECT_EQ(account.startTime->toString(), "09:30:00");
    // "24:00" is no valid time, so the end stays empty, but the account itself is kept.
    EXPECT_FALSE(account.endTime);
    // The store was empty, so there was no version to send with the first request.
    EXPECT_FALSE(cloud.requests[0].query.hasQueryItem("version"));

    // A restart: a new service finds the version in the persistent copy and sends it.
    ContactUsService restarted(net, store.cache());
    // This 304 is a code inside the JSON envelope and carries no data. The accounts returned below
    // can therefore only come from the stored copy.
    cloud.answerJson("GET", kContactPath, R"({"code":304,"msg":"not modified"})");
    auto again = awaitTask(restarted.getAccounts("en"));
    EXPECT_EQ(cloud.requests.back().queryValue("version"), "v5");
    EXPECT_EQ(*again.value, *a.value);
    // The one write is that of the first answer; "not modified" does not save the copy again.
    EXPECT_EQ(store.writes, 1);
}

TEST_F(ServicesTest, ContactFallbacks) {
    MapCache store;
    ContactUsService contacts(net, store.cache());
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        bool fallback;
        int writes;
    };
    // The first four answers hold no usable account, so the caller gets the fallback and nothing
    // is stored; a stored fallback could otherwise pass for real data later. In the last case the
    // code reports failure but a usable record is present: it is kept and saved once, and the
    // stray 3 is dropped.
    const Case cases[] = {
        {"304 without data", R"({"code":304})", 200, true, 0},
        {"failed envelope", R"({"code":500,"msg":"x"})", 200, true, 0},
        {"http failure", R"({})", 502, true, 0},
        {"not an envelope", "<html>", 200, true, 0},
        {"failed but with data", R"({"code":1,"data":{"records":[{"email":"b@x"}, 3]}})", 200,
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.stored.clear();
        store.writes = 0;
        // A new service for each case, together with the cleared store, keeps an earlier answer
        // from being served again.
        ContactUsService fresh(net, store.cache());
        cloud.answerJson("GET", kContactPath, c.body, c.status);
        auto r = awaitTask(fresh.getAccounts("de"));
        // Even the 502 arrives as a value: callers of getAccounts see no exception in these cases.
        ASSERT_TRUE(r.value);
        ASSERT_EQ(r.value->size(), 1u);
        EXPECT_EQ(r.value->front() == ContactUsAccountModel::fallback("de"), c.fallback);
        EXPECT_EQ(store.writes, c.writes);
    }
}

TEST_F(ServicesTest, ExcelService) {
    ExcelService excel(net);
    // The entry 5 is not an object and is skipped, so one record of two remains.
    cloud.answerJson(
        "GET", "/printer/excel/list",
        R"({"code":200,"data":{"records":[{"id":4,"fileName":"a.xlsx","filePath":"http://x/a","fileSize":12}, 5]}})");
    auto list = awaitTask(excel.getList());
    ASSERT_TRUE(list.value);
    ASSERT_EQ(list.value->size(), 1u);
    EXPECT_EQ(list.value->front().id, 4);
    EXPECT_EQ(list.value->front().fileSize, 12.0);

    // A list without usable entries is a valid empty result, whereas records holding a number is a
    // broken answer and fails with code -1.
    cloud.answerJson("GET", "/printer/excel/list", R"({"code":200,"data":[1]})");
    EXPECT_TRUE(awaitTask(excel.getList()).value->empty());
    cloud.answerJson("GET", "/printer/excel/list", R"({"code":200,"data":{"records":7}})");
    EXPECT_EQ(awaitTask(excel.getList()).errorAs<core::NetworkException>()->code(), -1);

    QTemporaryDir dir;
    QFile f(dir.filePath("b.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK");
    // Closing flushes the buffered bytes, so the upload finds the whole file on disk.
    f.close();
    // The envelope reports success but its data is text, not a file record. The service wraps the
    // reason in its own upload error, so the message has both the prefix and the inner text.
    cloud.answerJson("POST", "/printer/excel/import", R"({"code":200,"data":"oops"})");
    auto bad =
        awaitTask(excel.upload("b", dir.filePath("b.xlsx"))).errorAs<core::NetworkException>();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->code(), -1);
    EXPECT_TRUE(bad->message().startsWith(QStringLiteral("文件上传失败: ")));
    EXPECT_TRUE(bad->message().contains("Abnormal data returned when uploading Excel"));

    const auto before = cloud.requests.size();
    // The coroutine uses the lambda's reference captures, and the lambda lives only until the end
    // of this full expression. The wait has to happen inside it; a task kept for later would read
    // dangling captures.
    awaitTask([&]() -> QCoro::Task<int> {
        co_await excel.deleteFiles({});
        co_return 0;
    }());
    // An empty list of files sends no request.
    EXPECT_EQ(cloud.requests.size(), before);
    // A default model has no file path, so the download is refused before a request is made.
    auto empty = awaitTask(excel.download(ExcelFileModel{})).errorAs<core::NetworkException>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->message(), "File URL is empty, cannot be downloaded");
    EXPECT_EQ(cloud.requests.size(), before);

    // The download uses filePath as a complete address and returns the raw body, with no JSON
    // envelope around it.
    cloud.answer("GET", "/files/c.xlsx",
                 CannedAnswer{.body = "PKbytes", .contentType = "application/octet-stream"});
    auto bytes =
        awaitTask(excel.download(ExcelFileModel{.filePath = cloud.baseUrl() + "/files/c.xlsx"}));
    EXPECT_EQ(bytes.value, QByteArray("PKbytes"));
}

// The results have two layers: the outer value says that the task ended without an exception, and
// the inner one holds the service's result. A failed request shows up as an empty or false inner
// value, so both layers are checked.
TEST_F(ServicesTest, UserFontsTurnFailuresIntoValues) {
    QTemporaryDir home;
    // The store is one shared instance, so it is opened on a file in a temporary folder, which
    // must outlive its use here.
    core::StorageService::instance().open(home.filePath("settings.json"));
    UserFontService fonts(net);
    // The fresh settings file names no user, so the key ends in default_user.
    EXPECT_EQ(UserFontService::cacheKey(), "font_user_list_cache_v1_default_user");

    cloud.answerJson(
        "GET", "/printer/userFont/getUserFont",
        R"({"code":200,"data":{"records":[{"id":1,"name":"Mono","fontType":{"id":2}}, "x"]}})");
    auto list = awaitTask(fonts.getUserFont());
    ASSERT_TRUE(list.value && *list.value);
    ASSERT_EQ((*list.value)->size(), 1u);
    ASSERT_TRUE(fonts.cachedUserFonts());
    EXPECT_EQ(*fonts.cachedUserFonts(), **list.value);

    // A failing envelope and an HTTP error look the same to the caller: a value holding nullopt.
    cloud.answerJson("GET", "/printer/userFont/getUserFont", R"({"code":500})");
    EXPECT_EQ(*awaitTask(fonts.getUserFont()).value, std::nullopt);
    cloud.answerJson("GET", "/printer/userFont/getUserFont", R"({})", 500);
    EXPECT_EQ(*awaitTask(fonts.getUserFont()).value, std::nullopt);
    EXPECT_TRUE(fonts.cachedUserFonts());  // the last good list stays

    const auto before = cloud.requests.size();
    // Deleting nothing counts as success and sends no request.
    EXPECT_TRUE(*awaitTask(fonts.deleteUserFont({})).value);
    EXPECT_EQ(cloud.requests.size(), before);
    // Code 0 is not read as success.
    cloud.answerJson("POST", "/printer/userFont/deleteUserFont", R"({"code":0})");
    EXPECT_FALSE(*awaitTask(fonts.deleteUserFont({1})).value);
    cloud.answerJson("POST", "/printer/userFont/deleteUserFont", R"({})", 404);
    EXPECT_FALSE(*awaitTask(fonts.deleteUserFont({1})).value);

    cloud.answerJson("GET", "/printer/userFont/checkFontFile",
                     R"({"code":200,"data":{"fontFileId":9}})");
    auto check = awaitTask(fonts.checkFontFile("ab"));
    ASSERT_TRUE(*check.value);
    // The answer leaves needUpload out, and the absent flag reads as true.
    EXPECT_TRUE((*check.value)->needUpload);
    cloud.answerJson("GET", "/printer/userFont/checkFontFile", R"({"code":200,"data":[1]})");
    EXPECT_EQ(*awaitTask(fonts.checkFontFile("ab")).value, std::nullopt);
}

// Data of an unexpected shape is handled per service. The version check reads it as defaults, the
// category and printer lists fail with code -1, and null data for material types leaves a valid
// response with empty data.
TEST_F(ServicesTest, EnvelopeDataShapes) {
    cloud.answerJson("POST", "/printerAuth/version/checkVersion", R"({"code":200,"data":[1,2]})");
    auto v = awaitTask(VersionUpdateService(net).checkVersion());
    ASSERT_TRUE(v.value && v.value->data);
    EXPECT_EQ(v.value->data->updateCode, 0);

    cloud.answerJson("GET", "/printer/template/getCategory", R"({"code":200,"data":{"catId":1}})");
    EXPECT_EQ(
        awaitTask(PatternInfoService(net).getClassList()).errorAs<core::NetworkException>()->code(),
        -1);

    cloud.answerJson("GET", "/printer/material/getMaterialType", R"({"code":200,"data":null})");
    auto types = awaitTask(EditService(net).getTypeList(model::EditType::decal));
    ASSERT_TRUE(types.value);
    EXPECT_FALSE(types.value->data);

    // The call fails as a whole here, where the Excel and font lists skip an entry they cannot
    // read.
    cloud.answerJson("GET", "/printer/printerConfig/list",
                     R"({"code":200,"data":[{"customerName":"RJ"}, 3]})");
    EXPECT_EQ(awaitTask(PrinterConfigService(net).getPrinterTemplatesList())
                  .errorAs<core::NetworkException>()
                  ->code(),
              -1);

    cloud.answerJson("GET", "/printerAuth/user/getUserInfo",
                     R"({"code":200,"data":{"userId":7,"uuid":"u7","userName":"n"}})");
    auto user = awaitTask(AccountService(net).getUserInfo());
    EXPECT_EQ(user.value->data->userId, 7);
}

TEST_F(ServicesTest, SignInLogsNoSecret) {
    const QString token = QStringLiteral("tok-SECRET-42");
    // The fixture's client sends no token, so a second one is built with a token that could turn
    // up in the log.
    core::NetworkService signedIn(QUrl(cloud.baseUrl()), sources(token));
    AccountService accounts(signedIn);
    const QByteArray user = R"({"userId":7,"uuid":"u7","userName":"neo@x"})";
    // The raw text stops inside the data object; the user record and the two closing braces
    // complete it.
    cloud.answerJson("POST", "/printerAuth/login",
                     R"({"code":200,"data":{"token":"tok-NEW-77","user":)" + user + "}}");
    cloud.answerJson("POST", "/printerAuth/register",
                     R"({"code":200,"data":{"token":"tok-NEW-77","user":)" + user + "}}");
    cloud.answerJson(
        "POST", "/printerAuth/qrLogin/generate",
        R"({"code":200,"data":{"qrId":"q1","qrSecret":"qs-SECRET-9","content":"qr://q1","expireSeconds":120.5}})");
    cloud.answerJson(
        "GET", "/printerAuth/qrLogin/status",
        R"({"code":200,"data":{"status":"CONFIRMED","expireSeconds":3,"loginUser":{"token":"tok-QR-88","user":)" +
            user + "}}}");

    auto login = awaitTask(accounts.login("neo@x", "pw-SECRET-1"));
    ASSERT_TRUE(login.value && login.value->data);
    EXPECT_EQ(login.value->data->token, "tok-NEW-77");
    // Only the log lines of this call matter, so its result is not read.
    awaitTask(accounts.registerAccount("code-SECRET-5", "neo@x", "pw-SECRET-1"));
    auto qr = awaitTask(accounts.generateQrLogin("PC"));
    ASSERT_TRUE(qr.value && qr.value->data);
    // 120.5 is truncated to 120 seconds.
    EXPECT_EQ(qr.value->data->expireSeconds, 120);
    auto status =
        awaitTask(accounts.getQrLoginStatus(qr.value->data->qrId, qr.value->data->qrSecret));
    ASSERT_TRUE(status.value && status.value->data);
    EXPECT_EQ(tryParseQrTicketStatus(status.value->data->status), QrTicketStatus::confirmed);
    EXPECT_EQ(status.value->data->loginUser->token, "tok-QR-88");
    // The outcome is ignored: the call is made so that the search below also covers a request
    // carrying the QR secret.
    awaitTask(accounts.cancelQrLogin("q1", "qs-SECRET-9"));

    // With an empty log the search for secrets would pass without proving anything.
    ASSERT_FALSE(log.isEmpty());
    const QString all = log.join('\n');
    // Covers the token sent, the tokens received, the password, the e-mail code, the QR secret and
    // the user name.
    for (const char* secret : {"tok-SECRET-42", "tok-NEW-77", "tok-QR-88", "pw-SECRET-1",
                               "code-SECRET-5", "qs-SECRET-9", "neo@x"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(secret))) << secret;
    // The method and the path must still be logged, so hiding secrets cannot be met by logging
    // nothing useful.
    EXPECT_TRUE(all.contains("REQUEST[POST]"));
    EXPECT_TRUE(all.contains("/printerAuth/qrLogin/status"));
    // Texts of models never show secrets either.
    EXPECT_FALSE(login.value->data->toString().contains("tok-NEW-77"));
    EXPECT_FALSE(qr.value->data->toString().contains("qs-SECRET-9"));
}

TEST_F(ServicesTest, ErrorToastText) {
    QStringList shown;
    ApiServiceCallbackUtil::setToastHandler([&](const QString& t) { shown << t; });
    // The server's own message "gone" is shown rather than the status text "Not Found".
    ApiServiceCallbackUtil::showErrorToast(
        std::make_exception_ptr(core::NetworkException(404, "Not Found", "gone")));
    ApiServiceCallbackUtil::showErrorToast(
        std::make_exception_ptr(core::NetworkException(-1, "未知错误: x")));
    // An exception of another type gives the general text, and its own "boom" stays hidden.
    ApiServiceCallbackUtil::showErrorToast(std::make_exception_ptr(std::runtime_error("boom")));
    // The handler is kept statically and refers to the local list, so it must be removed before
    // the test returns.
    ApiServiceCallbackUtil::setToastHandler({});
    EXPECT_EQ(shown, (QStringList{"gone", "未知错误: x", "Data Error"}));
}
