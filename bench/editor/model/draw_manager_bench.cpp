// The draw manager on a busy label: 300 shapes. Selecting all of them with the control key
// and moving the selection one step (one record), one shape-panel edit on a single shape
// (records of the whole list), and the list as saved (every shape's payload cleaned up).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QUuid>

#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::editor;

namespace {

// Drives the draw manager directly, without any editor window. Each benchmark builds a Tab, which
// registers template state and a manager under a fresh id, loads the shapes and removes everything
// again at the end. The simulated control key is a plain flag on the Tab that the manager reads
// through a hook.
constexpr int kShapes = 300;

// main() creates no application, so the first Tab does. Qt keeps references to argc and argv,
// hence the statics; the object is never deleted and lives until the process ends.
QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static auto* a = new QGuiApplication(argc, argv);
    return *a;
}

struct Tab {
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ctrl = false;
    CanvasStateShareDrawManager* dm = nullptr;
    Tab() {
        app();
        model::PatternModel doc;
        doc.canvasInfo.size = QSizeF(100, 80);
        EditSaveTemplateState::initState({.patternModel = doc}, id).enterCanvasDrawType =
            EnterEditType::localMinePattern;
        dm = &CanvasStateShareDrawManager::getOrAdd(id, doc);
        // The hook captures this, so a Tab must stay where it was built and must not be copied or
        // moved while its manager exists.
        dm->hooks.controlHeld = [this] { return ctrl; };
        model::DrawList items;
        for (int i = 0; i < kShapes; ++i) {
            model::DrawAttributeItem e;
            e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            e.editType = model::EditType::shape;
            e.origin = QPointF(i % 20 * 4, i / 20 * 4);
            e.size = QSizeF(10, 6);
            e.angle = i % 4 * 30;
            e.shapeItem = model::KELShapeItem{.strokeWidth = 0.4,
                                              .shapeType = model::ShapeType::roundedRectangle,
                                              .isDash = i % 2 == 0,
                                              .roundedCorner = 4};
            items << e;
        }
        dm->initArgItem(items);
    }
    // State is kept per id outside this object, so it has to be removed by hand. The manager goes
    // first, and with it the hook pointing here.
    ~Tab() {
        CanvasStateShareDrawManager::remove(id);
        EditSaveTemplateState::deleteState(id);
        model::CanvasState::deleteState(id);
    }
};

void BM_SelectAllAndMove(benchmark::State& state) {
    Tab tab;
    for (auto _ : state) {
        tab.ctrl = true;
        tab.dm->chooseAllItem();
        // The key is held only while selecting, so the move runs without it.
        tab.ctrl = false;
        tab.dm->move(QPointF(1, 0));
        tab.dm->resetState();
    }
    state.counters["elements"] = kShapes;
}
BENCHMARK(BM_SelectAllAndMove)->Unit(benchmark::kMillisecond);

void BM_ShapeEditOnOne(benchmark::State& state) {
    Tab tab;
    const auto first = tab.dm->canvasState().showDrawList().first();
    tab.dm->checkItemOrOutSide(first);
    double stroke = 0.4;
    for (auto _ : state) {
        // Climbs by 0.1 and falls back to 0.4 once past 1.5, so every edit brings a width
        // different from the one before.
        stroke = stroke > 1.5 ? 0.4 : stroke + 0.1;
        tab.dm->upDataDrawShape(stroke, QStringLiteral("2,1"), 2.0);
    }
}
BENCHMARK(BM_ShapeEditOnOne)->Unit(benchmark::kMicrosecond);

void BM_OutputDrawList(benchmark::State& state) {
    Tab tab;
    for (auto _ : state) benchmark::DoNotOptimize(tab.dm->outputDrawList());
}
BENCHMARK(BM_OutputDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
