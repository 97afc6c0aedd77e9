// N bound rows (default 10,000) of a 50 × 30 mm label with four bound texts and a bound QR
// code, printed at 8 dots per millimetre through the job runner against a connection that
// takes every page at once, on the fake clock. Each page's print item is made from its row
// when the runner reaches it, and let go once sent. Prints the time to list the pages, pages
// per second of a second job beside the first one of the fresh process, and the peak resident
// memory. Usage: spreadsheet_binding_bench [rows] [renderAhead]
// [dumpDir]; with dumpDir the first 100 pages' print pictures are written there as PNG files, so
// two builds of the renderer can be compared pixel for pixel. With "--peaks [rounds]" it runs
// 10,000 and 50,000 rows, each in a fresh process of its own (default 3 rounds), and prints
// the median peak memory of each: a job of more rows should hold the larger sheet and no more.

#include <malloc.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "canvas_kit/ip_label_item.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/print_progress_bloc.h"
#include "spreadsheet/excel_binding_storage.h"
#include "spreadsheet/excel_content_resolver.h"
#include "spreadsheet/excel_state.h"
#include "support/await_task.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::print;
using namespace qm::spreadsheet;

namespace {

class TakingConnection : public PrintJobConnection {
public:
    bool templateListsWifiAp() const override { return false; }
    bool hasStateQuery() const override { return true; }
    QCoro::Task<std::optional<rj::commands::PrinterStates>> getPrinterState() override {
        co_return rj::commands::PrinterStates{rj::enums::PrinterState::normal};
    }
    QCoro::Task<bool> beforePrint(rj::models::PrinterSetting) override { co_return true; }
    QCoro::Task<bool> afterPrint() override { co_return true; }
    Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting&,
        const rj::models::PrinterSetting&, rj::models::PrintRotateType) override {
        ++pages;
        StreamController<rj::commands::ProgressInPrint> c;
        c.add({rj::enums::ProgressType::writeToPrinter, 100,
               qsizetype(image.width() / 8) * image.height()});
        c.close();
        return c.stream();
    }
    int pages = 0;
};

long currentRssMb() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
        std::fclose(f);
    }
    return pages * 4096 / (1024 * 1024);
}

long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

model::DrawAttributeItem text(const QString& id, double y) {
    model::DrawAttributeItem e;
    e.id = id;
    e.editType = model::EditType::text;
    e.origin = QPointF(2, y);
    e.size = QSizeF(28, 5);
    e.textItem = model::KELTextItem{};
    e.textItem->content = id;
    e.textItem->textStyle.fontSize = 3;
    return e;
}

model::DrawAttributeItem qr() {
    model::DrawAttributeItem e;
    e.id = QStringLiteral("qr");
    e.editType = model::EditType::twoCode;
    e.origin = QPointF(32, 6);
    e.size = QSizeF(16, 16);
    e.textItem = model::KELTextItem{};
    e.textItem->content = QStringLiteral("QR");
    e.codeItem = model::KELCodeItem{};
    e.codeItem->barCodeType = model::CodeEncodingType::qrCode;
    return e;
}

// One run of `rows` in a fresh process: its peak memory in MB and pages a second, or none.
std::optional<std::pair<long, double>> runInOwnProcess(int rows, bool defaultAllocator) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QString::number(rows)};
    if (defaultAllocator) args << QStringLiteral("--default-allocator");
    p.start(QStringLiteral("/proc/self/exe"), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("pages/s (first job");
    const qsizetype peakAt = out.indexOf("peak memory ");
    if (at < 0 || peakAt < 0) return std::nullopt;
    const qsizetype from = out.lastIndexOf(", ", at) + 2;
    const double pagesPerSecond = out.mid(from, at - from).trimmed().toDouble();
    const long peak = std::atol(out.constData() + peakAt + 12);
    return std::pair{peak, pagesPerSecond};
}

int peaks(int rounds, bool defaultAllocator) {
    std::printf("bound rows through the runner, each run a fresh process, median of %d\n", rounds);
    std::printf("%-8s %14s %10s\n", "rows", "peak MB", "pages/s");
    for (const int rows : {10000, 50000}) {
        std::vector<long> peakMb;
        std::vector<double> speed;
        for (int i = 0; i < rounds; ++i) {
            const auto r = runInOwnProcess(rows, defaultAllocator);
            if (!r) {
                std::printf("%-8d failed\n", rows);
                return 1;
            }
            peakMb.push_back(r->first);
            speed.push_back(r->second);
        }
        std::sort(peakMb.begin(), peakMb.end());
        std::sort(speed.begin(), speed.end());
        std::printf("%-8d %14ld %10.0f\n", rows, peakMb[peakMb.size() / 2],
                    speed[speed.size() / 2]);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    std::printf("memory: %s\n", memory);
    if (argc > 1 && std::strcmp(argv[1], "--peaks") == 0) {
        QCoreApplication app(argc, argv);
        return peaks(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3,
                     std::strcmp(memory, "library defaults") == 0);
    }
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int ahead = argc > 2 ? std::atoi(argv[2]) : 3;
    ExcelBindingStorage::setStore({.get = [](const QString&) { return std::optional<QString>(); },
                                   .set = [](const QString&, const QString&) { return true; },
                                   .remove = [](const QString&) { return true; },
                                   .keys = [] { return QStringList(); }});

    QByteArray csv = "Name,Item,Price,Batch,Code\n";
    for (int i = 0; i < n; ++i) {
        csv += "Customer " + QByteArray::number(i) + ",Item " + QByteArray::number(i * 7 % 1000) +
               "," + QByteArray::number(i % 500) + ".99,B" + QByteArray::number(i / 100) +
               ",https://example.invalid/p/" + QByteArray::number(i) + "\n";
    }
    auto& state = ExcelState::state(QStringLiteral("bench"));
    const auto loaded = test::awaitTask([](ExcelState* s, QByteArray b) -> QCoro::Task<bool> {
        auto loading = s->loadBytes(b, QStringLiteral("rows.csv"));
        co_await std::move(loading);
        co_return true;
    }(&state, csv));
    if (!loaded.value || state.rowCount() != n) {
        std::fprintf(stderr, "the rows did not load\n");
        return 1;
    }
    const model::DrawList elements{text("name", 1), text("item", 7), text("price", 13),
                                   text("batch", 19), qr()};
    state.bind("name", "Name");
    state.bind("item", "Item", {}, false);
    state.bind("price", "Price");
    state.bind("batch", "Batch");
    state.bind("qr", "Code", {}, false);

    FakeClock clock;
    Clock::Override use(clock);
    QElapsedTimer timer;
    timer.start();
    const ExcelPrintPages pages = ExcelContentResolver::printPages(elements, state);
    const auto list = std::make_shared<const model::DrawList>(elements);
    const LabelPageRenderer base = canvasPageRenderer();
    // The page's elements are made from its row when the runner asks for its picture.
    const LabelPageRenderer rowPage = [pages, base](LabelPageRequest r) -> QCoro::Task<QImage> {
        r.drawList = std::make_shared<const model::DrawList>(pages.page(r.page).drawInfo);
        auto rendering = base(std::move(r));
        co_return co_await std::move(rendering);
    };
    // Every job gets print items of its own, each made from its row when the runner reaches it
    // and let go once sent, as the program's jobs do: an item keeps its rendered picture.
    const auto makeTasks = [&] {
        return PrintTaskList(pages.count(), 1, true, [list, rowPage](int i) {
            auto item = std::make_shared<IpLabelItem>(
                list, model::CanvasGeometry::rectangle(QSizeF(50, 30)), rowPage);
            item->setDpi(8);
            item->setPage(i);
            return PrintTaskModel{{}, PDirectionType::d0(), item};
        });
    };
    PrintTaskList firstTasks = makeTasks();
    const double listing = double(timer.nsecsElapsed()) / 1e6;
    // The parts of one page's cost: its elements made from the row, and its render.
    const int sample = std::min(n, 200);
    timer.restart();
    for (int i = 0; i < sample; ++i) (void)pages.page(i);
    const double makeMs = double(timer.nsecsElapsed()) / 1e6 / sample;
    timer.restart();
    for (int i = 0; i < sample; ++i) {
        canvas::IpLabelItem page(pages.page(i).drawInfo,
                                 model::CanvasGeometry::rectangle(QSizeF(50, 30)));
        page.setPage(i);
        (void)page.previewImage();
    }
    const double renderMs = double(timer.nsecsElapsed()) / 1e6 / sample - makeMs;

    // One job through the runner: its seconds and the pages the connection took.
    const auto runJob = [&](PrintTaskList tasks) {
        auto connection = std::make_shared<TakingConnection>();
        PrintProgressBloc::Options options;
        options.renderAhead = ahead;
        options.connection = [connection]() -> std::shared_ptr<PrintJobConnection> {
            return connection;
        };
        PrintProgressBloc runner(std::move(tasks), options);
        bool done = false;
        StreamSubscription sub = runner.stream().listen([&](const PrintProgressState& s) {
            if (s.stateType == PrintProgressStateType::done ||
                s.stateType == PrintProgressStateType::failed) {
                done = true;
            }
        });
        timer.restart();
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            1);
            clock.advanceMs(200);
        }
        return std::pair{double(timer.nsecsElapsed()) / 1e9, connection->pages};
    };
    // The first job of a fresh process, as after starting the program, then the same again.
    const auto [firstSeconds, firstPages] = runJob(std::move(firstTasks));
    const auto [seconds, jobPages] = runJob(makeTasks());
    const long peak = peakRssMb();
    // For comparison: every page made at once, as a list of whole element lists.
    const long before = currentRssMb();
    timer.restart();
    double eagerMs = 0;
    long eagerMb = 0;
    {
        const QList<ExcelPrintPage> all = ExcelContentResolver::resolvePrintPages(elements, state);
        eagerMs = double(timer.nsecsElapsed()) / 1e6;
        eagerMb = currentRssMb() - before;
    }
    // For comparison: a print item made beforehand for every row, as the runner held them
    // before its items were made on demand; the live heap they take a row.
    double itemBytes = 0;
    {
        const std::size_t held = mallinfo2().uordblks;
        std::vector<std::shared_ptr<IpBaseItem>> items;
        items.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            auto item = std::make_shared<IpLabelItem>(
                list, model::CanvasGeometry::rectangle(QSizeF(50, 30)), rowPage);
            item->setDpi(8);
            item->setPage(i);
            items.push_back(std::move(item));
        }
        itemBytes = double(mallinfo2().uordblks - held) / n;
    }

    std::printf(
        "rows %d, listed in %.1f ms, a page made in %.2f ms and rendered in %.2f ms; through the "
        "runner: pages %d, %.1f s, %.1f pages/s (first job, fresh process: %.1f s, %.1f "
        "pages/s), peak memory %ld MB (afterwards, all pages made at once: %.0f ms, %ld MB "
        "more; a print item made beforehand for every row: %.0f bytes a row)\n",
        n, listing, makeMs, renderMs, jobPages, seconds, jobPages / seconds, firstSeconds,
        firstPages / firstSeconds, peak, eagerMs, eagerMb, itemBytes);
    if (argc > 3) {
        const QDir dir(QString::fromLocal8Bit(argv[3]));
        for (int i = 0; i < std::min(n, 100); ++i) {
            canvas::IpLabelItem page(pages.page(i).drawInfo,
                                     model::CanvasGeometry::rectangle(QSizeF(50, 30)));
            page.setDotsPerMm(8);
            page.setPage(i);
            if (!page.previewImage().save(dir.filePath(QStringLiteral("page_%1.png").arg(i)))) {
                std::fprintf(stderr, "could not write page %d to %s\n", i, argv[3]);
                return 1;
            }
        }
    }
    return firstPages == n && jobPages == n ? 0 : 1;
}
