// The lab's uploads against a fake cloud on 127.0.0.1 standing in for the test server.
#include "compat_lab/host/compat_lab_cloud.h"

#include "config/server_config.h"
#include "foundation/platform/build_target.h"
#include "services/content_services.h"
#include "services/services_fixture.h"

using namespace qm;
using namespace qm::compat_lab;
using qm::test::awaitTask;

namespace {

// The record that the fake cloud returns as the reply's data. Its id, c7, is what both the upload
// result and the log entry must carry.
const QByteArray kRecord =
    R"({"id":"c7","type":0,"createTimestamp":"1700000000000","updateTimestamp":"1700000000001",)"
    R"("templatePath":"https://cdn.example/t/c7.json","imagePath":"","width":50,"height":33,)"
    R"("name":"lab","shapeType":2,"localId":"","deviceId":"dev-uuid-1"})";
const QString kUpload = QStringLiteral("/printer/template/addUserTemplate");

// Runs each test with an empty upload log and the test environment selected. The log store and the
// server configuration are process-wide, so both are put back afterwards.
class CompatLabCloudTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        TemplateCompatDebugStore::instance().clear();
        // Only builds of the test target may pick another server.
        target_ = std::make_unique<BuildTargetOverride>(BuildPlatformTarget::test);
        config::ServerConfig::initServerEnv(QStringLiteral("test"));
    }
    // The environment is reset twice on purpose: once while the test target is still in force, and
    // again after the override is gone, so that the configuration left behind is the one chosen
    // under the real build target.
    void TearDown() override {
        config::ServerConfig::initServerEnv();
        target_.reset();
        config::ServerConfig::initServerEnv();
        TemplateCompatDebugStore::instance().clear();
        ServicesTest::TearDown();
    }
    services::PatternInfoService service{net};
    std::unique_ptr<BuildTargetOverride> target_;
};

// The upload returns its result and also writes the log entry itself; the test adds none to the
// store.
TEST_F(CompatLabCloudTest, AFixtureGoesUpByteForByteAndIsLogged) {
    cloud.answerJson("POST", kUpload, R"({"code":200,"data":)" + kRecord + "}");
    const TemplateCompatFixture fixture = templateCompatFixtures().at(2);
    const auto result = awaitTask(
        uploadFixture(service, fixture, QStringLiteral("9.9.9"), QStringLiteral("dev-uuid-1")));
    ASSERT_TRUE(result.value);
    EXPECT_TRUE(result.value->success);
    EXPECT_EQ(result.value->cloudId, QStringLiteral("c7"));
    ASSERT_EQ(cloud.requests.size(), 1u);
    const auto parts = cloud.requests[0].formParts();
    QStringList names;
    for (const auto& p : parts) names << p.name;
    // Fixes the order of the form parts as well as their names. The checks below rely on it, since
    // they pick parts by index: 7 is requiredFeatures, 8 writerApp, 11 the thumbnail and 12 the
    // template file.
    EXPECT_EQ(names, (QStringList{"width", "height", "name", "shapeType", "appVersion", "version",
                                  "minReaderVersion", "requiredFeatures", "writerApp", "deviceId",
                                  "commonTemplateId", "thumbnail", "templateFile"}));
    EXPECT_EQ(parts[0].body, "50.0");
    EXPECT_EQ(parts[2].body, fixture.name.toUtf8());
    // The feature list travels as one part holding compact JSON text, not as one part per feature.
    EXPECT_EQ(parts[7].body, R"(["pattern.rotationBaseBox","pattern.freeRotation"])");
    EXPECT_EQ(parts[8].body, "label");
    EXPECT_EQ(parts[11].fileName, QStringLiteral("canvasThumbnail.png"));
    EXPECT_EQ(parts[11].body, compatDebugThumbnail());
    EXPECT_EQ(parts[12].fileName, QStringLiteral("templateFile.qd"));
    EXPECT_EQ(parts[12].body, fixture.bytes);

    const auto& logs = TemplateCompatDebugStore::instance().logs();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].cloudId, QStringLiteral("c7"));
    EXPECT_EQ(logs[0].layer, QStringLiteral("core"));
    ASSERT_TRUE(logs[0].record);
}

// A refusal by the server is an ordinary result with success false and the server's msg, not a
// missing value. This fixture is sent with writerApp "unknown", where the readable one above sends
// "label". The two empty arguments do not shift the parts: the template file is still at index 12.
TEST_F(CompatLabCloudTest, TheBrokenFixtureGoesUpUnchangedAndFailuresAreLogged) {
    cloud.answerJson("POST", kUpload, R"({"code":1001,"msg":"too many","data":null})");
    const TemplateCompatFixture broken = templateCompatFixtures().at(11);
    const auto result = awaitTask(uploadFixture(service, broken, {}, {}));
    ASSERT_TRUE(result.value);
    EXPECT_FALSE(result.value->success);
    EXPECT_EQ(result.value->message, QStringLiteral("too many"));
    ASSERT_EQ(cloud.requests.size(), 1u);
    const auto parts = cloud.requests[0].formParts();
    EXPECT_EQ(parts[3].body, "2");
    EXPECT_EQ(parts[8].body, "unknown");
    EXPECT_EQ(parts[12].body, broken.bytes);
    // Failed uploads are logged too, so the log shows every attempt made here and not just the
    // ones that can be cleaned up.
    EXPECT_FALSE(TemplateCompatDebugStore::instance().logs().at(0).success);
}

// The ids come out with the latest addition first, c3 before c1, and the failed entry, which has
// no cloud id, is left out.
TEST_F(CompatLabCloudTest, CleanUpDeletesOnlyTheSuccessfulIdsInOneRequest) {
    auto& store = TemplateCompatDebugStore::instance();
    store.add({QStringLiteral("a"), QStringLiteral("c1"), true, "core", "core", {}, {}});
    store.add({QStringLiteral("b"), QString(), false, "core", "core", QStringLiteral("x"), {}});
    store.add({QStringLiteral("c"), QStringLiteral("c3"), true, "extended", "legacy", {}, {}});
    const QStringList ids = store.successfulIds();
    EXPECT_EQ(ids, (QStringList{"c3", "c1"}));
    const auto ok = awaitTask(deleteCloudTemplates(service, ids));
    ASSERT_TRUE(ok.value);
    EXPECT_TRUE(*ok.value);
    ASSERT_EQ(cloud.requests.size(), 1u);
    // Body and query are joined before the search, so the test holds whichever of the two carries
    // the ids.
    const QByteArray body = cloud.requests[0].body + cloud.requests[0].query.toString().toUtf8();
    EXPECT_TRUE(body.contains("c3"));
    EXPECT_TRUE(body.contains("c1"));
}

// The refusal happens before any request is made: the upload gives a normal failed result with the
// refusal text, and the delete gives false. The switch to release comes after SetUp, and TearDown
// undoes it.
TEST_F(CompatLabCloudTest, NothingIsSentWithTheReleaseEnvironment) {
    config::ServerConfig::initServerEnv(QStringLiteral("release"));
    const auto up = awaitTask(uploadFixture(service, templateCompatFixtures().at(0), {}, {}));
    ASSERT_TRUE(up.value);
    EXPECT_FALSE(up.value->success);
    EXPECT_EQ(up.value->message, kReleaseRefusal);
    const auto del = awaitTask(deleteCloudTemplates(service, {QStringLiteral("c1")}));
    ASSERT_TRUE(del.value);
    EXPECT_FALSE(*del.value);
    EXPECT_TRUE(cloud.requests.empty());
}

}  // namespace
