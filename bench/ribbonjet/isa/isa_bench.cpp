// Building one print job for a 4 x 6 inch label at 12 dots/mm (1220 x 1829 dots) in each
// language; the print flow does this once per page, holding the printer's write lock.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "ribbonjet/isa/colorful/colorful_print_isa.h"
#include "ribbonjet/isa/tspl/cpcl.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "support/program_setup.h"

using namespace rj::isa;

namespace {

// 1220 is not a multiple of 8: a row takes 153 bytes, the last one holding 4 dots and 4 unused
// bits, so the whole bitmap is 153 x 1829 = 279,837 bytes.
constexpr int kWidth = 1220;
constexpr int kHeight = 1829;

// A shipping label's look: white margins, black bars and text-like noise in the middle.
QByteArray labelImage() {
    const int perRow = (kWidth + 7) / 8;
    QByteArray out(qsizetype(perRow) * kHeight, '\0');
    // The seed is fixed, so each job built in a run carries the same dots and the job sizes can be
    // compared.
    std::mt19937 rng(6);
    std::uniform_int_distribution<int> pct(0, 99);
    for (int r = 0; r < kHeight; ++r) {
        char* row = out.data() + qsizetype(r) * perRow;
        // The pattern repeats every 300 rows: 0 to 39 are a solid bar, 40 to 80 stay white and 81
        // to 299 are noise. The bar fills bytes 10 to 142, leaving 80 dots white on the left.
        if (r % 300 < 40) {
            std::memset(row + 10, 0xFF, size_t(perRow - 20));
        } else if (r % 300 > 80) {
            for (int c = 80; c < kWidth - 80; ++c) {
                // The leftmost dot is the highest bit: column 83 falls in byte 10 with mask 0x80
                // >> 3 = 0x10. About one dot in five is set.
                if (pct(rng) < 20) row[c / 8] = char(row[c / 8] | (0x80 >> (c % 8)));
            }
        }
    }
    return out;
}

PrintImageJob labelJob(bool compress) {
    PrintImageJob j;
    j.canvasWidth = kWidth;
    j.canvasHeight = kHeight;
    j.bytes = labelImage();
    j.imageWidth = kWidth;
    j.imageHeight = kHeight;
    j.compress = compress;
    j.dotsPerMM = 12;
    return j;
}

template <class Language>
void BM_Job(benchmark::State& state, bool compress) {
    const Language language;
    // Built ahead of the loop, so drawing the picture is not timed, only turning it into a job.
    const PrintImageJob job = labelJob(compress);
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = language.buildPrintImage(job);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    // The size of the last job built, which shows what compression saves beside what it costs in
    // time.
    state.counters["job_bytes"] = double(size);
}

void BM_Tspl(benchmark::State& state) {
    BM_Job<TSPL>(state, state.range(0));
}
BENCHMARK(BM_Tspl)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Cpcl(benchmark::State& state) {
    BM_Job<CPCL>(state, state.range(0));
}
BENCHMARK(BM_Cpcl)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Colour(benchmark::State& state) {
    // Measured without compression only, so there is no argument to choose it.
    BM_Job<ColorfulPrintISA>(state, false);
}
BENCHMARK(BM_Colour)->Unit(benchmark::kMillisecond);

void BM_Vtl(benchmark::State& state) {
    // Argument 1 picks v1 and any other value v2.
    const VTLVersion version = state.range(0) == 1 ? VTLVersion::v1 : VTLVersion::v2;
    const PrintImageJob job = labelJob(false);
    qsizetype size = 0;
    for (auto _ : state) {
        // The encoder is called on the class with a version rather than through buildPrintImage,
        // so this loop cannot share BM_Job.
        const QByteArray out = VTL::encodeImage(job, version);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["job_bytes"] = double(size);
}
BENCHMARK(BM_Vtl)->ArgName("version")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
