// translate() is called for every text of every screen; it must stay far below a
// microsecond per call.
#include <benchmark/benchmark.h>

#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "support/program_setup.h"

using namespace qm::l10n;

namespace {

// The language is installed and the key built before the loop, so only the translate call is
// timed; DoNotOptimize keeps the compiler from dropping a result that nobody reads. The current
// localizations are state shared by the benchmarks here, so each one that translates sets its own
// language first and gives the same figure when run alone or in another order.
void BM_TranslateShortKey(benchmark::State& state) {
    setCurrentLocalizations(AppLocalizationsDe());
    const QString source = QStringLiteral("Cancel");
    for (auto _ : state) benchmark::DoNotOptimize(translate(source));
}
BENCHMARK(BM_TranslateShortKey);

void BM_TranslateLongKey(benchmark::State& state) {
    setCurrentLocalizations(AppLocalizationsZh());
    // The two adjacent literals join into one key, so the space that ends the first is part of it.
    const QString source = QStringLiteral(
        "This template was saved by a newer version. It cannot be opened here yet. View it in "
        "the latest version of the client that saved it, or wait for this app to update.");
    for (auto _ : state) benchmark::DoNotOptimize(translate(source));
}
BENCHMARK(BM_TranslateLongKey);

void BM_TranslateChineseKey(benchmark::State& state) {
    setCurrentLocalizations(AppLocalizationsEn());
    const QString source = QStringLiteral("确定要删除当前选中的内容吗？");
    for (auto _ : state) benchmark::DoNotOptimize(translate(source));
}
BENCHMARK(BM_TranslateChineseKey);

void BM_TranslateMiss(benchmark::State& state) {
    setCurrentLocalizations(AppLocalizationsEn());
    const QString source = QStringLiteral("Some error message from a printer");
    for (auto _ : state) benchmark::DoNotOptimize(translate(source));
}
BENCHMARK(BM_TranslateMiss);

void BM_TranslateWithArgs(benchmark::State& state) {
    setCurrentLocalizations(AppLocalizationsJa());
    const QString source = QStringLiteral("Printing %s of %s");
    // One value for each %s; the list is built once, outside the loop, so its allocation is not
    // timed.
    const QVariantList args{12, 40};
    for (auto _ : state) benchmark::DoNotOptimize(translateWithArgs(source, args));
}
BENCHMARK(BM_TranslateWithArgs);

// Takes the locale name as an argument, here with language, script and region, so no current
// language is set first.
void BM_LookupLocale(benchmark::State& state) {
    const QString locale = QStringLiteral("zh_Hant_TW");
    for (auto _ : state) benchmark::DoNotOptimize(lookupAppLocalizations(locale));
}
BENCHMARK(BM_LookupLocale);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
