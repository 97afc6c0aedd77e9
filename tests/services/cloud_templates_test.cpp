// The user's cloud templates: pages, all pages, upload and rename with its local copy.

#include "core/database/app_database.h"
#include "core/database/pattern_data_dao.h"
#include "services/content_services.h"
#include "services_fixture.h"

using namespace qm;
using namespace qm::services;
using qm::test::awaitTask;
using ServicesTest = qm::test::ServicesTest;

namespace {

// One record as the cloud sends it. Its deviceId "dev-2" differs from the fixture's own
// "dev-uuid-1", which lets the rename test tell a row taken from the answer from one made up
// locally.
const QByteArray kRecord =
    R"({"id":"c1","type":0,"createTimestamp":"1700000000000","updateTimestamp":"1700000000001",)"
    R"("templatePath":"https://cdn.example/t/c1.json","imagePath":"https://cdn.example/t/c1.png",)"
    R"("width":40,"height":30.5,"name":"Jar","shapeType":1,"localId":"","deviceId":"dev-2"})";

// Builds a page that claims the given number of pages but holds one record and says it is page 1
// every time. With page(3), three fetches therefore give three records.
QByteArray page(int pages) {
    return R"({"code":200,"data":{"records":[)" + kRecord + R"(],"total":)" +
           QByteArray::number(pages) + R"(,"size":1,"current":1,"pages":)" +
           QByteArray::number(pages) + "}}";
}

// awaitTask is used here with tasks that yield a value, so a void task is wrapped in one that
// returns 0. The task is passed as a parameter rather than captured, which keeps it alive in the
// coroutine's own frame.
void finish(QCoro::Task<void> task) {
    (void)awaitTask([](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    }(std::move(task)));
}

// A database of its own for the rename's local copy.
class CloudTemplatesTest : public ServicesTest {
protected:
    // The folder has to be set before getInstance, so that the database for user 42 is opened in
    // the temporary directory.
    void SetUp() override {
        ServicesTest::SetUp();
        core::AppDatabase::setDatabaseFolder(dir.path());
        db = core::AppDatabase::getInstance(QStringLiteral("42"));
    }
    // Undoes SetUp in reverse: the database is closed and released before the folder setting is
    // cleared for later tests.
    void TearDown() override {
        finish(core::AppDatabase::closeUser(QStringLiteral("42")));
        db.reset();
        core::AppDatabase::setDatabaseFolder(QString());
        ServicesTest::TearDown();
    }
    // Passes the service a callback that writes a template to this test's database. The DAO is a
    // local of the coroutine, so it lives until the insert has finished.
    PatternInfoService service() {
        return PatternInfoService(net, [this](core::PatternData d) -> QCoro::Task<bool> {
            core::PatternDataDao dao(db);
            co_return co_await dao.insertOrUpdatePattern(std::move(d));
        });
    }
    std::vector<core::PatternData> stored() {
        return *awaitTask(core::PatternDataDao(db).queryPatternLists()).value;
    }

    // Declared before db so that it is destroyed after it; the directory must outlast the database
    // stored in it.
    QTemporaryDir dir;
    std::shared_ptr<core::AppDatabase> db;
};

}  // namespace

TEST_F(CloudTemplatesTest, APageOfRecords) {
    cloud.answerJson("GET", "/printer/template/getTempInfo", page(1));
    const auto r = awaitTask(service().getCloudPatternDataList(0, {1, 10}));
    ASSERT_TRUE(r.value && r.value->data);
    ASSERT_EQ(r.value->data->records.size(), 1u);
    const core::PatternData& t = r.value->data->records[0];
    EXPECT_EQ(t.cloudId, "c1");
    EXPECT_EQ(t.type, model::PatternType::mine);
    EXPECT_EQ(t.shapeType, model::CanvasShape::circle);
    EXPECT_EQ(t.width, 40.0);
    EXPECT_EQ(t.templatePath, "https://cdn.example/t/c1.json");
    EXPECT_EQ(r.value->data->pages, 1);
}

TEST_F(CloudTemplatesTest, PagesOfTheWrongShapeFail) {
    // In turn: a list instead of a page object, a page without records, records given as an
    // object, and a record holding nothing but its id. One incomplete record is enough to fail the
    // page.
    const QByteArray bad[] = {
        R"({"code":200,"data":[]})",
        R"({"code":200,"data":{"total":0,"size":0,"current":1,"pages":0}})",
        R"({"code":200,"data":{"records":{},"total":0,"size":0,"current":1,"pages":0}})",
        R"({"code":200,"data":{"records":[{"id":"c1"}],"total":1,"size":1,"current":1,"pages":1}})",
    };
    for (const QByteArray& body : bad) {
        cloud.answerJson("GET", "/printer/template/getTempInfo", body);
        const auto r = awaitTask(service().getCloudPatternDataList(0, {1, 10}));
        ASSERT_TRUE(r.errorAs<core::NetworkException>()) << body.toStdString();
        EXPECT_EQ(r.errorAs<core::NetworkException>()->code(), -1) << body.toStdString();
    }
}

TEST_F(CloudTemplatesTest, AllPagesFiftyAtATime) {
    cloud.answerJson("GET", "/printer/template/getTempInfo", page(3));
    const auto r = awaitTask(service().getAllCloudPatternDataList(6));
    ASSERT_TRUE(r.value && r.value->success && r.value->data);
    EXPECT_EQ(r.value->data->size(), 3u);
    ASSERT_EQ(cloud.requests.size(), 3u);
    // Each body says "current":1, so the rising pageNum of 1, 2, 3 shows that the service counts
    // the pages itself and stops at the reported total of 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cloud.requests[i].queryValue("typeId"), "6");
        EXPECT_EQ(cloud.requests[i].queryValue("pageNum"), QString::number(i + 1));
        EXPECT_EQ(cloud.requests[i].queryValue("pageSize"), "50");
        // Without a search text the key is left out altogether, not sent empty.
        EXPECT_FALSE(cloud.requests[i].query.hasQueryItem("search"));
    }
}

TEST_F(CloudTemplatesTest, UploadGivesTheStoredRecord) {
    cloud.answerJson("POST", "/printer/template/addUserTemplate",
                     R"({"code":200,"data":)" + kRecord + "}");
    core::MultipartForm form;
    form.addText("name", "Jar");
    const auto r = awaitTask(service().putToCloudPattern(form));
    ASSERT_TRUE(r.value && r.value->data);
    EXPECT_EQ(r.value->data->cloudId, "c1");
    // An upload leaves the local database alone; only a rename writes to it.
    EXPECT_TRUE(stored().empty());
}

TEST_F(CloudTemplatesTest, RenameStoresTheAnswerLocallyOnlyOnSuccess) {
    // A refusal by the server, here code 1001, arrives as a value with success false and its
    // message, not as a NetworkException.
    cloud.answerJson("POST", "/printer/template/addUserTemplate",
                     R"({"code":1001,"msg":"name taken","data":null})");
    const auto failed = awaitTask(service().resetCouldName("c1", "Tea"));
    ASSERT_TRUE(failed.value);
    EXPECT_FALSE(failed.value->success);
    EXPECT_EQ(failed.value->msg, "name taken");
    EXPECT_TRUE(stored().empty());

    // Success without a record is still success, but there is nothing to store.
    cloud.answerJson("POST", "/printer/template/addUserTemplate", R"({"code":200,"data":null})");
    EXPECT_TRUE(awaitTask(service().resetCouldName("c1", "Tea")).value->success);
    EXPECT_TRUE(stored().empty());

    cloud.answerJson("POST", "/printer/template/addUserTemplate",
                     R"({"code":200,"data":)" + kRecord + "}");
    const auto renamed = awaitTask(service().resetCouldName("c1", "Jar"));
    ASSERT_TRUE(renamed.value && renamed.value->data);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cloudId, "c1");
    EXPECT_EQ(rows[0].name, "Jar");
    // "dev-2" occurs only in the answer, so the stored row is the server's record and not one
    // built from the rename's arguments.
    EXPECT_EQ(rows[0].deviceId, "dev-2");
}
