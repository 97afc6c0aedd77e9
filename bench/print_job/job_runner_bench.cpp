// Runs one print job of N distinct pages (default 5,000) of a 100 × 150 mm label at 12 dots
// per millimetre through the job runner, against a connection that takes every page at once,
// on the fake clock so that settle pauses cost nothing. Prints pages per second and the peak
// resident memory. Usage: job_runner_bench [pages]

#include <qcoro/qcorofuture.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtConcurrent>
#include <cstdio>

#include "print_job/print_progress_bloc.h"

using namespace qm;
using namespace qm::print;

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

// A page with a bar whose place depends on the page, so each is a page of its own; drawn and
// encoded on a worker, as the page renderer does.
QByteArray drawPage(LabelPageRequest r) {
    {
        QImage page(dotsFor(r.geometry.width, r.dpi), dotsFor(r.geometry.height, r.dpi),
                    QImage::Format_Grayscale8);
        page.fill(Qt::white);
        QPainter p(&page);
        p.fillRect(QRect(0, (r.page * 37) % (page.height() - 100), page.width(), 100), Qt::black);
        p.drawRect(QRect(10, 10, page.width() - 20, page.height() - 20));
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "PNG", 100);
        return png;
    }
}

LabelPageRenderer renderer() {
    return [](LabelPageRequest r) -> QCoro::Task<QByteArray> {
        QFuture<QByteArray> drawing = QtConcurrent::run(drawPage, std::move(r));
        co_return co_await drawing;
    };
}

long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    FakeClock clock;
    Clock::Override use(clock);
    auto connection = std::make_shared<TakingConnection>();
    std::vector<PrintTaskModel> tasks;
    tasks.reserve(std::size_t(n));
    const auto list = std::make_shared<model::DrawList>();
    for (int i = 0; i < n; ++i) {
        auto item = std::make_shared<IpLabelItem>(
            list, model::CanvasGeometry::rectangle(QSizeF(100, 150)), renderer());
        item->setDpi(12);
        item->setPage(i);
        tasks.push_back({{}, PDirectionType::d0(), item});
    }
    PrintProgressBloc::Options options;
    options.renderAhead = argc > 2 ? std::atoi(argv[2]) : 3;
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
    QElapsedTimer timer;
    timer.start();
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        clock.advanceMs(200);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("pages %d, %.1f s, %.1f pages/s, peak memory %ld MB\n", connection->pages, seconds,
                connection->pages / seconds, peakRssMb());
    return connection->pages == n ? 0 : 1;
}
