// The spreadsheet data table with 100,000 rows of 6 columns: handing the sheet and a full
// selection to the model, one paint of the visible rows at the top, middle and end, and a
// search that recolours the screen. The costs should not grow with the row count beyond the
// model's one pass over the selection.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "editor/panels/excel/excel_data_table_model.h"
#include "editor/panels/excel/excel_data_table_view.h"
#include "support/program_setup.h"

using qm::panels::ExcelDataTableModel;
using qm::panels::ExcelDataTableView;

namespace {

// Feeds generated sheets to the table model and renders the view's viewport into an image, so
// painting is timed without a real screen. Sheet and selection are built before the timed loops.
// The first two benchmarks run with 1,000 and 100,000 rows, so their figures can be compared for
// growth with the row count; the search always uses 100,000.
const QStringList kColumns{"ID", "Name", "City", "Price", "Stock", "Note"};

// The values repeat with different periods, so neighbouring rows differ. Row index 5 gives "6",
// "Item 35", "City 5", "5.50", "5" and "Box of ten"; the note is filled in every fifth row and
// empty in the others.
QList<QStringList> rows(int n) {
    QList<QStringList> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << QStringList{QString::number(i + 1),
                           QStringLiteral("Item %1").arg(i * 7 % 1000),
                           QStringLiteral("City %1").arg(i % 40),
                           QStringLiteral("%1.50").arg(i % 90),
                           QString::number(i % 13),
                           i % 5 ? QString() : QStringLiteral("Box of ten")};
    return out;
}

QList<int> all(int n) {
    QList<int> r(n);
    for (int i = 0; i < n; ++i) r[i] = i;
    return r;
}

void BM_SheetAndSelection(benchmark::State& state) {
    const int n = int(state.range(0));
    const QList<QStringList> sheet = rows(n);
    const QList<int> selected = all(n);
    ExcelDataTableModel model;
    for (auto _ : state) {
        model.setSheet(kColumns, sheet);
        model.setSelection(selected, 0);
        benchmark::DoNotOptimize(model.rowCount());
    }
    // Reported as rows per second, which makes the two sizes directly comparable.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SheetAndSelection)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PaintScreen(benchmark::State& state) {
    const int n = int(state.range(0));
    ExcelDataTableModel model;
    model.setSheet(kColumns, rows(n));
    model.setSelection(all(n), n / 2);
    // The view is declared after the model it points to, so it is destroyed first.
    ExcelDataTableView view;
    view.setTableModel(&model);
    view.resize(950, 420);
    view.setColumnWidths({80, 140, 120, 90, 80, 160});
    view.show();
    QApplication::processEvents();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Read after show() and a turn of the event loop, since the scroll range depends on the
    // laid-out size. The loop then visits top, middle and end in turn.
    const int positions[] = {0, view.verticalScrollBar()->maximum() / 2,
                             view.verticalScrollBar()->maximum()};
    int i = 0;
    for (auto _ : state) {
        view.verticalScrollBar()->setValue(positions[i++ % 3]);
        QPainter p(&image);
        view.viewport()->render(&p);
    }
}
BENCHMARK(BM_PaintScreen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SearchRecolour(benchmark::State& state) {
    const int n = 100000;
    ExcelDataTableModel model;
    model.setSheet(kColumns, rows(n));
    model.setSelection(all(n), 0);
    ExcelDataTableView view;
    view.setTableModel(&model);
    view.resize(950, 420);
    view.show();
    QApplication::processEvents();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        // Alternating two texts makes each pass a real change of search, starting with "item 7".
        model.setSearchText(i++ % 2 ? QStringLiteral("box") : QStringLiteral("item 7"));
        QPainter p(&image);
        view.viewport()->render(&p);
    }
}
BENCHMARK(BM_SearchRecolour)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    // Qt picks its platform plugin while the application is constructed, so this must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
