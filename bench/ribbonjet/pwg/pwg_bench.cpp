// One 4 x 6 in label at 12 dots/mm (1219 x 1828 dots, 8-bit grey) coded as a PWG page: ours
// beside libcups' cupsRasterWritePixels writing the same page to /dev/null.

#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <cstring>

#include "bench_image.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/pwg/pwg.h"
#include "support/program_setup.h"

namespace {

// At one byte a pixel the page is 1219 x 1828 = 2,228,332 bytes, with no padding between rows.
constexpr int kCols = 1219;
constexpr int kRows = 1828;

QByteArray bytesOf(const cv::Mat& m) {
    // A matrix may have gaps between its rows; cloning packs it, so that one run of total() bytes
    // holds the picture. total() counts elements, which equals bytes only for one-byte pixels. The
    // byte array copies them, so it outlives c.
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    return QByteArray(reinterpret_cast<const char*>(c.data), qsizetype(c.total()));
}

// All three pages are made on the first call, whichever kind is asked for, and kept until exit.
// The benchmarks call this before their loops, so making them is not timed and the returned
// reference stays valid.
const QByteArray& page(int kind) {
    static const QByteArray blank(qsizetype(kCols) * kRows, '\xFF');
    static const QByteArray text = bytesOf(benchLabel(kCols, kRows));
    static const QByteArray photo =
        bytesOf(rj::dithers::DitherTypesExt::createDefault(rj::dithers::DitherTypes::floydSteinberg)
                    ->filter(benchPicture(kCols, kRows))
                    .mat());
    return kind == 0 ? blank : kind == 1 ? text : photo;
}

void BM_Ours(benchmark::State& state) {
    const QByteArray& pixels = page(int(state.range(0)));
    for (auto _ : state) {
        // A new document each time, so pages do not pile up from one iteration to the next.
        rj::pwg::Pwg doc;
        const auto& p = doc.addSgray8Image(pixels, kCols, 300, 300, kRows, kCols, kCols, kRows);
        benchmark::DoNotOptimize(p.encodedPageBytes().size());
    }
    // One byte is one pixel here, so items per second reads as pixels per second, counted the same
    // way for both coders.
    state.SetItemsProcessed(state.iterations() * pixels.size());
}

void BM_Libcups(benchmark::State& state) {
    const QByteArray& pixels = page(int(state.range(0)));
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
        cups_page_header2_t h;
        // The header is written out whole, so fields not set below must be zero rather than stack
        // leftovers.
        std::memset(&h, 0, sizeof h);
        h.cupsWidth = kCols;
        h.cupsHeight = kRows;
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 8;
        // 8 bits a pixel makes a line exactly kCols bytes, the same step the row loop uses.
        h.cupsBytesPerLine = kCols;
        h.cupsColorSpace = CUPS_CSPACE_SW;
        h.cupsNumColors = 1;
        h.HWResolution[0] = h.HWResolution[1] = 300;
        cupsRasterWriteHeader2(r, &h);
        for (int row = 0; row < kRows; ++row) {
            // One row is passed per call. The cast is there because the function takes a non-const
            // pointer.
            cupsRasterWritePixels(
                r,
                reinterpret_cast<unsigned char*>(const_cast<char*>(pixels.constData())) +
                    qsizetype(row) * kCols,
                kCols);
        }
        // Frees the raster stream but leaves the descriptor open, which lets each iteration reuse
        // fd.
        cupsRasterClose(r);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * pixels.size());
}

}  // namespace

// 0 blank, 1 text label, 2 dithered photo
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// Same arguments as BM_Ours, so results with equal numbers are for the same pixels.
BENCHMARK(BM_Libcups)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
