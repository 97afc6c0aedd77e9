// Writing a template's folder: a document of 200 elements and a 200 KB thumbnail, both to
// temporary files and renamed into place, and reading the document back as a record opens.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include "editor/files/template_files.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::editor;

namespace {

// Times the writing and reading of one template folder inside a temporary directory that goes away
// with each benchmark. Both benchmarks share the same generated document and thumbnail; the write
// repeats under one name, so passes after the first replace existing files, while the read writes
// once up front and then times loading and parsing together.
constexpr int kElements = 200;

// Integer division lays the elements out in 20 columns and 10 rows, 4 apart: element 47 lands at
// (28, 8). They overlap, but the last column ends at 86 and so stays within the width of 100.
model::PatternModel document() {
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(100, 80);
    for (int i = 0; i < kElements; ++i) {
        model::DrawAttributeItem e;
        e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.editType = model::EditType::shape;
        e.origin = QPointF(i % 20 * 4, i / 20 * 4);
        e.size = QSizeF(10, 6);
        e.shapeItem =
            model::KELShapeItem{.strokeWidth = 0.4, .shapeType = model::ShapeType::ellipse};
        doc.drawInfo << e;
    }
    return doc;
}

// The fixed seed gives the same bytes on every run. The size is a multiple of 4, so the 51,200
// words overwrite the whole uninitialized buffer.
QByteArray thumbnail() {
    QByteArray b(200 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return b;
}

void BM_WriteTemplateFolder(benchmark::State& state) {
    QTemporaryDir dir;
    const TemplateFiles files(dir.path());
    const auto doc = document();
    const QByteArray pic = thumbnail();
    for (auto _ : state) {
        benchmark::DoNotOptimize(files.writeTemplateDataFromFinderName("bench", pic, doc));
    }
    // Only the thumbnail's bytes count towards the throughput, not the document's.
    state.SetBytesProcessed(state.iterations() * pic.size());
}
BENCHMARK(BM_WriteTemplateFolder)->Unit(benchmark::kMillisecond);

void BM_ReadTemplateDocument(benchmark::State& state) {
    QTemporaryDir dir;
    const TemplateFiles files(dir.path());
    files.writeTemplateDataFromFinderName("bench", thumbnail(), document());
    for (auto _ : state) {
        const auto bytes = files.readAsBytesFromPath(TemplateFiles::localTemplatePath("bench"));
        benchmark::DoNotOptimize(model::PatternModel::fromJson(json::parse(*bytes)));
    }
}
BENCHMARK(BM_ReadTemplateDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    QCoreApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
