/*
 * Checks how spreadsheet state is stored and read back: the binding snapshot of a tab as JSON, the
 * file cache on disk, and the retry loop that runs an action until it works or gives up. A
 * snapshot goes out through toJson and back through fromJson, which throws on a field of the wrong
 * type, while load turns such text into no result. The cache names a file by a hash key and finds
 * it through index.json, so one test writes through the cache and then overwrites that index by
 * hand. The retry test swaps in a fake clock, so its waits take no real time.
 */
#include <gtest/gtest.h>

#include "foundation/async/clock.h"
#include "spreadsheet/excel_binding_storage.h"
#include "spreadsheet/excel_file_cache.h"
#include "spreadsheet/excel_remote_files.h"
#include "spreadsheet_fixture.h"

using namespace qm;
using namespace qm::spreadsheet;
using qm::test::SpreadsheetFixture;

namespace {

class ExcelPersistenceTest : public SpreadsheetFixture {};

TEST_F(ExcelPersistenceTest, ReadsSnapshotsAndRefusesWrongKinds) {
    const auto empty = ExcelBindingSnapshot::fromJson(Json::parse("{}"));
    EXPECT_EQ(empty, ExcelBindingSnapshot{});

    // Inside a list, odd items are converted or skipped: 3.7 becomes 3, the string row and the
    // bare 3 among the bindings go, the empty column name is dropped and 7 becomes "7". The
    // negative row stays, and a binding without showColumnName gets true.
    const auto s = ExcelBindingSnapshot::fromJson(Json::parse(R"({
        "filePath": "/data/p.csv", "selectedRows": [2, -1, 3.7, "x"], "selectedRow": 1.9,
        "selectedColumns": ["A", "", 7], "bindings": [{"drawItemId": "e1", "columnName": "A"}, 3]
    })"));
    EXPECT_EQ(s.selectedRows, (QList<int>{2, -1, 3}));
    EXPECT_EQ(s.selectedRow, 1);
    EXPECT_EQ(s.selectedColumns, (QStringList{"A", "7"}));
    EXPECT_EQ(s.bindings, (QList<ExcelBinding>{{"e1", "A", {}, true}}));

    // A field that is present with the wrong type throws instead of taking its default, even for
    // "1", which could be converted, and even inside a binding.
    for (const char* bad :
         {R"({"filePath": 3})", R"({"selectedRow": "1"})", R"({"selectedRows": {}})",
          R"({"bindings": [{"showColumnName": 1}]})"}) {
        EXPECT_THROW(ExcelBindingSnapshot::fromJson(Json::parse(bad)), JsonTypeError) << bad;
    }
    // In the store, anything unreadable is simply no snapshot.
    for (const char* text : {"", "not json", "[]", R"({"fileId": 5})"}) {
        store_.insert(ExcelBindingStorage::keyOf("t"), QString::fromUtf8(text));
        EXPECT_FALSE(ExcelBindingStorage::load("t")) << text;
    }
}

TEST_F(ExcelPersistenceTest, WritesSnapshotKeysInTheirOrder) {
    ExcelBindingSnapshot s;
    s.filePath = "p.csv";
    s.selectedRows = {3, 8, 12};
    s.selectedRow = 1;
    s.bindings = {{"e1", "Price", "price_raw", false}};
    // Comparing the dumped text also fixes the key order and the presence of empty fields, which a
    // round trip through fromJson alone would not notice.
    EXPECT_EQ(
        json::dump(s.toJson()),
        R"({"filePath":"p.csv","sheetName":"","sheetDisplayName":"","selectedRows":[3,8,12],)"
        R"("selectedRow":1,"selectedColumns":[],"fileId":"","fileUrl":"","fileName":"",)"
        R"("bindings":[{"drawItemId":"e1","columnName":"Price","originColumnName":"price_raw",)"
        R"("showColumnName":false}]})");
    EXPECT_EQ(ExcelBindingSnapshot::fromJson(s.toJson()), s);
}

TEST_F(ExcelPersistenceTest, HashesIdentitiesIntoCacheKeys) {
    // The hash takes whole UTF-16 units, not UTF-8 bytes: for U+672A the start value 811c9dc5 xor
    // 672a is 811cfaef, and times the prime 01000193, kept to 32 bits, that gives 2f9f063d. Empty
    // text returns the start value itself.
    struct Case {
        QString text;
        const char* hash;
    } cases[] = {
        {QString(), "811c9dc5"},
        {QStringLiteral("a"), "e40c292c"},
        {QString(QChar(0x672A)), "2f9f063d"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExcelFileCache::fnv1a(c.text), c.hash);
    ExcelFileModel f;
    f.id = 42;
    EXPECT_EQ(ExcelFileCache::keyOf(f), "f_65ddf2ae");
    // A key is "f_" and exactly eight lowercase hex digits, with nothing before or after, so a
    // path can't pass for one.
    struct KeyCase {
        const char* key;
        bool ok;
    } keys[] = {{"f_65ddf2ae", true},     {"f_65DDF2AE", false},    {"f_65ddf2a", false},
                {"../f_65ddf2ae", false}, {"f_65ddf2ae/..", false}, {"index", false}};
    for (const auto& k : keys) EXPECT_EQ(ExcelFileCache::isKey(k.key), k.ok) << k.key;
}

TEST_F(ExcelPersistenceTest, CachesFilesByNameAndIdAndRefusesForeignIndexValues) {
    auto& cache = ExcelFileCache::instance();
    ExcelFileModel a;
    a.id = 7;
    a.fileName = "report.csv";
    a.filePath = "excel/1/report.csv";
    // Same name, other id: the two share one entry by name but have separate entries by id, so
    // writing b must leave a readable by its id.
    ExcelFileModel b = a;
    b.id = 8;
    b.filePath = "excel/2/report.csv";
    // Two writes at once: both land in the index.
    ExcelFileModel c;
    c.id = 9;
    c.fileName = "other.csv";
    {
        // The file is passed as a parameter because the coroutine's frame keeps its own copy; a
        // capture would live in the temporary lambda, which is gone once this statement ends.
        test::Running<bool> w1([](ExcelFileModel f) -> QCoro::Task<bool> {
            auto writing = ExcelFileCache::instance().write(f, "first");
            co_await std::move(writing);
            co_return true;
        }(a));
        test::Running<bool> w2([](ExcelFileModel f) -> QCoro::Task<bool> {
            auto writing = ExcelFileCache::instance().write(f, "third");
            co_await std::move(writing);
            co_return true;
        }(c));
        w1.wait();
        w2.wait();
    }
    // Written only after both earlier writes have ended, so it is certain which file of the shared
    // name is the later one.
    test::awaitTask([](ExcelFileModel f) -> QCoro::Task<bool> {
        auto writing = ExcelFileCache::instance().write(f, "second");
        co_await std::move(writing);
        co_return true;
    }(b));
    auto byName = [](QString n) {
        return test::awaitTask(ExcelFileCache::instance().readByFileName(n)).value.value();
    };
    auto byId = [](QString n) {
        return test::awaitTask(ExcelFileCache::instance().readByFileId(n)).value.value();
    };
    EXPECT_EQ(byName("report.csv"), QByteArray("second")) << "the later file of a name";
    EXPECT_EQ(byId("7"), QByteArray("first"));
    EXPECT_EQ(byId("9"), QByteArray("third"));
    EXPECT_EQ(byName(""), std::nullopt);
    EXPECT_TRUE(QFile::exists(cache.folder() + "/" + ExcelFileCache::keyOf(a) + ".xlsx"));

    // Index values that are not keys are never followed out of the folder.
    writeFile("secret.xlsx", "secret");
    QFile index(cache.folder() + "/index.json");
    // Opening with WriteOnly alone empties the file, so the entries written above are lost and
    // report.csv is no longer found, although nothing here removes its cached file.
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(R"({"x.csv": "../secret", "y.csv": "f_zzzzzzzz", "z.csv": 5})");
    index.close();
    for (const char* name : {"x.csv", "y.csv", "z.csv", "report.csv"})
        EXPECT_EQ(byName(name), std::nullopt) << name;
    // A damaged index reads as empty, and the next write mends it.
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("{not json");
    index.close();
    EXPECT_EQ(byId("7"), std::nullopt);
    test::awaitTask([](ExcelFileModel f) -> QCoro::Task<bool> {
        auto writing = ExcelFileCache::instance().write(f, "again");
        co_await std::move(writing);
        co_return true;
    }(a));
    EXPECT_EQ(byId("7"), QByteArray("again"));
}

TEST_F(ExcelPersistenceTest, RetriesThreeTimesOnTheClockThenGivesUp) {
    FakeClock clock;
    Clock::Override use(clock);
    ExcelRetryPolicy policy;
    int calls = 0;
    bool succeedAt3 = false;
    // The co_return makes this a coroutine, so the exception is held in the task and comes out
    // where the policy awaits it.
    auto action = [&]() -> QCoro::Task<void> {
        ++calls;
        if (!(succeedAt3 && calls == 3)) throw std::runtime_error("offline");
        co_return;
    };
    auto sleep = [](int ms) -> QCoro::Task<void> { co_await delayMs(ms); };
    struct Case {
        bool succeedAt3;
        bool want;
        int wantAttempts;
    } cases[] = {{false, false, 3}, {true, true, 0}};
    // Calls fall at 0, 500 and 1000 ms: the step to 499 must not trigger the second, the next 1 ms
    // must. Success on the third call sets the attempts back to 0, while failure leaves them at 3.
    for (const auto& c : cases) {
        calls = 0;
        succeedAt3 = c.succeedAt3;
        policy.resetAttempts();
        test::Running<bool> run(policy.run(action, sleep));
        test::drainEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(policy.running());
        test::Running<bool> second(policy.run(action, sleep));
        EXPECT_TRUE(second.finished());
        EXPECT_FALSE(*second.result().value) << "one run at a time";
        clock.advanceMs(499);
        test::drainEvents();
        EXPECT_EQ(calls, 1) << "500 ms apart";
        clock.advanceMs(1);
        test::drainEvents();
        clock.advanceMs(500);
        test::drainEvents();
        ASSERT_TRUE(run.finished());
        EXPECT_EQ(*run.result().value, c.want);
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(policy.attempts(), c.wantAttempts);
        EXPECT_FALSE(policy.running());
    }
    // After a final failure the counter stays: the next run gives up at once.
    succeedAt3 = false;
    // No reset is needed before this run, since the last case succeeded and left the counter at 0.
    calls = 0;
    test::Running<bool> failed(policy.run(action, sleep));
    test::drainEvents();
    clock.advanceMs(1000);
    test::drainEvents();
    ASSERT_TRUE(failed.finished());
    test::Running<bool> after(policy.run(action, sleep));
    ASSERT_TRUE(after.finished());
    EXPECT_FALSE(*after.result().value);
    EXPECT_EQ(calls, 3);
}

}  // namespace
