#pragma once
// A temporary home with the per-user database folder under it, the sqlite3 shell as an
// independent reader and writer of the files, and the database services reset per test.

#include <QDir>
#include <QFile>
#include <QProcess>

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/user_database_service.h"
#include "support/core_test_support.h"
#include "support/outside_tool.h"

namespace qm::test {

// Runs the sqlite3 shell on a file; its standard output, trimmed.
inline QString sqlite3(const QString& file, const QString& script) {
    QProcess p;
    useToolLocale(p);
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
    p.waitForStarted();
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                               << " in: " << script.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class UserDbTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        dbFolder_ = homePath() + QStringLiteral("/appsupport/db_data");
        core::AppDatabase::setDatabaseFolder(dbFolder_);
        run(core::UserDatabaseService::instance().resetForTests());
        core::DatabaseService::instance().resetForTests();
    }
    void TearDown() override {
        run(core::UserDatabaseService::instance().resetForTests());
        core::DatabaseService::instance().resetForTests();
        TempHome::TearDown();
    }
    void initServices() { run(core::DatabaseService::instance().initialize()); }
    QString userFile(const QString& id) const {
        return dbFolder_ + QStringLiteral("/users/") + id + QStringLiteral("/quillmark_pro.db");
    }
    // A file made by the shell before the program opens it.
    void makeFile(const QString& id, const QString& script) {
        QDir().mkpath(dbFolder_ + QStringLiteral("/users/") + id);
        sqlite3(userFile(id), script);
    }
    core::DatabaseService& dbs() { return core::DatabaseService::instance(); }
    core::UserDatabaseService& users() { return core::UserDatabaseService::instance(); }

    QString dbFolder_;
};

}  // namespace qm::test
