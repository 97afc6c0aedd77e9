// The per-user database files: creation with the golden schema, migrations of older files
// made by the sqlite3 shell, user switching and the deletion at sign-out.

#include <sys/stat.h>

#include <QFileInfo>

#include "core/settings/file_paths.h"
#include "core/settings/storage_constants.h"
#include "support/user_db_test_support.h"

using namespace qm;
using namespace qm::core;
using namespace qm::test;

namespace {

// Compared as one string with what the shell's .schema prints, so table order, spacing and quoting
// all count. The shell prints IF NOT EXISTS by itself for a table whose stored name is quoted,
// which is why the scripts below do without it. The last table is made by SQLite because
// pdf_history uses AUTOINCREMENT; its name is unquoted, so it shows up as plain CREATE TABLE. A
// changed table or column has to be changed here to the letter as well.
const char* const kGoldenSchema =
    R"(CREATE TABLE IF NOT EXISTS "canvas_info" ("local_id" TEXT NOT NULL DEFAULT '', "cloud_id" TEXT NOT NULL DEFAULT '', "use_timestamp" TEXT NULL, "c_update_timestamp" TEXT NULL, "c_create_timestamp" TEXT NULL, "l_update_timestamp" TEXT NULL, "l_create_timestamp" TEXT NULL, "device_id" TEXT NULL DEFAULT '', "width" REAL NOT NULL DEFAULT 0.0, "height" REAL NOT NULL DEFAULT 0.0, "name" TEXT NOT NULL DEFAULT '', "shape_type" INTEGER NOT NULL DEFAULT 2, "name_inch" TEXT NOT NULL DEFAULT '', "type" INTEGER NOT NULL DEFAULT 1, "use_num" INTEGER NOT NULL DEFAULT 0, "bg_uint8_list" BLOB NULL, "bg_item" TEXT NULL);
CREATE TABLE IF NOT EXISTS "pattern" ("id" TEXT NOT NULL DEFAULT '', "type" INTEGER NOT NULL DEFAULT 1, "create_timestamp" TEXT NULL, "update_timestamp" TEXT NULL, "template_path" TEXT NULL, "image_path" TEXT NULL DEFAULT '', "width" REAL NOT NULL DEFAULT 0.0, "height" REAL NOT NULL DEFAULT 0.0, "name" TEXT NOT NULL DEFAULT '', "shape_type" INTEGER NOT NULL DEFAULT 2, "local_id" TEXT NOT NULL DEFAULT '', "l_create_timestamp" TEXT NULL, "l_update_timestamp" TEXT NULL, "l_template_path" TEXT NULL, "l_image_path" TEXT NULL, "bg_uint8_list" BLOB NULL, "device_id" TEXT NULL DEFAULT '', "common_template_id" TEXT NULL);
CREATE TABLE IF NOT EXISTS "material_info" ("id" TEXT NOT NULL, "update_time" TEXT NULL, "edit_type" INTEGER NOT NULL DEFAULT 0, "data_json_str" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "font_name_item" ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "value" TEXT NOT NULL DEFAULT '', "type_id" INTEGER NOT NULL, "font_path" TEXT NOT NULL DEFAULT '', "font_image" TEXT NOT NULL DEFAULT '', "update_time" TEXT NOT NULL DEFAULT '', "create_time" TEXT NOT NULL DEFAULT '', "l_update_time" TEXT NOT NULL, "user_num" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "printer_setting" ("printer_id" TEXT NOT NULL, "offset_x" REAL NOT NULL DEFAULT 0.0, "offset_y" REAL NOT NULL DEFAULT 0.0, "density" INTEGER NOT NULL, "speed" REAL NOT NULL, "auto_dotted_type" INTEGER NOT NULL, "paper_type" INTEGER NOT NULL, PRIMARY KEY ("printer_id"));
CREATE TABLE IF NOT EXISTS "nfc_pattern" ("id" INTEGER NOT NULL, "nfc_code" TEXT NOT NULL DEFAULT '', "width" REAL NOT NULL DEFAULT 0.0, "height" REAL NOT NULL DEFAULT 0.0, "shape_type" INTEGER NOT NULL DEFAULT 2, "paper_type" INTEGER NOT NULL, "template_info_list" TEXT NOT NULL DEFAULT '[]', "background_info_list" TEXT NOT NULL DEFAULT '[]', "thumbnail" TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS "pdf_history" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "path" TEXT NOT NULL UNIQUE, "name" TEXT NOT NULL, "display_name" TEXT NOT NULL, "size" INTEGER NOT NULL, "file_created_at" INTEGER NULL, "added_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "last_accessed_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "password" TEXT NULL, "bookmark_data" TEXT NULL);
CREATE TABLE sqlite_sequence(name,seq);)";

// The tables of a version-1 file: everything but the PDF history.
const char* const kV1Tables = R"(
CREATE TABLE "canvas_info" ("local_id" TEXT NOT NULL DEFAULT '', "cloud_id" TEXT NOT NULL DEFAULT '', "use_timestamp" TEXT NULL, "c_update_timestamp" TEXT NULL, "c_create_timestamp" TEXT NULL, "l_update_timestamp" TEXT NULL, "l_create_timestamp" TEXT NULL, "device_id" TEXT NULL DEFAULT '', "width" REAL NOT NULL DEFAULT 0.0, "height" REAL NOT NULL DEFAULT 0.0, "name" TEXT NOT NULL DEFAULT '', "shape_type" INTEGER NOT NULL DEFAULT 2, "name_inch" TEXT NOT NULL DEFAULT '', "type" INTEGER NOT NULL DEFAULT 1, "use_num" INTEGER NOT NULL DEFAULT 0, "bg_uint8_list" BLOB NULL, "bg_item" TEXT NULL);
CREATE TABLE "pattern" ("id" TEXT NOT NULL DEFAULT '', "type" INTEGER NOT NULL DEFAULT 1, "create_timestamp" TEXT NULL, "update_timestamp" TEXT NULL, "template_path" TEXT NULL, "image_path" TEXT NULL DEFAULT '', "width" REAL NOT NULL DEFAULT 0.0, "height" REAL NOT NULL DEFAULT 0.0, "name" TEXT NOT NULL DEFAULT '', "shape_type" INTEGER NOT NULL DEFAULT 2, "local_id" TEXT NOT NULL DEFAULT '', "l_create_timestamp" TEXT NULL, "l_update_timestamp" TEXT NULL, "l_template_path" TEXT NULL, "l_image_path" TEXT NULL, "bg_uint8_list" BLOB NULL, "device_id" TEXT NULL DEFAULT '', "common_template_id" TEXT NULL);
CREATE TABLE "material_info" ("id" TEXT NOT NULL, "update_time" TEXT NULL, "edit_type" INTEGER NOT NULL DEFAULT 0, "data_json_str" TEXT NOT NULL);
CREATE TABLE "font_name_item" ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "value" TEXT NOT NULL DEFAULT '', "type_id" INTEGER NOT NULL, "font_path" TEXT NOT NULL DEFAULT '', "font_image" TEXT NOT NULL DEFAULT '', "update_time" TEXT NOT NULL DEFAULT '', "create_time" TEXT NOT NULL DEFAULT '', "l_update_time" TEXT NOT NULL, "user_num" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE "printer_setting" ("printer_id" TEXT NOT NULL, "offset_x" REAL NOT NULL DEFAULT 0.0, "offset_y" REAL NOT NULL DEFAULT 0.0, "density" INTEGER NOT NULL, "speed" REAL NOT NULL, "auto_dotted_type" INTEGER NOT NULL, "paper_type" INTEGER NOT NULL, PRIMARY KEY ("printer_id"));
CREATE TABLE "nfc_pattern" ("id" INTEGER NOT NULL, "nfc_code" TEXT NOT NULL DEFAULT '', "width" REAL NOT NULL DEFAULT 0.0, "height" REAL NOT NULL DEFAULT 0.0, "shape_type" INTEGER NOT NULL DEFAULT 2, "paper_type" INTEGER NOT NULL, "template_info_list" TEXT NOT NULL DEFAULT '[]', "background_info_list" TEXT NOT NULL DEFAULT '[]', "thumbnail" TEXT NOT NULL DEFAULT '');
INSERT INTO pattern (id, type, name, local_id, l_update_timestamp) VALUES ('c1', 0, 'Old label', '1700000000000001', '1700000000000001');
INSERT INTO canvas_info (local_id, name, width, height) VALUES ('size-1', '40x30', 40.0, 30.0);
INSERT INTO printer_setting VALUES ('AA:BB', 1.5, 0.0, 8, 4.5, 0, 1);
)";

// The version-2 PDF history: without the bookmark column.
const char* const kV2PdfHistory = R"(
CREATE TABLE "pdf_history" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "path" TEXT NOT NULL UNIQUE, "name" TEXT NOT NULL, "display_name" TEXT NOT NULL, "size" INTEGER NOT NULL, "file_created_at" INTEGER NULL, "added_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "last_accessed_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "password" TEXT NULL);
INSERT INTO pdf_history (path, name, display_name, size, added_at, last_accessed_at) VALUES ('/docs/a.pdf', 'a.pdf', 'A', 1234, 1700000000, 1700000001);
)";

}  // namespace

// Follows a visitor's start from no file at all to a complete database. The file is then inspected
// through the sqlite3 shell, so the result does not depend on the program's own reading code.
TEST_F(UserDbTest, FirstStartCreatesTheVisitorFileWithTheGoldenSchema) {
    // Has to exist before the services start, or a message logged during the start would be
    // missed.
    LogCapture log;
    initServices();
    EXPECT_EQ(users().currentUserId(), kDefaultUserId);
    // Nothing on disk until the first statement.
    EXPECT_FALSE(QFileInfo::exists(userFile(kDefaultUserId)));
    // This query is the first statement: it makes the database open, which creates the file and
    // its tables. An empty list shows that the new table can be read, not merely that the file
    // exists.
    EXPECT_TRUE(run(dbs().canvasInfoDao().getAllCanvasInfo()).empty());
    ASSERT_TRUE(QFileInfo::exists(userFile(kDefaultUserId)));
    EXPECT_EQ(log.count(QStringLiteral("创建新数据库，版本: 3")), 1);

    const QString file = userFile(kDefaultUserId);
    // The version is stored in the file itself; it is what a later start compares to decide on
    // migrations.
    EXPECT_EQ(sqlite3(file, QStringLiteral("PRAGMA user_version;")), QStringLiteral("3"));
    // WAL mode persists in the database file, so a separate shell process sees it only if the
    // program really switched it on.
    EXPECT_EQ(sqlite3(file, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal"));
    EXPECT_EQ(sqlite3(file, QStringLiteral(".schema")), QString::fromUtf8(kGoldenSchema));
}

// Each case is written by the shell as a finished file, then opened through the normal path:
// switch the user, run a query, let the migration happen on opening. The checks after it are the
// same for all cases, apart from the expected log lines and the history rows.
TEST_F(UserDbTest, OlderFilesMigrateWithTheirRowsKept) {
    // The name labels a failure, the script builds the file, and each expected message must be
    // logged exactly once.
    struct Case {
        const char* name;
        QString script;
        QStringList expectedLogs;
    };
    const QString v1 = QString::fromUtf8(kV1Tables);
    // The version-2 script is built on version 1, so both carry the same three seeded rows and
    // version 2 adds one history row.
    const QString v2 = v1 + QString::fromUtf8(kV2PdfHistory);
    // The cases pick different routes to version 3. Version 1 runs both steps. Plain version 2
    // runs only the last. With the column already there, adding it again would be an SQL error, so
    // the step has to skip it. Without the history table, the step has to produce the table as
    // well as the column. Version 5 is newer than the program: no migration runs, yet the file is
    // marked 3 afterwards, which works here because its tables are already complete.
    const Case cases[] = {
        {"version 1",
         v1 + QStringLiteral("PRAGMA user_version = 1;"),
         {QStringLiteral("数据库从版本 1 升级到版本 3"), QStringLiteral("执行迁移到版本 2"),
          QStringLiteral("执行迁移到版本 3"), QStringLiteral("版本 3 迁移成功")}},
        {"version 2",
         v2 + QStringLiteral("PRAGMA user_version = 2;"),
         {QStringLiteral("执行迁移到版本 3"), QStringLiteral("版本 3 迁移成功")}},
        {"version 2 with the column",
         v2 + QStringLiteral("ALTER TABLE pdf_history ADD COLUMN bookmark_data TEXT NULL; PRAGMA "
                             "user_version = 2;"),
         {QStringLiteral("pdf_history.bookmark_data 已存在，跳过加列")}},
        {"version 2 without the history",
         v1 + QStringLiteral("PRAGMA user_version = 2;"),
         {QStringLiteral("执行迁移到版本 3")}},
        {"version 5",
         v2 + QStringLiteral("ALTER TABLE pdf_history ADD COLUMN bookmark_data TEXT NULL; PRAGMA "
                             "user_version = 5;"),
         {QStringLiteral("无需迁移，当前版本已是最新")}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own account and so its own file, 100 for the first case up to 104
        // for the last.
        const QString id = QString::number(100 + n++);
        // The file has to be in place before the first query for this user; otherwise a new
        // database would be created instead of the old one being migrated.
        makeFile(id, c.script);
        // A new capture for each pass keeps the counts apart: several cases expect the same
        // message once.
        LogCapture log;
        // The services outlive a pass, so only the first one starts them; later passes just switch
        // the user.
        if (!users().isInitialized()) initServices();
        run(users().setCurrentUser(id));
        // Opens the file and thereby runs the migration. The one row expected back is the 40x30
        // size seeded by the version-1 script.
        const auto sizes = run(dbs().canvasInfoDao().getAllCanvasInfo());
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].name, QStringLiteral("40x30"));
        for (const auto& line : c.expectedLogs) EXPECT_EQ(log.count(line), 1) << line.toStdString();
        // An old file must be recognised as existing. Taking it for a new one would skip the
        // migration steps.
        EXPECT_EQ(log.count(QStringLiteral("创建新数据库")), 0);

        const QString file = userFile(id);
        // Holds for the version 5 file too, whose number goes down to 3.
        EXPECT_EQ(sqlite3(file, QStringLiteral("PRAGMA user_version;")), QStringLiteral("3"));
        // Covers both ways to get the column: added to an existing history table, or present from
        // the start where the migration made the table.
        EXPECT_TRUE(sqlite3(file, QStringLiteral("PRAGMA table_info(pdf_history);"))
                        .contains(QStringLiteral("bookmark_data")));
        // Read by the shell, which puts a bar between the columns.
        EXPECT_EQ(sqlite3(file, QStringLiteral("SELECT name, local_id FROM pattern;")),
                  QStringLiteral("Old label|1700000000000001"));
        const auto setting =
            run(dbs().printerSettingDao().getPrinterSettingByPrinterId(QStringLiteral("AA:BB")));
        ASSERT_TRUE(setting.has_value());
        // The seeded row ends in 1, the paper_type column, and that number has to come back as
        // blackMark.
        EXPECT_EQ(setting->paperType, rj::models::PaperType::blackMark);
        const auto history = run(dbs().pdfHistoryDao().getAllPdfHistory());
        // Only scripts that create the history table also seed a row in it. Version 1 and the
        // version 2 file without the history therefore end with a new, empty table.
        if (c.script.contains(QStringLiteral("pdf_history"))) {
            ASSERT_EQ(history.size(), 1u);
            EXPECT_EQ(history[0].path, QStringLiteral("/docs/a.pdf"));
            // The row was written without a bookmark, so the column is NULL and reads as no value
            // rather than as an empty text.
            EXPECT_FALSE(history[0].bookmarkData.has_value());
        } else {
            EXPECT_TRUE(history.empty());
        }
    }
}

// SQLite compares column names without regard to ASCII letter case, so bookmark_data collides with
// Bookmark_Data. The test pins what a failed step leaves behind: an error for the caller and an
// unchanged version number, so the next opening still sees a version 2 file.
TEST_F(UserDbTest, AFailingMigrationLeavesTheFileAtItsVersion) {
    // The column exists under other letter case: the check misses it and adding it fails.
    makeFile(QStringLiteral("7"),
             QString::fromUtf8(kV1Tables) + QString::fromUtf8(kV2PdfHistory) +
                 QStringLiteral("ALTER TABLE pdf_history ADD COLUMN Bookmark_Data TEXT; "
                                "PRAGMA user_version = 2;"));
    initServices();
    // The switch itself succeeds, since the file is opened and migrated only by the query below.
    run(users().setCurrentUser(QStringLiteral("7")));
    LogCapture log;
    // The failure reaches the reader; it does not read as an empty list.
    EXPECT_THROW(run(dbs().canvasInfoDao().getAllCanvasInfo()), DatabaseError);
    EXPECT_EQ(log.count(QStringLiteral("版本 3 迁移失败")), 1);
    // Had the number moved to 3 despite the failure, later openings would take the file for up to
    // date and skip the missing step.
    EXPECT_EQ(sqlite3(userFile(QStringLiteral("7")), QStringLiteral("PRAGMA user_version;")),
              QStringLiteral("2"));
}

// Walks from the visitor to account 42 and on to 43. The visitor's database stays open in the
// background, while an account's database is closed and leaves the registry when the next user
// takes over.
TEST_F(UserDbTest, SwitchingKeepsTheVisitorOpenAndClosesOtherAccounts) {
    initServices();
    run(dbs().patternDataDao().queryPatternLocalLists());
    // Holds on to the visitor's instance so that its state can still be checked after the switch.
    auto visitor = dbs().database();

    LogCapture log;
    run(users().setCurrentUser(kDefaultUserId));
    // Choosing the user who is already current is a no-op and is logged as such.
    EXPECT_EQ(log.count(QStringLiteral("用户 default_user 已是当前用户，跳过切换")), 1);

    run(users().setCurrentUser(QStringLiteral("42")));
    EXPECT_FALSE(visitor->isClosed());
    EXPECT_EQ(AppDatabase::getActiveInstances().value(kDefaultUserId), true);
    // Switching alone does not create a file; this query does, which the next check relies on.
    run(dbs().patternDataDao().queryPatternLocalLists());
    EXPECT_TRUE(QFileInfo::exists(userFile(QStringLiteral("42"))));
    auto first = dbs().database();

    run(users().setCurrentUser(QStringLiteral("43")));
    EXPECT_TRUE(first->isClosed());
    // A closed entry left in the registry could be handed out again at the next sign-in of 42.
    EXPECT_FALSE(AppDatabase::getActiveInstances().contains(QStringLiteral("42")));
    // A DAO kept across the switch fails instead of writing into a closed file.
    EXPECT_THROW(run(PatternDataDao(first).deletePatternsByLocalIDS({QStringLiteral("x")})),
                 DatabaseError);
    // The account's file stays for its next sign-in.
    EXPECT_TRUE(QFileInfo::exists(userFile(QStringLiteral("42"))));

    // A closed instance in the registry is replaced by a new one.
    auto again = AppDatabase::getInstance(QStringLiteral("43"));
    // Closes the instance directly, without a user switch, so the next lookup for 43 meets a
    // closed one.
    run(again->close());
    auto fresh = AppDatabase::getInstance(QStringLiteral("43"));
    EXPECT_NE(fresh, again);
    EXPECT_FALSE(fresh->isClosed());
}

// Signing out as the visitor keeps the file and the current user. Signing out of an account
// removes its files and folder and leaves nobody signed in until a user is set again.
TEST_F(UserDbTest, SignOutDeletesTheAccountFilesButNeverTheVisitors) {
    initServices();
    run(dbs().canvasInfoDao().getAllCanvasInfo());
    run(users().logoutUser());
    EXPECT_TRUE(QFileInfo::exists(userFile(kDefaultUserId)));
    EXPECT_EQ(users().currentUserId(), kDefaultUserId);

    run(users().setCurrentUser(QStringLiteral("42")));
    // Writes a row so that the database is in use in WAL mode and its two companion files exist.
    run(dbs().canvasInfoDao().upsertCanvasInfo({.localId = QStringLiteral("s1")}));
    const QString file = userFile(QStringLiteral("42"));
    // Asserted beforehand, because the checks for their absence below would otherwise pass without
    // any deletion.
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal")));
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-shm")));

    run(users().logoutUser());
    EXPECT_FALSE(users().currentUserId().has_value());
    // With no current user there is no database to hand out: the call throws rather than falling
    // back to the visitor.
    EXPECT_THROW(dbs().database(), DatabaseStateError);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(suffix))) << suffix;
    // The account's own folder goes too, not just the files in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath()));
    run(users().setCurrentUser(kDefaultUserId));
    // The visitor's database still takes writes after the account's deletion.
    EXPECT_TRUE(run(dbs().canvasInfoDao().upsertCanvasInfo({.localId = QStringLiteral("v1")})));
}

// Files ending in -wal and -shm can remain when the main file is gone. Deletion must not stop at
// the missing main file, since the -wal file can hold the user's records.
TEST_F(UserDbTest, LeftoverCompanionFilesGoEvenWithoutTheMainFile) {
    initServices();
    const QString file = userFile(QStringLiteral("9"));
    // No database was opened for user 9, so the folder has to be made by hand.
    QDir().mkpath(QFileInfo(file).absolutePath());
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile f(file + QLatin1String(suffix));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    // A missing main file is logged but still counts as success.
    EXPECT_TRUE(run(AppDatabase::deleteUserDatabaseFile(QStringLiteral("9"))));
    EXPECT_EQ(log.count(QStringLiteral("数据库文件不存在")), 1);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath()));
    // A folder that holds something else stays.
    QDir().mkpath(QFileInfo(file).absolutePath() + QStringLiteral("/keep"));
    // The folder now holds a subfolder, and leaving it in place is not reported as a failure
    // either.
    EXPECT_TRUE(run(AppDatabase::deleteUserDatabaseFile(QStringLiteral("9"))));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(file).absolutePath()));
}

// The services are deliberately not started here. Each access has to fail with the state error,
// not open a file for some default user.
TEST_F(UserDbTest, StateErrorsBeforeInitialisation) {
    EXPECT_THROW(dbs().patternDataDao(), DatabaseStateError);
    EXPECT_THROW(run(users().setCurrentUser(QStringLiteral("1"))), DatabaseStateError);
    EXPECT_THROW(dbs().getDatabaseForUser(), DatabaseStateError);
    try {
        dbs().database();
    } catch (const DatabaseStateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("用户数据库服务尚未初始化"));
    }
}

// The stored record decides which user is current at the start. The test starts the services
// twice, first with a usable record and then with one lacking the user id.
TEST_F(UserDbTest, StoredUserPicksTheFileAndABrokenRecordFallsBackToTheVisitor) {
    ASSERT_TRUE(Storage::setString(StorageConstants::currentUser,
                                   QStringLiteral(R"({"userId":77,"uuid":"u","userName":"n"})")));
    initServices();
    // The id is stored as the number 77 but used as text, the form the folder name needs.
    EXPECT_EQ(users().currentUserId(), QStringLiteral("77"));
    // Both services are put back to their unstarted state, so the second start reads the stored
    // record again as a new process would.
    run(users().resetForTests());
    dbs().resetForTests();

    ASSERT_TRUE(
        Storage::setString(StorageConstants::currentUser, QStringLiteral(R"({"uuid":"u"})")));
    initServices();
    EXPECT_EQ(users().currentUserId(), kDefaultUserId);
    // The unusable record is also removed, so the next start does not stumble over it again.
    EXPECT_FALSE(Storage::getString(StorageConstants::currentUser).has_value());
    EXPECT_NO_THROW(dbs().database());
}

// The user id becomes a folder name under the users folder, so an id with a separator or a parent
// reference could lead to a path outside that user's own folder.
TEST_F(UserDbTest, UserIdsThatAreNotOneFolderNameAreRefused) {
    initServices();
    for (const char* id : {"..", "../x", "a/b", ""}) {
        EXPECT_ANY_THROW(run(users().setCurrentUser(QString::fromLatin1(id)))) << id;
    }
    // Where "../x" would have landed: one level up from users is the database folder itself.
    EXPECT_FALSE(QFileInfo::exists(dbFolder_ + QStringLiteral("/x")));
}

// Without a folder set explicitly, the database folder comes from the program's file paths, and
// asking for it before those are set up is an error. Both sources are cleared first so that
// neither can hide the other.
TEST_F(UserDbTest, TheProgramsDatabaseFolderIsUsedOnceTheFoldersAreSet) {
    AppDatabase::setDatabaseFolder(QString());
    FilePaths::reset();
    EXPECT_THROW(AppDatabase::databaseFolder(), DatabaseError);
    FilePaths::init();
    initServices();
    run(dbs().canvasInfoDao().getAllCanvasInfo());
    // Spells out the layout: users, then the user id, then the fixed file name.
    const QString expected =
        FilePaths::databaseFolderPath() + QStringLiteral("/users/default_user/quillmark_pro.db");
    EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
    EXPECT_TRUE(expected.startsWith(FilePaths::appDataRootPath()));
    // The paths are shared by the whole process, so they are cleared again for the tests that
    // follow.
    FilePaths::reset();
}

// The records are the user's alone: the file, its companions and every folder down to it.
TEST_F(UserDbTest, DatabaseFilesAndFoldersAreOwnerOnly) {
    // A file an older version left readable by everyone is narrowed when it opens.
    makeFile(QStringLiteral("42"), QStringLiteral("CREATE TABLE t(x);"));
    // Starts the old file at mode 0644, so the 0600 checked below has to come from opening it.
    QFile::setPermissions(userFile(QStringLiteral("42")), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadGroup | QFile::ReadOther);
    ::umask(022);
    // The umask of 022 set just above would leave new files at up to 0644 and new folders at 0755.
    // The stricter modes checked below can therefore only come from the program.
    initServices();
    EXPECT_TRUE(run(dbs().canvasInfoDao().getAllCanvasInfo()).empty());  // the visitor's, new
    run(users().setCurrentUser(QStringLiteral("42")));
    // The old file had only table t and no version number, yet the query succeeds, so opening it
    // has added the program's tables.
    EXPECT_TRUE(run(dbs().canvasInfoDao().getAllCanvasInfo()).empty());

    // Keeps only the nine permission bits and drops the file type. If stat fails, the zeroed
    // struct gives 0, which matches none of the expected modes.
    auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
        return st.st_mode & 0777;
    };
    // One file made by the program and one that was there before: both have to end with the same
    // modes.
    for (const QString& id : {kDefaultUserId, QStringLiteral("42")}) {
        const QString file = userFile(id);
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(mode(file), 0600u);
        // The companions can be checked because both databases are still open: 42 is current, and
        // the visitor's stays open across the switch.
        EXPECT_EQ(mode(file + QStringLiteral("-wal")), 0600u);
        EXPECT_EQ(mode(file + QStringLiteral("-shm")), 0600u);
        EXPECT_EQ(mode(QFileInfo(file).absolutePath()), 0700u);
    }
    // The shared parent folders are checked once, outside the loop, as they belong to no single
    // user.
    EXPECT_EQ(mode(dbFolder_ + QStringLiteral("/users")), 0700u);
    EXPECT_EQ(mode(dbFolder_), 0700u);
}
