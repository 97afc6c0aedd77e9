// A material page: 100 drawings (square, 200 × 200 of their own) each shown in a 72 × 72 tile
// of the network picture view, as a category of the material picker shows them. Reports what
// the tiles' pictures hold (4 bytes a pixel of each drawing as drawn: the same on every run,
// unlike the process's resident memory) and the time until every tile shows its drawing. Run once
// as it is and once with QT_SCALE_FACTOR=2 for a screen of pixel ratio 2.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "support/bench_support.h"
#include "support/program_setup.h"
#include "widgets/helpers/network_cache_image.h"

namespace {

constexpr int kTiles = 100;

QString writeDrawing(const QTemporaryDir& dir, int i) {
    const QString path = dir.filePath(QStringLiteral("m%1.svg").arg(i));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
                           "<circle cx='100' cy='100' r='%1' fill='#%2'/></svg>")
                .arg(40 + i % 60)
                .arg(0x102030 + i * 0x10101, 6, 16, QLatin1Char('0'))
                .toUtf8());
    return path;
}

// Until the picture pool has nothing left for the page and the window has taken every answer.
void settle(const std::vector<qm::widgets::NetworkCacheImage*>& views) {
    for (int round = 0;
         round < 4 ||
         std::any_of(
             views.begin(), views.end(),
             [](auto* v) { return v->state() == qm::widgets::NetworkCacheImage::State::pending; });
         ++round) {
        rj::dithers::picturePool().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void BM_MaterialPage(benchmark::State& state) {
    QTemporaryDir dir;
    std::vector<QString> files;
    for (int i = 0; i < kTiles; ++i) files.push_back(writeDrawing(dir, i));
    double heldMb = 0, ratio = 1;
    for (auto _ : state) {
        auto page = std::make_unique<QWidget>();
        auto* grid = new QGridLayout(page.get());
        std::vector<qm::widgets::NetworkCacheImage*> views;
        for (int i = 0; i < kTiles; ++i) {
            auto* view = new qm::widgets::NetworkCacheImage(
                {.url = QStringLiteral("https://cdn.invalid/m%1.svg").arg(i),
                 .fit = qm::widgets::ImageFit::contain,
                 .format = qm::widgets::ImageFormat::svg,
                 .getFile = [file = files[std::size_t(i)]](QString)
                     -> QCoro::Task<std::optional<QString>> { co_return file; }});
            view->setFixedSize(72, 72);
            grid->addWidget(view, i / 10, i % 10);
            views.push_back(view);
        }
        page->show();
        settle(views);
        state.PauseTiming();
        double held = 0;
        for (const auto* v : views) {
            const QSize size = v->heldSize();
            held += double(size.width()) * size.height() * 4;
        }
        heldMb = held / (1024 * 1024);
        ratio = page->devicePixelRatioF();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = heldMb;
    state.counters["pixel_ratio"] = ratio;
    state.SetLabel("100 drawings in 72 x 72 tiles");
}
BENCHMARK(BM_MaterialPage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
