// What a user feels while working on one element of a 100 × 150 mm label holding 10, 200 or
// 1000 elements, in the whole editor screen: one frame of a drag (a 3 px move without a
// record, then the event loop's turn that updates the panels and repaints), one key typed
// into a text element's content field, and, to compare, a repaint of the canvas alone. The
// second argument 1 builds the property panel anew on every frame, as the editor once did:
// the cost the panel's update in place saves. Also a paste of 70,000 characters into the
// content field, which keeps 65,536 of them, until the window has painted it: one unbroken
// word, or words. The rows "distinct texts" hold only text elements, each of its own text,
// so that every text is a layout of its own.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUuid>

#include "editor/model/draw_manager.h"
#include "editor/panels/pattern_item_info.h"
#include "editor/view/canvas_view.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/canvas/canvas_state.h"
#include "mixed_elements.h"
#include "support/program_setup.h"

using namespace qm::model;

namespace {

// An editor screen on the label with the first text element selected, its panel shown.
struct Editor {
    QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<qm::editor::EditMainScreen> screen;

    explicit Editor(int count, bool distinctTexts = false) {
        screen = qm::bench::showMixedLabel(tabId, count, distinctTexts);
        auto& dm = dm_();
        for (const auto& e : dm.canvasState().drawList()) {
            if (e.id == QLatin1String("e0")) dm.checkItemOrOutSide(e);
        }
        settle();
    }
    qm::editor::CanvasStateShareDrawManager& dm_() const {
        return qm::editor::CanvasStateShareDrawManager::getOrAdd(tabId);
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The canvas painted now, as the event loop's turn after a change paints it.
    void repaintCanvas() const { screen->canvas()->repaint(); }
    void rebuildPanel() const {
        if (auto* p = screen->findChild<qm::panels::PatternItemInfo*>()) p->rebuild();
    }
};

// The element count, and whether the panel was built anew on every frame.
void labelRun(benchmark::State& state) {
    state.SetLabel(QStringLiteral("%1 elements%2")
                       .arg(state.range(0))
                       .arg(state.range(1) ? QStringLiteral(", panel built anew") : QString())
                       .toStdString());
}

void BM_DragFrame(benchmark::State& state) {
    Editor ed(int(state.range(0)));
    auto& dm = ed.dm_();
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so the element stays on the label.
        dm.move(QPointF((step++ / 30) % 2 ? -3 : 3, 0), false);
        QApplication::processEvents();
        if (state.range(1)) ed.rebuildPanel();
        ed.repaintCanvas();
    }
    labelRun(state);
}

// Keys typed into the content field of the selected text; with `rebuild`, the panel built
// anew after each.
void typeKeys(benchmark::State& state, Editor& ed, bool rebuild) {
    QPointer<QPlainTextEdit> field =
        ed.screen->findChild<QPlainTextEdit*>(QStringLiteral("contentField"));
    if (!field) {
        state.SkipWithError("no content field");
        return;
    }
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    int typed = 0;
    for (auto _ : state) {
        // A short text stays a short text: every 20 keys start again.
        // A panel built anew has a new field, holding the caret where the old one had it.
        if (!field) field = ed.screen->findChild<QPlainTextEdit*>(QStringLiteral("contentField"));
        if (++typed % 20 == 0) {
            state.PauseTiming();
            field->setPlainText(QStringLiteral("Item"));
            field->moveCursor(QTextCursor::End);
            Editor::settle();
            state.ResumeTiming();
        }
        field->insertPlainText(QStringLiteral("a"));
        QApplication::processEvents();
        if (rebuild) ed.rebuildPanel();
        ed.repaintCanvas();
    }
}

void BM_KeyTyped(benchmark::State& state) {
    Editor ed(int(state.range(0)));
    typeKeys(state, ed, state.range(1));
    labelRun(state);
}

void BM_KeyTypedDistinctTexts(benchmark::State& state) {
    Editor ed(int(state.range(0)), true);
    typeKeys(state, ed, false);
    state.SetLabel(QStringLiteral("%1 distinct texts").arg(state.range(0)).toStdString());
}

void repaint(benchmark::State& state, Editor& ed) {
    for (auto _ : state) {
        ed.screen->canvas()->update();
        QApplication::processEvents();
        ed.repaintCanvas();
    }
}

void BM_CanvasRepaint(benchmark::State& state) {
    Editor ed(int(state.range(0)));
    repaint(state, ed);
    state.SetLabel(QStringLiteral("%1 elements").arg(state.range(0)).toStdString());
}

void BM_CanvasRepaintDistinctTexts(benchmark::State& state) {
    Editor ed(int(state.range(0)), true);
    repaint(state, ed);
    state.SetLabel(QStringLiteral("%1 distinct texts").arg(state.range(0)).toStdString());
}

void BM_LongPaste(benchmark::State& state) {
    Editor ed(10);
    QPointer<QPlainTextEdit> field =
        ed.screen->findChild<QPlainTextEdit*>(QStringLiteral("contentField"));
    if (!field) {
        state.SkipWithError("no content field");
        return;
    }
    const bool words = state.range(0);
    QString pasted;
    pasted.reserve(70'000);
    for (int i = 0; i < 70'000; ++i)
        pasted += words && i % 7 == 6 ? QChar(u' ') : QChar(u'a' + i % 26);
    QApplication::clipboard()->setText(pasted);
    for (auto _ : state) {
        state.PauseTiming();
        if (!field) field = ed.screen->findChild<QPlainTextEdit*>(QStringLiteral("contentField"));
        field->setFocus();
        field->setPlainText(QStringLiteral("Item"));
        field->moveCursor(QTextCursor::End);
        Editor::settle();
        state.ResumeTiming();
        field->paste();
        Editor::settle();
        ed.screen->repaint();
    }
    state.SetLabel(words ? "words" : "one unbroken word");
}

BENCHMARK(BM_DragFrame)->ArgsProduct({{10, 200, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyTyped)->ArgsProduct({{10, 200, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasRepaint)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyTypedDistinctTexts)
    ->Arg(390)
    ->Arg(410)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasRepaintDistinctTexts)
    ->Arg(390)
    ->Arg(410)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPaste)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::isFirstOpenRun() ? 1 : 5);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
