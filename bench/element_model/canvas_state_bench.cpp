// Undo records of a large label: 500 elements, 10 of them pictures of 1 MB, 150 edits
// each taking a record (the history keeps 100). Reports the time per record, the resident memory
// before the edits and after 100 and 150 of them, and what the records themselves hold (distinct
// element values and list slots) after 100 and 150: both should stop growing at the cap.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <unordered_set>

#include "element_model/canvas/canvas_state.h"
#include "support/bench_support.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::model;
using qm::bench::residentMb;

namespace {

constexpr int kElements = 500;
constexpr int kPictures = 10;
constexpr int kEdits = 150;
constexpr int kColumns = 50;

// Kilobytes the history holds itself: each distinct element value once, plus one slot per
// element per record. Picture bytes are shared with the live list and not counted.
double recordKb(const CanvasState& s) {
    std::unordered_set<const DrawAttributeItem*> distinct;
    qsizetype slotCount = 0;
    for (const auto& r : s.recordList()) {
        slotCount += r.size();
        for (const auto& e : r) distinct.insert(e.get());
    }
    return (double(distinct.size()) * sizeof(DrawAttributeItem) +
            double(slotCount) * sizeof(CanvasState::Record::value_type)) /
           1024.0;
}

DrawList label() {
    DrawList l;
    l.append(DrawAttributeItem::defMultipleBox());
    for (int i = 0; i < kElements; ++i) {
        // Pictures of one megabyte of edited picture bytes.
        l.append(
            i % (kElements / kPictures) == 0
                ? bench::picture(i, kColumns, {QByteArray(1 << 20, char('a' + i % 26)), 512, 512})
                : bench::text(i, kColumns));
    }
    return l;
}

void BM_EditsWithRecords(benchmark::State& bs) {
    const DrawList base = label();
    const QString tab = QStringLiteral("bench-tab");
    double before = 0;
    double after100 = 0;
    double after150 = 0;
    double kb100 = 0;
    double kb150 = 0;
    for (auto _ : bs) {
        bs.PauseTiming();
        CanvasState::deleteState(tab);
        CanvasState& s = CanvasState::state(tab);
        s.initDrawList(base);
        before = residentMb();
        bs.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            const DrawAttributeItem& target = s.drawList().at(1 + (i * 7) % kElements);
            s.upDateDrawItem(true, target, {.selected = (i % 2 == 0), .origin = QPointF(i, i)});
            if (i == 99) {
                bs.PauseTiming();
                after100 = residentMb();
                kb100 = recordKb(s);
                bs.ResumeTiming();
            }
        }
        bs.PauseTiming();
        after150 = residentMb();
        kb150 = recordKb(s);
        benchmark::DoNotOptimize(s.recordList().size());
        bs.ResumeTiming();
    }
    CanvasState::deleteState(tab);
    bs.SetItemsProcessed(bs.iterations() * kEdits);
    bs.counters["ms_per_record"] =
        benchmark::Counter(double(bs.iterations() * kEdits) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bs.counters["rss_mb_before"] = before;
    bs.counters["rss_mb_after_100"] = after100;
    bs.counters["rss_mb_after_150"] = after150;
    bs.counters["records_kb_after_100"] = kb100;
    bs.counters["records_kb_after_150"] = kb150;
}

BENCHMARK(BM_EditsWithRecords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(5));

// Undo and redo across the whole history.
void BM_UndoRedo(benchmark::State& bs) {
    const QString tab = QStringLiteral("bench-undo");
    CanvasState& s = CanvasState::state(tab);
    s.initDrawList(label());
    for (int i = 0; i < kEdits; ++i) {
        s.upDateDrawItem(true, s.drawList().at(1 + i % kElements), {.origin = QPointF(i, 0)});
    }
    for (auto _ : bs) {
        for (int i = 0; i < 99; ++i) s.undoRecord();
        for (int i = 0; i < 99; ++i) s.restoreRecord();
    }
    bs.SetItemsProcessed(bs.iterations() * 198);
    CanvasState::deleteState(tab);
}

BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    // Closing a tab starts a settle timer, which needs an application object.
    QCoreApplication app(argc, argv);
    return qm::bench::runBenchmarks(argc, argv);
}
