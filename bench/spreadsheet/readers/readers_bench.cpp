// Parsing a 100,000 × 10 xlsx to sheets, through the pipeline (the decoder reads it) and
// through the own reader, a workbook of 57 MB of long shared strings (parsed, and opened as
// the program opens it), and how late the UI thread's 16 ms timer runs while a parse works on
// the worker. peers/compare.sh runs the same files through SheetJS and openpyxl.
//
//   spreadsheet_readers_bench --write-fixture FILE           writes the workbook and exits
//   spreadsheet_readers_bench --write-strings-fixture FILE   writes the long-strings one
//   spreadsheet_readers_bench --write-rows-fixture N FILE    writes N rows of ten columns,
//                                                            csv for a .csv name, else xlsx
//   spreadsheet_readers_bench --write-hostile DIR            writes the hostile files there
//   spreadsheet_readers_bench --parse-once FILE              parses a file once (for peak
//                                                            memory) and exits
//   spreadsheet_readers_bench --open-once FILE               opens a file once as the
//                                                            program does and prints the time
//                                                            and the program's own peak
//   spreadsheet_readers_bench --roads [ROWS...]              the program's road (the reader
//                                                            process) beside reading in the
//                                                            program, for csv and xlsx of
//                                                            100,000 and 1,000,000 rows: time,
//                                                            processor time, each one's peak
//                                                            and what both held at once
//
// BM_HostileRefused/k times the refusal of the k-th hostile file (spreadsheet/readers/
// hostile_files.h) under the real 1 GiB cap.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/excel_parser.h"
#include "spreadsheet/readers/hostile_files.h"
#include "spreadsheet/readers/xlsx_zip_strategy.h"
#include "support/await_task.h"
#include "support/program_setup.h"

using namespace qm::sheets;

namespace {

constexpr int kRows = 100'000;

QByteArray zipBytes(const std::vector<std::pair<const char*, QByteArray>>& entries) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("b.xlsx")).toUtf8();
    int err = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries)
        zip_file_add(z, name, zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0),
                     0);
    zip_close(z);
    QFile f(QString::fromUtf8(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const QByteArray kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

const QByteArray kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
    "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
    "officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/"
    "sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
    "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/><Override "
    "PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-"
    "officedocument.spreadsheetml.styles+xml\"/></Types>";

QByteArray workbookBytes(int rows) {
    QByteArray strings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    const char* heads[] = {"Id",    "Name",   "City", "Code", "Count",
                           "Price", "Weight", "Born", "Ok",   "Note"};
    for (const char* h : heads) strings += QByteArray("<si><t>") + h + "</t></si>";
    for (int i = 0; i < 1000; ++i) strings += "<si><t>City " + QByteArray::number(i) + "</t></si>";
    strings += "</sst>";
    QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\">";
    for (int c = 0; c < 10; ++c)
        sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + "1\" t=\"s\"><v>" +
                 QByteArray::number(c) + "</v></c>";
    sheet += "</row>";
    sheet.reserve(qsizetype(rows) * 420);
    for (int r = 2; r <= rows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\">";
        const auto c = [&](char col, const QByteArray& attrs, const QByteArray& inner) {
            sheet += "<c r=\"" + QByteArray(1, col) + n + "\"" + attrs + ">" + inner + "</c>";
        };
        c('A', "", "<v>" + n + "</v>");
        c('B', " t=\"inlineStr\"", "<is><t>Person " + n + "</t></is>");
        c('C', " t=\"s\"", "<v>" + QByteArray::number(10 + r % 1000) + "</v>");
        c('D', " t=\"inlineStr\"",
          "<is><t>C-" + QByteArray::number(r * 7919 % 100000) + "</t></is>");
        c('E', "", "<v>" + QByteArray::number(r % 97) + "</v>");
        c('F', "", "<v>" + QByteArray::number(r * 0.37, 'f', 2) + "</v>");
        c('G', "", "<v>" + QByteArray::number(r / 3.0, 'g', 12) + "</v>");
        c('H', " s=\"1\"", "<v>" + QByteArray::number(30000 + r % 20000) + "</v>");
        c('I', " t=\"b\"", r % 2 ? "<v>1</v>" : "<v>0</v>");
        c('J', " t=\"str\"", "<v>note " + n + "</v>");
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::vector<std::pair<const char*, QByteArray>> entries = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
        {"xl/styles.xml",
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts><fills count=\"1\"><fill>"
         "<patternFill patternType=\"none\"/></fill></fills><borders count=\"1\"><border><left/>"
         "<right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\">"
         "<xf numFmtId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
         "</cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    return zipBytes(entries);
}

const QByteArray& workbook() {
    static const QByteArray bytes = workbookBytes(kRows);
    return bytes;
}

// The same ten columns as csv text, as a spreadsheet program exports them.
QByteArray csvBytes(int rows) {
    QByteArray out = "Id,Name,City,Code,Count,Price,Weight,Born,Ok,Note\n";
    out.reserve(qsizetype(rows) * 110);
    for (int r = 2; r <= rows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        out += n + ",Person " + n + ",City " + QByteArray::number(r % 1000) + ",C-" +
               QByteArray::number(r * 7919 % 100000) + ',' + QByteArray::number(r % 97) + ',' +
               QByteArray::number(r * 0.37, 'f', 2) + ',' + QByteArray::number(r / 3.0, 'g', 12) +
               ",2024-01-" + QByteArray::number(10 + r % 20) + ',' + (r % 2 ? "TRUE" : "FALSE") +
               ",note " + n + '\n';
    }
    return out;
}

// 900 rows of 2 unique shared strings of up to 32,000 characters (a cell holds at most
// 32,767): 57 MB of strings, as a sheet of pasted documents holds them.
constexpr int kStringRows = 900;
QByteArray longStringsBytes() {
    QByteArray strings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>Title</t></si><si><t>Body</t></si>";
    QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
        "</c></row>";
    const QByteArray words =
        "lorem ipsum dolor sit amet consectetur adipiscing elit sed do "
        "eiusmod tempor incididunt ut labore et dolore magna aliqua ";
    int index = 2;
    for (int r = 2; r <= kStringRows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\">";
        for (int c = 0; c < 2; ++c) {
            QByteArray text = "document " + n + '-' + QByteArray::number(c) + ' ';
            text.reserve(32'100);
            while (text.size() < 32'000) text += words;
            text.truncate(32'000 - (r * 7 + c) % 50);
            if (c == 1) text += " &amp; 号楼";
            strings += "<si><t xml:space=\"preserve\">" + text + "</t></si>";
            sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + n + "\" t=\"s\"><v>" +
                     QByteArray::number(index++) + "</v></c>";
        }
        sheet += "</row>";
    }
    strings += "</sst>";
    sheet += "</sheetData></worksheet>";
    return zipBytes({
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Strings\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
        {"xl/styles.xml",
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet},
    });
}

const QByteArray& longStrings() {
    static const QByteArray bytes = longStringsBytes();
    return bytes;
}

void BM_Pipeline100k(benchmark::State& state) {
    for (auto _ : state) {
        const auto sheets = parseBytes(workbook(), QStringLiteral("bench.xlsx"));
        if (sheets.value(0).rows.size() != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Pipeline100k)->Unit(benchmark::kMillisecond)->MinTime(qm::bench::warmMinTime(3));

void BM_OwnXlsxReader100k(benchmark::State& state) {
    for (auto _ : state) {
        ParseBudget budget;
        const auto sheets = XlsxZipStrategy().parseAllSheets(workbook(), {}, budget);
        if (sheets.value(0).rows.size() != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OwnXlsxReader100k)->Unit(benchmark::kMillisecond)->MinTime(qm::bench::warmMinTime(3));

// Sheets of 100,000 and 1,000,000 rows of ten columns, xlsx and csv, through the pipeline.
void BM_PipelineRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    const bool csv = state.range(1) != 0;
    const QByteArray bytes = csv ? csvBytes(rows) : workbookBytes(rows);
    const QString name = csv ? QStringLiteral("rows.csv") : QStringLiteral("rows.xlsx");
    for (auto _ : state) {
        const auto sheets = parseBytes(bytes, name);
        if (sheets.value(0).rows.size() != rows) state.SkipWithError("wrong row count");
    }
    state.SetLabel(csv ? "csv" : "xlsx");
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_PipelineRows)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(2));

void BM_PipelineLongStrings(benchmark::State& state) {
    const QByteArray& bytes = longStrings();  // written before any timing
    for (auto _ : state) {
        const auto sheets = parseBytes(bytes, QStringLiteral("strings.xlsx"));
        if (sheets.value(0).rows.size() != kStringRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kStringRows);
}
BENCHMARK(BM_PipelineLongStrings)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(qm::bench::warmMinTime(3));

// The program's own path: the file opened through the parser the spreadsheet dialog loads
// it with (the cache key, the read, the parse on its worker, the footprint), the cache
// cleared before each run.
void BM_ProgramOpensLongStrings(benchmark::State& state) {
    qm::test::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xlsx"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(longStrings()) != longStrings().size())
            state.SkipWithError("cannot write the workbook");
    }
    for (auto _ : state) {
        ExcelParseFacade::clearCache();
        const auto result = qm::test::awaitTask(ExcelParser::instance().parseAllSheets(path));
        if (!result.value || result.value->value(0).rows.size() != kStringRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kStringRows);
}
BENCHMARK(BM_ProgramOpensLongStrings)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(qm::bench::warmMinTime(3));

const std::vector<qm::sheets::test::HostileFile>& hostile() {
    static const auto files = qm::sheets::test::hostileFiles();
    return files;
}

void BM_HostileRefused(benchmark::State& state) {
    const auto& f = hostile()[size_t(state.range(0))];
    state.SetLabel(f.what);
    for (auto _ : state) {
        try {
            parseBytes(f.bytes, f.name);
            state.SkipWithError("parsed");
        } catch (const ExcelParseException&) {
        }
    }
}
BENCHMARK(BM_HostileRefused)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The UI thread keeps a 16 ms timer while the parse runs on the worker: how late it fires.
void BM_UiTimerDuringParse(benchmark::State& state) {
    qm::test::coreApp();
    double worst = 0;
    double ticks = 0;
    for (auto _ : state) {
        ExcelParseFacade::clearCache();
        QElapsedTimer clock;
        clock.start();
        qint64 expected = 16;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            worst = std::max(worst, double(clock.elapsed() - expected));
            ++ticks;
            expected = clock.elapsed() + 16;
        });
        timer.start(16);
        const auto result = qm::test::awaitTask(
            ExcelParser::instance().parseAllSheetsFromBytes(workbook(), QStringLiteral("b.xlsx")));
        timer.stop();
        if (!result.value) state.SkipWithError("parse failed");
    }
    state.counters["worst_late_ms"] = worst;
    state.counters["ticks"] = ticks;
}
BENCHMARK(BM_UiTimerDuringParse)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(5));

// -- the two roads side by side -----------------------------------------------------------

std::int64_t statusKb(const QString& pid, const char* key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ')[0].toLongLong();
    return 0;
}

// The reader processes now running: this process's children.
QStringList childPids() {
    QStringList out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        QFile f(QStringLiteral("/proc/self/task/%1/children").arg(QString::fromLatin1(e->d_name)));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : f.readAll().split(' '))
                if (!pid.trimmed().isEmpty()) out << QString::fromLatin1(pid.trimmed());
    }
    closedir(dir);
    return out;
}

// Shared memory files a process holds open, in kB: a reader's answer before the program maps
// it is in no one's resident memory.
std::int64_t sharedFilesKb(const QString& pid) {
    std::int64_t kb = 0;
    const QByteArray fds = QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit();
    DIR* dir = opendir(fds.constData());
    if (!dir) return 0;
    while (dirent* e = readdir(dir)) {
        const QByteArray path = fds + '/' + e->d_name;
        char target[256];
        const ssize_t n = readlink(path.constData(), target, sizeof target - 1);
        struct stat st {};
        if (n > 0 && std::strncmp(target, "/memfd:", 7) == 0 && stat(path.constData(), &st) == 0)
            kb += std::int64_t(st.st_blocks) / 2;
    }
    closedir(dir);
    return kb;
}

// A process's proportional share of the memory it maps: pages it shares with another (the
// libraries both load, the sheets both map) are counted once between them.
// With `leaveShared`, less its share of the shared memory files it maps, which the files count
// (a reader builds its answer's text in one).
std::int64_t pssKb(const QString& pid, bool leaveShared = false) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    std::int64_t kb = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:")) kb += line.mid(4).trimmed().split(' ')[0].toLongLong();
        if (leaveShared && line.startsWith("Pss_Shmem:"))
            kb -= line.mid(10).trimmed().split(' ')[0].toLongLong();
    }
    return kb;
}

// What this process and its readers hold at once, looked at every 10 ms: their share of memory
// and the shared files the readers hold. Its own processor time is left out of the figures.
class Together {
public:
    Together()
        : thread_([this] {
              while (!done_.load()) {
                  std::int64_t kb = pssKb(QStringLiteral("self"));
                  for (const QString& pid : childPids())
                      kb += pssKb(pid, true) + sharedFilesKb(pid);
                  peakKb_ = std::max(peakKb_.load(), kb);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              timespec t{};
              clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
              cpuMs_ = std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
          }) {}
    // Stops looking; its peak and its own processor time.
    std::pair<std::int64_t, std::int64_t> stop() {
        done_ = true;
        thread_.join();
        return {peakKb_.load(), cpuMs_};
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<std::int64_t> peakKb_{0};
    std::int64_t cpuMs_ = 0;
    std::thread thread_;
};

std::int64_t cpuMsOf(int who) {
    rusage r{};
    getrusage(who, &r);
    return (std::int64_t(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
            (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000);
}

// One road in this fresh process: "wall_ms cpu_ms program_kb reader_kb together_kb".
int runRoad(const char* road, const QString& path) {
    qm::test::coreApp();
    const bool program = std::strcmp(road, "program") == 0;
    Together together;
    const std::int64_t cpuBefore = cpuMsOf(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    qsizetype rows = 0;
    if (program) {
        const auto result = qm::test::awaitTask(ExcelParser::instance().parseAllSheets(path),
                                                std::chrono::minutes(30));
        if (!result.value) return 1;
        rows = result.value->value(0).rows.size();
    } else {
        // As the program read a file before the reader process: the pipeline, then what the
        // cache counts of it.
        const auto sheets = parseSource(ExcelPathSource{path});
        (void)footprintOf(sheets);
        rows = sheets.value(0).rows.size();
    }
    const qint64 wall = clock.elapsed();
    const auto [peak, samplerCpu] = together.stop();
    const std::int64_t cpu =
        cpuMsOf(RUSAGE_SELF) - cpuBefore - samplerCpu + cpuMsOf(RUSAGE_CHILDREN);
    rusage reader{};
    getrusage(RUSAGE_CHILDREN, &reader);
    const std::int64_t self = statusKb(QStringLiteral("self"), "VmHWM:");
    std::printf("%lld %lld %lld %lld %lld %lld\n", static_cast<long long>(wall),
                static_cast<long long>(cpu), static_cast<long long>(self),
                static_cast<long long>(program ? reader.ru_maxrss : 0),
                static_cast<long long>(peak), static_cast<long long>(rows));
    return 0;
}

int compareRoads(const QList<int>& rowCounts) {
    QTemporaryDir dir;
    std::printf("%-12s %25s %25s %43s %25s\n", "", "wall ms", "cpu ms", "peak MB (own)",
                "held at once MB");
    std::printf("%-12s %9s %9s %6s %9s %9s %6s %9s %9s %9s %6s %9s %9s %6s\n", "file", "road",
                "in-proc", "ratio", "road", "in-proc", "ratio", "in-proc", "program", "reader",
                "sum", "road", "in-proc", "ratio");
    for (const int rows : rowCounts) {
        for (const bool csv : {true, false}) {
            const QString path =
                dir.filePath(QStringLiteral("rows%1.%2")
                                 .arg(rows)
                                 .arg(csv ? QStringLiteral("csv") : QStringLiteral("xlsx")));
            {
                const QByteArray bytes = csv ? csvBytes(rows) : workbookBytes(rows);
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
            }
            // Three fresh processes a road, in turns; the median of each figure.
            std::vector<std::array<std::int64_t, 6>> runs[2];
            for (int round = 0; round < 3; ++round) {
                for (int road = 0; road < 2; ++road) {
                    QProcess p;
                    p.start(QStringLiteral("/proc/self/exe"),
                            {QStringLiteral("--road"),
                             road ? QStringLiteral("program") : QStringLiteral("inprocess"), path});
                    p.waitForFinished(-1);
                    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
                    if (p.exitCode() != 0 || f.size() != 6) {
                        std::fprintf(stderr, "the %s road failed on %s\n",
                                     road ? "program" : "in-process",
                                     path.toLocal8Bit().constData());
                        return 1;
                    }
                    std::array<std::int64_t, 6> v{};
                    for (int i = 0; i < 6; ++i) v[size_t(i)] = f[i].toLongLong();
                    runs[road].push_back(v);
                }
            }
            const auto median = [&](int road, int i) {
                std::vector<std::int64_t> v;
                for (const auto& r : runs[road]) v.push_back(r[size_t(i)]);
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const QString name = QStringLiteral("%1 %2").arg(rows).arg(
                csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
            const auto mb = [](std::int64_t kb) { return static_cast<long long>(kb / 1024); };
            const auto ratio = [&](int i, int j) {
                return double(median(1, i)) / double(std::max<std::int64_t>(median(0, j), 1));
            };
            std::printf(
                "%-12s %9lld %9lld %6.2f %9lld %9lld %6.2f %9lld %9lld %9lld %6.2f %9lld %9lld "
                "%6.2f\n",
                name.toLocal8Bit().constData(), static_cast<long long>(median(1, 0)),
                static_cast<long long>(median(0, 0)), ratio(0, 0),
                static_cast<long long>(median(1, 1)), static_cast<long long>(median(0, 1)),
                ratio(1, 1), mb(median(0, 2)), mb(median(1, 2)), mb(median(1, 3)),
                double(median(1, 2) + median(1, 3)) / double(median(0, 2)), mb(median(1, 4)),
                mb(median(0, 4)), ratio(4, 4));
            std::fflush(stdout);
        }
    }
    std::printf(
        "road: the program's road, the program and its reader process together; in-proc: read "
        "in the program. Medians of three fresh processes a road. Own peaks are each "
        "process's high-water mark, their sum against reading in the program; held at once is "
        "the processes' proportional share of memory (shared pages once) with the shared "
        "files a reader holds, sampled every 10 ms\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's memory settings for every mode (--parse-once is a first open).
    qm::bench::setUpAsProgram(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-fixture") == 0) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        return f.open(QIODevice::WriteOnly) && f.write(workbook()) == workbook().size() ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--write-rows-fixture") == 0) {
        // N rows of ten columns; a name ending in .csv gets csv text, any other an xlsx.
        const QString path = QString::fromLocal8Bit(argv[3]);
        const int rows = std::atoi(argv[2]);
        const QByteArray bytes = path.endsWith(u".csv") ? csvBytes(rows) : workbookBytes(rows);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-strings-fixture") == 0) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        return f.open(QIODevice::WriteOnly) && f.write(longStrings()) == longStrings().size() ? 0
                                                                                              : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-hostile") == 0) {
        for (const auto& f : hostile()) {
            QFile out(QString::fromLocal8Bit(argv[2]) + u'/' + f.name);
            if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size()) return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--open-once") == 0) {
        // One cold open in a fresh process, as the program opens a file the first time.
        qm::test::coreApp();
        QElapsedTimer clock;
        clock.start();
        // A large file on a loaded machine may take minutes: the guard is only against a hang.
        const auto result = qm::test::awaitTask(
            ExcelParser::instance().parseAllSheets(QString::fromLocal8Bit(argv[2])),
            std::chrono::minutes(30));
        const qint64 ms = clock.elapsed();
        if (!result.value) {
            if (const auto e = result.errorAs<ExcelParseException>())
                std::fprintf(stderr, "the open failed: %s\n", e->message().toUtf8().constData());
            else if (result.error)
                std::fprintf(stderr, "the open failed\n");
            return 1;
        }
        // The program's own peak, and the reader process's (read in it since it took the
        // parse out of the program).
        rusage self{}, reader{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &reader);
        std::printf("%lld ms, %lld rows, peak %ld MB, the reader process's peak %ld MB\n",
                    static_cast<long long>(ms),
                    static_cast<long long>(result.value->value(0).rows.size()),
                    self.ru_maxrss / 1024, reader.ru_maxrss / 1024);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--road") == 0)
        return runRoad(argv[2], QString::fromLocal8Bit(argv[3]));
    if (argc >= 2 && std::strcmp(argv[1], "--roads") == 0) {
        QCoreApplication app(argc, argv);
        QList<int> rows;
        for (int i = 2; i < argc; ++i) rows << std::atoi(argv[i]);
        if (rows.isEmpty()) rows = {100'000, 1'000'000};
        return compareRoads(rows);
    }
    if (argc == 3 && std::strcmp(argv[1], "--parse-once") == 0) {
        try {
            const auto sheets = parseSource(ExcelPathSource{QString::fromLocal8Bit(argv[2])});
            std::printf("%lld rows\n", static_cast<long long>(sheets.value(0).rows.size()));
            return 0;
        } catch (const ExcelParseException& e) {
            std::printf("%s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    (void)workbook();  // built before any timing
    return qm::bench::runBenchmarks(argc, argv);
}
