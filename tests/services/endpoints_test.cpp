// Every cloud endpoint as the fake cloud receives it: method, path, query, body, form parts
// and the extra header.

#include "services/account_service.h"
#include "services/canvas_info_service.h"
#include "services/contact_us_service.h"
#include "services/content_services.h"
#include "services/info_services.h"
#include "services_fixture.h"

using namespace qm;
using namespace qm::services;
using qm::test::awaitTask;
using ServicesTest = qm::test::ServicesTest;

namespace {

// One expected part of a multipart form. A text field has no fileName, which is different from a
// file whose name is empty, hence the optional.
struct Part {
    QString name;
    std::optional<QString> fileName;
    QByteArray body;
};

// One row of the table: a service call and the request it must produce. Rows are aggregates, so
// the fields left off at the end stay empty and then mean that the request must not have them.
struct Endpoint {
    const char* name;
    // Gets the shared network service and a temporary folder; the Excel upload is the row that
    // needs the folder, as it reads its file from disk.
    std::function<void(core::NetworkService&, const QString& tempDir)> call;
    QByteArray method;
    QString path;
    // Compared as a list, so the order of the query items matters, and an empty list demands a
    // request without a query.
    std::vector<std::pair<QString, QString>> query;
    // When both this and form are unset, the request body must be empty.
    std::optional<QByteArray> jsonBody;  // compact JSON text, key order included
    // An empty vector is not the same as no value: it expects a multipart body with zero parts, as
    // in the row "updateUserInfo neither".
    std::optional<std::vector<Part>> form;
    std::optional<std::pair<QByteArray, QByteArray>> header;
};

// Waits for the call and drops its result, since the table judges only the request that reached
// the fake cloud.
template <class T>
void run(QCoro::Task<T> task) {
    (void)awaitTask(std::move(task));
}

// Overload for calls that give no result. As a non-template it is preferred over the template
// above for void tasks, and it wraps the task in one returning 0 so that awaitTask has a value to
// deliver.
void run(QCoro::Task<void> task) {
    (void)awaitTask([](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    }(std::move(task)));
}

// The first byte is not valid UTF-8 text, so a form that passed file content through a string
// conversion would alter it and fail the comparison.
const QByteArray kPng("\x89PNG fake", 9);

// A size shared by the add, update and delete rows. Its cloudId is the text "77", which the update
// must send as the number 77 and the delete as a query item. It sets neither deviceId nor
// lUpdateTimestamp: the service fills in the first and sends the second as null.
core::CanvasInfoData userSize() {
    core::CanvasInfoData size;
    size.cloudId = "77";
    size.width = 50;
    size.height = 25;
    size.name = "Jar";
    size.shapeType = model::CanvasShape::circle;
    size.type = core::CanvasInfoEnterType::def;
    size.lCreateTimestamp = "1700000000000";
    return size;
}

// Builds the whole table. No request is made here; each lambda runs later, when the test reaches
// its row.
std::vector<Endpoint> endpoints() {
    using S = ServerLogPrinterConnectType;
    // The values follow the fields of Endpoint: name, call, method, path, query, JSON body, form,
    // header. A row that needs a later field fills the ones before it with {} or std::nullopt, and
    // a row that needs none stops after the path.
    return {
        {"login",
         [](auto& n, auto&) { run(AccountService(n).login("a@b.c", "pw1")); },
         "POST",
         "/printerAuth/login",
         {},
         R"({"type":"email","username":"a@b.c","password":"pw1"})"},
        {"register",
         [](auto& n, auto&) { run(AccountService(n).registerAccount("123456", "a@b.c", "pw1")); },
         "POST",
         "/printerAuth/register",
         {},
         R"({"type":"email","username":"a@b.c","password":"pw1","authCode":"123456","uuid":"dev-uuid-1"})"},
        {"updatePassword",
         [](auto& n, auto&) { run(AccountService(n).updatePassword("654321", "a@b.c", "pw2")); },
         "POST",
         "/printerAuth/updatePassword",
         {},
         R"({"type":"email","username":"a@b.c","password":"pw2","authCode":"654321"})"},
        {"sendVerifyCode register",
         [](auto& n, auto&) {
             // The enumerator emailReregister goes out as plain "register"; the server sees the
             // text and not the enumerator's name.
             run(AccountService(n).sendVerifyCode("a@b.c", EmailCodeType::emailReregister));
         },
         "POST",
         "/printerAuth/sendMessage",
         {},
         R"({"receiveMailAccount":"a@b.c","type":"register"})"},
        {"sendVerifyCode forget",
         [](auto& n, auto&) {
             run(AccountService(n).sendVerifyCode("a@b.c", EmailCodeType::forgetPassword));
         },
         "POST",
         "/printerAuth/sendMessage",
         {},
         R"({"receiveMailAccount":"a@b.c","type":"forgetPassword"})"},
        {"getUserInfo", [](auto& n, auto&) { run(AccountService(n).getUserInfo()); }, "GET",
         "/printerAuth/user/getUserInfo"},
        {"updateUserInfo nick",
         [](auto& n, auto&) { run(AccountService(n).updateUserInfo("Neo", std::nullopt)); },
         "POST",
         "/printerAuth/user/updateUserInfo",
         {},
         std::nullopt,
         std::vector<Part>{{"nickName", {}, "Neo"}}},
        {"updateUserInfo avatar",
         [](auto& n, auto&) { run(AccountService(n).updateUserInfo(std::nullopt, kPng)); },
         "POST",
         "/printerAuth/user/updateUserInfo",
         {},
         std::nullopt,
         std::vector<Part>{{"userAvatar", QStringLiteral("avatar.png"), kPng}}},
        {"updateUserInfo neither",
         [](auto& n, auto&) { run(AccountService(n).updateUserInfo(std::nullopt, std::nullopt)); },
         "POST",
         "/printerAuth/user/updateUserInfo",
         {},
         std::nullopt,
         std::vector<Part>{}},
        {"logout",
         [](auto& n, auto&) { run(AccountService(n).logout()); },
         "DELETE",
         "/printerAuth/logout",
         {},
         R"({"longitude":null,"latitude":null})"},
        {"deleteAccount", [](auto& n, auto&) { run(AccountService(n).deleteAccount()); }, "POST",
         "/printerAuth/writeOff"},
        {"judgeNewAccount",
         [](auto& n, auto&) { run(AccountService(n).judgeNewAccount()); },
         "GET",
         "/printerAuth/judgeNewAccount",
         {{"uuid", "dev-uuid-1"}}},
        {"generateQrLogin",
         [](auto& n, auto&) { run(AccountService(n).generateQrLogin("Desk on PC-7")); },
         "POST",
         "/printerAuth/qrLogin/generate",
         {{"deviceInfo", "Desk on PC-7"}}},
        {"getQrLoginStatus",
         [](auto& n, auto&) { run(AccountService(n).getQrLoginStatus("q1", "sec-9")); },
         "GET",
         "/printerAuth/qrLogin/status",
         {{"qrId", "q1"}},
         std::nullopt,
         std::nullopt,
         std::pair<QByteArray, QByteArray>{"Qr-Secret", "sec-9"}},
        {"cancelQrLogin",
         [](auto& n, auto&) { run(AccountService(n).cancelQrLogin("q1", "sec-9")); },
         "POST",
         "/printerAuth/qrLogin/cancel",
         {{"qrId", "q1"}},
         std::nullopt,
         std::nullopt,
         std::pair<QByteArray, QByteArray>{"Qr-Secret", "sec-9"}},
        {"recordFeedBack none",
         [](auto& n, auto&) {
             // With no images there is no feedBackFiles part at all. The phoneModel is "Windows"
             // here, not the "PC-7" that the device log row reports under the same key.
             run(FeedbackService(n).recordFeedBack("me@x", "It jams", {}, "A-1", "10.0"));
         },
         "POST",
         "/printer/feedBack/recordFeedBack",
         {},
         std::nullopt,
         std::vector<Part>{{"content", {}, "It jams"},
                           {"contactWay", {}, "me@x"},
                           {"phoneModel", {}, "Windows"},
                           {"systemVersion", {}, "10.0"},
                           {"orderNum", {}, "A-1"},
                           {"uuid", {}, "dev-uuid-1"}}},
        {"recordFeedBack two",
         [](auto& n, auto&) {
             // All images share the part name feedBackFiles and are told apart by a file name
             // numbered from 0. The second image is plain text, yet still gets a .png name, so the
             // name does not depend on the content.
             run(FeedbackService(n).recordFeedBack("me@x", "It jams", {kPng, "second"}, "A-1",
                                                   "10.0"));
         },
         "POST",
         "/printer/feedBack/recordFeedBack",
         {},
         std::nullopt,
         std::vector<Part>{{"content", {}, "It jams"},
                           {"contactWay", {}, "me@x"},
                           {"phoneModel", {}, "Windows"},
                           {"systemVersion", {}, "10.0"},
                           {"orderNum", {}, "A-1"},
                           {"uuid", {}, "dev-uuid-1"},
                           {"feedBackFiles", QStringLiteral("feedback_image_0.png"), kPng},
                           {"feedBackFiles", QStringLiteral("feedback_image_1.png"), "second"}}},
        {"uploadDeviceLog",
         [](auto& n, auto&) { run(ServerLogService(n).uploadDeviceLog()); },
         "POST",
         "/printerAuth/user/recordUserLog",
         {},
         R"({"uuid":"dev-uuid-1","phoneModel":"PC-7","systemVersion":"11"})"},
        {"uploadPrinterConnectLog",
         [](auto& n, auto&) {
             // The missing firmware version, passed as std::nullopt, is written as null under its
             // key instead of being dropped. The connect type is sent as the text "ble".
             run(ServerLogService(n).uploadPrinterConnectLog(
                 "AA:BB", S::BLE, QStringLiteral("RJ-2"), std::nullopt, QStringLiteral("RJ-2 4411"),
                 QStringLiteral("SN9")));
         },
         "POST",
         "/printer/record/linkedRecord",
         {},
         R"({"uuid":"dev-uuid-1","customerName":"RJ-2","printerName":"RJ-2 4411","bluetoothAddress":"AA:BB","firmwareVersion":null,"sn":"SN9","longitude":null,"latitude":null,"connectType":"ble"})"},
        {"uploadPrintLog",
         [](auto& n, auto&) {
             // The numbers differ so that swapped arguments show up: 2 is canvasTypeId, 3 copies,
             // 4 pageNum, and then height 30 comes before width 40. The 1 selects the paper type
             // text, and USB is sent as "win-usb", not "usb".
             run(ServerLogService(n).uploadPrintLog(2, S::USB, 3, QStringLiteral("RJ-2"), 4, 30, 40,
                                                    1, QStringLiteral("RJ-2 4411")));
         },
         "POST",
         "/printer/record/printRecord",
         {},
         R"({"uuid":"dev-uuid-1","customerName":"RJ-2","longitude":null,"latitude":null,"printEntry":null,"width":40.0,"height":30.0,"canvasTypeId":2,"paperType":"黑标纸","pageNum":4,"copies":3,"templateId":null,"printerName":"RJ-2 4411","connectType":"win-usb"})"},
        {"checkVersion", [](auto& n, auto&) { run(VersionUpdateService(n).checkVersion()); },
         "POST", "/printerAuth/version/checkVersion"},
        {"getPrinterTemplatesList",
         [](auto& n, auto&) { run(PrinterConfigService(n).getPrinterTemplatesList()); }, "GET",
         "/printer/printerConfig/list"},
        {"getClassList", [](auto& n, auto&) { run(PatternInfoService(n).getClassList()); }, "GET",
         "/printer/template/getCategory"},
        {"deletePatterns",
         [](auto& n, auto&) {
             // Several ids travel as one query value joined by commas, not as a repeated key.
             run(PatternInfoService(n).deletePatterns({"c1", "c2"}));
         },
         "POST",
         "/printer/template/deleteUserTemplate",
         {{"ids", "c1,c2"}}},
        {"cloud templates",
         [](auto& n, auto&) {
             // The pair is page number first, then page size, so {3, 10} asks for the third page
             // of ten.
             run(PatternInfoService(n).getCloudPatternDataList(4, {3, 10}));
         },
         "GET",
         "/printer/template/getTempInfo",
         {{"typeId", "4"}, {"pageNum", "3"}, {"pageSize", "10"}}},
        {"cloud templates searched",
         [](auto& n, auto&) {
             // The search text sits between typeId and pageNum. Its "&" has to be percent-encoded
             // on the way out; otherwise it would end the value early and start another query
             // item.
             run(PatternInfoService(n).getCloudPatternDataList(0, {1, 200},
                                                               QStringLiteral("tea & jam")));
         },
         "GET",
         "/printer/template/getTempInfo",
         {{"typeId", "0"}, {"search", "tea & jam"}, {"pageNum", "1"}, {"pageSize", "200"}}},
        {"putToCloudPattern",
         [](auto& n, auto&) {
             core::MultipartForm form;
             form.addText("name", "Jar");
             // A number becomes the text of its part, so 40.5 is expected as "40.5".
             form.addValue("width", 40.5);
             form.addFile("file", "pattern_data.json", "{}", "application/json");
             form.addFile("image", "pattern_pic.png", kPng, "image/png");
             form.addText("id", "77");
             // The caller's form is sent as it stands, in the order it was filled. It is a local,
             // which is fine because run waits for the call to finish before the lambda returns.
             run(PatternInfoService(n).putToCloudPattern(form));
         },
         "POST",
         "/printer/template/addUserTemplate",
         {},
         std::nullopt,
         std::vector<Part>{{"name", std::nullopt, "Jar"},
                           {"width", std::nullopt, "40.5"},
                           {"file", QStringLiteral("pattern_data.json"), "{}"},
                           {"image", QStringLiteral("pattern_pic.png"), kPng},
                           {"id", std::nullopt, "77"}}},
        {"resetCouldName",
         [](auto& n, auto&) {
             // A rename posts to the same path as an upload but carries only the name and the id,
             // in that order.
             run(PatternInfoService(n).resetCouldName("77", QStringLiteral("Tee")));
         },
         "POST",
         "/printer/template/addUserTemplate",
         {},
         std::nullopt,
         std::vector<Part>{{"name", std::nullopt, "Tee"}, {"id", std::nullopt, "77"}}},
        {"getFontInfoByUrl",
         [](auto& n, auto&) {
             // The font's address has a query of its own. It must arrive whole as the value of
             // url, with its space, "?" and "&" intact, and y=2 must not turn into a second item
             // of the request.
             run(PatternInfoService(n).getFontInfoByUrl("https://cdn.example/f/a b.ttf?x=1&y=2"));
         },
         "GET",
         "/printer/font/getFontInfoByUrl",
         {{"url", "https://cdn.example/f/a b.ttf?x=1&y=2"}}},
        {"getFontList",
         [](auto& n, auto&) { run(FontService(n).getFontList(2)); },
         "GET",
         "/printer/font/getFontInfo",
         {{"typeId", "2"}}},
        {"size categories", [](auto& n, auto&) { run(CanvasInfoService(n).getTypeList()); }, "GET",
         "/printer/canvasInfo/getAllType"},
        {"sizes",
         [](auto& n, auto&) {
             // Here search is sent even when empty, unlike in the cloud template rows, where it is
             // left out. The call takes the type before the shape, while the query lists shapeType
             // first.
             run(CanvasInfoService(n).getCanvasInfoList(core::CanvasInfoEnterType::edit,
                                                        model::CanvasShape::circle));
         },
         "GET",
         "/printer/canvasInfo/list",
         {{"shapeType", "1"}, {"search", ""}, {"type", "1"}}},
        {"sizes searched",
         [](auto& n, auto&) {
             // The search argument given here replaces the empty text of the row above, and pdf
             // and rectangle are both sent as 2.
             run(CanvasInfoService(n).getCanvasInfoList(core::CanvasInfoEnterType::pdf,
                                                        model::CanvasShape::rectangle,
                                                        QStringLiteral("40")));
         },
         "GET",
         "/printer/canvasInfo/list",
         {{"shapeType", "2"}, {"search", "40"}, {"type", "2"}}},
        {"addUserCanvas",
         [](auto& n, auto&) { run(CanvasInfoService(n).addUserCanvas(userSize())); },
         "POST",
         "/printer/canvasInfo/addUserCanvas",
         {},
         R"({"type":0,"lUpdateTimestamp":null,"lCreateTimestamp":"1700000000000","width":50.0,"height":25.0,"shapeType":1,"name":"Jar","deviceId":"dev-uuid-1","useTimestamp":null})"},
        {"updateUserCanvas",
         [](auto& n, auto&) { run(CanvasInfoService(n).updateUserCanvas(userSize())); },
         "POST",
         "/printer/canvasInfo/updateUserCanvas",
         {},
         R"({"type":0,"lUpdateTimestamp":null,"lCreateTimestamp":"1700000000000","width":50.0,"height":25.0,"shapeType":1,"name":"Jar","deviceId":"dev-uuid-1","useTimestamp":null,"id":77})"},
        {"deleteCloudMyDrawSize",
         [](auto& n, auto&) { run(CanvasInfoService(n).deleteCloudMyDrawSize(userSize())); },
         "DELETE",
         "/printer/canvasInfo/deleteUserCanvas",
         {{"id", "77"}}},
        {"border types",
         [](auto& n, auto&) { run(EditService(n).getTypeList(model::EditType::border)); }, "GET",
         "/printer/border/getBorderType"},
        {"material types",
         [](auto& n, auto&) { run(EditService(n).getTypeList(model::EditType::decal)); }, "GET",
         "/printer/material/getMaterialType"},
        {"borders",
         [](auto& n, auto&) { run(EditService(n).getList(model::EditType::border, 7)); },
         "GET",
         "/printer/border/getBorderInfo",
         {{"typeId", "7"}}},
        {"materials",
         [](auto& n, auto&) { run(EditService(n).getList(model::EditType::decal, 8)); },
         "GET",
         "/printer/material/getMaterial",
         {{"typeId", "8"}}},
        {"getFontTypeList", [](auto& n, auto&) { run(FontService(n).getFontTypeList()); }, "GET",
         "/printer/font/getFontType"},
        {"getUserFont", [](auto& n, auto&) { run(UserFontService(n).getUserFont()); }, "GET",
         "/printer/userFont/getUserFont"},
        {"checkFontFile",
         [](auto& n, auto&) { run(UserFontService(n).checkFontFile("ab12")); },
         "GET",
         "/printer/userFont/checkFontFile",
         {{"sha256", "ab12"}}},
        {"uploadFont",
         [](auto& n, auto&) { run(UserFontService(n).uploadFont("TTF!", "Mono.ttf")); },
         "POST",
         "/printer/userFont/uploadFont",
         {},
         std::nullopt,
         std::vector<Part>{{"file", QStringLiteral("Mono.ttf"), "TTF!"}}},
        {"addUserFont",
         [](auto& n, auto&) { run(UserFontService(n).addUserFont("ab12", "Mono")); },
         "POST",
         "/printer/userFont/addUserFont",
         {{"sha256", "ab12"}, {"name", "Mono"}}},
        {"addUserFont no name",
         [](auto& n, auto&) { run(UserFontService(n).addUserFont("ab12", "")); },
         "POST",
         "/printer/userFont/addUserFont",
         {{"sha256", "ab12"}}},
        {"deleteUserFont",
         [](auto& n, auto&) {
             // Numeric ids are joined by a comma into one idList value, just like the text ids of
             // deletePatterns.
             run(UserFontService(n).deleteUserFont({3, 4}));
         },
         "POST",
         "/printer/userFont/deleteUserFont",
         {{"idList", "3,4"}}},
        {"excel list", [](auto& n, auto&) { run(ExcelService(n).getList()); }, "GET",
         "/printer/excel/list"},
        {"excel upload",
         [](auto& n, const QString& dir) {
             // The upload takes a path, so a real file is needed. It is closed first to make sure
             // that its four bytes are on disk when the service reads them.
             QFile f(dir + "/book.xlsx");
             if (f.open(QIODevice::WriteOnly)) f.write("PKxl");
             f.close();
             // The part's file name is the last segment of the path, "book.xlsx", while the title
             // "Book" is sent separately as fileName after the file.
             run(ExcelService(n).upload("Book", dir + "/book.xlsx"));
         },
         "POST",
         "/printer/excel/import",
         {},
         std::nullopt,
         std::vector<Part>{{"excelFile", QStringLiteral("book.xlsx"), "PKxl"},
                           {"fileName", {}, "Book"}}},
        {"excel delete",
         [](auto& n, auto&) {
             // These ids are part of the path itself, so the row expects no query; compare
             // deletePatterns, which puts them in one.
             run(ExcelService(n).deleteFiles({12, 15}));
         },
         "DELETE", "/printer/excel/delete/12,15"},
        {"contact accounts",
         [](auto& n, auto&) { run(ContactUsService(n).getAccounts("en")); },
         "GET",
         "/printer/afterSaleWhatsappAccount/getAccount",
         {{"languageCode", "en"}}},
    };
}

}  // namespace

// Runs each row of the table against the fake cloud and compares the single request it caused,
// piece by piece. A new endpoint needs just a new row, provided that its call sends exactly one
// request.
TEST_F(ServicesTest, EveryEndpointAsTheCloudSeesIt) {
    // The source is static and so shared beyond this test. It supplies the "PC-7" and "11" that
    // the device log row expects, in place of the real machine's details.
    ServerLogService::setDeviceInfoSource(
        []() -> QCoro::Task<std::optional<ServerLogService::DeviceInfo>> {
            co_return ServerLogService::DeviceInfo{QStringLiteral("PC-7"), QStringLiteral("11")};
        });
    QTemporaryDir dir;
    for (const Endpoint& e : endpoints()) {
        // Adds the row's name to the failure messages; without it they would not tell which of the
        // rows went wrong.
        SCOPED_TRACE(e.name);
        // The fake cloud keeps adding to this list, so without clearing it requests[0] would still
        // be the first row's request.
        cloud.requests.clear();
        e.call(net, dir.path());
        // A hard stop, because requests[0] is read right below. It also catches calls that send a
        // second request.
        ASSERT_EQ(cloud.requests.size(), 1u);
        const auto& r = cloud.requests[0];
        EXPECT_EQ(r.method, e.method);
        EXPECT_EQ(r.path, e.path);
        std::vector<std::pair<QString, QString>> query;
        // Decoding fully lets the table hold plain text such as "tea & jam". The items are split
        // before they are decoded, so an encoded "&" stays inside its value.
        for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded)) query.emplace_back(k, v);
        EXPECT_EQ(query, e.query);
        if (e.jsonBody) {
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            // Parsing and dumping again evens out spacing but keeps what the table pins: the key
            // order, explicit nulls, and 40.0 as opposed to 40.
            EXPECT_EQ(json::dump(json::parse(r.body)), *e.jsonBody);
        } else if (!e.form) {
            EXPECT_TRUE(r.body.isEmpty()) << r.body.toStdString();
        }
        if (e.form) {
            // Only the beginning is compared, as the boundary after it is not known in advance.
            EXPECT_TRUE(r.header("Content-Type")->startsWith("multipart/form-data; boundary="));
            const auto parts = r.formParts();
            // The counts must match before the loop uses one index for both lists.
            ASSERT_EQ(parts.size(), e.form->size());
            for (size_t i = 0; i < parts.size(); ++i) {
                EXPECT_EQ(parts[i].name, (*e.form)[i].name) << i;
                EXPECT_EQ(parts[i].fileName, (*e.form)[i].fileName) << i;
                EXPECT_EQ(parts[i].body, (*e.form)[i].body) << i;
            }
        }
        // Checked for each row: one without a header expects Qr-Secret to be absent, so the secret
        // must not leak from the QR login calls into other requests.
        EXPECT_EQ(r.header("Qr-Secret"),
                  e.header ? std::optional<QByteArray>(e.header->second) : std::nullopt);
        // These two headers are expected on each request, whichever service sends it and whatever
        // its body.
        EXPECT_EQ(r.header("Client-Id"), "label_pc");
        EXPECT_EQ(r.header("Temp-UUID"), "dev-uuid-1");
    }
    // Clears the shared source again, so that tests running later do not see this one's device
    // details.
    ServerLogService::setDeviceInfoSource({});
}
