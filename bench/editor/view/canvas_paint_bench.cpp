// One paint of the canvas view of a 100 × 150 mm label holding 200 elements (texts, codes,
// shapes, dates), a quarter of them selected, at 5 %, 100 % and 300 % zoom. The codes,
// dashed outlines and text layouts come from their caches after the first paint, as they do
// while the user works.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include "editor/view/canvas_manager.h"
#include "editor/view/canvas_view.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/canvas/canvas_state.h"
#include "mixed_elements.h"
#include "support/program_setup.h"

using namespace qm::model;

namespace {

DrawList twoHundred() {
    DrawList list;
    for (int i = 0; i < 200; ++i) {
        DrawAttributeItem e = qm::bench::mixedElement(
            i, QPointF(2 + (i % 10) * 9.8, 2 + (i / 10) * 7.4), QSizeF(9, 6.5));
        e.selected = i % 4 == 0;
        if (e.shapeItem) e.shapeItem->dashValues = QStringLiteral("1,1");
        list.append(e);
    }
    return list;
}

void BM_PaintCanvas(benchmark::State& state) {
    const int percent = int(state.range(0));
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto arg = qm::editor::EditMainScreen::newLabel(QSizeF(100, 150));
    arg.patternModel.drawInfo = twoHundred();
    qm::editor::EditMainScreen screen(tabId, arg);
    screen.resize(1400, 900);
    screen.show();
    QApplication::processEvents();
    auto& cm = qm::editor::CanvasManager::getOrAdd(tabId);
    cm.setCanvasScale(cm.initScale() * percent / 100.0);
    CanvasState::state(tabId).setCanvasPosition(QPointF(100, 60));
    auto* canvas = screen.canvas();
    QImage target(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(target.rect(), QColor(0xE6, 0xE6, 0xE6));
        canvas->paintCanvas(p);
    }
    state.SetLabel(QStringLiteral("%1 % zoom").arg(percent).toStdString());
}
BENCHMARK(BM_PaintCanvas)->Arg(5)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
