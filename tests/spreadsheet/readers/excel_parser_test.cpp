/*
 * Exercises ExcelParser together with the result cache behind ExcelParseFacade: how sources are
 * keyed, how simultaneous calls join one parse, what is evicted and what a failure leaves behind.
 * The cache and the count of parses started are reached through static calls and shared by all
 * tests, so the fixture clears the cache first and tests compare the count before and after. Calls
 * return tasks, which awaitTask or Running waits on to give a value or an error. The last test
 * runs the sheetdump program as a separate process.
 */
#include "spreadsheet/readers/excel_parser.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "readers_test_support.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "support/await_task.h"

namespace qm::sheets {
namespace {

using qm::test::awaitTask;
using qm::test::Running;

class Parser : public ::testing::Test {
protected:
    // Without this, results left by an earlier test would upset the checks on cachedCount.
    void SetUp() override { ExcelParseFacade::clearCache(); }
    QString csv(const QString& name, const QByteArray& text) {
        const QString path = dir_.filePath(name);
        test::writeFile(path, text);
        return path;
    }
    // Each test gets a fresh directory, which QTemporaryDir removes along with the fixture.
    QTemporaryDir dir_;
};

TEST_F(Parser, CacheKeys) {
    // The key for bytes is made of their length, 3 here, and a digest of the content. The name
    // x.csv has no part in it.
    EXPECT_EQ(cacheKeyOf(ExcelBytesSource{"abc", QStringLiteral("x.csv")}),
              "bytes:3:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const QString path = csv(QStringLiteral("k.csv"), "h\n1\n");
    const QFileInfo info(path);
    // The key for a path carries the modification time in milliseconds and the size, 4 bytes for
    // this text, so a changed file gets a new key.
    EXPECT_EQ(
        cacheKeyOf(ExcelPathSource{path}),
        QStringLiteral("path:%1:%2:4").arg(path).arg(info.lastModified().toMSecsSinceEpoch()));
    // A file that does not exist has no time or size, and its key is the path alone.
    EXPECT_EQ(cacheKeyOf(ExcelPathSource{path + "-gone"}), "path:" + path + "-gone");
    // A backslash separates folders here on every platform, and the name keeps its case.
    EXPECT_EQ(fileNameOf(ExcelPathSource{QStringLiteral("C:\\data\\a.CSV")}), "a.CSV");
}

TEST_F(Parser, ConcurrentCallsShareOneParse) {
    // Large enough that the worker is still busy when the second call comes.
    const QString path = csv(QStringLiteral("a.csv"), "h\n1\n" + QByteArray(8 << 20, '\n'));
    const int before = ExcelParseFacade::parsesStarted();
    Running first(ExcelParser::instance().parseAllSheets(path));
    // The second call must be made before the first is waited for; afterwards it would find a
    // cached result and prove nothing about joining.
    Running second(ExcelParser::instance().parseAllSheets(path));
    const auto& a = first.wait();
    const auto& b = second.wait();
    ASSERT_TRUE(a.value && b.value);
    EXPECT_EQ(ExcelParseFacade::parsesStarted() - before, 1);
    EXPECT_EQ(*a.value, *b.value);
    EXPECT_EQ(ExcelParseFacade::cachedCount(), 1);
    // The 8 MiB of line feeds are blank lines and give no rows, so only the 1 remains.
    EXPECT_EQ(a.value->at(0).rows, QList<QStringList>{{"1"}});
    // Now cached: no new parse.
    EXPECT_TRUE(awaitTask(ExcelParser::instance().parseAllSheets(path)).value);
    EXPECT_EQ(ExcelParseFacade::parsesStarted() - before, 1);
}

TEST_F(Parser, CacheKeepsEightFilesAndSeesRewrites) {
    QStringList paths;
    // One file more than the cache holds, so the last parse has to push one out.
    for (int i = 0; i < 9; ++i)
        paths << csv(QStringLiteral("f%1.csv").arg(i), "h\n" + QByteArray::number(i) + "\n");
    int started = ExcelParseFacade::parsesStarted();
    for (const QString& p : paths)
        ASSERT_TRUE(awaitTask(ExcelParser::instance().parseAllSheets(p)).value);
    EXPECT_EQ(ExcelParseFacade::parsesStarted() - started, 9);
    EXPECT_EQ(ExcelParseFacade::cachedCount(), 8);
    EXPECT_FALSE(ExcelParseFacade::isCached(cacheKeyOf(ExcelPathSource{paths[0]})));
    EXPECT_TRUE(ExcelParseFacade::isCached(cacheKeyOf(ExcelPathSource{paths[1]})));
    // The oldest is parsed again; a cached one is not.
    started = ExcelParseFacade::parsesStarted();
    // This cached read comes before paths[0] is parsed again, since that parse puts a new entry
    // into a full cache.
    ASSERT_TRUE(awaitTask(ExcelParser::instance().parseAllSheets(paths[8])).value);
    EXPECT_EQ(ExcelParseFacade::parsesStarted(), started);
    ASSERT_TRUE(awaitTask(ExcelParser::instance().parseAllSheets(paths[0])).value);
    EXPECT_EQ(ExcelParseFacade::parsesStarted(), started + 1);
    // Rewritten in place with a new length: parsed again, with the new rows.
    test::writeFile(paths[8], "h\n8\n9\n");
    // The file grew from 4 bytes to 6, so its key changes even if both writes fall in the same
    // millisecond. The count ends at two: one parse for paths[0] and one for this.
    const auto again = awaitTask(ExcelParser::instance().parseAllSheets(paths[8]));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(again.value->at(0).rows.size(), 2);
    EXPECT_EQ(ExcelParseFacade::parsesStarted(), started + 2);
}

TEST_F(Parser, BytesWithEqualContentShareTheCache) {
    const int started = ExcelParseFacade::parsesStarted();
    const auto a = awaitTask(
        ExcelParser::instance().parseAllSheetsFromBytes("h\n1\n", QStringLiteral("cloud.csv")));
    // The first call has finished by now, so this one is answered from the cache, although its
    // file name differs.
    const auto b = awaitTask(
        ExcelParser::instance().parseAllSheetsFromBytes("h\n1\n", QStringLiteral("other.csv")));
    ASSERT_TRUE(a.value && b.value);
    EXPECT_EQ(ExcelParseFacade::parsesStarted() - started, 1);
}

TEST_F(Parser, Failures) {
    const QString missing = dir_.filePath(QStringLiteral("missing.xlsx"));
    const auto gone = awaitTask(ExcelParser::instance().parseAllSheets(missing));
    ASSERT_TRUE(gone.errorAs<SourceReadError>());
    EXPECT_EQ(QString::fromUtf8(gone.errorAs<SourceReadError>()->what()),
              QStringLiteral("文件不存在：") + missing);
    // A missing file is an error of reading the source and must not pass for a file that could not
    // be parsed.
    EXPECT_FALSE(gone.errorAs<ExcelParseException>());

    // A failed parse is not kept: the next call parses again, and the joined caller gets the
    // same failure.
    // Large enough that the worker is still busy when the second call comes.
    const QString bad = csv(QStringLiteral("bad.csv"), "h\n" + QByteArray(8 << 20, 'x') + "\xFF");
    const int started = ExcelParseFacade::parsesStarted();
    Running first(ExcelParser::instance().parseAllSheets(bad));
    Running second(ExcelParser::instance().parseAllSheets(bad));
    const auto& a = first.wait();
    const auto& b = second.wait();
    ASSERT_TRUE(a.errorAs<ExcelParseException>() && b.errorAs<ExcelParseException>());
    EXPECT_EQ(a.errorAs<ExcelParseException>()->message(),
              b.errorAs<ExcelParseException>()->message());
    EXPECT_TRUE(awaitTask(ExcelParser::instance().parseAllSheets(bad)).error);
    // Three calls make two parses: one shared by the first two, and one for the third, which found
    // nothing cached.
    EXPECT_EQ(ExcelParseFacade::parsesStarted() - started, 2);
    EXPECT_EQ(ExcelParseFacade::cachedCount(), 0);
}

TEST_F(Parser, SheetdumpPrintsTheSheets) {
    const QString path = csv(QStringLiteral("dump.csv"), "Name,Age\n\"Smith, John\",42\n");
    QProcess p;
    // The locale is set before start, because a running process no longer picks up changes to its
    // environment.
    qm::test::useToolLocale(p);
    p.start(QStringLiteral(QM_SHEETDUMP), {path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // Each row is an object keyed by the headers, and 42 stays a string, as csv cells are text.
    const Json got = Json::parse(p.readAllStandardOutput().toStdString());
    EXPECT_EQ(got, Json::parse(R"([{"name":"Sheet1","data":[{"Name":"Smith, John","Age":"42"}],
                                    "rowCount":2,"columnCount":2}])"));
    QProcess bad;
    qm::test::useToolLocale(bad);
    bad.start(QStringLiteral(QM_SHEETDUMP), {csv(QStringLiteral("x.csv"), "\xFF")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 1);
    // The message goes to standard error; trimmed takes off the line end after it.
    EXPECT_EQ(QString::fromUtf8(bad.readAllStandardError()).trimmed(),
              "无法解析 Excel 文件（table_decoder: Invalid UTF-8 byte sequence）");
}

}  // namespace
}  // namespace qm::sheets
