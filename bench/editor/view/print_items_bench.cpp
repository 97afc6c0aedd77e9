// The print command of a label bound to a spreadsheet with 1000 selected rows: from the key to
// the list of print items handed to the preview. No page is rendered on the way, so the time
// grows with the rows only by the copying of one small element list each.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUuid>

#include "editor/model/draw_manager.h"
#include "editor/view/edit_main_screen.h"
#include "editor/view/print_export_actions.h"
#include "support/program_setup.h"

using namespace qm::model;
using namespace qm::editor;

namespace {

DrawList label() {
    DrawList list;
    for (int i = 0; i < 20; ++i) {
        DrawAttributeItem e;
        e.id = QStringLiteral("e%1").arg(i);
        e.editType = EditType::text;
        e.color = qm::Color::black();
        e.origin = QPointF(2 + (i % 5) * 18, 2 + (i / 5) * 9);
        e.size = QSizeF(16, 7);
        KELTextItem t;
        t.content = QStringLiteral("Item %1").arg(i);
        t.textStyle.fontSize = 3;
        e.textItem = t;
        list.append(e);
    }
    return list;
}

void BM_PrintSpreadsheetRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CanvasArgItem arg = EditMainScreen::newLabel(QSizeF(100, 40));
    arg.patternModel.drawInfo = label();
    EditMainScreen screen(tabId, arg);
    auto& hooks = PrintExportActions::hooks();
    hooks.prepare = [](QWidget*, DrawList list) -> QCoro::Task<DrawList> { co_return list; };
    int handed = 0;
    hooks.showPrintPreview = [&](QWidget*, QVariantList items) { handed = int(items.size()); };
    hooks.excel = [rows](const QString&) -> std::optional<ExcelPrintState> {
        ExcelPrintState s{.hasBindings = true, .hasExcel = true, .selectedRowCount = rows};
        s.resolvePrintPages = [rows](const DrawList& list) {
            QList<ExcelPrintPage> pages;
            pages.reserve(rows);
            for (int i = 0; i < rows; ++i) {
                DrawList page = list;
                page.first().textItem->content = QStringLiteral("Row %1").arg(i);
                pages.append({page, i, i});
            }
            return pages;
        };
        return s;
    };
    for (auto _ : state) {
        handed = 0;
        auto printing = PrintExportActions::toPrint(&screen);
        while (handed == 0) QApplication::processEvents();
    }
    state.counters["items"] = handed;
}

}  // namespace

BENCHMARK(BM_PrintSpreadsheetRows)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
