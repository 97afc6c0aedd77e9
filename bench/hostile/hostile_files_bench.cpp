// Runs one crafted file through the program's own path for its kind and prints the time it
// took (and the process's CPU time), the outcome and the peak memory of the process and of the PDF
// engine it started; files come from make_hostile_files.py.
//
//   hostile_files_bench font <file>      the family-name rewrite of an uploaded font
//   hostile_files_bench svg <file>       a material drawn on the canvas, then as a picture
//   hostile_files_bench picture <file> [algorithm]
//                                        a workbench picture dithered for a 100 x 150 mm label
//   hostile_files_bench picture-bytes <file> [algorithm]
//                                        a label's picture element dithered from its bytes
//   hostile_files_bench picture-view <file>
//                                        a template's picture decoded to be drawn by the editor
//                                        (thumbnails, backgrounds and the crop dialog alike)
//   hostile_files_bench picture-view-4 <file>
//                                        the same on four threads at once
//   hostile_files_bench picture-stored <file>
//                                        a picture decoded as stored: the editor's background
//                                        turn, the workbench's crop of every page
//   hostile_files_bench pick-8 <file>    the file picked eight times for the workbench
//   hostile_files_bench pdf <file>       a PDF opened and every page rendered
//   hostile_files_bench dash <values>    a 40 x 20 mm dashed rectangle of a template, e.g.
//                                        0.000001,0.000001, drawn as the editor draws it
//   hostile_files_bench db-exit <folder> a user database left open until the exit handlers
//   hostile_files_bench template <file>  a template file opened from the template library
//   hostile_files_bench template-draw <file>
//                                        the same, then its page drawn as the editor draws it
//                                        and rendered for print at 8 dots a millimetre
//   hostile_files_bench sheet <file>     a spreadsheet read through the parse pipeline
//   hostile_files_bench sheet-import <file>
//                                        the same as the program reads it: in the reader
//                                        process, under its limits
//   hostile_files_bench text-draw <file> the file's text in a 40 x 10 mm text element of font
//                                        size 5 on a 50 x 30 mm label, past the template's
//                                        limits (as a spreadsheet cell may bring it): drawn
//                                        as the editor draws it and rendered for print
//   hostile_files_bench view-answers <file>
//                                        the file shown by the network picture view (the
//                                        printer and material pictures): the window's longest
//                                        pause while it decodes, from a 5 ms timer
//   hostile_files_bench all <folder> [seconds]
//                                        every known file of the folder, each in a child
//                                        process of its own, stopped after `seconds` (60)
#include <qcoro/qcorotask.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canvas_kit/element_painter.h"
#include "canvas_kit/page_renderer.h"
#include "canvas_kit/shape_painter.h"
#include "core/database/app_database.h"
#include "core/records/pattern_data.h"
#include "editor/files/template_files.h"
#include "element_model/fonts/sfnt_font.h"
#include "element_model/pictures/image_print_render.h"
#include "element_model/pictures/svg_picture.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/process/sheet_import.h"
#include "support/program_setup.h"
#include "widgets/helpers/network_cache_image.h"
#include "widgets/image_picker_util.h"

namespace {

QByteArray readAll(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return f.readAll();
}

std::string font(const QByteArray& bytes) {
    const auto out = qm::model::SfntFont::withFamilyName(bytes, QStringLiteral("Bench Family"));
    return out ? "rewritten, " + std::to_string(out->size()) + " bytes" : "refused";
}

std::string svg(const QByteArray& bytes) {
    qm::model::DrawAttributeItem e;
    e.editType = qm::model::EditType::decal;
    e.size = QSizeF(40, 30);
    qm::model::KELMaterialItem m;
    m.format = qm::model::KELMaterialFormat::svg;
    m.svgOriginalBytes = bytes;
    e.materialItem = m;
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.scale(10, 10);
        qm::canvas::ShowMaterialWidget::paint(painter, e);
    }
    try {
        const QImage image = qm::model::SvgUint8ListToImage::pictureInfoToImage(bytes);
        return "canvas drawn; picture " + std::to_string(image.width()) + " x " +
               std::to_string(image.height());
    } catch (const std::exception& error) {
        return std::string("canvas drawn; picture refused: ") + error.what();
    }
}

// The workbench's default algorithm, or the one named (its catalogue name, e.g. canny).
std::unique_ptr<rj::dithers::DitherAlg> algorithm(const char* name) {
    if (!name) return std::make_unique<rj::dithers::AdaptiveIntegralDither>(15, 0.125);
    for (const auto& info : rj::dithers::DitherTypesExt::all()) {
        if (std::string(info.name) == name) return info.create();
    }
    std::fprintf(stderr, "unknown algorithm %s\n", name);
    std::exit(2);
}

// As the workbench dithers a picture item.
std::string picture(const QByteArray& bytes, const char* name) {
    qm::model::ImagePrintRequest request;
    request.image = rj::models::RjFileImage{bytes, 0, 0, rj::models::RjFileImageType::png};
    request.paperSizeMm = QSizeF(100, 150);
    const auto alg = algorithm(name);
    try {
        const auto result = qm::model::renderImageForPrintSync(*alg, request);
        return "dithered";
    } catch (const std::exception& error) {
        return std::string("refused: ") + error.what();
    }
}

// As a label's picture element is dithered from its bytes (12 dots a millimetre).
std::string pictureBytes(const QByteArray& bytes, const char* name) {
    const auto alg = algorithm(name);
    try {
        const auto result = alg->ditherImageBytes(bytes, QSizeF(100, 150), 12);
        return "dithered";
    } catch (const std::exception& error) {
        return std::string("refused: ") + error.what();
    }
}

// As the editor draws a template's picture; `threads` at once.
std::string pictureView(const QByteArray& bytes, int threads) {
    std::atomic<int> drawn{0};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&, i] {
            // Bytes of their own each, so that the picture cache does not answer.
            QByteArray own = bytes;
            own.detach();
            if (i > 0) own.append(char(i));
            if (!qm::canvas::decodedPicture(own).isNull()) ++drawn;
        });
    }
    for (auto& t : running) t.join();
    std::string out = std::to_string(drawn.load()) + " of " + std::to_string(threads) + " drawn";
    if (drawn.load() < threads) {
        try {
            rj::dithers::PictureCodec::decodeImage(bytes);
        } catch (const std::exception& error) {
            out += std::string(", refused: ") + error.what();
        }
    }
    return out;
}

std::string pictureStored(const QByteArray& bytes) {
    try {
        const cv::Mat mat = rj::dithers::PictureCodec::decode(bytes);
        return "decoded " + std::to_string(mat.cols) + " x " + std::to_string(mat.rows);
    } catch (const std::exception& error) {
        return std::string("refused: ") + error.what();
    }
}

// As the workbench takes picked files: each decoded and scaled on a worker, all at once.
QCoro::Task<std::string> picked(QString path, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << path;
    auto preparing = qm::widgets::getImageNotOverSize(paths);
    const auto prepared = co_await std::move(preparing);
    co_return std::to_string(prepared.size()) + " of " + std::to_string(count) + " taken";
}

QCoro::Task<std::string> pdf(QString path) {
    rj::dithers::PdfUtils utils(path, {});
    try {
        auto rendering = utils.renderAllPdfPages();
        const auto pages = co_await std::move(rendering);
        co_return std::to_string(pages.size()) + " page(s) rendered";
    } catch (const std::exception& error) {
        co_return std::string("refused: ") + error.what();
    }
}

// As the editor, the preview and printing draw a shape element of a template.
std::string dash(const QString& values) {
    qm::model::DrawAttributeItem e;
    e.editType = qm::model::EditType::shape;
    e.size = QSizeF(40, 20);
    qm::model::KELShapeItem s;
    s.shapeType = qm::model::ShapeType::rectangle;
    s.strokeWidth = 0.5;
    s.isDash = true;
    s.dashValues = values;
    e.shapeItem = s;
    QImage canvas(400, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.scale(10, 10);
    qm::canvas::ShowShapeWidget::paint(painter, e);
    return "drawn";
}

QCoro::Task<std::string> dbExit(QString folder) {
    qm::core::AppDatabase::setDatabaseFolder(folder);
    auto db = qm::core::AppDatabase::getInstance(QStringLiteral("bench_user"));
    auto counting = db->run([](QSqlDatabase& d) { return d.tables().size(); });
    const auto tables = co_await std::move(counting);
    co_return std::to_string(tables) + " tables; left open for the exit handlers";
}

// The document drawn as the editor draws its page: every element at 10 pixels a millimetre.
std::string drawn(const qm::model::PatternModel& doc) {
    QImage canvas(600, 400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.scale(10, 10);
    int pictures = 0;
    for (const auto& e : doc.drawInfo) {
        qm::canvas::CanvasCaseItemWidget::paint(painter, e, qm::canvas::ShowItemType::canvas);
        if (e.pictureItem) ++pictures;
    }
    std::string out = "; drawn, " + std::to_string(pictures) + " picture(s)";
    // The print page as the print preview asks for it, at 8 dots a millimetre.
    auto request = qm::canvas::CaptureDataItem::print(
        doc.drawInfo, qm::model::CanvasGeometry::rectangle(doc.canvasInfo.size), 1, 8);
    try {
        const auto page = qm::canvas::CanvasToImageWidget::renderWithPictures(request);
        out += "; printed " + std::to_string(page.canvasImage.width()) + " x " +
               std::to_string(page.canvasImage.height());
    } catch (const std::exception& error) {
        out += std::string("; print refused: ") + error.what();
    }
    return out;
}

// As the template library reads a local template: the capped file read and the document
// parsed on a worker; `draw` then draws it as the editor does.
QCoro::Task<std::string> templateFile(QString path, bool draw = false) {
    const QFileInfo info(path);
    const QString base = info.absolutePath() + QStringLiteral("/bench-template-base");
    qm::editor::TemplateFiles files(base);
    // The record points at the file through a link inside the template folder.
    QDir().mkpath(base + QStringLiteral("/template/bench"));
    const QString link = base + QStringLiteral("/template/bench/pattern_data.json");
    QFile::remove(link);
    QFile::link(info.absoluteFilePath(), link);
    qm::core::PatternData record;
    record.lTemplatePath = QStringLiteral("template/bench/pattern_data.json");
    record.lImagePath = QStringLiteral("template/bench/pattern_pic.png");
    std::string outcome;
    try {
        auto reading = files.patternModelToData(record);
        const auto doc = co_await std::move(reading);
        outcome =
            doc ? "opened, " + std::to_string(doc->drawInfo.size()) + " elements" : "no document";
        if (doc && draw) outcome += drawn(*doc);
    } catch (const qm::editor::TemplateTooLargeError& error) {
        outcome = std::string("refused: ") + error.what();
    } catch (const std::exception& error) {
        outcome = std::string("not read: ") + error.what();
    }
    QDir(base).removeRecursively();
    co_return outcome;
}

// A text element holding the bytes as UTF-8, drawn and printed as a template's would be.
std::string textDraw(const QByteArray& bytes) {
    qm::model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(50, 30);
    qm::model::DrawAttributeItem e;
    e.editType = qm::model::EditType::text;
    e.size = QSizeF(40, 10);
    e.origin = QPointF(5, 10);
    qm::model::KELTextItem t;
    t.content = QString::fromUtf8(bytes);
    t.textStyle.fontSize = 5;
    t.sizeCalcMode = qm::model::TextCalcMode::scaled;
    e.textItem = t;
    doc.drawInfo.append(e);
    return std::to_string(t.content.size()) + " characters" + drawn(doc);
}

// The network picture view shows the file while a 5 ms timer runs on the window's thread:
// the longest gap between its ticks is the longest the window could not answer.
QCoro::Task<std::string> viewAnswers(QString path) {
    qm::widgets::NetworkCacheImage view(
        {.url = QStringLiteral("https://cdn.invalid/bench"),
         .format = qm::widgets::ImageFormat::raster,
         .getFile = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; }});
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    tick.start(5);
    QEventLoop loop;
    QObject::connect(&view, &qm::widgets::NetworkCacheImage::settled, &loop, &QEventLoop::quit);
    if (view.state() == qm::widgets::NetworkCacheImage::State::pending) loop.exec();
    longest = std::max(longest, since.elapsed());
    const char* state =
        view.state() == qm::widgets::NetworkCacheImage::State::shown ? "shown" : "placeholder";
    co_return std::string(state) + ", the window's longest pause " + std::to_string(longest) +
        " ms";
}

// As the spreadsheet list reads a picked file (on its worker).
std::string sheet(const QString& path) {
    try {
        const auto sheets = qm::sheets::parseSource(qm::sheets::ExcelPathSource{path});
        // What the result cache counts the result as.
        return std::to_string(sheets.size()) + " sheet(s) read, counted as " +
               std::to_string(qm::sheets::footprintOf(sheets) >> 10) + " KB";
    } catch (const std::exception& error) {
        return std::string("refused: ") + error.what();
    }
}

// As the program reads a picked file: in the reader process, under its limits.
std::string sheetImport(const QString& path) {
    qm::sheets::SheetImportCost cost;
    std::string outcome;
    try {
        const auto sheets = qm::sheets::importInChild(
            qm::sheets::ExcelPathSource{path}, qm::sheets::SheetImportLimits{}, nullptr, &cost);
        outcome = std::to_string(sheets.size()) + " sheet(s) read, counted as " +
                  std::to_string(qm::sheets::footprintOf(sheets) >> 10) + " KB";
    } catch (const std::exception& error) {
        outcome = std::string("refused: ") + error.what();
    }
    return outcome + "; the reader: cpu " + std::to_string(cost.cpuMs) + " ms, peak " +
           std::to_string(cost.peakKb >> 10) + " MB, progress " +
           std::to_string(cost.progress >> 20) + " MB, longest without progress " +
           std::to_string(cost.longestQuietCpuMs) + " ms of cpu";
}

// The files make_hostile_files.py writes, each with the path it goes through.
struct KnownFile {
    const char* name;
    const char* kind;
};
constexpr KnownFile kKnownFiles[] = {
    {"declares-8000x8000.png", "picture-view"},
    {"largest-5181x5181.png", "picture"},
    {"bomb-2gb.svgz", "svg"},
    {"tables-16000.ttf", "font"},
    {"tables-65535.ttf", "font"},
    {"rgba16-8000x8000.png", "picture-stored"},
    {"rgba16-5000x5000.png", "picture-stored"},
    {"palette-8000x8000.png", "picture-view"},
    {"rle8-8000x8000.bmp", "picture-view"},
    {"gif-8000x8000.gif", "picture-view"},
    {"ycbcr-8000x8000.jpg", "picture-view"},
    {"scan-bomb-progressive.jpg", "picture-view"},
    {"scan-bomb-progressive.jpg", "picture-stored"},
    {"scans-300-8000x8000.jpg", "picture-view"},
    {"scans-300-8000x8000.jpg", "view-answers"},
    {"rgb-60000x1000.png", "picture-view"},
    {"rgb-60000x1000.png", "view-answers"},
    {"external-image.svg", "svg"},
    {"objstm-60-pairs-60mb.pdf", "pdf"},
    {"objstm-300-pairs-60mb.pdf", "pdf"},
    {"objstm-20-streams-64mb.pdf", "pdf"},
    {"objstm-200-streams-64mb.pdf", "pdf"},
    {"template-2-pictures-8000.json", "template-draw"},
    {"template-8-pictures-8000.json", "template"},
    {"template-1m-elements.json", "template"},
    {"template-20m-zeros.json", "template"},
    {"template-40x1m-zeros.json", "template"},
    {"template-word-1mb.json", "template-draw"},
    {"template-word-64k.json", "template-draw"},
    {"template-4m-newlines.json", "template-draw"},
    {"template-65536-newlines.json", "template-draw"},
    {"template-4-texts-64k.json", "template-draw"},
    {"template-20-texts-64k.json", "template-draw"},
    {"template-bidi-64k.json", "template-draw"},
    {"template-4-bidi-64k.json", "template-draw"},
    {"template-serial-prefix-20m.json", "template-draw"},
    {"template-date-format-20m.json", "template-draw"},
    {"template-serial-bidi-suffix-1.5m.json", "template-draw"},
    {"template-serial-3x64k.json", "template-draw"},
    {"template-4-dates-64k.json", "template-draw"},
    {"template-4-serial-bidi-64k.json", "template-draw"},
    {"template-canvas-1e308.json", "template-draw"},
    {"template-canvas-1000mm.json", "template-draw"},
    {"text-word-1mb.txt", "text-draw"},
    {"text-4m-newlines.txt", "text-draw"},
    {"lying-zip-sizes.xlsx", "sheet"},
    {"unused-huge-entry.xlsx", "sheet"},
    {"deep-xml-nesting.xlsx", "sheet"},
    {"rows-1m-10-columns.csv", "sheet"},
    {"sheets-2000-one-part.xlsx", "sheet"},
    {"zip-many-cells-30m.xlsx", "sheet"},
    {"sst-10m-entries.xlsx", "sheet"},
    {"csv-unclosed-quote-100MB.csv", "sheet"},
    {"ods-text-s-many.ods", "sheet"},
    {"csv-sparse-200k-200.csv", "sheet"},
    {"attributes-100MB.xlsx", "sheet-import"},
    {"attributes-250MB.xlsx", "sheet-import"},
    {"attributes-1000MB.xlsx", "sheet-import"},
    {"utf16-shared-strings-900MB.xlsx", "sheet-import"},
    {"utf16-spaces-1000MB.xlsx", "sheet-import"},
    {"comment-then-250m-elements.xlsx", "sheet-import"},
    {"names-400-one-part.xlsx", "sheet-import"},
    {"open-root-tag-4MB.xlsx", "sheet-import"},
    {"open-root-tag-16MB.xlsx", "sheet-import"},
    {"open-root-tag-64MB.xlsx", "sheet-import"},
    {"formula-3-sheets-300k.xlsx", "sheet-import"},
};

// Each known file of the folder in a child process of its own: its line, or that it was
// stopped at the time limit.
int runAll(const char* self, const QString& folder, int seconds) {
    int missing = 0;
    for (const KnownFile& f : kKnownFiles) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(f.name);
        if (!QFileInfo::exists(path)) {
            ++missing;
            continue;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QString::fromLocal8Bit(self), {QLatin1String(f.kind), path});
        if (!child.waitForFinished(seconds * 1000)) {
            child.kill();
            child.waitForFinished();
            std::printf("%s %s: stopped after %d s\n", f.kind, qPrintable(path), seconds);
        } else {
            std::printf("%s", child.readAllStandardOutput().constData());
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                std::printf("%s %s: ended with %s %d\n", f.kind, qPrintable(path),
                            child.exitStatus() == QProcess::NormalExit ? "code" : "crash",
                            child.exitCode());
        }
        std::fflush(stdout);
    }
    if (missing) std::printf("%d file(s) not in %s\n", missing, qPrintable(folder));
    return 0;
}

// The highest peak, in MB, of the child processes still running: the PDF engine stays for
// the next call, so the process's own count of ended children misses it.
long livingChildrenPeakMb() {
    long most = 0;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (name) state ppid ...: the name may hold spaces, so after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[1] != self) continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& l : status.readAll().split('\n')) {
            if (l.startsWith("VmHWM:"))
                most = std::max(most, l.mid(6).trimmed().split(' ').first().toLong() / 1024);
        }
    }
    return most;
}

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(
            stderr,
            "usage: %s "
            "font|svg|picture|picture-bytes|picture-view|picture-view-4|picture-stored|pick-8|"
            "pdf|dash|db-exit|template|template-draw|text-draw|view-answers|sheet <file>\n"
            "       %s all <folder> [seconds]\n",
            argv[0], argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (std::string(argv[1]) == "all") {
        QCoreApplication core(argc, argv);
        return runAll(argv[0], QString::fromLocal8Bit(argv[2]),
                      argc == 4 ? std::atoi(argv[3]) : 60);
    }
    // Left to the exit handlers on purpose for db-exit: the database outlives it there.
    // Widgets for the views; the rest needs no more than Qt Gui.
    static QGuiApplication* app = std::string(argv[1]) == "view-answers"
                                      ? new QApplication(argc, argv)
                                      : new QGuiApplication(argc, argv);
    (void)app;
    const std::string kind = argv[1];
    QElapsedTimer timer;
    timer.start();
    std::string outcome;
    if (kind == "font") {
        outcome = font(readAll(argv[2]));
    } else if (kind == "svg") {
        outcome = svg(readAll(argv[2]));
    } else if (kind == "picture") {
        outcome = picture(readAll(argv[2]), argc == 4 ? argv[3] : nullptr);
    } else if (kind == "picture-bytes") {
        outcome = pictureBytes(readAll(argv[2]), argc == 4 ? argv[3] : nullptr);
    } else if (kind == "picture-view") {
        outcome = pictureView(readAll(argv[2]), 1);
    } else if (kind == "picture-view-4") {
        outcome = pictureView(readAll(argv[2]), 4);
    } else if (kind == "picture-stored") {
        outcome = pictureStored(readAll(argv[2]));
    } else if (kind == "pick-8") {
        outcome = QCoro::waitFor(picked(QString::fromLocal8Bit(argv[2]), 8));
    } else if (kind == "pdf") {
        outcome = QCoro::waitFor(pdf(QString::fromLocal8Bit(argv[2])));
    } else if (kind == "dash") {
        outcome = dash(QString::fromLocal8Bit(argv[2]));
    } else if (kind == "template") {
        outcome = QCoro::waitFor(templateFile(QString::fromLocal8Bit(argv[2])));
    } else if (kind == "template-draw") {
        outcome = QCoro::waitFor(templateFile(QString::fromLocal8Bit(argv[2]), true));
    } else if (kind == "text-draw") {
        outcome = textDraw(readAll(argv[2]));
    } else if (kind == "view-answers") {
        outcome = QCoro::waitFor(viewAnswers(QString::fromLocal8Bit(argv[2])));
    } else if (kind == "sheet") {
        outcome = sheet(QString::fromLocal8Bit(argv[2]));
    } else if (kind == "sheet-import") {
        outcome = sheetImport(QString::fromLocal8Bit(argv[2]));
    } else if (kind == "db-exit") {
        outcome = QCoro::waitFor(dbExit(QString::fromLocal8Bit(argv[2])));
    } else {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 2;
    }
    const long long ms = timer.elapsed();
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto msOf = [](const timeval& t) {
        return (long long)t.tv_sec * 1000 + t.tv_usec / 1000;
    };
    std::printf(
        "%s %s: %s in %lld ms (cpu %lld ms), peak %ld MB (child processes: running %ld MB, "
        "ended %ld MB)\n",
        argv[1], argv[2], outcome.c_str(), ms, msOf(self.ru_utime) + msOf(self.ru_stime),
        self.ru_maxrss / 1024, livingChildrenPeakMb(), children.ru_maxrss / 1024);
    std::fflush(stdout);
    return 0;
}
