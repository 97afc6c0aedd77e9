// A template document of 200 elements, 5 of them pictures of 2 MB, written to its file bytes
// and read back from them. BM_Write and BM_Read start each round with the allocator's free
// memory handed back, so they pay for fresh pages, and report the file size and the resident
// memory the step needed on top of what was resident before it (its peak, from VmHWM, reset
// before each round). The warm variants reuse memory; the steps show where the time goes.
// The last ones read documents shaped to stall or crash a reader: one object of very many
// keys, nesting as deep as the reader allows, and nesting far deeper.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <cstdio>
#include <string>

#include "compat/pattern_model.h"
#include "foundation/value_codecs.h"
#include "support/bench_support.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::model;
using qm::bench::minorFaults;
using qm::bench::resetPeak;
using qm::bench::statusMb;

namespace {

constexpr int kElements = 200;
constexpr int kPictures = 5;
constexpr int kPictureBytes = 2 << 20;
constexpr int kColumns = 20;

// Random bytes, so nothing along the way could shrink them.
QByteArray noise(int size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    rng.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
    return b;
}

PatternModel document(int count = kElements) {
    QList<DrawAttributeItem> elements;
    for (int i = 0; i < count; ++i) {
        elements.append(
            i % (kElements / kPictures) == 0
                ? bench::picture(i, kColumns,
                                 {noise(kPictureBytes, quint32(i)), 1024, 512,
                                  rj::models::RjFileImageType::png})
                : bench::text(i, kColumns, QStringLiteral("Line %1 of the label").arg(i)));
    }
    PatternCanvasInfoModel canvas;
    canvas.size = QSizeF(100, 150);
    return PatternModel::draw(canvas, elements, {"1.0.0", "bench", "Linux", "6"}, QLocale::c());
}

void report(benchmark::State& bs, double fileMb, double peakMb, long faults) {
    bs.counters["file_mb"] = fileMb;
    bs.counters["page_faults"] = double(faults);
    bs.counters["peak_mb_over_start"] = peakMb;
    bs.counters["peak_per_file_size"] = peakMb / fileMb;
}

void BM_Write(benchmark::State& bs) {
    const PatternModel m = document();
    double fileMb = 0;
    double peakMb = 0;
    long faults = 0;
    for (auto _ : bs) {
        bs.PauseTiming();
        resetPeak();
        const double start = statusMb("VmRSS:");
        const long faultsBefore = minorFaults();
        bs.ResumeTiming();
        const QByteArray file = MapConvertExt::znUint8list(m.toJson());
        bs.PauseTiming();
        faults = minorFaults() - faultsBefore;
        peakMb = statusMb("VmHWM:") - start;
        fileMb = file.size() / (1024.0 * 1024.0);
        benchmark::DoNotOptimize(file.data());
        bs.ResumeTiming();
    }
    report(bs, fileMb, peakMb, faults);
}

void BM_Read(benchmark::State& bs) {
    const QByteArray file = MapConvertExt::znUint8list(document().toJson());
    double peakMb = 0;
    long faults = 0;
    for (auto _ : bs) {
        bs.PauseTiming();
        resetPeak();
        const double start = statusMb("VmRSS:");
        const long faultsBefore = minorFaults();
        bs.ResumeTiming();
        const PatternModel m = PatternModel::fromJson(Uint8listExt::znMapFromUtf8String(file));
        bs.PauseTiming();
        faults = minorFaults() - faultsBefore;
        peakMb = statusMb("VmHWM:") - start;
        if (m.drawInfo.size() != kElements) bs.SkipWithError("elements lost");
        bs.ResumeTiming();
    }
    report(bs, file.size() / (1024.0 * 1024.0), peakMb, faults);
}

// The same directions with memory the allocator already holds from earlier rounds, as in the
// program (which keeps freed memory, see AllocatorTuning) once it has opened a template.
void BM_WriteWarm(benchmark::State& bs) {
    const PatternModel m = document();
    for (auto _ : bs) benchmark::DoNotOptimize(MapConvertExt::znUint8list(m.toJson()));
}

void BM_ReadWarm(benchmark::State& bs) {
    const QByteArray file = MapConvertExt::znUint8list(document().toJson());
    for (auto _ : bs)
        benchmark::DoNotOptimize(PatternModel::fromJson(Uint8listExt::znMapFromUtf8String(file)));
}

// The steps of each direction on their own.
void BM_Step_ToJson(benchmark::State& bs) {
    const PatternModel m = document();
    for (auto _ : bs) benchmark::DoNotOptimize(m.toJson());
}

void BM_Step_Dump(benchmark::State& bs) {
    const Json j = document().toJson();
    for (auto _ : bs) benchmark::DoNotOptimize(MapConvertExt::znUint8list(j));
}

void BM_Step_Parse(benchmark::State& bs) {
    const QByteArray file = MapConvertExt::znUint8list(document().toJson());
    for (auto _ : bs) benchmark::DoNotOptimize(Uint8listExt::znMapFromUtf8String(file));
}

void BM_Step_FromJson(benchmark::State& bs) {
    const Json j = document().toJson();
    for (auto _ : bs) benchmark::DoNotOptimize(PatternModel::fromJson(j));
}

// A document whose spreadsheet selection holds one object of `keys` keys: 100,000 keys make
// a file of about 5 MB. Reading must stay linear in the number of keys.
QByteArray manyKeysFile(int keys) {
    Json columns = Json::object();
    auto& members = columns.get_ref<Json::object_t&>();
    members.reserve(std::size_t(keys));
    for (int i = 0; i < keys; ++i) {
        members.emplace_back("column-" + std::to_string(i),
                             "Heading of column " + std::to_string(i) + " of the sheet");
    }
    PatternModel m = document(0);
    m.excelItem = Json{{"fileId", "bench"}, {"sheetName", "Sheet1"}, {"columns", columns}};
    return MapConvertExt::znUint8list(m.toJson());
}

void BM_ReadManyKeys(benchmark::State& bs) {
    const QByteArray file = manyKeysFile(int(bs.range(0)));
    for (auto _ : bs) {
        const PatternModel m = PatternModel::fromJson(Uint8listExt::znMapFromUtf8String(file));
        if (!m.excelItem || json::at(*m.excelItem, "columns").size() != std::size_t(bs.range(0)))
            bs.SkipWithError("keys lost");
    }
    bs.counters["file_mb"] = file.size() / (1024.0 * 1024.0);
    bs.SetComplexityN(bs.range(0));
}

// An empty document whose spreadsheet selection holds `rows` as the JSON text of its rows.
QByteArray withRows(const std::string& rows) {
    PatternModel m = document(0);
    m.excelItem = Json{{"fileId", "bench"}, {"rows", "@rows@"}};
    const std::string text = MapConvertExt::znUint8list(m.toJson()).toStdString();
    const std::size_t at = text.find("\"@rows@\"");
    return QByteArray::fromStdString(text.substr(0, at) + rows + text.substr(at + 8));
}

// `chains` lists nested as deep as the reader allows (the document, the selection and its
// rows take three levels).
QByteArray nestedFile(int chains) {
    const std::size_t depth = std::size_t(json::kMaxDepth - 3);
    std::string rows = "[";
    for (int i = 0; i < chains; ++i) {
        if (i > 0) rows += ',';
        rows += std::string(depth, '[') + std::to_string(i) + std::string(depth, ']');
    }
    return withRows(rows + "]");
}

void BM_ReadNestedAtTheLimit(benchmark::State& bs) {
    const QByteArray file = nestedFile(int(bs.range(0)));
    for (auto _ : bs) {
        const PatternModel m = PatternModel::fromJson(Uint8listExt::znMapFromUtf8String(file));
        if (!m.excelItem) bs.SkipWithError("selection lost");
    }
    bs.counters["file_mb"] = file.size() / (1024.0 * 1024.0);
    bs.SetComplexityN(bs.range(0));
}

// Nesting far past the limit (60,000 levels overflowed the stack when copied): refused as a
// bad file as soon as the reader passes the limit, whatever lies beyond.
void BM_RefuseTooDeep(benchmark::State& bs) {
    const std::size_t levels = std::size_t(bs.range(0));
    const QByteArray file = withRows(std::string(levels, '[') + std::string(levels, ']'));
    int refused = 0;
    for (auto _ : bs) {
        try {
            benchmark::DoNotOptimize(
                PatternModel::fromJson(Uint8listExt::znMapFromUtf8String(file)));
        } catch (const FormatError&) {
            ++refused;
        }
    }
    bs.counters["refused"] = benchmark::Counter(refused, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_WriteWarm)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_ReadWarm)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_Step_ToJson)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_Step_Dump)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_Step_Parse)->Unit(benchmark::kMillisecond)->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_Step_FromJson)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(10));
BENCHMARK(BM_ReadManyKeys)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(3))
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadNestedAtTheLimit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(3))
    ->Arg(250)
    ->Arg(1'000)
    ->Arg(4'000)
    ->Arg(16'000)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_RefuseTooDeep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(3))
    ->Arg(1'000)
    ->Arg(4'000)
    ->Arg(16'000)
    ->Arg(64'000);

}  // namespace

// Runs as the program does: freed memory is kept for reuse. "--default-allocator" runs with
// the C library's own settings instead, to show what they cost.
int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
