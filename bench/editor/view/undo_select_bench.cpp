// Edits of a whole label in the editor screen, 200 and 1000 elements on 100 × 150 mm: undo
// and redo of a move of every element, select-all (the control key held, as its shortcut has
// it), and beside them a repaint of the canvas with nothing and with everything selected.
// An edit's figure includes the event loop's turn after it (the bars refreshed, the canvas
// painted), what the user waits for; "list signals" counts the list's change notifications
// one edit sends.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUuid>

#include "editor/model/draw_manager.h"
#include "editor/view/canvas_view.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/canvas/canvas_state.h"
#include "mixed_elements.h"
#include "support/program_setup.h"

using namespace qm::model;

namespace {

struct Editor {
    QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<qm::editor::EditMainScreen> screen;
    int notices = 0;

    explicit Editor(int count) {
        screen = qm::bench::showMixedLabel(tabId, count);
        QObject::connect(&CanvasState::state(tabId), &CanvasState::drawListChanged, screen.get(),
                         [this] { ++notices; });
    }
    qm::editor::CanvasStateShareDrawManager& dm() const {
        return qm::editor::CanvasStateShareDrawManager::getOrAdd(tabId);
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Control-A: select-all with the control key down.
    void selectAll() const {
        auto& m = dm();
        const auto held = m.hooks.controlHeld;
        m.hooks.controlHeld = [] { return true; };
        m.chooseAllItem();
        m.hooks.controlHeld = held;
    }
    void repaintCanvas() const { screen->canvas()->repaint(); }
};

void label(benchmark::State& state, const Editor& ed, int edits) {
    state.SetLabel(QStringLiteral("%1 elements").arg(state.range(0)).toStdString());
    if (edits > 0) state.counters["list signals"] = double(ed.notices) / edits;
}

void BM_Repaint(benchmark::State& state) {
    Editor ed(int(state.range(0)));
    for (auto _ : state) ed.repaintCanvas();
    label(state, ed, 0);
}

void BM_RepaintAllSelected(benchmark::State& state) {
    Editor ed(int(state.range(0)));
    ed.selectAll();
    Editor::settle();
    for (auto _ : state) ed.repaintCanvas();
    label(state, ed, 0);
}

void BM_SelectAll(benchmark::State& state) {
    Editor ed(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ed.dm().checkItemOrOutSide(std::nullopt);
        Editor::settle();
        ed.notices = 0;
        state.ResumeTiming();
        ed.selectAll();
        QApplication::processEvents();
    }
    // The last select-all's.
    label(state, ed, 1);
}

// A move of every element, one step back or forward per iteration; the other direction is
// not timed.
void undoOrRedo(benchmark::State& state, bool undo) {
    Editor ed(int(state.range(0)));
    ed.selectAll();
    ed.dm().move(QPointF(3, 0));
    Editor::settle();
    const auto step = [&](bool back) {
        ed.notices = 0;
        if (back)
            ed.dm().undo();
        else
            ed.dm().restore();
        QApplication::processEvents();
    };
    int notices = 0, edits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!undo) step(true);
        Editor::settle();
        state.ResumeTiming();
        step(undo);
        notices += ed.notices;
        ++edits;
        state.PauseTiming();
        if (undo) step(false);
        Editor::settle();
        state.ResumeTiming();
    }
    ed.notices = notices;
    label(state, ed, edits);
}

void BM_UndoMoveAll(benchmark::State& state) {
    undoOrRedo(state, true);
}
void BM_RedoMoveAll(benchmark::State& state) {
    undoOrRedo(state, false);
}

BENCHMARK(BM_Repaint)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoMoveAll)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoMoveAll)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAllSelected)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
