// Speed of the print imaging hot paths at 4 x 6 in labels: 813 x 1220 dots (8 dots/mm) and
// 1220 x 1829 dots (12 dots/mm), run as the program runs them: its memory settings, and the
// image library on the machine's cores. "--one-core" keeps the image library on one core.

#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>

#include "bench_image.h"
#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/bilateral_smoothing.h"
#include "ribbonjet/dithers/filters/structure_binarisers.h"
#include "support/program_setup.h"

using namespace rj::dithers;

namespace {

const cv::Mat& picture(int cols) {
    static const cv::Mat small = benchPicture(813, 1220);
    static const cv::Mat large = benchPicture(1220, 1829);
    return cols == 813 ? small : large;
}

QByteArray pngOf(const cv::Mat& m) {
    return PictureCodec::encodePng(m);
}

void setSize(benchmark::State& state, const cv::Mat& m) {
    state.SetItemsProcessed(state.iterations() * m.total());
    state.counters["dots"] = double(m.total());
}

void BM_Algorithm(benchmark::State& state, DitherTypes type) {
    const cv::Mat& m = picture(int(state.range(0)));
    const auto alg = DitherTypesExt::createDefault(type);
    // Every run smooths afresh: the slider benchmarks below time the kept smoothing.
    const bool keepsSmoothing = type == DitherTypes::structurePreserving;
    for (auto _ : state) {
        if (keepsSmoothing) {
            state.PauseTiming();
            StructurePreservingDither::forgetSmoothedPictures();
            state.ResumeTiming();
        }
        ImageAfterDither r = alg->filter(m);
        benchmark::DoNotOptimize(r.mat().data);
    }
    setSize(state, m);
}

// The structure binariser in the workbench: a new picture or detail level smooths the picture
// (first render); moving the weight or the block size reuses the smoothing.
void BM_StructureFirstRender(benchmark::State& state) {
    const cv::Mat& m = picture(int(state.range(0)));
    StructurePreservingDither alg;
    for (auto _ : state) {
        state.PauseTiming();
        StructurePreservingDither::forgetSmoothedPictures();
        state.ResumeTiming();
        ImageAfterDither r = alg.filter(m);
        benchmark::DoNotOptimize(r.mat().data);
    }
    setSize(state, m);
}

// The bilateral smoothing alone, and the image library's own filter it stands in for. The own
// one also counts the dots in which it differs from the library's on one thread (must be 0).
void BM_StructureSmoothing(benchmark::State& state, bool library) {
    const cv::Mat& m = picture(int(state.range(0)));
    cv::Mat e;
    for (auto _ : state) {
        if (library) {
            cv::bilateralFilter(m, e, -1, 50, 15);
        } else {
            e = bilateralSmoothing(m, 50, 15);
        }
        benchmark::DoNotOptimize(e.data);
    }
    setSize(state, m);
    if (library || qm::bench::isFirstOpenRun()) return;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    cv::Mat alone;
    cv::bilateralFilter(m, alone, -1, 50, 15);
    cv::setNumThreads(threads);
    cv::Mat differing;
    cv::compare(e, alone, differing, cv::CMP_NE);
    state.counters["dotsDiffering"] = double(cv::countNonZero(differing));
}

void BM_StructureOtherSliders(benchmark::State& state) {
    const cv::Mat& m = picture(int(state.range(0)));
    StructurePreservingDither alg;
    StructurePreservingDither::forgetSmoothedPictures();
    alg.filter(m);  // the render before the slider moved
    int step = 0;
    for (auto _ : state) {
        alg.structureWeight = step % 2 ? 0.7 : 0.5;
        alg.blockSize = step % 3 ? 15 : 21;
        ++step;
        ImageAfterDither r = alg.filter(m);
        benchmark::DoNotOptimize(r.mat().data);
    }
    setSize(state, m);
}

// The colour family takes the picture in colour.
const cv::Mat& colourPicture(int cols) {
    static const cv::Mat small = benchColourPicture(813, 1220);
    static const cv::Mat large = benchColourPicture(1220, 1829);
    return cols == 813 ? small : large;
}

void BM_ColourAlgorithm(benchmark::State& state, DitherTypes type) {
    const cv::Mat& m = colourPicture(int(state.range(0)));
    const auto alg = DitherTypesExt::createDefault(type);
    for (auto _ : state) {
        ImageAfterDither r = alg->filter(m);
        benchmark::DoNotOptimize(r.mat().data);
    }
    setSize(state, m);
}

// Every algorithm of the catalogue that the list below does not name, under its catalogue
// name, so a new algorithm is timed without touching this file.
void registerRestOfCatalogue() {
    const std::set<DitherTypes> named{
        DitherTypes::standard,       DitherTypes::atkinson,          DitherTypes::burkes,
        DitherTypes::floydSteinberg, DitherTypes::jarvisJudiceNinke, DitherTypes::sierra2D,
        DitherTypes::sierra3D,       DitherTypes::sierraLite,        DitherTypes::stucki};
    for (const auto& e : DitherTypesExt::all()) {
        if (named.count(e.type)) continue;
        const auto alg = DitherTypesExt::createDefault(e.type);
        const std::string name = std::string("BM_Algorithm/") + e.name;
        auto* b = alg->keepsColour()
                      ? benchmark::RegisterBenchmark(name.c_str(), BM_ColourAlgorithm, e.type)
                      : benchmark::RegisterBenchmark(name.c_str(), BM_Algorithm, e.type);
        b->Arg(813)->Arg(1220)->Unit(benchmark::kMillisecond);
    }
}

void BM_Packing(benchmark::State& state) {
    const cv::Mat bw = StandardDither(128).filter(picture(int(state.range(0)))).mat();
    for (auto _ : state) {
        QByteArray rows = BinaryUtil::binaryPotsBytesWithMat(bw);
        benchmark::DoNotOptimize(rows.data());
    }
    setSize(state, bw);
}

// The decode step of the whole path alone (PNG bytes to printable grey).
void BM_DecodePng(benchmark::State& state, bool label) {
    const cv::Mat& target = picture(int(state.range(0)));
    const QByteArray png = pngOf(label ? benchLabel(target.cols, target.rows) : target);
    for (auto _ : state) {
        cv::Mat m = CvImageUtils::decodeImage(png);
        benchmark::DoNotOptimize(m.data);
    }
    setSize(state, target);
    state.counters["pngBytes"] = double(png.size());
}

// A progressive grey JPEG of side x side whose scans hold no data: its decoder walks every
// block of the picture for each one. 4000 x 4000 with 100,000 scans is a 1 MB file.
QByteArray emptyScansJpeg(int side, int scans) {
    auto segment = [](char marker, const QByteArray& body) {
        QByteArray s("\xFF", 1);
        s += marker;
        s += char((body.size() + 2) >> 8);
        s += char((body.size() + 2) & 0xFF);
        return s + body;
    };
    QByteArray frame("\x08", 1);
    for (int v : {side, side}) {
        frame += char(v >> 8);
        frame += char(v & 0xFF);
    }
    frame += QByteArray("\x01\x01\x11\x00", 4);
    QByteArray table(17, '\0');
    table[1] = 1;  // one DC code, of one bit
    table += '\0';
    QByteArray jpg("\xFF\xD8", 2);
    jpg += segment('\xDB', QByteArray(1, '\0') + QByteArray(64, '\x01'));
    jpg += segment('\xC2', frame);
    jpg += segment('\xC4', table);
    const QByteArray scan = segment('\xDA', QByteArray("\x01\x01\x00\x00\x00\x00", 6));
    for (int i = 0; i < scans; ++i) jpg += scan;
    return jpg + QByteArray("\xFF\xD9", 2);
}

// A JPEG of endless empty scans through the print path: refused once it passes the scan
// bound, instead of decoding every scan (105 s and 8 s before the bound).
void BM_JpegScanBomb(benchmark::State& state) {
    const QByteArray jpg = emptyScansJpeg(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(
                PictureCodec::decode(jpg, PictureCodec::DecodeFor::print).data);
            state.SkipWithError("the scans were not bounded");
        } catch (const PictureDecodeError&) {
        }
    }
    state.counters["fileBytes"] = double(jpg.size());
}

enum class Source { photo, photoResized, label };

// PNG bytes -> printable grey -> resize to the paper -> algorithm -> packed rows. The source
// is a photograph at the paper's size in dots, a 1000 x 1500 photograph stretched to it, or a
// rendered label page (mostly white) at the paper's size.
void BM_WholePath(benchmark::State& state, DitherTypes type, Source source) {
    const int cols = int(state.range(0));
    const int dotsPerMM = cols == 813 ? 8 : 12;
    const cv::Mat& target = picture(cols);
    const QByteArray png = pngOf(source == Source::photoResized ? benchPicture(1000, 1500)
                                 : source == Source::label ? benchLabel(target.cols, target.rows)
                                                           : target);
    const QSizeF paperMm(101.6, 152.4);
    const auto alg = DitherTypesExt::createDefault(type);
    for (auto _ : state) {
        const ImageAfterDither r = alg->ditherImageBytes(png, paperMm, dotsPerMM);
        QByteArray rows = r.potsBytesSync();
        benchmark::DoNotOptimize(rows.data());
    }
    setSize(state, target);
}

#define SIZES Arg(813)->Arg(1220)->Unit(benchmark::kMillisecond)

BENCHMARK_CAPTURE(BM_Algorithm, Standard, DitherTypes::standard)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, Atkinson, DitherTypes::atkinson)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, Burkes, DitherTypes::burkes)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, FloydSteinberg, DitherTypes::floydSteinberg)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, JarvisJudiceNinke, DitherTypes::jarvisJudiceNinke)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, Sierra2D, DitherTypes::sierra2D)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, Sierra3D, DitherTypes::sierra3D)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, SierraLite, DitherTypes::sierraLite)->SIZES;
BENCHMARK_CAPTURE(BM_Algorithm, Stucki, DitherTypes::stucki)->SIZES;
BENCHMARK(BM_Packing)->SIZES;
BENCHMARK(BM_StructureFirstRender)->SIZES;
BENCHMARK(BM_StructureOtherSliders)->SIZES;
BENCHMARK_CAPTURE(BM_StructureSmoothing, own, false)->SIZES;
BENCHMARK_CAPTURE(BM_StructureSmoothing, library, true)->SIZES;
BENCHMARK_CAPTURE(BM_DecodePng, photo, false)->SIZES;
BENCHMARK_CAPTURE(BM_DecodePng, label, true)->SIZES;
BENCHMARK_CAPTURE(BM_WholePath, FloydSteinberg_photo, DitherTypes::floydSteinberg, Source::photo)
    ->SIZES;
BENCHMARK_CAPTURE(BM_WholePath, FloydSteinberg_photoResized, DitherTypes::floydSteinberg,
                  Source::photoResized)
    ->SIZES;
BENCHMARK_CAPTURE(BM_WholePath, FloydSteinberg_label, DitherTypes::floydSteinberg, Source::label)
    ->SIZES;
BENCHMARK_CAPTURE(BM_WholePath, Standard_photo, DitherTypes::standard, Source::photo)->SIZES;
BENCHMARK_CAPTURE(BM_WholePath, Standard_label, DitherTypes::standard, Source::label)->SIZES;
BENCHMARK_CAPTURE(BM_WholePath, Stucki_photo, DitherTypes::stucki, Source::photo)->SIZES;
BENCHMARK(BM_JpegScanBomb)->Args({4000, 100000})->Args({8000, 2000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    if (qm::bench::detail::takeFlag(argc, argv, "--one-core")) cv::setNumThreads(1);
    benchmark::AddCustomContext("image library threads", std::to_string(cv::getNumThreads()));
    benchmark::AddCustomContext("bilateral smoothing", bilateralSmoothingHasWideKernel()
                                                           ? "own wide kernel"
                                                           : "the image library's filter");
    registerRestOfCatalogue();
    return qm::bench::runBenchmarks(argc, argv);
}
