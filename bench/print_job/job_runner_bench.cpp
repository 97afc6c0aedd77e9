// Runs one print job of N pages (default 5,000) of a 100 × 150 mm label at 12 dots per
// millimetre through the job runner, the way the print button starts it: one print item per
// page as the preview makes them (the program's page renderer and its standard threshold), a
// label with texts, codes, a shape and a serial number so every page differs, and a connection
// that takes every page at once. The fake clock lets settle pauses cost nothing; it moves only
// when the runner has nothing else to do. Runs as the program does (its memory settings;
// "--default-allocator" for the C library's own); the job runs twice, first in the fresh
// process, then warm. Prints pages per second, the time to the first page, and the peak
// resident memory. Usage: job_runner_bench [--default-allocator] [pages] [pages rendered ahead]
// With "--paced [copies]" (default 100) it measures the pace instead: copies of one 12 KiB
// label sent to a printer that confirms each label 0.3 s after its last byte, reporting the
// job's time on its clock from the first label's last byte to the last label's.

#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>
#include <cstdio>

#include "element_model/fonts/font_registry.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/print_progress_bloc.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::print;
using namespace qm::model;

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

// A printer that takes each label's 12 KiB at once and confirms it 0.3 s later.
class PacedConnection : public TakingConnection {
public:
    static constexpr qsizetype kLabelBytes = 12 * 1024;
    static constexpr int kPrintMs = 300;
    Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither&, const rj::dithers::ImageOnPaperSetting&,
        const rj::models::PrinterSetting&, rj::models::PrintRotateType) override {
        ++pages;
        lastByteMs.push_back(Clock::current().monotonicMs());
        StreamController<rj::commands::ProgressInPrint> c;
        c.add({rj::enums::ProgressType::writeToPrinter, 100, kLabelBytes});
        confirmations.push_back(Timer::singleShot(kPrintMs, [c]() mutable { c.close(); }));
        return c.stream();
    }
    std::vector<std::int64_t> lastByteMs;
    std::vector<Timer> confirmations;
};

TextStyle benchStyle(double size) {
    TextStyle s = TextStyle::defaultStyle();
    s.fontFamily = QStringLiteral("BenchSans");
    s.fontSize = size;
    return s;
}

// A shipping label: a few lines of text, a 1-D and a 2-D code, a frame and a serial number.
DrawList label() {
    DrawList list;
    const auto add = [&](EditType type, QPointF at, QSizeF size, const QString& content) {
        DrawAttributeItem e;
        e.id = QString::number(list.size());
        e.editType = type;
        e.color = Color::black();
        e.origin = at;
        e.size = size;
        KELTextItem t;
        t.textStyle = benchStyle(4);
        t.sizeCalcMode = TextCalcMode::scaled;
        t.content = content;
        e.textItem = t;
        return e;
    };
    for (int i = 0; i < 6; ++i) {
        list.append(add(EditType::text, QPointF(8, 8 + i * 9), QSizeF(84, 7),
                        QStringLiteral("Line %1: Quillmark Street 12, 4056 Basel").arg(i)));
    }
    DrawAttributeItem code =
        add(EditType::oneCode, QPointF(10, 66), QSizeF(80, 22), QStringLiteral("QM-2026-0001234"));
    code.codeItem = KELCodeItem{};
    code.codeItem->barCodeType = CodeEncodingType::code128;
    list.append(code);
    DrawAttributeItem qr =
        add(EditType::twoCode, QPointF(58, 96), QSizeF(34, 34), QStringLiteral("https://ex.org/1"));
    qr.codeItem = KELCodeItem{};
    qr.codeItem->barCodeType = CodeEncodingType::qrCode;
    list.append(qr);
    DrawAttributeItem frame = add(EditType::shape, QPointF(2, 2), QSizeF(96, 146), {});
    frame.textItem.reset();
    frame.shapeItem = KELShapeItem{};
    frame.shapeItem->shapeType = ShapeType::roundedRectangle;
    frame.shapeItem->strokeWidth = 0.5;
    list.append(frame);
    DrawAttributeItem serial =
        add(EditType::serialNumber, QPointF(8, 100), QSizeF(44, 12), QStringLiteral("SN-00001"));
    serial.serialNumberItem = KELSerialNumberItem{};
    serial.serialNumberItem->prefixStr = QStringLiteral("SN-");
    list.append(serial);
    return list;
}

long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

struct JobFigures {
    int pages = 0;
    double seconds = 0;
    double firstPageMs = 0;  // from the start to the first page handed to the printer
};

JobFigures runJob(int n, int renderAhead, const std::shared_ptr<const DrawList>& list) {
    FakeClock clock;
    Clock::Override use(clock);
    auto connection = std::make_shared<TakingConnection>();
    std::vector<PrintTaskModel> tasks;
    tasks.reserve(std::size_t(n));
    const LabelPageRenderer renderer = canvasPageRenderer();
    for (int i = 0; i < n; ++i) {
        auto item = std::make_shared<IpLabelItem>(list, CanvasGeometry::rectangle(QSizeF(100, 150)),
                                                  renderer);
        item->setDpi(12);
        item->setPage(i);
        tasks.push_back({{}, PDirectionType::d0(), item});
    }
    PrintProgressBloc::Options options;
    options.renderAhead = renderAhead;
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
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    QElapsedTimer timer;
    timer.start();
    JobFigures f;
    while (!done) {
        const bool worked = events->processEvents(QEventLoop::AllEvents);
        if (f.firstPageMs == 0 && connection->pages > 0) f.firstPageMs = timer.nsecsElapsed() / 1e6;
        if (worked) continue;
        // Nothing to do now: give the worker's page a moment, then let the runner's pause pass.
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            1);
        }
        clock.advanceMs(200);
    }
    f.seconds = double(timer.nsecsElapsed()) / 1e9;
    f.pages = connection->pages;
    return f;
}

// The pace of a job of copies of one label, on the job's clock, moved in 10 ms steps whenever
// the runner waits.
void runPaced(int copies, const std::shared_ptr<const DrawList>& list) {
    FakeClock clock;
    Clock::Override use(clock);
    auto connection = std::make_shared<PacedConnection>();
    auto item = std::make_shared<IpLabelItem>(list, CanvasGeometry::rectangle(QSizeF(40, 30)),
                                              canvasPageRenderer());
    item->setDpi(8);
    std::vector<PrintTaskModel> tasks(std::size_t(copies), {{}, PDirectionType::d0(), item});
    PrintProgressBloc::Options options;
    options.connection = [connection]() -> std::shared_ptr<PrintJobConnection> {
        return connection;
    };
    PrintProgressBloc runner(std::move(tasks), options);
    bool done = false;
    StreamSubscription sub = runner.stream().listen([&](const PrintProgressState& s) {
        done = done || s.stateType == PrintProgressStateType::done ||
               s.stateType == PrintProgressStateType::failed;
    });
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    while (!done) {
        if (events->processEvents(QEventLoop::AllEvents)) continue;
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            1);
            continue;
        }
        clock.advanceMs(10);
    }
    const auto& t = connection->lastByteMs;
    if (t.size() < 2) {
        std::printf("paced: %zu labels sent\n", t.size());
        return;
    }
    std::int64_t shortest = t[1] - t[0];
    for (std::size_t i = 2; i < t.size(); ++i) shortest = std::min(shortest, t[i] - t[i - 1]);
    const double seconds = double(t.back() - t.front()) / 1000.0;
    std::printf(
        "paced: %d copies, %zu sent, %.1f s from the first label's last byte to the last's, "
        "%.2f s a label, shortest gap %lld ms\n",
        copies, t.size(), seconds, seconds / double(t.size() - 1), (long long)shortest);
}

void printFigures(const char* what, const JobFigures& f) {
    std::printf("%s: pages %d, %.1f s, %.1f pages/s, first page after %.0f ms\n", what, f.pages,
                f.seconds, f.pages / f.seconds, f.firstPageMs);
}

// The machine's 1, 5 and 15 minute load, printed with the figures it may have slowed.
std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "unknown";
    const QList<QByteArray> parts = f.readAll().split(' ');
    if (parts.size() < 3) return "unknown";
    return (parts[0] + ' ' + parts[1] + ' ' + parts[2]).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    const bool paced = bench::detail::takeFlag(argc, argv, "--paced");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font.open(QIODevice::ReadOnly))
        FontRegistry::registerFont(QStringLiteral("BenchSans"), font.readAll());
    if (paced) {
        runPaced(argc > 1 ? std::atoi(argv[1]) : 100, std::make_shared<const DrawList>(label()));
        return 0;
    }
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int renderAhead = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto list = std::make_shared<const DrawList>(label());
    std::printf("memory: %s; load average before the run: %s\n", memory, loadAverage().c_str());
    // The first job of a fresh process, as after starting the program, then the same job again.
    const JobFigures first = runJob(n, renderAhead, list);
    printFigures("first job (fresh process)", first);
    const JobFigures warm = runJob(n, renderAhead, list);
    printFigures("second job (warm)", warm);
    std::printf("peak memory %ld MB\n", peakRssMb());
    return first.pages == n && warm.pages == n ? 0 : 1;
}
