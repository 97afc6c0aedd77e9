// One stored stream is inflated once, whatever the central directory says of it: names that
// share a local header read it once, and entries whose stored bytes overlap otherwise, names
// of one header that read it in different ways, or a local header of another name, make a
// damaged archive, refused before a byte is inflated. A local header that differs from its
// central entry only in checksum, sizes or compression is read by the central entry, as
// Python's zipfile reads it.

#include "spreadsheet/readers/zip_archive.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "bomb_zip.h"
#include "readers_test_support.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/process/sheet_import.h"
#include "spreadsheet/readers/table_decoder.h"
#include "spreadsheet/readers/xlsx_zip_strategy.h"

namespace qm::sheets {
namespace {

using test::BombEntry;

const QByteArray kZipNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// workbook.xml and its rels naming sheets S1 … Sn of worksheets/sheet1.xml … sheetn.xml.
std::vector<BombEntry> zipTestBook(int sheets) {
    QByteArray book = "<workbook xmlns:r=\"" + kZipNs + "\"><sheets>";
    QByteArray rels = "<Relationships>";
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kZipNs +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    return {{"xl/workbook.xml", book + "</sheets></workbook>", {}, 0, {}},
            {"xl/_rels/workbook.xml.rels", rels + "</Relationships>", {}, 0, {}}};
}

const QByteArray kZipRows =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
const QByteArray kZipEnd = "</sheetData></worksheet>";

// A bombZip archive taken apart by its central records, to be edited and put together again.
// Every record bombZip writes has its sizes in a Zip64 field: size, then compressed size.
struct ZipParts {
    QByteArray data;  // the local headers and their data
    std::vector<QByteArray> records;
    QByteArray end;

    explicit ZipParts(const QByteArray& zip) {
        const qsizetype eocd = zip.lastIndexOf("PK\x05\x06");
        const qsizetype start = qsizetype(u32(zip, eocd + 16));
        data = zip.left(start);
        for (qsizetype at = start; at < eocd;) {
            const qsizetype n = u16(zip, at + 28), m = u16(zip, at + 30), k = u16(zip, at + 32);
            records.push_back(zip.mid(at, 46 + n + m + k));
            at += 46 + n + m + k;
        }
        end = zip.mid(eocd, 22);
    }
    static std::uint32_t u16(const QByteArray& b, qsizetype at) {
        return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
    }
    static std::uint32_t u32(const QByteArray& b, qsizetype at) {
        return u16(b, at) | u16(b, at + 2) << 16;
    }
    static void put(QByteArray& b, qsizetype at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = char(v >> (8 * i));
    }
    // The record of the entry named `name`.
    QByteArray& record(const QByteArray& name) {
        for (QByteArray& r : records)
            if (r.mid(46, u16(r, 28)) == name) return r;
        throw std::logic_error("no such entry");
    }
    static std::uint64_t compSize(const QByteArray& r) {
        const qsizetype at = 46 + u16(r, 28) + 12;
        return std::uint64_t(u32(r, at)) | std::uint64_t(u32(r, at + 4)) << 32;
    }
    static void setCompSize(QByteArray& r, std::uint64_t v) { put(r, 46 + u16(r, 28) + 12, v, 8); }
    // The record again under another name.
    static QByteArray renamed(const QByteArray& r, const QByteArray& name) {
        const qsizetype n = u16(r, 28);
        QByteArray out = r.left(46) + name + r.mid(46 + n);
        put(out, 28, std::uint64_t(name.size()), 2);
        return out;
    }
    // Sizes and checksum after the data (general purpose flag bit 3), in the local header at
    // the record's offset and in the record.
    void deferSizes(QByteArray& r) {
        put(r, 8, u16(r, 8) | 0x08, 2);
        const qsizetype local = qsizetype(u32(r, 42));
        put(data, local + 6, u16(data, local + 6) | 0x08, 2);
    }
    QByteArray whole() const {
        QByteArray central;
        for (const QByteArray& r : records) central += r;
        QByteArray e = end;
        put(e, 8, records.size(), 2);
        put(e, 10, records.size(), 2);
        put(e, 12, std::uint64_t(central.size()), 4);
        put(e, 16, std::uint64_t(data.size()), 4);
        return data + central + e;
    }
};

// Two sheets, the first's sizes after its data and its compressed size grown by `extra`, so
// that its bytes run that far into the second's header.
QByteArray firstSheetGrownBy(int extra) {
    std::vector<BombEntry> entries = zipTestBook(2);
    entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
    entries.push_back({"xl/worksheets/sheet2.xml", kZipRows, {}, 0, kZipEnd});
    ZipParts zip(test::bombZip(entries));
    QByteArray& r = zip.record("xl/worksheets/sheet1.xml");
    zip.deferSizes(r);
    ZipParts::setCompSize(r, ZipParts::compSize(r) + extra);
    return zip.whole();
}

// A hostile file: 24 names over one stream of 500 MiB of blanks, each central record of
// another compressed size. `defer`: the sizes in data descriptors, so that no local header
// tells them apart.
QByteArray namesOverOneStream(bool defer) {
    std::vector<BombEntry> entries = zipTestBook(24);
    entries.push_back(
        {"xl/worksheets/sheet1.xml", kZipRows, QByteArray(1 << 16, ' '), 8000, kZipEnd});
    ZipParts zip(test::bombZip(entries));
    QByteArray& first = zip.record("xl/worksheets/sheet1.xml");
    if (defer) zip.deferSizes(first);
    const QByteArray model = first;
    for (int i = 2; i <= 24; ++i) {
        QByteArray r =
            ZipParts::renamed(model, "xl/worksheets/sheet" + QByteArray::number(i) + ".xml");
        ZipParts::setCompSize(r, ZipParts::compSize(model) - std::uint64_t(i));
        zip.records.push_back(r);
    }
    return zip.whole();
}

struct ZipShape {
    const char* what;
    std::function<QByteArray()> file;
    const char* damage;  // what the refusal says; null when the archive opens
};

const ZipShape kShapes[] = {
    {"an ordinary archive",
     [] {
         return test::zipOf({{"a.xml", "<a/>"}, {"b.xml", "<b/>"}});
     },
     nullptr},
    {"names sharing one local header, all alike",
     [] {
         std::vector<BombEntry> entries = zipTestBook(3);
         entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
         ZipParts zip(test::bombZip(entries));
         const QByteArray model = zip.record("xl/worksheets/sheet1.xml");
         for (const QByteArray n : {"2", "3"})
             zip.records.push_back(ZipParts::renamed(model, "xl/worksheets/sheet" + n + ".xml"));
         return zip.whole();
     },
     nullptr},
    {"24 names over one stream, sizes in the local header",
     [] { return namesOverOneStream(false); }, "overlap"},
    {"24 names over one stream, sizes after the data", [] { return namesOverOneStream(true); },
     "overlap"},
    {"an entry whose bytes run into the next entry's header", [] { return firstSheetGrownBy(10); },
     "overlap"},
    {"an entry whose bytes end one byte into the next", [] { return firstSheetGrownBy(1); },
     "overlap"},
    {"an entry whose bytes end just before the next", [] { return firstSheetGrownBy(0); }, nullptr},
    {"a second entry pointing into the first one's data",
     [] {
         std::vector<BombEntry> entries = zipTestBook(1);
         entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
         ZipParts zip(test::bombZip(entries));
         QByteArray r = ZipParts::renamed(zip.record("xl/worksheets/sheet1.xml"), "x.xml");
         ZipParts::put(r, 42, ZipParts::u32(r, 42) + 40, 4);
         zip.records.push_back(r);
         return zip.whole();
     },
     "no local header"},
    {"a local header of another name",
     [] {
         std::vector<BombEntry> entries = zipTestBook(1);
         entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
         ZipParts zip(test::bombZip(entries));
         const qsizetype at = zip.data.indexOf("xl/worksheets/sheet1.xml");
         zip.data[at + 19] = '9';
         return zip.whole();
     },
     "names another"},
    {"names sharing one local header, one of them stored",
     [] {
         std::vector<BombEntry> entries = zipTestBook(2);
         entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
         ZipParts zip(test::bombZip(entries));
         QByteArray r =
             ZipParts::renamed(zip.record("xl/worksheets/sheet1.xml"), "xl/worksheets/sheet2.xml");
         ZipParts::put(r, 10, 0, 2);
         zip.records.push_back(r);
         return zip.whole();
     },
     "overlap"},
    {"names sharing one local header, one of another checksum",
     [] {
         std::vector<BombEntry> entries = zipTestBook(2);
         entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
         ZipParts zip(test::bombZip(entries));
         QByteArray r =
             ZipParts::renamed(zip.record("xl/worksheets/sheet1.xml"), "xl/worksheets/sheet2.xml");
         ZipParts::put(r, 16, ZipParts::u32(r, 16) ^ 1, 4);
         zip.records.push_back(r);
         return zip.whole();
     },
     "overlap"},
};

TEST(ZipArchive, OneStreamIsReadOnce) {
    for (const ZipShape& s : kShapes) {
        QString why;
        const QByteArray file = s.file();
        const auto zip = ZipArchive::open(file, &why);
        if (!s.damage) {
            EXPECT_TRUE(zip) << s.what << ": " << why.toStdString();
            EXPECT_TRUE(why.isEmpty()) << s.what;
            continue;
        }
        EXPECT_FALSE(zip) << s.what;
        EXPECT_TRUE(why.startsWith(u"a damaged archive: ")) << s.what << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(s.damage))) << s.what << ": " << why.toStdString();
        // Both readers refuse it in words, before a byte is inflated.
        ParseBudget budget;
        try {
            TableDecoder::decodeArchive(file, budget, true);
            ADD_FAILURE() << s.what << ": decoded";
        } catch (const TableDecoderError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), why) << s.what;
        }
        EXPECT_EQ(budget.inflated(), 0) << s.what;
        EXPECT_THROW(XlsxZipStrategy().parseAllSheets(file, QStringLiteral("z.xlsx"), budget),
                     std::runtime_error)
            << s.what;
        EXPECT_EQ(budget.inflated(), 0) << s.what;
        try {
            parseBytes(file, QStringLiteral("z.xlsx"));
            ADD_FAILURE() << s.what << ": parsed";
        } catch (const ExcelParseException& e) {
            EXPECT_TRUE(e.message().contains(u"a damaged archive")) << s.what;
        }
    }
}

// What Python's zipfile writes opens, entries read back as written: to a file, to a stream
// (sizes in data descriptors after the data) and with Zip64 fields forced.
TEST(ZipArchive, PeersArchivesOpen) {
    const QString script = QStringLiteral(
        "import io, sys, zipfile\n"
        "mode = sys.argv[1]\n"
        "out = sys.stdout.buffer if mode == 'stream' else io.BytesIO()\n"
        "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for name, text in [('a.xml', '<a>1</a>'), ('b/c.xml', '<c/>' * 1000),\n"
        "                       ('d.xml', '')]:\n"
        "        with z.open(name, 'w', force_zip64=(mode == 'zip64')) as f:\n"
        "            f.write(text.encode())\n"
        "if mode != 'stream':\n"
        "    sys.stdout.buffer.write(out.getvalue())\n");
    for (const char* mode : {"file", "stream", "zip64"}) {
        const QByteArray file =
            test::runPython(QStringLiteral("-c"), {script, QString::fromLatin1(mode)});
        ASSERT_FALSE(file.isEmpty()) << mode;
        QString why;
        const auto zip = ZipArchive::open(file, &why);
        ASSERT_TRUE(zip) << mode << ": " << why.toStdString();
        ParseBudget budget;
        EXPECT_EQ(zip->read(QStringLiteral("a.xml"), budget), QByteArray("<a>1</a>")) << mode;
        EXPECT_EQ(zip->read(QStringLiteral("b/c.xml"), budget), QByteArray("<c/>").repeated(1000))
            << mode;
        EXPECT_EQ(zip->read(QStringLiteral("d.xml"), budget), QByteArray()) << mode;
        EXPECT_EQ(zip->firstWithSameData(QStringLiteral("d.xml")), QStringLiteral("d.xml"));
    }
}

// A local header that says other than its central entry of the checksum, the sizes or the
// compression, as some writers leave it: the entry is read by its central entry, its bytes
// those Python's zipfile reads, and the workbook opens with its cells.
TEST(ZipArchive, LocalHeadersAreReadByTheirCentralEntry) {
    // Offsets in a local header: compression 8, checksum 14, compressed size 18, size 22.
    const struct {
        const char* what;
        std::vector<std::pair<int, std::uint32_t>> edits;  // offset, value (XORed for sums)
        bool descriptorFlag;  // sizes said to follow the data, in the local header only
    } cases[] = {
        {"another checksum", {{14, 1}}, false},
        {"no sizes", {{18, 0}, {22, 0}}, false},
        {"other sizes", {{18, 7}, {22, 9}}, false},
        {"stored, not deflated", {{8, 0}}, false},
        {"all of them", {{8, 0}, {14, 0xFFFF}, {18, 3}, {22, 3}}, false},
        {"sizes said to follow the data", {{14, 0}, {18, 0}, {22, 0}}, true},
    };
    const QString script = QStringLiteral(
        "import base64, json, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(json.dumps({n: base64.b64encode(z.read(n)).decode() for n in z.namelist()}))\n");
    QTemporaryDir dir;
    for (const auto& c : cases) {
        std::vector<BombEntry> entries = zipTestBook(1);
        entries.push_back({"xl/worksheets/sheet1.xml", kZipRows, {}, 0, kZipEnd});
        ZipParts zip(test::bombZip(entries));
        const QByteArray& r = zip.record("xl/worksheets/sheet1.xml");
        const qsizetype local = qsizetype(ZipParts::u32(r, 42));
        for (const auto& [at, v] : c.edits) {
            const int width = at == 8 ? 2 : 4;
            const std::uint64_t old = width == 2 ? ZipParts::u16(zip.data, local + at)
                                                 : ZipParts::u32(zip.data, local + at);
            ZipParts::put(zip.data, local + at, at == 14 ? old ^ v : v, width);
        }
        if (c.descriptorFlag)
            ZipParts::put(zip.data, local + 6, ZipParts::u16(zip.data, local + 6) | 0x08, 2);
        const QByteArray file = zip.whole();
        const QString path = dir.filePath(QStringLiteral("local.zip"));
        test::writeFile(path, file);
        const Json peer = Json::parse(
            test::runPython(QStringLiteral("-c"), {script, path}).toStdString(), nullptr, false);
        ASSERT_TRUE(peer.is_object() && peer.size() == 3) << c.what;
        QString why;
        const auto archive = ZipArchive::open(file, &why);
        ASSERT_TRUE(archive) << c.what << ": " << why.toStdString();
        for (const auto& [name, data] : peer.items()) {
            ParseBudget budget;
            const auto got = archive->read(QString::fromStdString(name), budget);
            ASSERT_TRUE(got) << c.what << ": " << name;
            EXPECT_EQ(*got,
                      QByteArray::fromBase64(QByteArray::fromStdString(data.get<std::string>())))
                << c.what << ": " << name;
        }
        const auto sheets = parseBytes(file, QStringLiteral("local.xlsx"));
        ASSERT_EQ(sheets.size(), 1) << c.what;
        EXPECT_EQ(sheets[0].headers, QStringList{"1"}) << c.what;
        EXPECT_EQ(sheets[0].rows.value(0), QStringList{"2"}) << c.what;
    }
}

// Names sharing a header, all alike, are one part: each sheet opens with the same rows.
TEST(ZipArchive, NamesOfOneHeaderShareTheirPart) {
    QString why;
    const QByteArray file = kShapes[1].file();
    const auto zip = ZipArchive::open(file, &why);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->firstWithSameData(QStringLiteral("xl/worksheets/sheet3.xml")),
              QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(zip->firstWithSameData(QStringLiteral("xl/workbook.xml")),
              QStringLiteral("xl/workbook.xml"));
    const auto sheets = parseBytes(file, QStringLiteral("shared.xlsx"));
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[2].name, "S3");
    EXPECT_EQ(sheets[2].rows.value(0), QStringList{"2"});
}

// The hostile file through the program's road: refused as damaged, within a few seconds of
// the reader's processor time where inflating it 24 times took minutes.
TEST(ZipArchive, TheReaderRefusesNamesOverOneStream) {
    for (const bool defer : {false, true}) {
        const QByteArray file = namesOverOneStream(defer);
        EXPECT_LT(file.size(), 1 << 20);
        SheetImportCost cost;
        try {
            importInChild(ExcelBytesSource{file, QStringLiteral("names.xlsx")}, {}, nullptr, &cost);
            ADD_FAILURE() << "read";
        } catch (const ExcelParseException& e) {
            EXPECT_EQ(e.reason(), ExcelParseException::Reason::unreadable) << defer;
            EXPECT_TRUE(e.message().contains(u"a damaged archive")) << e.message().toStdString();
        }
        EXPECT_LT(cost.cpuMs, 5'000) << defer;
    }
}

}  // namespace
}  // namespace qm::sheets
