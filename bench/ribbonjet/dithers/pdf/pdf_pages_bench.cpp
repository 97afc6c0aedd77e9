// PDF pages in-process: an A4 page rendered through the engine thread and encoded (the
// workbench's road), the sheet page drawn at a printer's dots (the print road: Arg is dots a
// metre, 8000 to 11811 for 300 dpi), and a rendered 21-up sheet page split into its labels the way
// the workbench cuts them (each label grown by 20 pixels within the page).

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/image_preparation.h"
#include "ribbonjet/dithers/pdf/fnsku_util.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "sample_pdf.h"
#include "support/program_setup.h"

using namespace rj::dithers;

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString sample(bool sheet) {
    const QString path =
        folder().filePath(sheet ? QStringLiteral("sheet.pdf") : QStringLiteral("busy.pdf"));
    if (!QFile::exists(path)) bench::writeSample(path, sheet);
    return path;
}

RjPdfPage renderPage(PdfUtils& pdf, int index) {
    return QCoro::waitFor(pdf.getPdfPage(index));
}

void BM_RenderA4Page(benchmark::State& state) {
    PdfUtils pdf(sample(false), {});
    renderPage(pdf, 0);  // opened once, as the workbench keeps it open
    for (auto _ : state) {
        RjPdfPage page = renderPage(pdf, 0);
        benchmark::DoNotOptimize(page.image.fileBytes.data());
    }
    state.counters["pixels"] = 1414.0 * 2000;
}

// The 21-up sheet drawn again at a printer's resolution, as a workbench page is printed.
void BM_PrintSheetAtDots(benchmark::State& state) {
    PdfUtils pdf(sample(true), {});
    const double dotsPerMm = double(state.range(0)) / 1000;
    const QSize dots(int(std::ceil(210 * dotsPerMm)), int(std::ceil(297 * dotsPerMm)));
    QCoro::waitFor(pdf.getPdfPageAt(0, dots));
    for (auto _ : state) {
        RjPdfPage page = QCoro::waitFor(pdf.getPdfPageAt(0, dots));
        benchmark::DoNotOptimize(page.image.fileBytes.data());
    }
    state.counters["pixels"] = double(dots.width()) * dots.height();
}

// One label of the sheet drawn alone at the scale a 12 dots/mm print of it needs (the page
// 4018 x 5687, beyond the engine's whole-page bounds), as a cut label is printed; against the
// whole page at that scale, which the engine shrinks to its bounds.
void BM_PrintLabelPart(benchmark::State& state) {
    PdfUtils pdf(sample(true), {});
    const QSize page(4018, 5687);
    const QRect part = state.range(0) ? QRect(341, 415, 779, 435) : QRect();
    QCoro::waitFor(pdf.getPdfPageAt(0, page, part));
    for (auto _ : state) {
        RjPdfPage drawn = QCoro::waitFor(pdf.getPdfPageAt(0, page, part));
        benchmark::DoNotOptimize(drawn.image.fileBytes.data());
    }
}

const cv::Mat& sheetPage() {
    static const cv::Mat grey = [] {
        PdfUtils pdf(sample(true), {});
        const cv::Mat bgra = PictureCodec::decode(renderPage(pdf, 0).image.fileBytes);
        cv::Mat g;
        cv::cvtColor(bgra, g, cv::COLOR_BGRA2GRAY);
        return g;
    }();
    return grey;
}

void BM_FnskuSplitPage(benchmark::State& state) {
    const cv::Mat& page = sheetPage();
    const cv::Rect whole(0, 0, page.cols, page.rows);
    for (auto _ : state) {
        const auto rects = FnskuUtil::getLabelRectsInPage(
            page, FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4);
        std::vector<cv::Mat> labels;
        for (const QRectF& r : rects) {
            const cv::Rect grown = cv::Rect(int(r.x()) - 20, int(r.y()) - 20, int(r.width()) + 40,
                                            int(r.height()) + 40) &
                                   whole;
            labels.push_back(page(grown).clone());
        }
        benchmark::DoNotOptimize(labels.data());
    }
    state.counters["labels"] = 21;
}

void BM_ContentRectangle(benchmark::State& state) {
    const cv::Mat& page = sheetPage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CvImageUtils::getMainRectWithoutWhiteBorder(page));
    }
}

BENCHMARK(BM_RenderA4Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintSheetAtDots)->Arg(8000)->Arg(11811)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLabelPart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FnskuSplitPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentRectangle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    QGuiApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
