/*
 * Tests StorageService, the key and value store behind the settings, which keeps its data in one
 * JSON file. Closing and opening the store again makes the next reads come from the file, which is
 * how the tests tell stored values from values in memory. A failed read or write shows as an empty
 * or false result with a log line, while a failed init throws. The later tests damage the
 * surroundings (a blocked folder, a full disk, an old ini file, broken content) and check that
 * earlier settings are kept, moved over or set aside whole.
 */
#include "core/settings/storage_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <cmath>
#include <limits>

#include "support/core_test_support.h"
#include "support/full_disk.h"

using namespace qm;
using namespace qm::core;

namespace {

class StorageServiceTest : public test::TempHome {};

class StorageBeforeInitTest : public test::TempHome {
protected:
    // The base constructor has already run by now, so the flag acts on the fixture's later set-up,
    // which then leaves the store closed.
    StorageBeforeInitTest() { openStore_ = false; }
};

TEST_F(StorageBeforeInitTest, EveryOperationFailsQuietlyWithOneLine) {
    test::LogCapture log;
    // Each call uses a key of its own, so a log line can be traced to the one call that wrote it.
    auto& s = StorageService::instance();
    EXPECT_FALSE(s.getString(QStringLiteral("k1")));
    EXPECT_FALSE(s.setString(QStringLiteral("k2"), QStringLiteral("v")));
    EXPECT_FALSE(s.getBool(QStringLiteral("k3")));
    EXPECT_FALSE(s.setBool(QStringLiteral("k4"), true));
    EXPECT_FALSE(s.getDouble(QStringLiteral("k5")));
    EXPECT_FALSE(s.setDouble(QStringLiteral("k6"), 1.5));
    EXPECT_FALSE(s.getStringList(QStringLiteral("k7")));
    EXPECT_FALSE(s.setStringList(QStringLiteral("k8"), {QStringLiteral("a")}));
    EXPECT_FALSE(s.remove(QStringLiteral("k9")));
    // Listed in the order of the calls above, since the lines are compared by position.
    const QStringList expected = {
        QStringLiteral("获取字符串失败: k1"),     QStringLiteral("存储字符串失败: k2"),
        QStringLiteral("获取布尔值失败: k3"),     QStringLiteral("存储布尔值失败: k4"),
        QStringLiteral("获取浮点数失败: k5"),     QStringLiteral("存储浮点数失败: k6"),
        QStringLiteral("获取字符串列表失败: k7"), QStringLiteral("存储字符串列表失败: k8"),
        QStringLiteral("删除键失败: k9")};
    // An assertion that stops the test, because the loop indexes the captured lines up to the
    // expected size and a shorter log would be read past its end.
    ASSERT_EQ(log.lines.size(), size_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.lines[size_t(i)].first, AppLogger::Level::error);
        // The line has to begin with the operation and the key and to hold the reason somewhere
        // after that. The text between them is left open.
        EXPECT_TRUE(log.lines[size_t(i)].second.startsWith(expected[i])) << i;
        EXPECT_TRUE(log.lines[size_t(i)].second.contains(
            QStringLiteral("StorageService not initialized. Call init() first.")));
    }
}

TEST_F(StorageBeforeInitTest, InitOpensTheFileUnderTheConfigHomeAndLogs) {
    test::LogCapture log;
    test::run(StorageService::instance().init());
    EXPECT_TRUE(StorageService::instance().isOpen());
    // A successful write shows that the store can really be used, beyond reporting itself as open.
    EXPECT_TRUE(StorageService::instance().setString(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(StorageService::instance().filePath(),
              homePath() + QStringLiteral("/config/QuillmarkTest/DeskTest/settings.json"));
    EXPECT_EQ(log.count(QStringLiteral("本地存储服务初始化成功")), 1);
}

TEST_F(StorageBeforeInitTest, UnreadableFolderFailsInitAndRethrows) {
    // A file where the configuration folder should be.
    QFile blocker(homePath() + QStringLiteral("/config/QuillmarkTest"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::LogCapture log;
    // A folder cannot be created below a regular file, so opening fails. The error is logged once
    // and still reaches the caller, and the store stays closed.
    EXPECT_ANY_THROW(test::run(StorageService::instance().init()));
    EXPECT_FALSE(StorageService::instance().isOpen());
    EXPECT_EQ(log.count(QStringLiteral("本地存储服务初始化失败")), 1);
}

// Values that trip up ini files: separators, quotes, escapes, blanks and non-Latin text.
const QStringList kAwkwardTexts = {
    QString(),
    QStringLiteral("plain"),
    QStringLiteral("a, b, c"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("@Variant(foo)"),
    QStringLiteral("  blanks around  "),
    QStringLiteral("line1\nline2\ttab\\back"),
    QStringLiteral("true"),
    QStringLiteral("中文 עברית 🙂"),
    QStringLiteral("{\"userId\":1,\"uuid\":\"x;y=z\"}"),
    QStringLiteral("key=value;#comment"),
};

TEST_F(StorageServiceTest, TextsSurviveAReopen) {
    auto& s = StorageService::instance();
    for (int i = 0; i < kAwkwardTexts.size(); ++i) {
        ASSERT_TRUE(s.setString(QStringLiteral("t%1").arg(i), kAwkwardTexts[i]));
    }
    // QSettings treats a slash as a group separator. Here the whole text has to work as one key.
    ASSERT_TRUE(s.setString(QStringLiteral("group/with/slash"), QStringLiteral("v")));
    s.close();
    s.open();
    for (int i = 0; i < kAwkwardTexts.size(); ++i) {
        const auto v = s.getString(QStringLiteral("t%1").arg(i));
        // The first text is empty and must come back as a stored value, not as none. Comparing
        // alone would not tell a null QString from an empty one, as Qt treats them as equal.
        ASSERT_TRUE(v) << i;
        EXPECT_EQ(*v, kAwkwardTexts[i]) << i;
    }
    EXPECT_EQ(s.getString(QStringLiteral("group/with/slash")), QStringLiteral("v"));
    EXPECT_FALSE(s.getString(QStringLiteral("missing")));
}

TEST_F(StorageServiceTest, BoolsRealsAndListsSurviveAReopen) {
    auto& s = StorageService::instance();
    // 300.0 / 25.4 has no short decimal form, 1e-300 and the largest double test the exponent
    // range, and 0.0 and 15.0 are whole numbers that must still read back as reals.
    const std::vector<double> reals = {
        0.0, 0.1, -2.5, 300.0 / 25.4, 1e-300, std::numeric_limits<double>::max(), 15.0};
    for (size_t i = 0; i < reals.size(); ++i)
        ASSERT_TRUE(s.setDouble(QStringLiteral("d%1").arg(i), reals[i]));
    ASSERT_TRUE(s.setBool(QStringLiteral("bt"), true));
    ASSERT_TRUE(s.setBool(QStringLiteral("bf"), false));
    // An empty list and a list with one empty text are different values and must stay apart in the
    // file.
    const std::vector<QStringList> lists = {
        {}, {QString()}, {QStringLiteral("one")}, kAwkwardTexts};
    for (size_t i = 0; i < lists.size(); ++i)
        ASSERT_TRUE(s.setStringList(QStringLiteral("l%1").arg(i), lists[i]));
    s.close();
    s.open();
    for (size_t i = 0; i < reals.size(); ++i) {
        const auto v = s.getDouble(QStringLiteral("d%1").arg(i));
        ASSERT_TRUE(v) << i;
        // An exact comparison is fair here, as 17 significant digits are enough to restore any
        // double.
        EXPECT_EQ(*v, reals[i]) << i;  // bit for bit
    }
    EXPECT_EQ(s.getBool(QStringLiteral("bt")), true);
    // Compared with false on purpose: EXPECT_FALSE would also accept an empty optional, that is, a
    // value that was lost.
    EXPECT_EQ(s.getBool(QStringLiteral("bf")), false);
    for (size_t i = 0; i < lists.size(); ++i) {
        const auto v = s.getStringList(QStringLiteral("l%1").arg(i));
        ASSERT_TRUE(v) << i;
        EXPECT_EQ(*v, lists[i]) << i;
    }
}

TEST_F(StorageServiceTest, RemoveAndClear) {
    auto& s = StorageService::instance();
    ASSERT_TRUE(s.setString(QStringLiteral("a"), QStringLiteral("1")));
    ASSERT_TRUE(s.setBool(QStringLiteral("vantage.x"), true));
    EXPECT_TRUE(s.remove(QStringLiteral("a")));
    // Removing a key that was never stored counts as success, since the result is what the caller
    // asked for.
    EXPECT_TRUE(s.remove(QStringLiteral("never-there")));
    EXPECT_FALSE(s.getString(QStringLiteral("a")));
    EXPECT_TRUE(test::run(s.clear()));
    EXPECT_FALSE(s.getBool(QStringLiteral("vantage.x")));
    s.close();
    s.open();
    // Checked a second time after reopening, because the value must be gone from the file and not
    // only from memory.
    EXPECT_FALSE(s.getBool(QStringLiteral("vantage.x")));
}

TEST_F(StorageServiceTest, AValueOfAnotherKindReadsAsNoneWithALine) {
    auto& s = StorageService::instance();
    ASSERT_TRUE(s.setString(QStringLiteral("k"), QStringLiteral("not a bool")));
    test::LogCapture log;
    // A text read as another kind gives none, and not a default such as false, 0 or an empty list,
    // so the caller can tell that there is no usable value. Each getter logs its own line for the
    // key.
    EXPECT_FALSE(s.getBool(QStringLiteral("k")));
    EXPECT_FALSE(s.getDouble(QStringLiteral("k")));
    EXPECT_FALSE(s.getStringList(QStringLiteral("k")));
    EXPECT_EQ(log.count(QStringLiteral("获取布尔值失败: k")), 1);
    EXPECT_EQ(log.count(QStringLiteral("获取浮点数失败: k")), 1);
    EXPECT_EQ(log.count(QStringLiteral("获取字符串列表失败: k")), 1);
}

TEST_F(StorageServiceTest, AFailedWriteReportsFalseAndKeepsTheOldValue) {
    auto& s = StorageService::instance();
    ASSERT_TRUE(s.setString(QStringLiteral("k"), QStringLiteral("old")));
    // Replace the settings folder by a file: the file can no longer be rewritten.
    const QString dir = QFileInfo(s.filePath()).absolutePath();
    // This deletes the settings file along with its folder. The plain file made next under the
    // folder's name keeps the store from creating the folder again.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::LogCapture log;
    EXPECT_FALSE(s.setString(QStringLiteral("k"), QStringLiteral("new")));
    // The file no longer exists, so the old value comes from memory. A change that could not be
    // written must not remain there, or this run would show a setting the next one does not have.
    EXPECT_EQ(s.getString(QStringLiteral("k")), QStringLiteral("old"));
    EXPECT_EQ(log.count(QStringLiteral("存储字符串失败: k")), 1);
}

TEST_F(StorageServiceTest, TheFileIsReadableByItsOwnerOnly) {
    auto& s = StorageService::instance();
    ASSERT_TRUE(s.setString(QStringLiteral("CurrentUser"), QStringLiteral("{}")));
    // Read after a write, so these are the rights of the file as the store leaves it.
    const auto perms = QFileInfo(s.filePath()).permissions();
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST_F(StorageServiceTest, AFullDiskKeepsTheStoredSettingsWhateverTheFileSize) {
    test::FullDisk disk;
    // Mounting a file system usually needs special rights, so the test is skipped where that is
    // not possible.
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    // A settings file under and over the 16 KB that QSaveFile keeps in its buffer.
    for (const int padding : {0, 20000}) {
        SCOPED_TRACE(padding);
        // The space taken in the round before must be freed first, or the new settings file could
        // not be written. Removing the old file then lets the round start empty.
        disk.release();
        QFile::remove(disk.path(QStringLiteral("settings.json")));
        auto& s = StorageService::instance();
        s.close();
        s.open(disk.path(QStringLiteral("settings.json")));
        ASSERT_TRUE(s.setString(QStringLiteral("CurrentUser"), QStringLiteral("{\"userId\":42}")));
        // With 0 the whole file fits in the buffer, so the full disk is met only when the buffer
        // is flushed. With 20000 characters it exceeds 16384 bytes, so part of it is written out
        // earlier. Both ways of failing must be noticed.
        ASSERT_TRUE(s.setString(QStringLiteral("padding"), QString(padding, QLatin1Char('p'))));
        const qint64 before = QFileInfo(s.filePath()).size();
        disk.fill();
        test::LogCapture log;
        // All three changes must fail, even the remove and the clear that would make the file
        // smaller: QSaveFile writes the new content to a separate file before replacing the old
        // one, and that needs free space.
        EXPECT_FALSE(s.setString(QStringLiteral("CurrentUser"), QStringLiteral("{\"userId\":7}")));
        EXPECT_FALSE(s.remove(QStringLiteral("padding")));
        EXPECT_FALSE(test::run(s.clear()));
        EXPECT_EQ(log.count(QStringLiteral("存储字符串失败: CurrentUser")), 1);
        EXPECT_EQ(s.getString(QStringLiteral("CurrentUser")), QStringLiteral("{\"userId\":42}"));
        // The next run reads the settings as they were.
        s.close();
        s.open(disk.path(QStringLiteral("settings.json")));
        EXPECT_EQ(QFileInfo(s.filePath()).size(), before);
        EXPECT_EQ(s.getString(QStringLiteral("CurrentUser")), QStringLiteral("{\"userId\":42}"));
        EXPECT_EQ(s.getString(QStringLiteral("padding"))->size(), padding);
        // No partly written temporary file may stay beside the settings.
        EXPECT_EQ(disk.files(), QStringList{QStringLiteral("settings.json")});
        s.close();
    }
}

TEST_F(StorageServiceTest, SettingsOfTheIniFileMoveToTheNewFileOnce) {
    auto& s = StorageService::instance();
    const QString path = s.filePath();
    s.close();
    // With the JSON file gone, the ini file is the only source left when the store opens.
    QFile::remove(path);
    const QString ini = QFileInfo(path).absolutePath() + QStringLiteral("/settings.ini");
    {
        // The inner block ends this object before the store opens, and the sync with its status
        // check makes sure that the ini file is really on disk.
        QSettings old(ini, QSettings::IniFormat);
        for (int i = 0; i < kAwkwardTexts.size(); ++i)
            old.setValue(QStringLiteral("t%1").arg(i), kAwkwardTexts[i]);
        old.setValue(QStringLiteral("group/with/slash"), QStringLiteral("v"));
        old.sync();
        ASSERT_EQ(old.status(), QSettings::NoError);
    }
    s.open();
    // Commas, quotes and a leading @ have a meaning of their own in the ini format. The texts must
    // arrive as they were set, without the escaping that format adds.
    for (int i = 0; i < kAwkwardTexts.size(); ++i)
        EXPECT_EQ(s.getString(QStringLiteral("t%1").arg(i)), kAwkwardTexts[i]) << i;
    EXPECT_EQ(s.getString(QStringLiteral("group/with/slash")), QStringLiteral("v"));
    // The new file must exist after the open alone, before any setting is changed.
    EXPECT_TRUE(QFileInfo::exists(path));
    // Once moved, the new file is the one read: a later change is not undone by the old one.
    ASSERT_TRUE(s.setString(QStringLiteral("t1"), QStringLiteral("changed")));
    s.close();
    s.open();
    // The ini file still said "plain" for this key, so that text here would mean it had been read
    // again.
    EXPECT_EQ(s.getString(QStringLiteral("t1")), QStringLiteral("changed"));
}

TEST_F(StorageServiceTest, ABrokenSettingsFileIsKeptAsideAndTheStoreStartsEmpty) {
    auto& s = StorageService::instance();
    const QString path = s.filePath();
    QDir folder = QFileInfo(path).absoluteDir();
    s.close();
    // Not JSON, not an object, a value of the wrong type (the unit as a number).
    for (const QByteArray& broken : {QByteArray("{"), QByteArray("{\"a\":"), QByteArray("[1,2]"),
                                     QByteArray("{\"GlobalUnit\": 2}")}) {
        SCOPED_TRACE(broken.toStdString());
        // The name of a file set aside is exact only to the second, and the rounds can follow each
        // other faster than that. Removing the earlier ones keeps the name free.
        for (const QString& old : folder.entryList({QStringLiteral("settings.json.unreadable-*")}))
            ASSERT_TRUE(folder.remove(old));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
        f.close();
        // Broken content must not stop the program from starting, unlike a folder that cannot be
        // used, which makes init throw.
        ASSERT_NO_THROW(s.open());
        EXPECT_TRUE(s.isOpen());
        // The last sample is valid JSON with a number where a text belongs. It is refused as a
        // whole, so no part of a broken file is loaded.
        EXPECT_TRUE(s.keys().isEmpty());
        EXPECT_FALSE(s.getString(QStringLiteral("GlobalUnit")));
        // Kept whole beside, under a name that tells when; told once.
        const auto aside = s.takeSetAsideFile();
        ASSERT_TRUE(aside);
        EXPECT_FALSE(s.takeSetAsideFile());
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^settings\\.json\\.unreadable-\\d{8}-\\d{6}$"))
                .match(QFileInfo(*aside).fileName())
                .hasMatch())
            << aside->toStdString();
        QFile kept(*aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), broken);
        // The program goes on: a change is written to a new file, which the next start reads.
        EXPECT_TRUE(s.setString(QStringLiteral("GlobalUnit"), QStringLiteral("2")));
        s.close();
        s.open();
        EXPECT_EQ(s.getString(QStringLiteral("GlobalUnit")), QStringLiteral("2"));
        // Opening the good file must not report the earlier damage again.
        EXPECT_FALSE(s.takeSetAsideFile());
        s.close();
    }
    // Leaves the store open again, as the fixture had it when the test began.
    s.open();
}

}  // namespace
