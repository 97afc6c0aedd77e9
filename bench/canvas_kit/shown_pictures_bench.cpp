// The window drawing a label of distinct pictures (none equal to another of any round) (512 × 512
// PNGs, each shown 55 px large, as an editor tab paints them): the time from the first paint until
// every picture is drawn and the window rests, the paints that took, and the memory the shown
// pictures hold then. A label that never rests is reported as such after 5000 paints.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <vector>

#include "canvas_kit/element_painter.h"
#include "support/bench_support.h"
#include "support/program_setup.h"

using namespace qm::model;

namespace {

constexpr int kMostPaints = 5000;

// Every seed its own picture: the pattern repeats every 256 seeds, so the seed's own bits are
// written into the first pixels as well.
QByteArray photoLike(int seed) {
    QImage image(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed * 7) & 255, (y + seed * 13) & 255, (x * y + seed) & 255);
    }
    auto* first = reinterpret_cast<QRgb*>(image.scanLine(0));
    for (int bit = 0; bit < 32; ++bit) first[bit] = (seed >> bit) & 1 ? qRgb(255, 255, 255) : 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::vector<DrawAttributeItem> pictures(int count, int round) {
    std::vector<DrawAttributeItem> list;
    for (int i = 0; i < count; ++i) {
        DrawAttributeItem e;
        e.id = QString::number(i);
        e.editType = EditType::picture;
        e.origin = QPointF((i % 20) * 6.0, (i / 20) * 6.0);
        e.size = QSizeF(5.5, 5.5);
        KELPictureItem p;
        p.imageModel.afterDitherImageModel =
            rj::models::RjFileImage{.fileBytes = photoLike(round * 1000 + i)};
        e.pictureItem = p;
        list.push_back(e);
    }
    return list;
}

// Paints as the canvas does, again each time the window is told a picture is done; the
// number of paints until a paint starts no decoding, or kMostPaints.
int paintUntilRest(const std::vector<DrawAttributeItem>& list, QImage& canvas) {
    bool told = false;
    const int listener = qm::canvas::addPictureShownListener([&] { told = true; });
    int paints = 0;
    while (paints < kMostPaints) {
        const auto before = qm::canvas::shownPictureCounts().started;
        {
            QPainter p(&canvas);
            p.scale(10, 10);
            const qm::canvas::ShownPicturesScope shown;
            for (const auto& e : list)
                qm::canvas::CanvasCaseItemWidget::paint(p, e, qm::canvas::ShowItemType::canvas);
        }
        ++paints;
        if (qm::canvas::shownPictureCounts().started == before && !told) break;
        told = false;
        while (qm::canvas::shownPictureCounts().decoding > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    qm::canvas::removePictureShownListener(listener);
    return paints;
}

void BM_ShowDistinctPictures(benchmark::State& state) {
    const int count = int(state.range(0));
    // Pictures of their own in every round of every run: none is in the cache before.
    static int round = 0;
    int paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto list = pictures(count, round++);
        QImage canvas(1200, 800, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        state.ResumeTiming();
        paints = paintUntilRest(list, canvas);
    }
    const auto counts = qm::canvas::shownPictureCounts();
    state.counters["paints"] = paints;
    state.counters["rested"] = paints < kMostPaints;
    state.counters["kept_MB"] = double(counts.keptBytes) / (1024 * 1024);
    state.counters["budget_MB"] = double(qm::canvas::keptPicturesBudget()) / (1024 * 1024);
    state.counters["resident_MB"] = qm::bench::residentMb();
    state.SetLabel(std::to_string(count) + " distinct pictures");
}
BENCHMARK(BM_ShowDistinctPictures)
    ->Arg(64)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
