// Runs one crafted file through the program's own path for its kind and prints the time it
// took and the outcome. Run under /usr/bin/time -v for the peak memory; files come from
// make_hostile_files.py.
//
//   hostile_files_bench font <file>      the family-name rewrite of an uploaded font
//   hostile_files_bench svg <file>       a material drawn on the canvas, then as a picture
//   hostile_files_bench picture <file> [algorithm]
//                                        a workbench picture dithered for a 100 x 150 mm label
//   hostile_files_bench picture-bytes <file> [algorithm]
//                                        a label's picture element dithered from its bytes
//   hostile_files_bench pdf <file>       a PDF opened and every page rendered
//   hostile_files_bench dash <values>    a 40 x 20 mm dashed rectangle of a template, e.g.
//                                        0.000001,0.000001, drawn as the editor draws it
//   hostile_files_bench db-exit <folder> a user database left open until the exit handlers
//   hostile_files_bench template <file>  a template file opened from the template library
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "canvas_kit/element_painter.h"
#include "canvas_kit/shape_painter.h"
#include "core/database/app_database.h"
#include "core/records/pattern_data.h"
#include "editor/files/template_files.h"
#include "element_model/fonts/sfnt_font.h"
#include "element_model/pictures/image_print_render.h"
#include "element_model/pictures/svg_picture.h"
#include "ribbonjet/dithers/adaptive_filters.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/dithers/pdf_utils.h"
#include "support/program_setup.h"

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

// As the template library reads a local template: the capped file read and the document
// parsed on a worker.
QCoro::Task<std::string> templateFile(QString path) {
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
    } catch (const qm::editor::TemplateTooLargeError& error) {
        outcome = std::string("refused: ") + error.what();
    } catch (const std::exception& error) {
        outcome = std::string("not read: ") + error.what();
    }
    QDir(base).removeRecursively();
    co_return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s font|svg|picture|pdf|dash|db-exit|template <file>\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Left to the exit handlers on purpose for db-exit: the database outlives it there.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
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
    } else if (kind == "pdf") {
        outcome = QCoro::waitFor(pdf(QString::fromLocal8Bit(argv[2])));
    } else if (kind == "dash") {
        outcome = dash(QString::fromLocal8Bit(argv[2]));
    } else if (kind == "template") {
        outcome = QCoro::waitFor(templateFile(QString::fromLocal8Bit(argv[2])));
    } else if (kind == "db-exit") {
        outcome = QCoro::waitFor(dbExit(QString::fromLocal8Bit(argv[2])));
    } else {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 2;
    }
    std::printf("%s %s: %s in %lld ms\n", argv[1], argv[2], outcome.c_str(),
                static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    return 0;
}
