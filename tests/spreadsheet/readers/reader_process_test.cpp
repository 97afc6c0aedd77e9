// Spreadsheets read in the reader process: what a hostile shape really costs there (its peak
// memory and processor time, against the limits), the user's cancel, and the ordinary large
// workbook that must open.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_set>

#include "bomb_zip.h"
#include "readers_test_support.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/excel_parser.h"
#include "spreadsheet/readers/process/reader_queue.h"
#include "spreadsheet/readers/process/sheet_import.h"
#include "spreadsheet/readers/process/sheet_import_protocol.h"
#include "spreadsheet/readers/process/sheet_transfer.h"
#include "spreadsheet/readers/table_decoder.h"
#include "spreadsheet/readers/xlsx_zip_strategy.h"
#include "support/await_task.h"

namespace qm::sheets {
namespace {

using Reason = ExcelParseException::Reason;
using test::BombEntry;

const QByteArray kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// workbook.xml and its rels naming `targets.size()` sheets S1, S2 … of those parts.
std::vector<BombEntry> bookOf(const QStringList& targets) {
    QByteArray book = "<workbook xmlns:r=\"" + kRelsNs + "\"><sheets>";
    QByteArray rels = "<Relationships>";
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelsNs + "/worksheet\" Target=\"" +
                targets[i].toUtf8() + "\"/>";
    }
    return {{"xl/workbook.xml", book + "</sheets></workbook>", {}, 0, {}},
            {"xl/_rels/workbook.xml.rels", rels + "</Relationships>", {}, 0, {}}};
}

// One worksheet part: `head`, `chunk` repeated to about `bytes`, `tail`.
QByteArray oneSheet(const QByteArray& head, const QByteArray& chunk, std::int64_t bytes,
                    const QByteArray& tail, std::vector<BombEntry> more = {}) {
    std::vector<BombEntry> entries = bookOf({QStringLiteral("worksheets/sheet1.xml")});
    entries.push_back({"xl/worksheets/sheet1.xml", head, chunk, bytes / chunk.size(), tail});
    for (BombEntry& e : more) entries.push_back(std::move(e));
    return test::bombZip(entries);
}

QByteArray utf16(const char* text) {
    const QString s = QString::fromLatin1(text);
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

QByteArray repeated(const QByteArray& unit, int times) {
    QByteArray out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

const QByteArray kOneRow =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
const QByteArray kEnd = "</sheetData></worksheet>";

// Central-directory names sheet2.xml … sheetN.xml that all point at sheet1.xml's stored data.
QByteArray namesSharingOnePart(QByteArray zip, int names) {
    const auto u16 = [&](qsizetype at) {
        return int(std::uint8_t(zip[at])) | int(std::uint8_t(zip[at + 1])) << 8;
    };
    const auto u32 = [&](qsizetype at) {
        return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
    };
    const qsizetype eocd = zip.lastIndexOf("PK\x05\x06");
    const qsizetype start = qsizetype(u32(eocd + 16));
    QByteArray central = zip.mid(start, eocd - start);
    QByteArray sheet;
    for (qsizetype at = 0; at < central.size();) {
        const qsizetype n = u16(start + at + 28), m = u16(start + at + 30),
                        k = u16(start + at + 32);
        const QByteArray record = central.mid(at, 46 + n + m + k);
        if (record.mid(46, n).endsWith("sheet1.xml")) sheet = record;
        at += 46 + n + m + k;
    }
    int count = int(u16(eocd + 10));
    for (int i = 2; i <= names; ++i) {
        const QByteArray name = "xl/worksheets/sheet" + QByteArray::number(i) + ".xml";
        const int n = int(std::uint8_t(sheet[28])) | int(std::uint8_t(sheet[29])) << 8;
        QByteArray r = sheet.left(28);
        r += char(name.size() & 0xFF);
        r += char(name.size() >> 8);
        r += sheet.mid(30, 16) + name + sheet.mid(46 + n);
        central += r;
        ++count;
    }
    QByteArray end = zip.mid(eocd, 22);
    for (int at : {8, 10}) {
        end[at] = char(count & 0xFF);
        end[at + 1] = char(count >> 8);
    }
    const std::uint32_t size = std::uint32_t(central.size());
    for (int b = 0; b < 4; ++b) end[12 + b] = char(size >> (8 * b));
    return zip.left(start) + central + end;
}

struct Outcome {
    std::optional<Reason> refused;  // none when the file was read
    qsizetype sheets = 0;
    std::int64_t limit = 0;
    SheetImportCost cost;
};

Outcome importOf(const QByteArray& file, const SheetImportLimits& limits) {
    Outcome o;
    try {
        o.sheets = importInChild(ExcelBytesSource{file, QStringLiteral("shape.xlsx")}, limits,
                                 nullptr, &o.cost)
                       .size();
    } catch (const ExcelParseException& e) {
        o.refused = e.reason();
        o.limit = e.limit();
    }
    return o;
}

std::string reasonName(const std::optional<Reason>& r) {
    if (!r) return "read";
    switch (*r) {
        case Reason::unreadable:
            return "unreadable";
        case Reason::tooLarge:
            return "too large";
        case Reason::memoryLimit:
            return "memory limit";
        case Reason::timeLimit:
            return "time limit";
        case Reason::tooSlow:
            return "too slow";
        default:
            return "reason " + std::to_string(int(*r));
    }
}

// Each shape is a few megabytes inflated: enough to show how its cost grows. The readers'
// cap is 64 MB, so what each may hold is small; the reader's memory limit bounds what it really
// takes, and a shape whose cost the readers did not charge shows as a peak far past the cap.
TEST(ReaderProcess, HostileShapesEndWithinTheLimits) {
    SheetImportLimits capped;
    capped.parseCapMb = 64;
    // Limits of the system met first: the readers' cap set beyond them.
    SheetImportLimits memory = capped;
    memory.parseCapMb = 8192;
    memory.memoryMb = 512;
    // A budget twenty times tighter than the program's: the walk below takes more processor
    // time than its file's size allows within its first seconds.
    SheetImportLimits time = capped;
    time.parseCapMb = 8192;
    time.budget.graceCpuMs = 500;
    time.budget.cpuMsPerMib = 100;
    time.budget.stallCpuMs = 500;
    // The program's allowance for each MiB, without the base that covers starting and small
    // files: shapes whose cost grows far faster than their file (here 6 ns for each byte of
    // blanks, 2.5 s for each MiB of the file) are refused within the seconds their size
    // allows.
    SheetImportLimits program;
    program.budget.graceCpuMs = 1'000;
    QStringList fiveParts;
    for (int i = 1; i <= 5; ++i) fiveParts << QStringLiteral("worksheets/sheet%1.xml").arg(i);
    std::vector<BombEntry> manyParts = bookOf(fiveParts);
    for (int i = 1; i <= 5; ++i)
        // Each its own part: a comment of its number sets it apart.
        manyParts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml",
                             "<worksheet><!--" + QByteArray::number(i) + "--><sheetData>",
                             QByteArray(1 << 20, ' '), 150, "</sheetData></worksheet>"});
    const QByteArray attributes = repeated(" a=\"1\"", 4096);
    const QByteArray elements = repeated("<a/>", 4096);
    const struct {
        const char* what;
        QByteArray file;
        SheetImportLimits limits;
        std::optional<Reason> expected;
        std::int64_t mostMb;  // the reader's peak stays below
    } cases[] = {
        {"one row tag of 24 MB of attributes",
         oneSheet("<worksheet><sheetData><row r=\"3\"", attributes, 24 << 20, "/>" + kEnd), capped,
         Reason::tooLarge, 256},
        {"shared strings in UTF-16, 48 MB",
         oneSheet(kOneRow, " ", 1, kEnd,
                  {{"xl/sharedStrings.xml", "\xFF\xFE" + utf16("<sst>"),
                    repeated(utf16("<si><t>s</t></si>"), 1024), (48 << 20) / (34 * 1024),
                    utf16("</sst>")}}),
         capped, Reason::tooLarge, 384},
        {"a UTF-16 sheet of spaces, 48 MB",
         oneSheet("\xFF\xFE" + utf16("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                                     "</row>"),
                  utf16(" ") + utf16(" "), 48 << 20, utf16("</sheetData></worksheet>")),
         capped, Reason::tooLarge, 384},
        {"a comment, then 8 million empty elements",
         oneSheet("<worksheet><!--c--><sheetData>" + kOneRow.mid(22), elements, 32 << 20, kEnd),
         capped, Reason::tooLarge, 256},
        {"an open root tag and 16 MB of spaces",
         oneSheet("<worksheet ", QByteArray(1 << 20, ' '), 16 << 20, {}), capped,
         Reason::unreadable, 256},
        {"the attributes past the system's memory limit",
         oneSheet("<worksheet><sheetData><row r=\"3\"", attributes, 24 << 20, "/>" + kEnd), memory,
         Reason::memoryLimit, 600},
        {"the elements past a tight budget",
         oneSheet("<worksheet><!--c--><sheetData>" + kOneRow.mid(22), elements, 256 << 20, kEnd),
         time, Reason::tooSlow, 8192},
        {"five parts of 150 MB of blanks", test::bombZip(manyParts), program, Reason::tooSlow,
         2048},
        {"a part of 900 MiB of blanks, its size declared",
         oneSheet("<worksheet><sheetData>", QByteArray(1 << 20, ' '), std::int64_t(900) << 20,
                  kEnd),
         program, Reason::tooSlow, 2048},
    };
    for (const auto& c : cases) {
        const Outcome o = importOf(c.file, c.limits);
        EXPECT_EQ(reasonName(o.refused), reasonName(c.expected)) << c.what;
        EXPECT_LT(o.cost.peakKb, c.mostMb << 10) << c.what;
        const int memoryMb = c.limits.memoryMb > 0 ? c.limits.memoryMb : readerMemoryMb();
        EXPECT_LT(o.cost.peakKb, std::int64_t(memoryMb) << 10) << c.what;
        // Within what its file's size allows, give or take one look at it.
        EXPECT_LE(o.cost.cpuMs, cpuAllowanceMs(c.limits.budget, c.file.size()) + 1'000)
            << c.what << ": " << c.file.size() << " bytes";
        // What inflating earned is no more than a few times the file, and blanks are no values:
        // only the one or two cells a shape holds beside them.
        EXPECT_LE(o.cost.values, 2) << c.what;
        EXPECT_LE(o.cost.progress, (1 + ReadProgress::kMadePerRead) * c.file.size() + 4096)
            << c.what;
        if (c.expected == Reason::tooSlow) {
            EXPECT_GE(o.limit, 1) << c.what;
            EXPECT_LE(o.limit * 1000, cpuAllowanceMs(c.limits.budget, c.file.size()) + 1'000)
                << c.what;
        }
    }
}

// 400 names for one stored part of 4 MB: read once, not 400 times, and every sheet opens.
TEST(ReaderProcess, NamesSharingOnePartReadItOnce) {
    QStringList targets;
    for (int i = 1; i <= 400; ++i) targets << QStringLiteral("worksheets/sheet%1.xml").arg(i);
    std::vector<BombEntry> entries = bookOf(targets);
    entries.push_back({"xl/worksheets/sheet1.xml", kOneRow, QByteArray(1 << 20, ' '), 4, kEnd});
    const QByteArray file = namesSharingOnePart(test::bombZip(entries), 400);
    ParseBudget::setDefaultCap(std::int64_t(64) << 20);
    const auto sheets = parseBytes(file, QStringLiteral("names.xlsx"));
    ASSERT_EQ(sheets.size(), 400);
    EXPECT_EQ(sheets[399].rows, sheets[0].rows);
    // The readers' own fallback reads every name the archive lists.
    ParseBudget budget;
    EXPECT_EQ(XlsxZipStrategy().parseAllSheets(file, QStringLiteral("names.xlsx"), budget).size(),
              400);
    ParseBudget::setDefaultCap(0);
}

// The early reference check of a part looks at each byte about once, however the part comes
// in 64 KiB pieces: an open tag is not scanned again from its start at every piece.
TEST(ReaderProcess, ReferenceCheckVisitsEachByteOnce) {
    for (const std::int64_t mb : {4, 16}) {
        const QByteArray file = oneSheet("<worksheet ", QByteArray(1 << 20, ' '), mb << 20, {});
        const std::int64_t before = TableDecoder::referenceCheckBytesVisited();
        EXPECT_THROW(parseBytes(file, QStringLiteral("open.xlsx")), ExcelParseException);
        const double perByte =
            double(TableDecoder::referenceCheckBytesVisited() - before) / double(mb << 20);
        EXPECT_LE(perByte, 1.01) << mb << " MB";
        EXPECT_GE(perByte, 0.99) << mb << " MB";
    }
}

// An ordinary large workbook: three sheets of formula cells, each about a third of the cap
// inflated (346.6 MiB of 1 GiB, as the real one), opens under a cap of its scale, in this
// process and in the reader.
TEST(ReaderProcess, WorkbookOfThreeLargeSheetsOpens) {
    const std::int64_t capMb = 64;
    const std::int64_t perSheet = (capMb << 20) * 3466 / 10240;
    QByteArray row;
    for (const char c : QByteArray("ABCDEFGHIJ"))
        row += "<c r=\"" + QByteArray(1, c) + "7\" s=\"0\"><f>SUM(" + QByteArray(1, c) +
               "1:" + QByteArray(1, c) + "7)*2+ROUND(7/3,2)</f><v>7.5</v></c>";
    row = "<row r=\"7\" spans=\"1:10\">" + row + "</row>";
    std::vector<BombEntry> entries =
        bookOf({QStringLiteral("worksheets/sheet1.xml"), QStringLiteral("worksheets/sheet2.xml"),
                QStringLiteral("worksheets/sheet3.xml")});
    for (int s = 1; s <= 3; ++s) {
        QByteArray body;
        const std::int64_t rows = perSheet / row.size();
        body.reserve(qsizetype(perSheet + (1 << 20)));
        for (std::int64_t r = 1; r <= rows; ++r) {
            QByteArray numbered = row;
            numbered.replace("7\"", QByteArray::number(r) + "\"");
            body += numbered;
        }
        entries.push_back({"xl/worksheets/sheet" + std::to_string(s) + ".xml",
                           "<worksheet><sheetData>", body, 1, kEnd});
    }
    const QByteArray file = test::bombZip(entries);
    ParseBudget::setDefaultCap(capMb << 20);
    const auto here = parseBytes(file, QStringLiteral("big.xlsx"));
    ParseBudget::setDefaultCap(0);
    ASSERT_EQ(here.size(), 3);
    EXPECT_GT(here[2].rows.size(), 10'000);
    SheetImportLimits limits;
    limits.parseCapMb = int(capMb);
    const auto there = importInChild(ExcelBytesSource{file, QStringLiteral("big.xlsx")}, limits);
    ASSERT_EQ(there.size(), 3);
    EXPECT_EQ(there[2].rows, here[2].rows);
}

// Workbooks as streaming writers make them, without cell references, written by Python's
// zipfile: ten small numbers a row (compressing 135 times), and an id with "ok" and 0 (60
// times). Under an allowance with a small base their files alone would allow well under the
// time their cells take; the values they yield earn it, and every cell arrives as written.
// The shapes that yield nothing are stopped within their size above.
TEST(ReaderProcess, SheetsThatCompressFarOpenOnWhatTheyYield) {
    QTemporaryDir dir;
    constexpr int kRows = 300'000;
    SheetImportLimits limits;
    limits.budget.graceCpuMs = 500;
    for (const char* shape : {"numbers", "ids"}) {
        const QString path = dir.filePath(QString::fromLatin1(shape) + QStringLiteral(".xlsx"));
        test::runPython(test::scriptPath("long_sheets.py"),
                        {path, QString::fromLatin1(shape), QString::number(kRows)});
        const std::int64_t fileBytes = QFileInfo(path).size();
        ASSERT_GT(fileBytes, 0) << shape;
        SheetImportCost cost;
        QList<ExcelSheetInfo> sheets;
        try {
            sheets = importInChild(ExcelPathSource{path}, limits, nullptr, &cost);
        } catch (const ExcelParseException& e) {
            ADD_FAILURE() << shape << ": " << e.message().toStdString() << " after " << cost.cpuMs
                          << " ms";
            continue;
        }
        // Every value counted, each once.
        EXPECT_EQ(cost.values, std::int64_t(kRows) * 10) << shape;
        ASSERT_EQ(sheets.size(), 1) << shape;
        const ExcelSheetInfo& s = sheets[0];
        const bool numbers = shape == std::string_view("numbers");
        // The first row is the header: ten distinct numbers, or the first id and its words.
        const QStringList headers =
            numbers ? QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}
                    : QStringList{"1",     "ok",   "0",     "ok(2)", "0(2)",
                                  "ok(3)", "0(3)", "ok(4)", "0(4)",  "ok(5)"};
        EXPECT_EQ(s.headers, headers) << shape;
        ASSERT_EQ(s.rows.size(), kRows - 1) << shape;
        int wrong = 0;
        for (qsizetype r = 0; r < s.rows.size() && wrong < 5; ++r) {
            const qsizetype i = r + 1;  // the row in the file
            for (qsizetype k = 0; k < 10; ++k) {
                const QString want = numbers                ? QString::number((i + k) % 10)
                                     : k == 0               ? QString::number(i + 1)
                                     : (i + k - 1) % 2 == 0 ? QStringLiteral("ok")
                                                            : QStringLiteral("0");
                if (s.rows.cell(r, k) != want) {
                    ADD_FAILURE() << shape << " row " << r << " cell " << k << ": "
                                  << s.rows.cell(r, k).toString().toStdString();
                    ++wrong;
                }
            }
        }
        // Far more than the file alone allows was earned, and used.
        EXPECT_GT(cpuAllowanceMs(limits.budget, fileBytes, cost.values),
                  cpuAllowanceMs(limits.budget, fileBytes) + 10'000)
            << shape;
    }
}

bool readerRunning() {
    // The program's reader processes are its children, named after the reader program.
    const QString task = QStringLiteral("/proc/self/task");
    DIR* dir = opendir(task.toLocal8Bit().constData());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        QFile children(task + u'/' + QString::fromLocal8Bit(e->d_name) +
                       QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) &&
                comm.readAll().startsWith("quillmark_sheet"))
                found = true;
        }
    }
    closedir(dir);
    return found;
}

// The user cancels an import that has started: it ends as cancelled, no reader is left
// running, and the next file opens at once.
TEST(ReaderProcess, CancelEndsTheReaderAndTheNextFileOpens) {
    QTemporaryDir dir;
    const QString slow = dir.filePath(QStringLiteral("slow.xlsx"));
    test::writeFile(slow, oneSheet("<worksheet><!--c--><sheetData>" + kOneRow.mid(22),
                                   repeated("<a/>", 4096), 256 << 20, kEnd));
    const QString small = dir.filePath(QStringLiteral("small.csv"));
    test::writeFile(small, "a,b\n1,2\n");
    ExcelParseFacade::clearCache();
    const SheetImportLimits before = ExcelParseFacade::limits();
    SheetImportLimits limits;
    limits.parseCapMb = 8192;  // the slow walk is the readers' to take, not refused
    ExcelParseFacade::setLimits(limits);
    qm::test::Running<QList<ExcelSheetInfo>> slowOpen(ExcelParser::instance().parseAllSheets(slow));
    ASSERT_TRUE(qm::test::pumpUntil([&] { return readerRunning() || slowOpen.finished(); }));
    ASSERT_FALSE(slowOpen.finished());
    ExcelParser::instance().cancel();
    const auto& cancelled = slowOpen.wait();
    EXPECT_TRUE(cancelled.errorAs<ExcelImportCancelled>().has_value());
    EXPECT_FALSE(readerRunning());
    const auto next = qm::test::awaitTask(ExcelParser::instance().parseAllSheets(small));
    ASSERT_TRUE(next.value.has_value());
    EXPECT_EQ(next.value->value(0).rows, SheetRows({{"1", "2"}}));
    ExcelParseFacade::setLimits(before);
}

// A path that names no file is said at once and for what it is, before any reader starts,
// even while every reader's turn is taken; a pipe is never opened, so nothing waits for a
// writer.
TEST(ReaderProcess, APathThatNamesNoFileIsSaidAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    using Kind = SourceReadError::Kind;
    const struct {
        QString path;
        Kind kind;
    } cases[] = {
        {dir.filePath(QStringLiteral("gone.xlsx")), Kind::missing},
        {QString(), Kind::missing},
        {dir.path(), Kind::folder},
        {fifo, Kind::pipe},
        {QStringLiteral("/dev/zero"), Kind::device},
    };
    ExcelParseFacade::clearCache();
    // A reader larger than the whole budget holds the queue: every other import waits.
    const auto holder = ReaderQueue::shared().ask(std::int64_t(1) << 40);
    ASSERT_TRUE(holder->admitted);
    for (const auto& c : cases) {
        const auto result = qm::test::awaitTask(ExcelParser::instance().parseAllSheets(c.path));
        ASSERT_TRUE(result.finished) << c.path.toStdString();
        const auto error = result.errorAs<SourceReadError>();
        ASSERT_TRUE(error.has_value()) << c.path.toStdString();
        EXPECT_EQ(int(error->kind()), int(c.kind)) << c.path.toStdString();
        EXPECT_EQ(error->path(), c.path);
        // The same through the reader process's own door.
        try {
            importInChild(ExcelPathSource{c.path}, SheetImportLimits{});
            ADD_FAILURE() << c.path.toStdString();
        } catch (const SourceReadError& e) {
            EXPECT_EQ(int(e.kind()), int(c.kind)) << c.path.toStdString();
        }
    }
    EXPECT_FALSE(readerRunning());
    EXPECT_EQ(ReaderQueue::shared().waiting(), 0);
    ReaderQueue::shared().leave(holder);
}

// Every pass over a file counts as read, a piece at a time: a csv's extent pass and its
// reading proper, a workbook read whole. So a reader that reads a long file is seen advancing
// all the while.
TEST(ReaderProcess, EveryPassOverTheFileCountsAsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray csv = "a,b\n";
    csv += repeated("1,2\n", 1 << 20);  // 4 MiB
    const QString csvPath = dir.filePath(QStringLiteral("rows.csv"));
    test::writeFile(csvPath, csv);
    std::int64_t before = ReadProgress::now();
    const auto sheets = parseSource(ExcelPathSource{csvPath});
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_GE(ReadProgress::now() - before, 2 * csv.size());
    const QString xlsxPath = dir.filePath(QStringLiteral("one.xlsx"));
    const QByteArray xlsx = oneSheet(kOneRow, QByteArray(1 << 16, ' '), 1 << 20, kEnd);
    test::writeFile(xlsxPath, xlsx);
    before = ReadProgress::now();
    EXPECT_EQ(readBytes(ExcelPathSource{xlsxPath}), xlsx);
    EXPECT_GE(ReadProgress::now() - before, xlsx.size());
    // Through the reader: the whole csv read twice, each pass as it came.
    SheetImportCost cost;
    importInChild(ExcelPathSource{csvPath}, SheetImportLimits{}, nullptr, &cost);
    EXPECT_GE(cost.progress, 2 * csv.size());
}

// The sheets as the reader lays them out for the program.
QByteArray laidOut(const QList<ExcelSheetInfo>& sheets) {
    QByteArray bytes;
    EXPECT_TRUE(layOutSheets(
        [&](const void* p, std::size_t n) {
            bytes.append(static_cast<const char*>(p), qsizetype(n));
            return true;
        },
        sheets));
    return bytes;
}

// Read in place from a copy of the bytes that the sheets keep alive.
QList<ExcelSheetInfo> readInPlace(const QByteArray& bytes, std::int64_t maxBytes = 1 << 30) {
    auto held = std::make_shared<std::vector<std::uint64_t>>(size_t(bytes.size() + 7) / 8);
    std::memcpy(held->data(), bytes.constData(), size_t(bytes.size()));
    TransferLimits limits;
    limits.maxBytes = maxBytes;
    return decodeSheets(reinterpret_cast<const char*>(held->data()), size_t(bytes.size()), held,
                        limits);
}

// A cancel while a downloaded file's bytes are still being hashed for the cache ends the
// parse there: no reader starts.
TEST(ReaderProcess, CancelWhileHashingEndsTheParse) {
    ExcelParseFacade::clearCache();
    const int started = ExcelParseFacade::parsesStarted();
    QByteArray bytes = "a,b\n";
    bytes += repeated("1,2\n", 16 << 20);  // 64 MiB: hashed a piece at a time
    qm::test::Running<QList<ExcelSheetInfo>> open(
        ExcelParser::instance().parseAllSheetsFromBytes(bytes, QStringLiteral("big.csv")));
    ASSERT_FALSE(open.finished());  // waiting for its hash
    ExcelParser::instance().cancel();
    const auto& cancelled = open.wait();
    EXPECT_TRUE(cancelled.errorAs<ExcelImportCancelled>().has_value());
    EXPECT_EQ(ExcelParseFacade::parsesStarted(), started);
    EXPECT_FALSE(readerRunning());
}

// A reader that stops taking a file's bytes holds no one: handing them over ends at the
// deadline, or at once at the user's cancel, and the reader is stopped.
TEST(ReaderProcess, AReaderThatTakesNoBytesIsStoppedAtTheDeadlineOrTheCancel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile standIn(dir.filePath(QString::fromLatin1(import_protocol::kProgramName)));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.write("#!/bin/sh\nexec sleep 600\n");
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString built = sheetReaderProgram();
    ChildProcess::useBuiltPrograms(dir.path());
    ASSERT_EQ(sheetReaderProgram(), standIn.fileName());
    // Far beyond what a socket buffers.
    const ExcelBytesSource source{QByteArray(64 << 20, 'x'), QStringLiteral("big.csv")};
    for (const bool cancelled : {false, true}) {
        SheetImportLimits limits;
        // The stand-in takes nothing and reports no progress: it is stuck.
        limits.budget.stuckWallMs = cancelled ? 3'600'000 : 1000;
        ChildCancel cancel;
        std::thread user;
        if (cancelled) user = std::thread([&cancel] { cancel.cancel(); });
        try {
            importInChild(source, limits, &cancel);
            ADD_FAILURE() << "read by a reader that takes nothing";
        } catch (const ExcelImportCancelled&) {
            EXPECT_TRUE(cancelled);
        } catch (const ExcelParseException& e) {
            EXPECT_FALSE(cancelled) << e.message().toStdString();
            EXPECT_EQ(e.reason(), Reason::timeLimit) << e.message().toStdString();
        }
        if (user.joinable()) user.join();
    }
    ChildProcess::useBuiltPrograms(QFileInfo(built).absolutePath());
    EXPECT_EQ(sheetReaderProgram(), built);
}

// The sheets come back as they were read: rows, shared blocks and long shared texts, once
// each, read where they lie; the reader's own sheets are let go of only when no one else
// holds them.
TEST(ReaderProcess, SheetsTravelWholeAndReadInPlace) {
    const QString longText(300, u'x');
    ExcelSheetInfo a;
    a.name = QStringLiteral("A");
    a.headers = {QStringLiteral("h1"), QStringLiteral("h2")};
    a.rows.addCell(QStringView(u"1"));
    a.rows.addCell(longText);
    a.rows.endRow();
    a.rows.addCell(longText);
    a.rows.endRow();
    a.rows.setMinCells(2);
    a.rowCount = 3;
    a.columnCount = 2;
    ExcelSheetInfo b = a;  // shares a's block
    b.name = QStringLiteral("B");
    const QList<ExcelSheetInfo> sent{a, b};
    const QByteArray bytes = laidOut(sent);
    EXPECT_EQ(sent[0].rows, a.rows) << "the caller's sheets are left as they were";
    EXPECT_EQ(sent[0].rows.size(), 2);
    auto back = readInPlace(bytes);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], a);
    EXPECT_EQ(back[1].rows, a.rows);
    // One block for both sheets, one string for the long text of both cells.
    std::unordered_set<const void*> seen;
    EXPECT_GT(back[0].rows.footprint(seen), 0);
    EXPECT_EQ(back[1].rows.footprint(seen), 0);
    EXPECT_EQ(back[0].rows.cell(0, 1).data(), back[1].rows.cell(1, 0).data());
    // A row changed afterwards is the changer's own, its long text copied once.
    ExcelSheetInfo changed = back[0];
    changed.rows.append({QStringLiteral("3")});
    EXPECT_EQ(changed.rows.size(), 3);
    EXPECT_EQ(changed.rows.cell(1, 0), longText);
    EXPECT_EQ(back[0].rows.size(), 2);
    back.clear();
    EXPECT_EQ(changed.rows.cell(0, 1), longText);
    // Cut short, it is refused, never read past its end.
    EXPECT_THROW(readInPlace(bytes.left(bytes.size() / 16 * 8)), TransferDamaged);
}

// The answer a reader gives on the channel: its head, then a failure's message.
QByteArray headOf(std::uint32_t status, std::uint64_t size) {
    QByteArray out;
    const std::uint32_t magic = 0x51'4d'53'52;
    out.append(reinterpret_cast<const char*>(&magic), 4);
    out.append(reinterpret_cast<const char*>(&status), 4);
    out.append(reinterpret_cast<const char*>(&size), 8);
    return out;
}

void put64(QByteArray& bytes, qsizetype at, std::uint64_t v) {
    std::memcpy(bytes.data() + at, &v, 8);
}

// Sets the peak resident memory back to what is resident now.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

std::int64_t statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ')[0].toLongLong();
    return 0;
}

// A reader that a file took over may answer anything. Through the program's own import, with a
// stand-in in the reader's place: every damaged answer is refused within a small allocation,
// a reader that stops is met by the deadline or the cancel, and a whole answer still reads.
// Sheets large enough that the reader builds a text in its answer's file: one sheet (built
// where the answer holds it), two (either may have been built there, the other copied) and one
// beside long shared texts (copied after them). Each arrives as read in the program.
TEST(ReaderProcess, LargeSheetsTravelWhole) {
    QByteArray csv = "id,name,note\n";
    for (int r = 0; r < 120'000; ++r)
        csv += QByteArray::number(r) + ",Person " + QByteArray::number(r) + ",a note of row\n";
    QByteArray rows;
    for (int c = 0; c < 10; ++c) rows += "<c><v>1234567.25</v></c>";
    rows = "<row>" + rows + "</row>";
    std::vector<BombEntry> two =
        bookOf({QStringLiteral("worksheets/sheet1.xml"), QStringLiteral("worksheets/sheet2.xml")});
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
        two.push_back({part, "<worksheet><sheetData>", rows, 30'000, "</sheetData></worksheet>"});
    const QByteArray longText(400, 'y');
    std::vector<BombEntry> withShared = bookOf({QStringLiteral("worksheets/sheet1.xml")});
    withShared.push_back({"xl/sharedStrings.xml",
                          "<sst><si><t>" + longText + "</t></si>",
                          {},
                          0,
                          "<si><t>short</t></si></sst>"});
    withShared.push_back({"xl/worksheets/sheet1.xml", "<worksheet><sheetData>",
                          "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>" + rows.mid(5),
                          30'000, "</sheetData></worksheet>"});
    const struct {
        const char* name;
        QByteArray file;
        qsizetype sheets;
    } cases[] = {
        {"one.csv", csv, 1},
        {"two.xlsx", test::bombZip(two), 2},
        {"shared.xlsx", test::bombZip(withShared), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto here = parseBytes(c.file, QString::fromLatin1(c.name));
        const auto there = importInChild(ExcelBytesSource{c.file, QString::fromLatin1(c.name)}, {});
        ASSERT_EQ(here.size(), c.sheets);
        ASSERT_EQ(there.size(), c.sheets);
        for (qsizetype i = 0; i < c.sheets; ++i) {
            EXPECT_EQ(there[i].name, here[i].name);
            EXPECT_EQ(there[i].headers, here[i].headers);
            EXPECT_EQ(there[i].rowCount, here[i].rowCount);
            EXPECT_GT(there[i].rows.size(), 29'000);
            EXPECT_EQ(there[i].rows, here[i].rows);
        }
    }
}

TEST(ReaderProcess, DamagedAnswersAreRefused) {
    ExcelSheetInfo sheet;
    sheet.name = QStringLiteral("S");
    sheet.headers = {QStringLiteral("a"), QStringLiteral("b")};
    sheet.rows.append({QStringLiteral("1"), QStringLiteral("2")});
    sheet.rows.setMinCells(2);
    sheet.rowCount = 2;
    // Head 40 bytes; the block: text at 40 (2 characters), cell ends at 56 (two), row starts at
    // 72 (two), shared texts at 88 (none); the sheet from 96, its block and minCells last.
    const QByteArray whole = laidOut({sheet});
    ASSERT_EQ(whole.size(), 200);
    const auto with = [&](qsizetype at, std::uint64_t v) {
        QByteArray b = whole;
        put64(b, at, v);
        return b;
    };
    const auto withAll = [&](std::initializer_list<std::pair<qsizetype, std::uint64_t>> vs) {
        QByteArray b = whole;
        for (const auto& [at, v] : vs) put64(b, at, v);
        return b;
    };
    const auto with32 = [&](qsizetype at, std::uint32_t v) {
        QByteArray b = whole;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    QByteArray longer = whole + QByteArray(8, '\0');
    put64(longer, 8, 208);
    QByteArray failure;
    ASSERT_TRUE(writeFailure(
        [&](const void* p, std::size_t n, int) {
            failure.append(static_cast<const char*>(p), qsizetype(n));
            return true;
        },
        std::make_exception_ptr(
            ExcelParseException(QStringLiteral("no sheet"), Reason::unreadable))));
    const QByteArray sheetsHead = headOf(1, 200);
    QByteArray hugeText = headOf(2, 16);
    hugeText += QByteArray(16, '\0');
    put64(hugeText, 16, 268'000'000);
    const int allSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    SheetImportLimits small;
    small.memoryMb = 1;
    const QByteArray twoMb = laidOut({[] {
        ExcelSheetInfo s;
        s.headers = {QStringLiteral("a")};
        s.rows.append({QString(1 << 20, u'z')});
        return s;
    }()});
    SheetImportLimits smallCap;
    smallCap.parseCapMb = 1;
    // The head alone of an answer that says it is 1.5 GB, in a file of that size.
    const std::uint64_t bigSize = std::uint64_t(1536) << 20;
    QByteArray bigHead = whole.left(40);
    put64(bigHead, 8, bigSize);
    // A consistent answer of 4 MiB whose text is all zeros: written, it reads; left as holes,
    // it is refused.
    const QByteArray zeros = laidOut({[] {
        ExcelSheetInfo s;
        s.headers = {QStringLiteral("a")};
        s.rows.append({QString(2 << 20, QChar(0))});
        s.rowCount = 2;
        return s;
    }()});
    enum Extra { none, plain, stall, cancel, sparse };
    const struct {
        const char* what;
        QByteArray stream;
        std::optional<QByteArray> shared;
        int seals = 0;
        Extra extra = none;
        SheetImportLimits limits = {};
        const char* expected = "damaged";
        std::uint64_t length = 0;  // the shared file's size, past what is written
    } cases[] = {
        {"a whole answer", sheetsHead, whole, allSeals, none, {}, "read"},
        {"minCells at the headers' count", sheetsHead, with(192, 2), allSeals, none, {}, "read"},
        {"a first cell that takes the whole text",
         sheetsHead,
         with32(64, 2),
         allSeals,
         none,
         {},
         "read"},
        {"a failure said in words", failure, {}, 0, none, {}, "refused: unreadable"},
        {"268 M texts declared in a head", sheetsHead, with(16, 268'000'000), allSeals},
        {"a shared-text count of 178 M", sheetsHead, with(88, 178'000'000), allSeals},
        {"minCells 300,000,000", sheetsHead, with(192, 300'000'000), allSeals},
        {"minCells one past the headers", sheetsHead, with(192, 3), allSeals},
        {"a cell that ends past the text", sheetsHead, with32(68, 3), allSeals},
        {"cells out of order", sheetsHead, with32(64, 3), allSeals},
        {"rows that do not start at the first cell", sheetsHead, with32(80, 1), allSeals},
        {"rows that end before the last cell", sheetsHead, with32(84, 1), allSeals},
        {"a sheet of a block past the list", sheetsHead, with(184, 1), allSeals},
        {"a negative row count", sheetsHead, with(152, std::uint64_t(-1)), allSeals},
        {"bytes past the answer", headOf(1, 208), longer, allSeals},
        {"a file of another size than said", headOf(1, 208), whole, allSeals},
        {"a file that may still be written", sheetsHead, whole,
         F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW},
        {"a file not sealed", sheetsHead, whole, 0},
        {"an ordinary file", sheetsHead, whole, 0, plain},
        {"sheets without their file", sheetsHead, {}},
        {"an answer larger than the reader's memory", headOf(1, std::uint64_t(twoMb.size())), twoMb,
         allSeals, none, small},
        {"an answer larger than the readers' cap", headOf(1, std::uint64_t(twoMb.size())), twoMb,
         allSeals, none, smallCap},
        {"a file of 1.5 GB with 40 bytes written",
         headOf(1, bigSize),
         bigHead,
         allSeals,
         sparse,
         {},
         "damaged",
         bigSize},
        {"an answer of zeros, written",
         headOf(1, std::uint64_t(zeros.size())),
         zeros,
         allSeals,
         none,
         {},
         "read"},
        {"an answer of zeros whose text is a hole", headOf(1, std::uint64_t(zeros.size())), zeros,
         allSeals, sparse},
        {"a row count of the last row a sheet has",
         sheetsHead,
         with(152, 1'048'576),
         allSeals,
         none,
         {},
         "read"},
        {"a row count of a trillion", sheetsHead, with(152, 1'000'000'000'000), allSeals},
        {"a row count below the rows held", sheetsHead, with(152, 0), allSeals},
        {"a column count of the widest row",
         sheetsHead,
         withAll({{160, 1}, {168, 2}}),
         allSeals,
         none,
         {},
         "read"},
        {"a column count below the widest row", sheetsHead, withAll({{160, 1}, {168, 1}}),
         allSeals},
        {"a column count past XFD", sheetsHead, withAll({{160, 1}, {168, 16'385}}), allSeals},
        {"a failure of 268 M characters in 32 bytes", hugeText, {}},
        {"a failure declared of 1 TB", headOf(4, std::uint64_t(1) << 40), {}},
        {"a failure beside a file", failure, whole, allSeals},
        {"not an answer", QByteArray(16, 'x'), {}},
        {"a head, then nothing more", headOf(4, 64), {}, 0, stall, {}, "late"},
        {"a head, then nothing more, and the user cancels",
         headOf(4, 64),
         {},
         0,
         cancel,
         {},
         "cancelled"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        qputenv("QM_STAND_IN_DIR", dir.path().toLocal8Bit());
        test::writeFile(dir.filePath(QStringLiteral("stream")), c.stream);
        if (c.shared) test::writeFile(dir.filePath(QStringLiteral("shared")), *c.shared);
        if (c.shared && c.extra != plain)
            test::writeFile(dir.filePath(QStringLiteral("seals")), QByteArray::number(c.seals));
        if (c.extra == plain) test::writeFile(dir.filePath(QStringLiteral("plain")), {});
        if (c.extra == stall || c.extra == cancel)
            test::writeFile(dir.filePath(QStringLiteral("stall")), {});
        if (c.extra == sparse) test::writeFile(dir.filePath(QStringLiteral("sparse")), {});
        if (c.length)
            test::writeFile(dir.filePath(QStringLiteral("length")), QByteArray::number(c.length));
        SheetImportLimits limits = c.limits;
        // The stand-in stalls and reports no progress: being stuck is what this row waits for.
        if (c.extra == stall) limits.budget.stuckWallMs = 1000;
        ChildCancel userCancel;
        std::thread user;
        if (c.extra == cancel)
            user = std::thread([&] {
                while (!QFile::exists(dir.filePath(QStringLiteral("sent"))))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                userCancel.cancel();
            });
        std::string outcome;
        const std::int64_t before = statusKb("VmRSS:");
        resetPeak();
        try {
            const auto sheets = detail::importWith(
                QStringLiteral(QM_STAND_IN_READER),
                ExcelBytesSource{QByteArray("a,b\n1,2\n"), QStringLiteral("s.csv")}, limits,
                &userCancel, nullptr);
            outcome = "read";
            if (c.expected == std::string("read")) {
                ASSERT_EQ(sheets.size(), 1) << c.what;
                EXPECT_EQ(sheets[0].rows.size(), 1) << c.what;
                if (c.shared != zeros) {
                    EXPECT_EQ(sheets[0].headers, sheet.headers) << c.what;
                }
            }
        } catch (const ExcelImportCancelled&) {
            outcome = "cancelled";
        } catch (const ExcelParseException& e) {
            if (e.message().contains(QStringLiteral("damaged answer")))
                outcome = "damaged";
            else if (e.reason() == Reason::timeLimit)
                outcome = "late";
            else
                outcome = "refused: " + reasonName(e.reason());
        } catch (const std::exception& e) {
            outcome = std::string("failed: ") + e.what();
        }
        if (user.joinable()) user.join();
        EXPECT_EQ(outcome, c.expected) << c.what;
        EXPECT_LT(statusKb("VmHWM:") - before, 16 << 10) << c.what;
    }
    qunsetenv("QM_STAND_IN_DIR");
}

// Nothing a reader starts outlives the read: a reader taken over by its file may try to start a
// process that stays in its group or leaves it (a session or a group of its own), and none is
// left once the answer is taken, once a reader that hangs is stopped, or once the user cancels.
TEST(ReaderProcess, NothingAReaderStartsOutlivesTheRead) {
    QByteArray failure;
    ASSERT_TRUE(writeFailure(
        [&](const void* p, std::size_t n, int) {
            failure.append(static_cast<const char*>(p), qsizetype(n));
            return true;
        },
        std::make_exception_ptr(
            ExcelParseException(QStringLiteral("no sheet"), Reason::unreadable))));
    enum class End { answered, hangs, cancelled };
    for (const QByteArray& how : {QByteArray(), QByteArray("setsid"), QByteArray("setpgid")}) {
        for (const End end : {End::answered, End::hangs, End::cancelled}) {
            const std::string row = (how.isEmpty() ? std::string("stays") : how.toStdString()) +
                                    ", end " + std::to_string(int(end));
            QTemporaryDir dir;
            qputenv("QM_STAND_IN_DIR", dir.path().toLocal8Bit());
            test::writeFile(dir.filePath(QStringLiteral("stream")),
                            end == End::answered ? failure : headOf(4, 64));
            test::writeFile(dir.filePath(QStringLiteral("child")), how);
            if (end != End::answered) test::writeFile(dir.filePath(QStringLiteral("stall")), {});
            SheetImportLimits limits;
            limits.budget.stuckWallMs = end == End::hangs ? 1000 : 3'600'000;
            ChildCancel cancel;
            std::thread user;
            if (end == End::cancelled)
                user = std::thread([&] {
                    while (!QFile::exists(dir.filePath(QStringLiteral("sent"))))
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    cancel.cancel();
                });
            std::string outcome;
            try {
                detail::importWith(QStringLiteral(QM_STAND_IN_READER),
                                   ExcelBytesSource{QByteArray("a\n1\n"), QStringLiteral("s.csv")},
                                   limits, &cancel, nullptr);
                outcome = "read";
            } catch (const ExcelImportCancelled&) {
                outcome = "cancelled";
            } catch (const ExcelParseException& e) {
                outcome = reasonName(e.reason());
            }
            if (user.joinable()) user.join();
            const char* expected[] = {"unreadable", "time limit", "cancelled"};
            EXPECT_EQ(outcome, expected[int(end)]) << row;
            const QByteArray said = test::readFile(dir.filePath(QStringLiteral("child.pid")));
            if (said.startsWith("refused")) {
                EXPECT_EQ(said, "refused: Operation not permitted") << row;
                continue;
            }
            const pid_t child = pid_t(said.toInt());
            ASSERT_GT(child, 0) << row << ": " << said.toStdString();
            // Gone, or dead and waiting for whoever adopted it to reap it.
            const auto ended = [&] {
                const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(child));
                const qsizetype close = stat.lastIndexOf(')');
                return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
            };
            for (int i = 0; i < 500 && !ended(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(ended()) << row;
            if (!ended()) ::kill(child, SIGKILL);
        }
    }
    qunsetenv("QM_STAND_IN_DIR");
}

// Why a file is not read comes back from the reader as it is: an empty file (by path, by its
// bytes, read a piece at a time as a csv file), a loop of links, and a file the system has but
// will not give, each with its path.
TEST(ReaderProcess, WhyAFileIsNotReadComesBackWhole) {
    using Kind = SourceReadError::Kind;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"empty.xlsx", "empty.csv"}) test::writeFile(dir.filePath(name), {});
    const QString loop = dir.filePath(QStringLiteral("loop.xlsx"));
    ASSERT_EQ(::symlink("loop.xlsx", QFile::encodeName(loop).constData()), 0);
    const struct {
        ExcelSource source;
        QString path;
        Kind kind;
    } cases[] = {
        {ExcelPathSource{dir.filePath("empty.xlsx")}, dir.filePath("empty.xlsx"), Kind::empty},
        {ExcelPathSource{dir.filePath("empty.csv")}, dir.filePath("empty.csv"), Kind::empty},
        {ExcelBytesSource{{}, QStringLiteral("a.xlsx")}, QStringLiteral("a.xlsx"), Kind::empty},
        {ExcelPathSource{loop}, loop, Kind::loop},
        {ExcelPathSource{QStringLiteral("/proc/self/mem")}, QStringLiteral("/proc/self/mem"),
         Kind::unreadable},
        {ExcelPathSource{dir.filePath("gone.xlsx")}, dir.filePath("gone.xlsx"), Kind::missing},
    };
    for (const auto& c : cases) {
        try {
            importInChild(c.source, {});
            ADD_FAILURE() << c.path.toStdString() << " read";
        } catch (const SourceReadError& e) {
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.kind(), c.kind) << c.path.toStdString() << ": " << e.what();
        }
    }
}

// The readers' memory follows the process's own control group, v2 or v1, and every group
// above it: the least limit among them.
TEST(ReaderProcess, MemoryFollowsTheProcesssOwnGroup) {
    const struct {
        const char* what;
        QByteArray procSelfCgroup;
        std::vector<std::pair<QString, QByteArray>> files;  // under the root
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"v2, the limit on the group",
         "0::/app/reader\n",
         {{"app/reader/memory.max", "1073741824\n"}, {"app/memory.max", "max\n"}},
         std::int64_t(1) << 30},
        {"v2, the limit on a group above",
         "0::/app/reader\n",
         {{"app/reader/memory.max", "max\n"}, {"app/memory.max", "536870912\n"}},
         std::int64_t(512) << 20},
        {"v2 mounted beside v1",
         "4:memory:/\n0::/u\n",
         {{"unified/u/memory.max", "268435456"}},
         std::int64_t(256) << 20},
        {"v1, the memory controller among others",
         "9:pids:/\n4:cpu,memory:/box/one\n",
         {{"memory/box/one/memory.limit_in_bytes", "805306368\n"},
          {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         std::int64_t(768) << 20},
        {"v1, no limit set",
         "4:memory:/box\n",
         {{"memory/box/memory.limit_in_bytes", "9223372036854771712\n"}},
         std::int64_t(9223372036854771712)},
        {"a group with no file of its own", "0::/gone\n", {}, std::nullopt},
        {"a path that climbs out", "0::/../../etc\n", {{"memory.max", "1024"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        for (const auto& [path, text] : c.files) {
            QDir(root.path()).mkpath(QFileInfo(root.filePath(path)).path());
            test::writeFile(root.filePath(path), text);
        }
        EXPECT_EQ(detail::groupMemoryLimit(c.procSelfCgroup, root.path()), c.expected) << c.what;
    }
    // This process's own: a bound no larger than the machine's memory.
    EXPECT_GE(readersMemoryMb(), readerMemoryMb());
}

// A csv quote that never closes is named by the row it opened in (blank rows counted), when it
// swallows the file from its first row or passes the cap; one in a later row leaves the rows
// read, as Python's csv module reads them.
TEST(ReaderProcess, UnclosedQuoteIsNamed) {
    const struct {
        QByteArray csv;
        std::int64_t capMb;
        std::optional<std::int64_t> row;
    } cases[] = {
        {"\"a,b\n1,2\n", 0, 1},
        {"\n\r\n\"a\"\"b,1\n2,3\n", 0, 3},
        {"a,b\n\"x,1\n2,3\n", 0, std::nullopt},
        {"a,b\n1,2\n\"x,3\n4,5\n", 0, std::nullopt},
        {"a,b\n1,2\n3,\"" + QByteArray(3 << 20, 'z'), 1, 3},
        {"a\"b,c\n" + QByteArray(3 << 20, 'z') + "\n", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        ParseBudget::setDefaultCap(c.capMb << 20);
        try {
            parseBytes(c.csv, QStringLiteral("q.csv"));
            EXPECT_FALSE(c.row) << c.csv.left(20).toStdString();
        } catch (const ExcelParseException& e) {
            if (c.row) {
                EXPECT_EQ(e.reason(), Reason::unclosedQuote) << c.csv.left(20).toStdString();
                EXPECT_EQ(e.limit(), *c.row) << c.csv.left(20).toStdString();
            } else {
                EXPECT_NE(e.reason(), Reason::unclosedQuote) << c.csv.left(20).toStdString();
            }
        }
        ParseBudget::setDefaultCap(0);
    }
}

}  // namespace
}  // namespace qm::sheets
