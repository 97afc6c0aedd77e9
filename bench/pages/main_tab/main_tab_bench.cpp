// The work behind every tab change: the title bar rebuilt from the tab state, and an open
// request matched against the open labels, with 1 to 60 labels open.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/state/main_tab_bloc.h"
#include "editor/model/edit_save_template_state.h"
#include "pages/main_tab/main_tab_bar.h"
#include "support/program_setup.h"

using namespace qm;

namespace {

// Builds tab states and feeds them to the two halves of a tab change, the title bar widget and the
// bloc. The bar gets a ready state with the home tab at index 0 and the last label current, so 20
// labels make 21 tabs with index 20 selected. The bloc builds its own list from create events and
// needs the event loop run to handle them.
core::MainTabState stateWith(int labels) {
    core::MainTabState s;
    s.tabs.append(std::make_shared<core::AppTabData>(core::AppTabType::home));
    for (int i = 0; i < labels; ++i) {
        core::PatternData row;
        row.localId = QStringLiteral("local-%1").arg(i);
        row.name = QStringLiteral("Label number %1 with a longer name").arg(i);
        s.tabs.append(std::make_shared<core::AppTabLabelData>(
            editor::EnterEditType::localMinePattern, row, std::nullopt));
    }
    s.currentIndex = labels;
    return s;
}

void BM_TabBarRebuild(benchmark::State& state) {
    pages::MainTabBar bar;
    bar.resize(1400, pages::MainTabBar::kHeight);
    const core::MainTabState tabs = stateWith(int(state.range(0)));
    for (auto _ : state) {
        bar.setState(tabs);
        // No event loop runs here, so objects dropped with deleteLater would pile up over the
        // iterations; this frees them and counts that cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_TabBarRebuild)->Arg(1)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

// Opening a template that is already open in the last tab: the match and the tap.
void BM_ReopenLastOfOpenLabels(benchmark::State& state) {
    core::MainTabBloc bloc;
    const int n = int(state.range(0));
    core::AppTabLabelRef last;
    for (int i = 0; i < n; ++i) {
        core::PatternData row;
        row.localId = QStringLiteral("local-%1").arg(i);
        last = std::make_shared<core::AppTabLabelData>(editor::EnterEditType::localMinePattern, row,
                                                       std::nullopt);
        bloc.add(core::MainTabCreateLabelTab{last});
    }
    // Handles the opening events before timing starts.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // A new object with the same pattern each time, so the match cannot rest on pointer
        // identity.
        bloc.add(core::MainTabCreateLabelTab{std::make_shared<core::AppTabLabelData>(
            editor::EnterEditType::localMinePattern, last->pattern(), std::nullopt)});
        QCoreApplication::processEvents();
    }
    // The home tab plus n labels: 61 for 60.
    if (bloc.state().tabs.size() != n + 1) state.SkipWithError("a duplicate tab was opened");
}
BENCHMARK(BM_ReopenLastOfOpenLabels)->Arg(1)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    // Must precede QApplication, which picks its platform when constructed; a value already set
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
