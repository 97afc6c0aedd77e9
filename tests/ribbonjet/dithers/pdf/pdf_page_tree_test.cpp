// Files whose page tree leads back to itself are refused before the PDF engine sees them (the
// engine never returns on them); ordinary files, with and without object streams (qpdf as the
// outside writer), still open.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "pdf_fixtures.h"
#include "ribbonjet/dithers/pdf/pdf_page_tree_scan.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "support/await_task.h"
#include "support/gui_app.h"
#include "support/outside_tool.h"

using namespace rj::dithers;
using qm::test::awaitTask;

namespace {

const bool kGuiForPdfPageTreeTest = (qm::test::guiApp(), true);

// A PDF of the given objects (numbered from 1, object 1 the catalog) with a correct cross
// reference table.
QByteArray pdfOf(const QList<QByteArray>& objects) {
    QByteArray out("%PDF-1.7\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Objects packed into one Flate object stream, as object 9.
QByteArray objectStream(const QList<std::pair<int, QByteArray>>& packed) {
    QByteArray header, body;
    for (const auto& [num, text] : packed) {
        header += QByteArray::number(num) + " " + QByteArray::number(body.size()) + " ";
        body += text + "\n";
    }
    const QByteArray data = header + body;
    const QByteArray zipped = qCompress(data).mid(4);  // the zlib stream without Qt's length
    return "<< /Type /ObjStm /N " + QByteArray::number(packed.size()) + " /First " +
           QByteArray::number(header.size()) + " /Filter /FlateDecode /Length " +
           QByteArray::number(zipped.size()) + " >>\nstream\n" + zipped + "\nendstream";
}

// An object stream of `data` as it stands (its header of object numbers and offsets included).
QByteArray rawObjectStream(int count, qsizetype first, const QByteArray& data) {
    const QByteArray zipped = qCompress(data, 1).mid(4);
    return "<< /Type /ObjStm /N " + QByteArray::number(count) + " /First " +
           QByteArray::number(first) + " /Filter /FlateDecode /Length " +
           QByteArray::number(zipped.size()) + " >>\nstream\n" + zipped + "\nendstream";
}

const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";

struct Case {
    const char* name;
    QByteArray pdf;
    bool cycle;
};

std::vector<Case> cases() {
    return {
        {"pages names itself", pdfOf({kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}),
         true},
        {"two nodes name each other",
         pdfOf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 1 >>", kPage}),
         true},
        {"kids array as its own object",
         pdfOf({kCatalog, "<< /Type /Pages /Kids 3 0 R /Count 1 >>", "[2 0 R]"}), true},
        {"cycle inside an object stream",
         pdfOf({kCatalog, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>", kPage, "null", "null",
                "null", "null", "null",
                objectStream({{5, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"}})}),
         true},
        {"a later definition mends the tree",
         pdfOf({kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", kPage}) +
             "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
         false},
        {"a page shared by two parents",
         pdfOf({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>", kPage}),
         false},
        {"no objects at all", QByteArray("%PDF-1.4\nnothing here\n"), false},
        {"damaged object stream",
         pdfOf({kCatalog,
                "<< /Type /ObjStm /N 3 /First 9 /Filter "
                "/FlateDecode >>\nstream\nxx\nendstream"}),
         false},
    };
}

TEST(PdfPageTree, CyclesAreFoundWhereverTheTreeIsStored) {
    for (const auto& c : cases()) EXPECT_EQ(PdfPageTreeScan::hasCycle(c.pdf), c.cycle) << c.name;
}

// Files whose object streams cost much to look into: the check gives up within its bounds and
// leaves them to the engine, instead of taking the memory and time they ask for.
TEST(PdfPageTree, HostileObjectStreamsStayWithinTheScanBounds) {
    // 300 pairs of entries whose offsets alternate 0 and 15 MB: each copied out whole took
    // 4.5 GB (with 60 MB, as the fuzz seed has it, 18 GB).
    const qsizetype far = 15 * 1024 * 1024;
    QByteArray header;
    for (int k = 0; k < 600; ++k)
        header += QByteArray::number(10 + k) + " " + QByteArray::number(k % 2 ? far : 0) + " ";
    QByteArray data = header + QByteArray(far + 16, ' ');
    const QByteArray overlapping = pdfOf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>",
                                          rawObjectStream(600, header.size(), data)});
    data.clear();
    EXPECT_LT(overlapping.size(), 100 * 1024);
    EXPECT_FALSE(PdfPageTreeScan::hasCycle(overlapping));

    // Twenty streams of 16 MB each once inflated (320 MB in all): the check stops once 64 MB
    // came out and leaves the file to the engine's limits.
    const QByteArray big =
        rawObjectStream(1, 2, "5 " + QByteArray(16 * 1024 * 1024 - 16, ' ') + "<< >>");
    QList<QByteArray> objects{kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    for (int k = 0; k < 20; ++k) objects << big;
    EXPECT_FALSE(PdfPageTreeScan::hasCycle(pdfOf(objects)));
    // A cycle beside two such streams is within the bounds and found.
    EXPECT_TRUE(PdfPageTreeScan::hasCycle(
        pdfOf({kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", big, big})));
}

TEST(PdfPageTree, TheRendererRefusesACyclicTreeWithAClearError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases()) {
        if (!c.cycle) continue;
        const QString path = dir.filePath(QStringLiteral("cyclic.pdf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.pdf);
        f.close();
        PdfUtils pdf(path, {});
        const auto result = awaitTask(pdf.pageCount());
        ASSERT_TRUE(result.finished) << c.name;
        const auto error = result.errorAs<PdfError>();
        ASSERT_TRUE(error.has_value()) << c.name << ": opened";
        EXPECT_NE(std::string(error->what()).find("page tree refers to itself"), std::string::npos)
            << c.name << ": " << error->what();
    }
}

TEST(PdfPageTree, OrdinaryFilesStillOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    auto draw = [](QPainter& p) {
        p.fillRect(rj::dithers::test_support::mm(10, 10, 30, 20), Qt::black);
    };
    ASSERT_TRUE(rj::dithers::test_support::writePdf(plain, {{QPageSize(QPageSize::A4), draw},
                                                            {QPageSize(QPageSize::A6), draw},
                                                            {QPageSize(QPageSize::A5), draw}}));
    // qpdf rewrites it with the objects packed into compressed object streams.
    const QString packed = dir.filePath(QStringLiteral("packed.pdf"));
    ASSERT_EQ(qm::test::executeTool(QStringLiteral("qpdf"),
                                    {QStringLiteral("--object-streams=generate"), plain, packed}),
              0);
    for (const QString& path : {plain, packed}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(PdfPageTreeScan::hasCycle(bytes)) << path.toStdString();
        PdfUtils pdf(path, {});
        EXPECT_EQ(awaitTask(pdf.pageCount()).value, 3) << path.toStdString();
    }
    // The packed file really holds its page tree in an object stream.
    QFile f(packed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("/ObjStm"));
    EXPECT_FALSE(bytes.contains("/Kids"));
}

}  // namespace
