// The library with many templates: a search over 10,000 records, a re-sort by name, and the
// first paint of a grid of 5,000 local cards with the memory it takes.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include "pages/template_library/pattern_list_view.h"
#include "pages/template_library/pattern_search.h"
#include "pages/template_library/pattern_sort.h"
#include "support/bench_support.h"
#include "support/program_setup.h"

using namespace qm;

namespace {

// Makes the same template records on every run and measures the library's search, name sort and
// card grid on them. Each benchmark builds its list before its loop, so that cost stays out of the
// timing. The sort also makes its name keys beforehand and reports them as a separate counter,
// while the grid supplies its own time for each iteration.
std::vector<core::PatternData> records(int n) {
    static const QStringList stems = {QStringLiteral("Jar label"), QStringLiteral("绿茶标签"),
                                      QStringLiteral("Shipping"),  QStringLiteral("2024 price"),
                                      QStringLiteral("重庆火锅"),  QStringLiteral("apple box")};
    std::vector<core::PatternData> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        core::PatternData r;
        r.name = stems[i % stems.size()] + QString::number(i);
        r.width = 20 + i % 80;
        r.height = 10 + i % 60;
        r.localId = QStringLiteral("L%1").arg(i);
        // The remainder is taken before the sum, so times do not follow the index: record 101 gets
        // offset 697, between record 0 at 0 and record 1 at 997.
        r.lUpdateTimestamp = QString::number(1700000000000000LL + i * 997 % 100000);
        r.lTemplatePath = QStringLiteral("template/L%1/pattern_data.json").arg(i);
        r.lImagePath = QStringLiteral("template/L%1/pattern_pic.png").arg(i);
        out.push_back(r);
    }
    return out;
}

void BM_Query10k(benchmark::State& state) {
    const auto list = records(10000);
    const QString query = state.range(0) == 0 ? QStringLiteral("jar") : QStringLiteral("30x50");
    for (auto _ : state) {
        int hits = 0;
        for (const auto& r : list)
            hits += library::PatternSearchMatcher::matches(r, query, core::SupportedUnit::mm);
        // Keeps the compiler from dropping the search as unused work.
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Query10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NameSort10k(benchmark::State& state) {
    const auto list = records(10000);
    // Keys are made on a worker when the records arrive, as the pages do.
    QElapsedTimer warm;
    warm.start();
    for (const auto& r : list) library::PatternNameSortKey::of(r.name);
    // Counts whole milliseconds, so less than one shows as 0.
    state.counters["first_keys_ms"] = double(warm.elapsed());
    for (auto _ : state) {
        // The list is const, so each pass sorts from the same unsorted order.
        auto sorted = library::PatternSortTypeExt::sort(library::PatternSortType::nameAsc, list);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_NameSort10k)->Unit(benchmark::kMillisecond);

void BM_FirstPaint5000Cards(benchmark::State& state) {
    const auto list = records(5000);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        library::PatternListView view(list, true, library::PatternDataType::listLocalMine,
                                      library::PatternSortType::timeDesc, {});
        view.resize(1400, 900);
        // Paints the view into a pixmap at once, without showing a window.
        QPixmap shot = view.grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        // Taken before the view and pixmap are destroyed, so teardown is not counted. The value is
        // in seconds: 250,000,000 ns gives 0.25.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["rss_mb"] = bench::residentMb();
}
BENCHMARK(BM_FirstPaint5000Cards)
    ->UseManualTime()
    ->Iterations(qm::bench::warmIterations(5))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    // Replaces any platform set outside, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
