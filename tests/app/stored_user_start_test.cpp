// The program started headless with a user signed in by an earlier run: the user holder
// reports the stored user and the device information reaches the cloud, a fake one on
// 127.0.0.1 that the program finds through its server-environment marker.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "foundation/json.h"
#include "support/await_task.h"
#include "support/core_app.h"
#include "support/fake_cloud.h"

using namespace qm;

namespace {

class StoredUserStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::coreApp();
        ASSERT_TRUE(home_.isValid());
        cloud_ = std::make_unique<test::FakeCloud>();
        cloud_->answerJson("GET", QStringLiteral("/printerAuth/judgeNewAccount"),
                           R"({"code":200,"data":{"isNew":false}})");
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.terminate();
            if (!program_.waitForFinished(10000)) {
                program_.kill();
                program_.waitForFinished(5000);
            }
        }
    }
    // Starts the program with user 42 signed in by an earlier run, pointed at the fake cloud.
    void startWithStoredUser(bool listTemplates = false) {
        const QString appFolder = QStringLiteral("/Quillmark/Quillmark Desk");
        for (const char* sub : {"config", "data", "cache", "tmp"}) QDir().mkpath(dir(sub));
        // The settings of an earlier run: user 42 signed in.
        {
            QDir().mkpath(dir("config") + appFolder);
            QSettings settings(dir("config") + appFolder + QStringLiteral("/settings.ini"),
                               QSettings::IniFormat);
            settings.setValue(
                QStringLiteral("CurrentUser"),
                QStringLiteral(R"({"userId":42,"uuid":"u-42","userName":"ann","nickName":null,)"
                               R"("email":null,"phoneNumber":null,"sex":null,"avatar":null,)"
                               R"("newUser":null})"));
            settings.sync();
            ASSERT_EQ(settings.status(), QSettings::NoError);
        }
        // The developer's choice of server: the local environment, answering on the loopback.
        {
            QDir().mkpath(dir("data") + appFolder);
            QFile marker(dir("data") + appFolder + QStringLiteral("/server_env_override.json"));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
            marker.write(QStringLiteral(R"({"env":"local","localApiBase":"%1"})")
                             .arg(cloud_->baseUrl())
                             .toUtf8());
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir("cache"));
        env.insert(QStringLiteral("TMPDIR"), dir("tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The test reads the log, which a release build writes only when asked.
        env.insert(QStringLiteral("QM_LOG"), QStringLiteral("1"));
        // No keyring service: the token store answers at once instead of waiting for one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/quillmark-test-bus"));
        if (listTemplates)
            env.insert(QStringLiteral("QM_TEST_LIST_TEMPLATES"), QStringLiteral("1"));
        program_.setProcessEnvironment(env);
        program_.start(QStringLiteral(QM_DEV_PROGRAM), {});
        ASSERT_TRUE(program_.waitForStarted(10000));
    }
    QString dir(const char* sub) const { return home_.path() + QLatin1Char('/') + sub; }
    // Turns the event loop (the fake cloud answers from it) until the condition holds, the
    // program ends, or 30 s pass.
    template <class F>
    bool waitFor(F condition) {
        QElapsedTimer guard;
        guard.start();
        while (!condition() && guard.elapsed() < qm::test::kWaitGuard.count() &&
               program_.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            log_ += QString::fromUtf8(program_.readAllStandardError());
        }
        log_ += QString::fromUtf8(program_.readAllStandardError());
        return condition();
    }
    std::optional<test::RecordedRequest> request(const QString& path) const {
        for (const auto& r : cloud_->requests)
            if (r.path == path) return r;
        return std::nullopt;
    }

    QTemporaryDir home_;
    std::unique_ptr<test::FakeCloud> cloud_;
    QProcess program_;
    QString log_;
};

TEST_F(StoredUserStartTest, TheHolderStartsWithTheStoredUserAndTheUploadReachesTheCloud) {
    ASSERT_NO_FATAL_FAILURE(startWithStoredUser());

    const QString upload = QStringLiteral("/printerAuth/user/recordUserLog");
    const QString judge = QStringLiteral("/printerAuth/judgeNewAccount");
    ASSERT_TRUE(waitFor([&] {
        return log_.contains(QStringLiteral("👤 UserInitialized: user 42")) && request(upload) &&
               request(judge);
    })) << log_.toStdString();
    EXPECT_TRUE(log_.contains(QStringLiteral("server environment: local")));
    // The start's steps in their order: the switch, the services, the lab, the panel's entries.
    const qsizetype env0 = log_.indexOf(QStringLiteral("server environment: local"));
    const qsizetype services = log_.indexOf(QStringLiteral("所有应用服务初始化完成"));
    const qsizetype lab = log_.indexOf(QStringLiteral("template compatibility host"));
    const qsizetype tools = log_.indexOf(QStringLiteral("debug panel: "));
    const qsizetype holder = log_.indexOf(QStringLiteral("👤 UserInitialized"));
    EXPECT_TRUE(env0 >= 0 && env0 < services && services < lab && lab < tools && tools < holder)
        << env0 << " " << services << " " << lab << " " << tools << " " << holder;

    const test::RecordedRequest sent = *request(upload);
    const Json body = Json::parse(sent.body.toStdString());
    EXPECT_EQ(body.at("uuid"), "u-42");
    EXPECT_EQ(sent.header("Temp-UUID"), QByteArray("u-42"));
    EXPECT_EQ(sent.header("Client-Id"), QByteArray("label_pc"));
    EXPECT_EQ(request(judge)->queryValue(QStringLiteral("uuid")), QStringLiteral("u-42"));
    // Each once for this uuid.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    int uploads = 0;
    for (const auto& r : cloud_->requests) uploads += r.path == upload ? 1 : 0;
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(program_.state(), QProcess::Running) << log_.toStdString();
}

TEST_F(StoredUserStartTest, QuittingAfterTheDatabaseWasUsedEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(startWithStoredUser(true));
    ASSERT_TRUE(waitFor([&] {
        return log_.contains(QStringLiteral("👤 UserInitialized: user 42")) &&
               log_.contains(QStringLiteral("test: 0 templates listed"));
    })) << log_.toStdString();
    // A termination request (a session's log-out) quits through the event loop like a closed
    // window: the databases close while the application still lives.
    program_.terminate();
    ASSERT_TRUE(program_.waitForFinished(20000)) << log_.toStdString();
    log_ += QString::fromUtf8(program_.readAllStandardError());
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << log_.toStdString();
    EXPECT_EQ(program_.exitCode(), 0) << log_.toStdString();
    EXPECT_TRUE(log_.contains(QStringLiteral("已关闭用户 42 的数据库连接"))) << log_.toStdString();
}

}  // namespace
