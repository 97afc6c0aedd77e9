// Workbench PDF pages drawn again at a printer's own dots, on a 21-up sheet of bars cut into its
// labels on 50 x 30 mm paper. First a 20-label job of the sheet per road, as a user prints it:
// the workbench's default settings, the preview's Print (the check before the job, then the
// job runner) to done, to ippeveprinter listing 203, 300 or 600 dpi for an 8 dots/mm IPP model
// and to the byte-language printer emulator of an 8 and a 12 dots/mm TSPL model, and a 10-label
// job of the sheet on 100 x 150 mm paper at 300 and 600 dpi, and 10 pages of 100 x 150 mm at
// 600 dpi with edges everywhere (a grid of fine lines and hatching) and with grey everywhere (a
// shaded page, lines over it), the heaviest a large label gets, and 30 pages of 50 x 30 mm at
// 600 dpi, each a label of its own, with the default settings and kept whole. Each road runs
// in a fresh process of this program, so that its peak memory is its own: the program's, and
// the PDF engine processes' (each engine's own high-water mark, sampled while the program waits
// for it). Then the sheet drawn whole at 600 dpi by our engine beside pdftoppm, and the time a
// label takes at 200, 300 and 600 dpi and at 8 and 12 dots a millimetre with plain pages (no
// white border cut, no turn), cut from the sheet and as a page of its own.
// Each road's process also tells the processor time a label (the program's and its engines'),
// the window thread's share of the program's, and the longest the window's loop was held up
// while the job ran (a 10 ms timer's worst lateness).
// Usage: workbench_reprint_bench [rounds]   (QT_QPA_PLATFORM=offscreen; rounds default 3)
//        workbench_reprint_bench --job <road> [rounds] [labels]   one road's job alone, of
//                                      `labels` labels (the workbench takes 30 at most)
//        workbench_reprint_bench --labels [rounds]       the engine and label times alone

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "commands_test_support.h"
#include "core/settings/storage_service.h"
#include "foundation/process/child_process.h"
#include "ipp_eve_peer.h"
#include "pages/image/image_workbench_page.h"
#include "pages/image/workbench_print_item.h"
#include "print_job/print_job_connection.h"
#include "print_job/print_progress_bloc.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/commands/ipp_printer_commands.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_fixtures.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/program_setup.h"
#include "support/raster_pages.h"

using namespace qm;
namespace fx = rj::dithers::test_support;

namespace {

// Bars of one to four 0.3 mm modules with spaces as wide, in a fixed pseudo-random order.
void bars(QPainter& p, QRectF mm) {
    unsigned seed = 7;
    double x = mm.x();
    while (x < mm.right() - 1.2) {
        seed = seed * 1103515245 + 12345;
        const double w = 0.3 * (1 + (seed >> 16) % 4);
        p.fillRect(fx::mm(x, mm.y(), w, mm.height()), Qt::black);
        x += 2 * w;
    }
}

// The 21-up sheet of 63.5 x 38.1 mm labels on A4, 3 across and 7 down, `sheets` times (each
// sheet's bars a little shorter than the last, so that no two labels are alike), and a
// 50 x 30 mm page (`labelPages` times).
bool writeSamples(const QString& sheet, const QString& label, int sheets = 1, int labelPages = 1) {
    std::vector<fx::FixturePage> pages;
    for (int i = 0; i < sheets; ++i) {
        pages.push_back({QPageSize(QPageSize::A4), [i](QPainter& p) {
                             for (int c = 0; c < 3; ++c)
                                 for (int r = 0; r < 7; ++r)
                                     bars(p, QRectF(7.25 + c * 66.0 + 6, 15.15 + r * 38.1 + 8,
                                                    51.5 - 1.5 * i, 18));
                         }});
    }
    const fx::FixturePage page{QPageSize(QSizeF(50, 30), QPageSize::Millimeter),
                               [](QPainter& p) { bars(p, QRectF(3, 4, 44, 22)); }};
    return fx::writePdf(sheet, pages) &&
           fx::writePdf(label, std::vector<fx::FixturePage>(std::size_t(labelPages), page));
}

// Ten 100 x 150 mm pages, each full of edges: a grid of 0.2 mm lines every 0.6 mm, and
// diagonal hatching that makes every row of dots cross edges; or grey everywhere: the page
// shaded from light to dark grey in rings, with the diagonal hatching over it.
bool writeBusyPages(const QString& path, bool grey) {
    std::vector<fx::FixturePage> pages;
    for (int i = 0; i < 10; ++i) {
        pages.push_back(
            {QPageSize(QSizeF(100, 150), QPageSize::Millimeter), [grey, i](QPainter& p) {
                 const double u = fx::kUnitsPerMm;
                 if (grey) {
                     QRadialGradient shade(QPointF(50 * u, 75 * u), 90 * u);
                     shade.setColorAt(0, QColor(230, 230, 230));
                     shade.setColorAt(0.5, QColor(90, 90, 90));
                     shade.setColorAt(1, QColor(170, 170, 170));
                     shade.setSpread(QGradient::RepeatSpread);
                     p.fillRect(fx::mm(0, 0, 100, 150), shade);
                 } else {
                     for (double x = 0.3; x < 100; x += 0.6)
                         p.fillRect(fx::mm(x, 0, 0.2, 150), Qt::black);
                     for (double y = 0.3; y < 150; y += 0.6)
                         p.fillRect(fx::mm(0, y, 100, 0.2), Qt::black);
                 }
                 p.setPen(QPen(Qt::black, 0.15 * u));
                 for (double d = -150 + i * 0.1; d < 100; d += 1.1)
                     p.drawLine(QPointF(d * u, 0), QPointF((d + 150) * u, 150 * u));
             }});
    }
    return fx::writePdf(path, pages);
}

QString sheetIn(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("21-up labels 63.5 x 38.1 mm on A4.pdf"));
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mib(std::int64_t kb) {
    return kb / 1024.0;
}

double cpuMs(const timeval& user, const timeval& system) {
    return (user.tv_sec + system.tv_sec) * 1e3 + (user.tv_usec + system.tv_usec) / 1e3;
}

// The program's processor time.
double ownCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuMs(u.ru_utime, u.ru_stime);
}

// The calling thread's processor time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The PDF engines' processor time: those ended and reaped, and those still running.
double enginesCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    double ms = cpuMs(u.ru_utime, u.ru_stime);
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty()) continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray line = stat.readAll();
            if (!line.contains("(quillmark_pdf_")) continue;
            // Fields after the name's closing parenthesis: state is the 3rd, utime the 14th.
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 12) ms += (f[11].toDouble() + f[12].toDouble()) * 1e3 / tick;
        }
    }
    return ms;
}

// The program's resident memory now.
std::int64_t ownRssKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> f = statm.readAll().split(' ');
    return f.size() > 1 ? f[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

std::int64_t ownPeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

template <class T>
T await(QCoro::Task<T> task) {
    qm::test::Running<T> running(std::move(task));
    const auto& r = running.wait();
    if (r.error) std::rethrow_exception(r.error);
    return *r.value;
}

// The file opened on a workbench on 50 x 30 mm paper, every page dithered; its print items.
QList<std::shared_ptr<pages::WorkbenchPrintItem>> open(pages::ImageWorkbenchPage& page,
                                                       const QString& file,
                                                       QSizeF paper = QSizeF(50, 30)) {
    pages::ImageState& state = page.state();
    state.applyPaperSize(paper);
    if (!qm::test::runToEnd(page.dropFiles({file}))) return {};
    const bool settled = qm::test::pumpUntil([&] {
        if (state.isLoading()) return false;
        for (const auto& item : state.items())
            if (!item.currentResult) return false;
        return !state.isEmpty();
    });
    return settled ? pages::workbenchPrintItems(state)
                   : QList<std::shared_ptr<pages::WorkbenchPrintItem>>();
}

// The roads of the job: an IPP model to a printer listing one resolution, or a byte-language
// model to the emulator at its own dots.
struct Road {
    const char* name;
    const char* model;
    QByteArray listed;  // the printer's resolution; empty: the byte-language emulator
    QSizeF paper = QSizeF(50, 30);
    int labels = 20;
    enum class Pages { sheet, edges, grey, label } pages = Pages::sheet;
    bool plain = false;  // the white border not cut, no turn: the page as drawn
};
// Large labels too: 100 x 150 mm, where a label at 600 dpi is 8.4 million dots.
const Road kRoads[] = {
    {"IPP 203 dpi", "KC33", "203dpi"},
    {"IPP 300 dpi", "KC33", "300dpi"},
    {"IPP 600 dpi", "KC33", "600dpi"},
    {"TSPL 8/mm", "KA21", {}},
    {"TSPL 12/mm", "KC42", {}},
    {"100x150 300", "KC33", "300dpi", QSizeF(100, 150), 10},
    {"100x150 600", "KC33", "600dpi", QSizeF(100, 150), 10},
    {"edges 600", "KC33", "600dpi", QSizeF(100, 150), 10, Road::Pages::edges},
    {"grey 600", "KC33", "600dpi", QSizeF(100, 150), 10, Road::Pages::grey},
    {"edges plain", "KC33", "600dpi", QSizeF(100, 150), 10, Road::Pages::edges, true},
    // 30 pages of 50 x 30 mm, each a label of its own: as the workbench sets them, and kept
    // whole with their white border.
    {"page 600", "KC33", "600dpi", QSizeF(50, 30), 30, Road::Pages::label},
    {"page plain", "KC33", "600dpi", QSizeF(50, 30), 30, Road::Pages::label, true},
};

// What one road's process measured.
struct RoadResult {
    double medianMs = -1;
    double lastPageMs = -1;  // median, Print to the last page handed over
    int printed = 0;         // labels the printer got, in the last round
    std::int64_t programKb = 0;
    std::int64_t engineKb = 0;
    int engines = 0;          // engine processes started
    double cpuMsLabel = -1;   // program and engines, a label
    double windowShare = -1;  // of the program's processor time, on the window's thread
    double stallMs = -1;      // the window's loop held up at most, median of the rounds
};

// The connection the runner gets, noting when it is handed each page (drawn by then): the job's
// end waits for the printer's word, which an IPP printer gives when polled, once a second.
class NotingConnection : public print::PrintJobConnection {
public:
    NotingConnection(std::shared_ptr<print::PrintJobConnection> c, std::function<void()> handed)
        : c_(std::move(c)), handed_(std::move(handed)) {}
    bool templateListsWifiAp() const override { return c_->templateListsWifiAp(); }
    bool hasStateQuery() const override { return c_->hasStateQuery(); }
    bool canPrint() const override { return c_->canPrint(); }
    QCoro::Task<std::optional<rj::commands::PrinterStates>> getPrinterState() override {
        return c_->getPrinterState();
    }
    QCoro::Task<bool> beforePrint(rj::models::PrinterSetting setting) override {
        return c_->beforePrint(std::move(setting));
    }
    QCoro::Task<bool> afterPrint() override { return c_->afterPrint(); }
    Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
        const rj::models::PrinterSetting& setting, rj::models::PrintRotateType rotation) override {
        handed_();
        return c_->printSizeFitDotsBytes(image, onPaper, setting, rotation);
    }
    bool isIpp() const override { return c_->isIpp(); }
    std::optional<double> pageDotsPerMm(const rj::models::PrinterSetting& s) const override {
        return c_->pageDotsPerMm(s);
    }
    std::optional<int> streamedJobId() const override { return c_->streamedJobId(); }
    bool hasSendDocumentDoneInAp() const override { return c_->hasSendDocumentDoneInAp(); }
    QCoro::Task<JobState> getJobState(int id) override { return c_->getJobState(id); }
    QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int id) override {
        return c_->cancelPrintJobInAp(id);
    }

private:
    std::shared_ptr<print::PrintJobConnection> c_;
    std::function<void()> handed_;
};

struct JobTimes {
    double doneMs = -1;      // Print to the job's end as done
    double lastPageMs = -1;  // Print to the last page handed to the connection
    double stallMs = 0;      // the longest the window's loop was held up
};

// The preview's Print to done: the check before the job, then the runner until it ends. No
// done time when the job was refused or did not end as done.
JobTimes printJob(const print::ConnectionSource& printer,
                  std::vector<print::PrintTaskModel> tasks) {
    JobTimes times;
    QElapsedTimer clock;
    clock.start();
    const print::ConnectionSource source = [&] {
        const auto c = printer();
        return c ? std::make_shared<NotingConnection>(
                       c, [&] { times.lastPageMs = double(clock.elapsed()); })
                 : nullptr;
    };
    const auto refused = await(print::checkPrinterBeforeJob(source, tasks.front().printerSetting));
    if (refused) {
        std::fprintf(stderr, "the printer was refused: %s\n", qPrintable(*refused));
        return {};
    }
    print::PrintProgressBloc::Options options;
    options.connection = source;
    std::optional<print::PrintProgressState> end;
    print::PrintProgressBloc runner(std::move(tasks), options);
    // A 10 ms timer on the window's loop: its worst lateness is the longest the window could
    // not answer.
    QElapsedTimer beat;
    beat.start();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { times.stallMs = std::max(times.stallMs, double(beat.restart()) - 10); });
    ticks.start(10);
    StreamSubscription sub = runner.stream().listen([&end](const print::PrintProgressState& s) {
        if (s.kind == print::PrintProgressState::Kind::update &&
            (s.stateType == print::PrintProgressStateType::done ||
             s.stateType == print::PrintProgressStateType::failed))
            end = s;
    });
    const bool ended = qm::test::pumpUntil([&] { return end.has_value(); });
    const double ms = double(clock.elapsed());
    qm::test::runToEnd(runner.close());
    if (!ended || end->stateType != print::PrintProgressStateType::done) {
        std::fprintf(stderr, "the job did not end as done: %s\n",
                     end ? qPrintable(end->message) : "no end");
        return {};
    }
    times.doneMs = ms;
    return times;
}

// One road's 20-label job (or `labels`), `rounds` times, in this process.
int runRoad(Road road, int rounds, int labels) {
    if (labels > 0) road.labels = labels;
    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath(QStringLiteral("settings.json")));
    rj::templates::PrinterTemplatesUtil::init();
    const auto model = rj::templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
        QString::fromLatin1(road.model));
    QString sheet = sheetIn(dir);
    const QString label = dir.filePath(QStringLiteral("label.pdf"));
    if (!model || !writeSamples(sheet, label, (road.labels + 20) / 21, road.labels)) {
        std::fprintf(stderr, "no model %s or no sample PDF\n", road.model);
        return 1;
    }
    if (road.pages == Road::Pages::label) {
        sheet = label;
    } else if (road.pages != Road::Pages::sheet) {
        const bool grey = road.pages == Road::Pages::grey;
        sheet = dir.filePath(grey ? QStringLiteral("grey.pdf") : QStringLiteral("edges.pdf"));
        if (!writeBusyPages(sheet, grey)) {
            std::fprintf(stderr, "cannot write the busy pages\n");
            return 1;
        }
    }
    const int dpm = model->fields().dotsPerMM;
    // The printer: ippeveprinter ending each job at once, or the emulator on a loopback socket.
    std::optional<rj::commands::test::IppEvePeer> peer;
    std::shared_ptr<rj::commands::IppPrinterCommands> ipp;
    std::optional<rj::test::PrinterEmulator> emulator;
    print::ConnectionSource source;
    if (!road.listed.isEmpty()) {
        using rj::commands::test::IppEvePeer;
        // The test peer's label media, and 100 x 150 mm.
        QByteArray attributes = IppEvePeer::standardAttributes(road.listed);
        attributes.replace("\"oe_50x30mm_50x30mm\"",
                           "\"oe_50x30mm_50x30mm\",\"oe_100x150mm_100x150mm\"");
        attributes.replace("{MEMBER integer x-dimension 5000 MEMBER integer y-dimension 3000}",
                           "{MEMBER integer x-dimension 5000 MEMBER integer y-dimension 3000},"
                           "{MEMBER integer x-dimension 10000 MEMBER integer y-dimension 15000}");
        peer.emplace(attributes, IppEvePeer::Announce::no, IppEvePeer::Jobs::endAtOnce);
        if (!peer->ready()) {
            std::fprintf(stderr, "ippeveprinter did not start: %s\n", qPrintable(peer->log()));
            return 1;
        }
        rj::commands::NetworkIppPrinter::install();
        rj::models::PrinterDeviceModel device(model, {rj::enums::ConnectType::wifiAp});
        device.ippDeviceModel =
            rj::models::IppDeviceModel{"LabelTest", "127.0.0.1", peer->port(), "u", "LabelTest"};
        ipp = rj::commands::IppPrinterCommands::create(
            std::make_shared<rj::commands::test::FakeConnector>(rj::enums::ConnectType::wifiAp),
            device);
        source = [ipp] { return std::make_shared<print::CommandsConnection>(ipp); };
    } else {
        emulator.emplace(rj::test::EmulatedLanguage::TSPL, dpm);
        emulator->model = model->customerName();
        const quint16 port = emulator->listen();
        rj::commands::Ribbonjet::rjConnectors().socketConnector =
            std::make_shared<rj::connector::SocketConnector>();
        rj::models::PrinterDeviceModel device(model, {rj::enums::ConnectType::socket});
        device.socketDeviceModel = rj::models::SocketDeviceModel{QStringLiteral("127.0.0.1"), port};
        if (port == 0 || !await(rj::commands::Ribbonjet::connect(device))) {
            std::fprintf(stderr, "the emulator did not connect\n");
            return 1;
        }
        source = print::sdkConnectionSource();
    }

    // The sheet on the workbench as a user who never changed its settings opens it, or with
    // its white border kept and no turn.
    if (road.plain) {
        pages::PdfStorage::setAiBorder(false);
        pages::PdfStorage::setRotateOptions(std::nullopt);
    }
    pages::ImageWorkbenchPage page(pages::ImageFromType::pdf);
    page.state().close();
    if (open(page, sheet, road.paper).size() < road.labels) {
        std::fprintf(stderr, "the workbench made fewer than %d labels\n", road.labels);
        return 1;
    }
    RoadResult result;
    std::vector<double> times, lastPages, stalls;
    std::vector<std::int64_t> rss{ownRssKb()};
    const double cpuBefore = ownCpuMs();
    const double windowBefore = threadCpuMs();
    const double enginesBefore = enginesCpuMs();
    for (int round = 0; round < rounds; ++round) {
        // Fresh items each round, as a new preview makes them: an item keeps what it drew.
        std::vector<print::PrintTaskModel> tasks;
        for (const auto& item : pages::workbenchPrintItems(page.state()).mid(0, road.labels)) {
            item->setDpi(dpm);  // as the preview sets it: the model's own resolution
            print::PrintTaskModel t;
            t.printerSetting.paperWidth = road.paper.width();
            t.printerSetting.paperHeight = road.paper.height();
            t.printerSetting.density = 8;
            t.printerSetting.speed = 3;
            t.imagePrintPreviewModel = item;
            tasks.push_back(std::move(t));
        }
        const std::size_t before = emulator ? emulator->images().size() : 0;
        const JobTimes job = printJob(source, std::move(tasks));
        if (job.doneMs < 0) return 1;
        times.push_back(job.doneMs);
        lastPages.push_back(job.lastPageMs);
        stalls.push_back(job.stallMs);
        rss.push_back(ownRssKb());
        if (emulator) {
            result.printed = int(emulator->images().size() - before);
        } else {
            const int job = ipp->taskStream() ? ipp->taskStream()->jobId() : 0;
            QStringList documents;
            qm::test::pumpUntil([&] { return !(documents = peer->documents(job)).isEmpty(); });
            // Counted a page at a time: holding every page the printer got would add a byte a
            // dot of each label to the program's peak, which is the job's alone.
            const auto count = [](const cv::Mat&, const cups_page_header2_t&) { return true; };
            result.printed =
                documents.size() == 1 ? qm::test::forEachRasterPage(documents.front(), count) : 0;
        }
    }
    result.medianMs = median(times);
    result.lastPageMs = median(lastPages);
    result.stallMs = median(stalls);
    const double program = ownCpuMs() - cpuBefore;
    result.windowShare = (threadCpuMs() - windowBefore) / std::max(1.0, program);
    result.cpuMsLabel =
        (program + enginesCpuMs() - enginesBefore) / std::max(1, rounds * road.labels);
    // Read before the page is closed: an engine still running is sampled now.
    result.programKb = ownPeakKb();
    const ChildProcess::Children engines = ChildProcess::children();
    result.engineKb = engines.peakKb;
    result.engines = engines.started;
    page.state().close();
    if (emulator) qm::test::runToEnd(rj::commands::Ribbonjet::disconnect());
    QThreadPool::globalInstance()->waitForDone();
    // Resident memory before the first job and after each (the job's items gone).
    std::printf("resident MiB:");
    for (const std::int64_t kb : rss) std::printf(" %.1f", mib(kb));
    std::printf("\n");
    std::printf("road %.0f %.0f %d %lld %lld %d %.0f %.3f %.0f\n", result.medianMs,
                result.lastPageMs, result.printed, (long long)result.programKb,
                (long long)result.engineKb, result.engines, result.cpuMsLabel, result.windowShare,
                result.stallMs);
    return 0;
}

// A road run in a fresh process of this program; none when it failed.
std::optional<RoadResult> roadInOwnProcess(int index, int rounds, bool defaultAllocator) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--job"), QString::number(index), QString::number(rounds)};
    if (defaultAllocator) args << QStringLiteral("--default-allocator");
    p.start(QStringLiteral("/proc/self/exe"), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        RoadResult r;
        long long program = 0, engine = 0;
        if (std::sscanf(line.constData(), "road %lf %lf %d %lld %lld %d %lf %lf %lf", &r.medianMs,
                        &r.lastPageMs, &r.printed, &program, &engine, &r.engines, &r.cpuMsLabel,
                        &r.windowShare, &r.stallMs) == 9) {
            r.programKb = program;
            r.engineKb = engine;
            return r;
        }
    }
    return std::nullopt;
}

// The median of pdftoppm's times drawing the file's page at 600 dpi in grey, or -1 without it.
double pdftoppmMs(const QString& file, int rounds) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (program.isEmpty()) return -1;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        p.start(program, {QStringLiteral("-r"), QStringLiteral("600"), QStringLiteral("-gray"),
                          file, file + QStringLiteral("-poppler")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
        times.push_back(double(clock.elapsed()));
    }
    return median(times);
}

// The sheet drawn whole at 600 dpi in grey by our engine: in bands within the engine's
// 16-megapixel bound, and in one call (which the bound makes smaller).
void wholeSheetAt600(const QString& sheet, int rounds) {
    rj::dithers::PdfUtils pdf(
        sheet, [](int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    const QSize full(4961, 7016);  // A4 at 600 dpi, as pdftoppm makes it
    const QSize bounded = rj::dithers::pdf_engine::boundedPrintPixels(full);
    constexpr int kBands = 3;
    std::vector<double> banded, whole;
    try {
        await(pdf.pageCount());
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            for (int b = 0; b < kBands; ++b) {
                const int top = full.height() * b / kBands;
                const int bottom = full.height() * (b + 1) / kBands;
                await(
                    pdf.getPdfPixelsAt(0, full, QRect(0, top, full.width(), bottom - top), false));
            }
            banded.push_back(double(clock.elapsed()));
            clock.start();
            await(pdf.getPdfPixelsAt(0, full, QRect(), false));
            whole.push_back(double(clock.elapsed()));
        }
        qm::test::runToEnd(pdf.dispose());
    } catch (const std::exception& e) {
        std::printf("our engine could not draw the sheet: %s\n", e.what());
        return;
    }
    std::printf(
        "A4 sheet at 600 dpi, grey: our engine %.0f ms (%d x %d in %d bands), "
        "%.0f ms in one call (%d x %d, the engine's bound); ",
        median(banded), full.width(), full.height(), kBands, median(whole), bounded.width(),
        bounded.height());
    const double poppler = pdftoppmMs(sheet, rounds);
    if (poppler < 0) {
        std::printf("pdftoppm not installed\n");
    } else {
        std::printf("pdftoppm %.0f ms (median, with its start and the file written)\n", poppler);
    }
}

// A label's time cut from the sheet and as a page of its own, with plain pages.
int labelTimes(const QString& sheet, const QString& label, int rounds) {
    pages::PdfStorage::setAiBorder(false);
    pages::PdfStorage::setRotateOptions(std::nullopt);
    const struct {
        const char* name;
        double dotsPerMm;
    } resolutions[] = {
        {"200 dpi", 200 / 25.4}, {"8/mm", 8}, {"300 dpi", 300 / 25.4}, {"12/mm", 12},
        {"600 dpi", 600 / 25.4},
    };
    for (const auto& [name, file] :
         {std::pair{"cut label", sheet}, std::pair{"whole page", label}}) {
        pages::ImageWorkbenchPage page(pages::ImageFromType::pdf);
        page.state().close();
        if (open(page, file).isEmpty()) {
            std::fprintf(stderr, "the workbench kept no page of %s\n", name);
            return 1;
        }
        for (const auto& r : resolutions) {
            QElapsedTimer clock;
            clock.start();
            int drawn = 0;
            for (int round = 0; round < rounds; ++round) {
                // Fresh items each round: an item keeps what it last drew.
                for (const auto& item : pages::workbenchPrintItems(page.state())) {
                    if (await(item->ditherResultAtAsync(r.dotsPerMm))) ++drawn;
                }
            }
            std::printf("%-10s %-8s %7.1f ms a label (%d drawn)\n", name, r.name,
                        double(clock.elapsed()) / std::max(1, drawn), drawn);
        }
        page.state().close();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    const bool defaultAllocator = std::strcmp(memory, "library defaults") == 0;
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--job") == 0) {
        const int road = atoi(argv[2]);
        if (road < 0 || road >= int(std::size(kRoads))) return 2;
        return runRoad(kRoads[road], argc > 3 ? std::max(1, atoi(argv[3])) : 3,
                       argc > 4 ? atoi(argv[4]) : 0);
    }
    std::printf("memory: %s\n", memory);
    const bool labelsOnly = argc > 1 && std::strcmp(argv[1], "--labels") == 0;
    const int rounds = argc > 1 + labelsOnly ? std::max(1, atoi(argv[1 + labelsOnly])) : 3;

    std::printf(
        "A job of 20 labels on 50 x 30 mm (10 on 100 x 150 mm, 30 pages of their own), the "
        "workbench's default "
        "settings, median of %d: Print to done, and to the last page handed to the printer's "
        "connection (ms); peak memory of the program and of its PDF engine, and their sum; "
        "processor time a label (program and engines, all rounds), the window thread's share of "
        "the program's, the longest the window's loop was held up (median)\n",
        rounds);
    std::printf("%-12s %8s %8s %10s %12s %11s %8s %9s %7s %8s %8s\n", "road", "job ms", "ms/label",
                "last page", "program MiB", "engine MiB", "sum MiB", "cpu/label", "window",
                "stall ms", "printed");
    for (int i = 0; i < int(std::size(kRoads)) && !labelsOnly; ++i) {
        const auto r = roadInOwnProcess(i, rounds, defaultAllocator);
        if (!r) {
            std::printf("%-12s failed\n", kRoads[i].name);
            continue;
        }
        std::printf(
            "%-12s %8.0f %8.0f %10.0f %12.0f %11.0f %8.0f %7.0fms %6.0f%% %8.0f %5d/%d  (%d "
            "engine process%s)\n",
            kRoads[i].name, r->medianMs, r->medianMs / kRoads[i].labels, r->lastPageMs,
            mib(r->programKb), mib(r->engineKb), mib(r->programKb + r->engineKb), r->cpuMsLabel,
            100 * r->windowShare, r->stallMs, r->printed, kRoads[i].labels, r->engines,
            r->engines == 1 ? "" : "es");
        std::fflush(stdout);
    }

    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath(QStringLiteral("settings.json")));
    const QString sheet = sheetIn(dir);
    const QString label = dir.filePath(QStringLiteral("label.pdf"));
    if (!writeSamples(sheet, label)) {
        std::fprintf(stderr, "cannot write the sample PDFs\n");
        return 1;
    }
    wholeSheetAt600(sheet, rounds);
    const double popplerLabel = pdftoppmMs(label, rounds);
    if (popplerLabel >= 0)
        std::printf("pdftoppm 600 dpi grey, the 50 x 30 mm page: %.0f ms (median)\n", popplerLabel);
    return labelTimes(sheet, label, rounds);
}
