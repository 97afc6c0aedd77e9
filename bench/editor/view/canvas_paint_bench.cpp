// One paint of the canvas view of a 100 × 150 mm label holding 200 elements (texts, codes,
// shapes, dates), a quarter of them selected, at 5 %, 100 % and 300 % zoom. The codes,
// dashed outlines and text layouts come from their caches after the first paint, as they do
// while the user works.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include "editor/view/canvas_manager.h"
#include "editor/view/canvas_view.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/canvas/canvas_state.h"
#include "element_model/fonts/font_registry.h"
#include "support/program_setup.h"

using namespace qm::model;

namespace {

DrawList twoHundred() {
    DrawList list;
    for (int i = 0; i < 200; ++i) {
        DrawAttributeItem e;
        e.id = QStringLiteral("e%1").arg(i);
        e.color = qm::Color::black();
        e.origin = QPointF(2 + (i % 10) * 9.8, 2 + (i / 10) * 7.4);
        e.size = QSizeF(9, 6.5);
        e.selected = i % 4 == 0;
        KELTextItem t;
        t.textStyle.fontFamily = QStringLiteral("BenchSans");
        t.textStyle.fontSize = 2;
        t.sizeCalcMode = TextCalcMode::scaled;
        switch (i % 4) {
            case 0:
                e.editType = EditType::text;
                t.content = QStringLiteral("Item %1").arg(i);
                e.textItem = t;
                break;
            case 1: {
                e.editType = i % 8 == 1 ? EditType::oneCode : EditType::twoCode;
                t.content = QStringLiteral("QM%1").arg(1000 + i);
                e.textItem = t;
                KELCodeItem c;
                c.barCodeType = i % 8 == 1 ? CodeEncodingType::code128 : CodeEncodingType::qrCode;
                e.codeItem = c;
                break;
            }
            case 2: {
                e.editType = EditType::shape;
                KELShapeItem s;
                s.shapeType = ShapeType::roundedRectangle;
                s.strokeWidth = 0.3;
                s.dashValues = QStringLiteral("1,1");
                e.shapeItem = s;
                break;
            }
            default:
                e.editType = EditType::date;
                e.dateItem = KELDateItem{};
                t.content = QStringLiteral("2026-12-15");
                e.textItem = t;
                break;
        }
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
    qm::bench::setUpAsProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font.open(QIODevice::ReadOnly))
        FontRegistry::registerFont(QStringLiteral("BenchSans"), font.readAll());
    return qm::bench::runBenchmarks(argc, argv);
}
