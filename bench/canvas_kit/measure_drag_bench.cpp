// measureDragSize of texts of 20, 200 and 2000 characters, scaled and legacy, answered from
// the caches (hit) and laid out anew (miss). A miss cycles through more distinct texts than
// the caches hold, so every call lays out and walks clusters again.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <vector>

#include "canvas_kit/kel_text_item_measure.h"
#include "element_model/fonts/font_registry.h"
#include "support/program_setup.h"

using qm::model::EditType;
using qm::model::KELTextItem;
using qm::model::TextCalcMode;

namespace {

constexpr int kDistinct = 1000;  // above the 400 entries of each cache

// The result is exactly `length` characters, the last four being the variant padded with zeros.
// For length 20 and variant 7 the 80-character sentence goes in once, is cut to 16 and gets
// "0007". Lengths below 4 and variants above 9999 would break this.
QString sample(int length, int variant) {
    static const QString words = QStringLiteral(
        "Quillmark labels 0123456789 print fast on thermal paper, with prices and dates. ");
    QString s;
    while (s.size() < length) s += words;
    s.truncate(length - 4);
    return s + QStringLiteral("%1").arg(variant, 4, 10, QLatin1Char('0'));
}

KELTextItem item(TextCalcMode mode) {
    KELTextItem t;
    t.textStyle.fontFamily = QStringLiteral("BenchSans");
    t.sizeCalcMode = mode;
    return t;
}

// The texts are built before the timed loop, so only measureDragSize is counted. With `hit` there
// is one text, which the first call lays out and later calls ask for again.
void measure(benchmark::State& state, TextCalcMode mode, bool hit) {
    const int length = int(state.range(0));
    const KELTextItem t = item(mode);
    std::vector<QString> texts;
    for (int i = 0; i < (hit ? 1 : kDistinct); ++i) texts.push_back(sample(length, i));
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps round the list: in a miss run, text 0 returns at call 1000, after 999
        // others.
        const QString& text = texts[i++ % texts.size()];
        benchmark::DoNotOptimize(
            qm::canvas::KelTextItemMeasure::measureDragSize(t, EditType::text, text, {40, 10}));
    }
    state.SetLabel(hit ? "hit" : "miss");
}

void BM_ScaledHit(benchmark::State& s) {
    measure(s, TextCalcMode::scaled, true);
}
void BM_ScaledMiss(benchmark::State& s) {
    measure(s, TextCalcMode::scaled, false);
}
void BM_LegacyHit(benchmark::State& s) {
    measure(s, TextCalcMode::legacy, true);
}
void BM_LegacyMiss(benchmark::State& s) {
    measure(s, TextCalcMode::legacy, false);
}

}  // namespace

BENCHMARK(BM_ScaledHit)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledMiss)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyHit)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyMiss)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    // Set before the QGuiApplication is constructed, because Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name alone, which leaves the benchmark options in argv untouched for
    // runBenchmarks. QGuiApplication keeps a reference to this count, so it has to outlive `app`.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // Without the font the run ends here, as its figures would be for some substitute face.
    if (!font.open(QIODevice::ReadOnly) ||
        !qm::model::FontRegistry::registerFont(QStringLiteral("BenchSans"), font.readAll())) {
        return 1;
    }
    return qm::bench::runBenchmarks(argc, argv);
}
