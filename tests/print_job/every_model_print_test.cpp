// Every built-in printer model prints one label with text, a code and a picture through the
// job runner, as the preview's Print button starts it, in the model's own language: the byte
// languages over the socket transport to the printer emulator, the network printers to
// ippeveprinter (its dialect found from its own answers). Each decoded page equals the page
// the preview shows. Tessel printers are refused before any byte reaches them.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "../canvas_kit/painter_fixtures.h"
#include "commands_test_support.h"
#include "ipp_eve_peer.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/ip_base_item.h"
#include "print_job/print_job_connection.h"
#include "print_job/print_progress_bloc.h"
#include "printer_emulator.h"
#include "printer_road_support.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/commands/ipp_printer_commands.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/isa/device_isa_operator.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/bar_runs.h"
#include "support/raster_pages.h"

namespace qm::print {
namespace {

using rj::enums::DeviceISA;
using rj::models::PrintRotateType;
using rj::test::EmulatedLanguage;
using rj::test::PrinterEmulator;
namespace templates = rj::templates;
using road_test::connectToEmulator;
using road_test::expectEveryImage;
using road_test::expectEveryPage;
using road_test::forTheHead;
using road_test::ippCommands;
using road_test::labelElements;
using road_test::labelItem;
using road_test::previewOf;
using road_test::SocketLinkTest;
using road_test::spooledPages;
using road_test::taskFor;
using road_test::waitFor;

using rj::commands::test::pack;

std::optional<EmulatedLanguage> emulatedFor(DeviceISA isa) {
    switch (isa) {
        case DeviceISA::VTL:
            return EmulatedLanguage::VTL;
        case DeviceISA::TSPL:
            return EmulatedLanguage::TSPL;
        case DeviceISA::TSPLOld:
            return EmulatedLanguage::TSPLOld;
        case DeviceISA::CPCL:
            return EmulatedLanguage::CPCL;
        case DeviceISA::COLORPRINT:
            return EmulatedLanguage::Colour;
        default:
            return std::nullopt;
    }
}

// What a run of the runner came to.
struct JobEnd {
    std::vector<PrintProgressState> states;
    std::optional<QString> refused;  // the check before the job said no
    bool done() const {
        return std::any_of(states.begin(), states.end(), [](const PrintProgressState& s) {
            return s.kind == PrintProgressState::Kind::update &&
                   s.stateType == PrintProgressStateType::done;
        });
    }
    bool ended() const {
        return std::any_of(states.begin(), states.end(), [](const PrintProgressState& s) {
            return s.kind == PrintProgressState::Kind::update &&
                   (s.stateType == PrintProgressStateType::done ||
                    s.stateType == PrintProgressStateType::failed);
        });
    }
    bool disconnected() const {
        return std::any_of(states.begin(), states.end(), [](const PrintProgressState& s) {
            return s.kind == PrintProgressState::Kind::disconnected;
        });
    }
};

// The preview's Print button: the check before the job, then the runner with the dialog's
// life, closed when it has ended. `during` runs while the job does, as often as the loop turns.
JobEnd runJob(ConnectionSource source, std::vector<PrintTaskModel> tasks,
              PrintProgressBloc::Options options = {}, const std::function<void()>& during = {}) {
    JobEnd end;
    test::Running<std::optional<QString>> check(
        checkPrinterBeforeJob(source, tasks.front().printerSetting));
    const auto& checked = check.wait();
    EXPECT_FALSE(checked.error);
    if (checked.value && *checked.value) {
        end.refused = *checked.value;
        return end;
    }
    options.connection = source;
    PrintProgressBloc runner(std::move(tasks), options);
    StreamSubscription sub =
        runner.stream().listen([&end](const PrintProgressState& s) { end.states.push_back(s); });
    waitFor(
        [&] {
            if (during) during();
            return end.ended();
        },
        60000);
    test::Running<bool> closed([](PrintProgressBloc* r) -> QCoro::Task<bool> {
        co_await r->close();
        co_return true;
    }(&runner));
    closed.wait();
    return end;
}

// The page as the preview shows it, at the model's resolution.
cv::Mat previewPage(const std::shared_ptr<IpLabelItem>& item) {
    test::Running<rj::dithers::ImageAfterDither> page(item->ditherResultAsync());
    const auto& r = page.wait();
    EXPECT_FALSE(r.error);
    return r.value ? r.value->mat().clone() : cv::Mat();
}

ConnectionSource sourceOf(std::shared_ptr<rj::commands::IppPrinterCommands> ipp) {
    return [ipp]() -> std::shared_ptr<PrintJobConnection> {
        return std::make_shared<CommandsConnection>(ipp);
    };
}

class EveryModelTest : public SocketLinkTest<templates::LocalSupportPrinter> {
protected:
    void printOverSocket(const rj::models::PrinterInfoTemplatePtr& model, EmulatedLanguage lang);
    void printOverIpp(const rj::models::PrinterInfoTemplatePtr& model);
    void refusedBeforeAnyByte(const rj::models::PrinterInfoTemplatePtr& model);
};

void EveryModelTest::printOverSocket(const rj::models::PrinterInfoTemplatePtr& model,
                                     EmulatedLanguage lang) {
    const int d = model->fields().dotsPerMM;
    PrinterEmulator printer(lang, d);
    printer.model = model->customerName();
    const auto conn = connectToEmulator(printer, model);
    ASSERT_TRUE(conn);
    ASSERT_EQ(conn->printerTemplate().customerName(), model->customerName());

    // Small enough for the narrowest head (96 dots) whichever way the model turns the page.
    const double w = 12;
    const double h = 10;
    auto item = std::make_shared<IpLabelItem>(
        labelElements(w, h), model::CanvasGeometry::rectangle(QSizeF(w, h)), canvasPageRenderer());
    item->setDpi(d);
    const cv::Mat page = previewPage(item);
    ASSERT_EQ(page.cols, int(w) * d);
    ASSERT_EQ(page.rows, int(h) * d);
    ASSERT_GT(page.total() - std::size_t(cv::countNonZero(page)), 0u) << "an empty label";
    const cv::Mat head = forTheHead(page, conn->getDeviceRotateType(PrintRotateType::rotate0));
    printer.colourRowBytes = (head.cols + 7) / 8;

    const JobEnd end = runJob(sdkConnectionSource(), {taskFor(item)});
    ASSERT_FALSE(end.refused) << end.refused->toStdString();
    ASSERT_TRUE(end.done()) << "the job did not end as done";
    ASSERT_EQ(printer.images().size(), 1u);
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    const rj::test::EmulatedImage& got = printer.images().front();
    const int perRow = (head.cols + 7) / 8;
    ASSERT_GE(got.rowBytes, perRow);
    ASSERT_EQ(got.height, head.rows);
    EXPECT_EQ(got.rowsCut(perRow), pack(head)) << "the printed page is not the preview's";
}

void EveryModelTest::printOverIpp(const rj::models::PrinterInfoTemplatePtr& model) {
    rj::commands::test::IppEvePeer peer(rj::commands::test::IppEvePeer::standardAttributes(),
                                        rj::commands::test::IppEvePeer::Announce::no,
                                        rj::commands::test::IppEvePeer::Jobs::endAtOnce);
    if (!peer.ready()) GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QM_IPP_DIALECT"));
    const auto ipp = ippCommands(model, peer.port());
    ASSERT_TRUE(ipp);
    const ConnectionSource source = sourceOf(ipp);

    // The label sizes the printer offers.
    const int d = model->fields().dotsPerMM;
    const double w = 40;
    const double h = 30;
    auto item = std::make_shared<IpLabelItem>(
        labelElements(w, h), model::CanvasGeometry::rectangle(QSizeF(w, h)), canvasPageRenderer());
    item->setDpi(d);
    const cv::Mat page = previewPage(item);
    const cv::Mat head = forTheHead(page, ipp->getDeviceRotateType(PrintRotateType::rotate0));

    const JobEnd end = runJob(source, {taskFor(item)});
    ASSERT_FALSE(end.refused) << end.refused->toStdString();
    ASSERT_TRUE(end.done()) << "the job did not end as done";
    ASSERT_TRUE(ipp->taskStream());
    QStringList documents;
    waitFor([&] { return !(documents = peer.documents(ipp->taskStream()->jobId())).isEmpty(); });
    ASSERT_EQ(documents.size(), 1);
    const std::vector<cv::Mat> pages = qm::test::readRasterPages(documents.front());
    ASSERT_EQ(pages.size(), 1u);
    const cv::Mat got = pages.front() < 128;
    if (d == 12) {
        // The printer lists 203 and 300 dpi: a 12 dots/mm page would be off at 300 by more
        // than a dot, so the label is drawn again at 300 dpi and arrives as drawn, whole.
        auto again = std::make_shared<IpLabelItem>(labelElements(w, h),
                                                   model::CanvasGeometry::rectangle(QSizeF(w, h)),
                                                   canvasPageRenderer());
        test::Running<std::optional<rj::dithers::ImageAfterDither>> drawn(
            again->ditherResultAtAsync(300 / 25.4));
        const auto& at300 = drawn.wait();
        ASSERT_TRUE(at300.value && *at300.value);
        const cv::Mat want = forTheHead((*at300.value)->mat(),
                                        ipp->getDeviceRotateType(PrintRotateType::rotate0)) < 128;
        ASSERT_EQ(got.cols, int(std::ceil(w * 300 / 25.4)));
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(cv::countNonZero(want != got), 0)
            << "the printed page is not the label at 300 dpi";
        return;
    }
    const cv::Mat want = head < 128;
    // A standard printer sizes the page in points at a resolution it lists: every row of the
    // label goes to it (a head with fewer real dots is the label printers' own dialect), as
    // the preview shows it.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(cv::countNonZero(want != got), 0) << "the printed page is not the preview's";
}

void EveryModelTest::refusedBeforeAnyByte(const rj::models::PrinterInfoTemplatePtr& model) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto heard = std::make_shared<QByteArray>();
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, heard] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [heard, s] { *heard += s->readAll(); });
    });
    rj::models::PrinterDeviceModel device(model, {rj::enums::ConnectType::socket});
    device.socketDeviceModel =
        rj::models::SocketDeviceModel{QStringLiteral("127.0.0.1"), server.serverPort()};
    test::Running<bool> connected(rj::commands::Ribbonjet::connect(device));
    ASSERT_EQ(connected.wait().value, std::optional(true));
    waitFor([] { return false; }, 300);
    const qsizetype before = heard->size();
    auto item = std::make_shared<IpLabelItem>(labelElements(12, 10),
                                              model::CanvasGeometry::rectangle(QSizeF(12, 10)),
                                              canvasPageRenderer());
    const JobEnd end = runJob(sdkConnectionSource(), {taskFor(item)});
    ASSERT_TRUE(end.refused);
    EXPECT_EQ(*end.refused, QStringLiteral("Printing on this printer is not supported"));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(heard->size(), before) << "bytes reached a printer that cannot print";
}

TEST_P(EveryModelTest, PrintsTheLabelAsThePreviewShowsIt) {
    const auto model = templates::LocalSupportPrinterExt::printerTemplate(GetParam());
    ASSERT_TRUE(model);
    const DeviceISA isa = rj::isa::DeviceISAOperator::languageFor(*model)->kind();
    if (isa == DeviceISA::TESSEL || isa == DeviceISA::TESSEL_A4) {
        refusedBeforeAnyByte(model);
    } else if (isa == DeviceISA::IPP) {
        printOverIpp(model);
    } else {
        const auto lang = emulatedFor(isa);
        ASSERT_TRUE(lang) << "no emulator for the language of "
                          << model->customerName().toStdString();
        printOverSocket(model, *lang);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInModels, EveryModelTest,
                         ::testing::ValuesIn(templates::LocalSupportPrinterExt::all()),
                         [](const ::testing::TestParamInfo<templates::LocalSupportPrinter>& i) {
                             return templates::LocalSupportPrinterExt::name(i.param).toStdString();
                         });

// The link cut after the image's header: the runner ends the job as a disconnect that says how
// many labels were printed, never as done.
class DroppedLinkJobTest : public EveryModelTest {};

TEST_F(DroppedLinkJobTest, EndsAsDisconnectedSayingHowManyPrinted) {
    for (const char* name : {"KA21", "KC32", "Nexa", "KB11"}) {
        SCOPED_TRACE(name);
        const auto model = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
            QString::fromLatin1(name));
        ASSERT_TRUE(model);
        const auto lang = emulatedFor(rj::isa::DeviceISAOperator::languageFor(*model)->kind());
        ASSERT_TRUE(lang);
        PrinterEmulator printer(*lang, model->fields().dotsPerMM);
        printer.model = model->customerName();
        ASSERT_TRUE(connectToEmulator(printer, model));
        std::vector<PrintTaskModel> tasks;
        for (int i = 0; i < 2; ++i) {
            auto item = std::make_shared<IpLabelItem>(
                labelElements(12, 10), model::CanvasGeometry::rectangle(QSizeF(12, 10)),
                canvasPageRenderer());
            item->setDpi(model->fields().dotsPerMM);
            tasks.push_back(taskFor(item));
        }
        printer.dropAfterImageHeader = true;
        const JobEnd end = runJob(sdkConnectionSource(), tasks);
        ASSERT_FALSE(end.refused);
        EXPECT_FALSE(end.done());
        EXPECT_TRUE(end.disconnected());
        ASSERT_FALSE(end.states.empty());
        EXPECT_EQ(end.states.back().stateType, PrintProgressStateType::failed);
        // Every byte of the first label had left when the link went: it is named, not counted.
        EXPECT_EQ(end.states.back().message,
                  QStringLiteral("The printer was disconnected\n0 of 2 labels confirmed printed; "
                                 "label 1 was sent, the printer did not confirm it"));
        EXPECT_TRUE(printer.images().empty());
        test::Running<bool> done([]() -> QCoro::Task<bool> {
            co_await rj::commands::Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
    }
}

// The runs of dark and light dots between the first and the last dark dot of a line.
std::vector<int> runsOf(const std::vector<uchar>& line) {
    return qm::test::runsBetweenMarks(line.data(), int(line.size()));
}

// A printer that takes pages only at 300 dpi gets a 12 dots/mm label drawn again at 300 dpi,
// not shrunk by dropping dots: a code of about two dots a module keeps every bar and space,
// each within a dot of a whole number of modules, and a reader reads it.
class IppResolutionTest : public EveryModelTest {};

TEST_F(IppResolutionTest, LabelDrawnAgainAtThePrintersOwnDots) {
    rj::commands::test::IppEvePeer peer(
        rj::commands::test::IppEvePeer::standardAttributes("300dpi"),
        rj::commands::test::IppEvePeer::Announce::no,
        rj::commands::test::IppEvePeer::Jobs::endAtOnce);
    if (!peer.ready()) GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
    const auto model = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
        QStringLiteral("KJ71"));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->fields().dotsPerMM, 12);
    const auto ipp = ippCommands(model, peer.port());
    ASSERT_TRUE(ipp);
    const double w = 50;
    const double h = 30;
    // Code set B throughout: start, 21 characters and the check character of 11 modules with
    // 3 bars each, and the stop of 13 modules with 4 bars.
    const QString text = QStringLiteral("QM-ABCDEFGHIJKLMNOPQR");
    constexpr int kModules = 23 * 11 + 13;
    constexpr std::size_t kRuns = 23 * 6 + 7;
    auto list = std::make_shared<model::DrawList>();
    list->push_back(test::codeElement(model::CodeEncodingType::code128, text, QPointF(1, 2),
                                      QSizeF(w - 2, h - 4)));
    auto item = std::make_shared<IpLabelItem>(list, model::CanvasGeometry::rectangle(QSizeF(w, h)),
                                              canvasPageRenderer());
    item->setDpi(12);
    const JobEnd end = runJob(sourceOf(ipp), {taskFor(item)});
    ASSERT_FALSE(end.refused) << end.refused->toStdString();
    ASSERT_TRUE(end.done()) << "the job did not end as done";
    QStringList documents;
    waitFor([&] { return !(documents = peer.documents(ipp->taskStream()->jobId())).isEmpty(); });
    ASSERT_EQ(documents.size(), 1);
    const std::vector<cv::Mat> pages = qm::test::readRasterPages(documents.front());
    ASSERT_EQ(pages.size(), 1u);
    const cv::Mat& page = pages.front();
    const cv::Size want(int(std::ceil(w * 300 / 25.4)), int(std::ceil(h * 300 / 25.4)));
    EXPECT_TRUE(page.size() == want || page.size() == cv::Size(want.height, want.width));

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    const auto read = ZXing::ReadBarcode(
        {page.data, page.cols, page.rows, ZXing::ImageFormat::Lum, int(page.step)}, hints);
    ASSERT_TRUE(read.isValid()) << "the printed code cannot be read";
    EXPECT_EQ(QString::fromStdString(read.text()), text);

    // The line across the bars: the middle row or column with more runs.
    const cv::Mat dark = page < 128;
    std::vector<uchar> row, column;
    for (int x = 0; x < dark.cols; ++x) row.push_back(dark.at<uchar>(dark.rows / 2, x));
    for (int y = 0; y < dark.rows; ++y) column.push_back(dark.at<uchar>(y, dark.cols / 2));
    const std::vector<int> across = runsOf(row);
    const std::vector<int> down = runsOf(column);
    const std::vector<int>& runs = across.size() > down.size() ? across : down;
    ASSERT_EQ(runs.size(), kRuns) << "bars or spaces lost or split";
    int extent = 0;
    for (const int r : runs) extent += r;
    const double module = double(extent) / kModules;
    ASSERT_GT(module, 1.5);
    for (const int r : runs) {
        const double k = std::max(1.0, std::round(r / module));
        EXPECT_LE(std::abs(r - k * module), 1.0) << "a run of " << r << " dots, module " << module;
    }
}

// Every byte language against a printer that runs out of paper, has its lid opened, falls
// silent mid-job, answers slowly or drops the link, and a network printer that answers late,
// is switched off, hangs, cancels the job itself, or is lost or falls silent while the labels
// go out: the job ends saying why, the count it shows is the labels the printer put on paper
// or names the labels it did not confirm, and it never ends done with fewer. Every page the
// printer got is the label, drawn at the printer's own dots where the model's would be off.
enum class Fault {
    fiveCopies,
    paperOutAtTheLast,
    lidOpenMidJob,
    silentMidJob,
    slowAnswers,
    // A byte-language printer silent, or its link cut, from label 4 of 5 on.
    silentFromLabel4,
    droppedAtLabel4,
    // A network printer's job: the printer killed, stopped, cancelling the job itself.
    printerKilled,
    printerStopped,
    cancelledOnThePrinter,
    // The link to a network printer cut while the document is on its way.
    lostWhileSending,
    // A network printer dying halfway through its answer to Create-Job.
    killedAnsweringCreateJob,
    // A network printer that takes the links but stops answering while the document is on its
    // way.
    silentWhileSending,
};

struct FaultCase {
    EmulatedLanguage language;
    DeviceISA isa;
    Fault fault;
    // The network printer's resolution: 0 for its usual two (203 and 300 dpi).
    int dpi = 0;
};

std::string faultCaseName(const ::testing::TestParamInfo<FaultCase>& i) {
    static const char* const kLanguages[] = {"Vtl", "Tspl", "TsplOld", "Cpcl", "Colour"};
    static const char* const kFaults[] = {"FiveCopies",        "PaperOutAtTheLast",
                                          "LidOpenMidJob",     "SilentMidJob",
                                          "SlowAnswers",       "SilentFromLabel4",
                                          "DroppedAtLabel4",   "PrinterKilled",
                                          "PrinterStopped",    "CancelledOnThePrinter",
                                          "LostWhileSending",  "KilledAnsweringCreateJob",
                                          "SilentWhileSending"};
    const std::string language =
        i.param.isa == DeviceISA::IPP ? "Ipp" : kLanguages[int(i.param.language)];
    const std::string at = i.param.dpi ? "At" + std::to_string(i.param.dpi) : "";
    return language + kFaults[int(i.param.fault)] + at;
}

std::vector<FaultCase> faultCases() {
    const std::pair<EmulatedLanguage, DeviceISA> languages[] = {
        {EmulatedLanguage::VTL, DeviceISA::VTL},
        {EmulatedLanguage::TSPL, DeviceISA::TSPL},
        {EmulatedLanguage::TSPLOld, DeviceISA::TSPLOld},
        {EmulatedLanguage::CPCL, DeviceISA::CPCL}};
    std::vector<FaultCase> out;
    for (const auto& [lang, isa] : languages) {
        for (Fault f : {Fault::fiveCopies, Fault::paperOutAtTheLast, Fault::lidOpenMidJob,
                        Fault::silentMidJob, Fault::slowAnswers, Fault::silentFromLabel4,
                        Fault::droppedAtLabel4}) {
            out.push_back({lang, isa, f});
        }
    }
    // The colour printer is never asked anything, so only a cut link can show: it prints, or
    // loses the link at label 4.
    out.push_back({EmulatedLanguage::Colour, DeviceISA::COLORPRINT, Fault::fiveCopies});
    out.push_back({EmulatedLanguage::Colour, DeviceISA::COLORPRINT, Fault::droppedAtLabel4});
    // A network printer (ippeveprinter): each answer 2 s late, gone, hung, ending the job, or
    // lost or silent halfway through the document; at its usual resolutions, where the label
    // goes as drawn, and at ones where it is drawn again at the printer's dots.
    const Fault network[] = {Fault::fiveCopies,
                             Fault::slowAnswers,
                             Fault::printerKilled,
                             Fault::printerStopped,
                             Fault::cancelledOnThePrinter,
                             Fault::lostWhileSending,
                             Fault::killedAnsweringCreateJob,
                             Fault::silentWhileSending};
    for (const int dpi : {0, 300}) {
        for (Fault f : network) out.push_back({EmulatedLanguage::VTL, DeviceISA::IPP, f, dpi});
    }
    for (const int dpi : {200, 600}) {
        for (Fault f : {Fault::slowAnswers, Fault::printerStopped, Fault::lostWhileSending,
                        Fault::silentWhileSending}) {
            out.push_back({EmulatedLanguage::VTL, DeviceISA::IPP, f, dpi});
        }
    }
    return out;
}

// A loopback relay to a printer that passes each of its answers on a while late, in order.
class LateRelay : public QObject {
public:
    LateRelay(int target, int delayMs) : target_(target), delayMs_(delayMs) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) relay(client);
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    void relay(QTcpSocket* client) {
        client->setParent(this);
        auto* printer = new QTcpSocket(this);
        printer->connectToHost(QHostAddress::LocalHost, quint16(target_));
        QObject::connect(client, &QTcpSocket::readyRead, printer,
                         [client, printer] { printer->write(client->readAll()); });
        QObject::connect(printer, &QTcpSocket::readyRead, client, [this, client, printer] {
            const QByteArray answer = printer->readAll();
            QTimer::singleShot(delayMs_, client, [client, answer] { client->write(answer); });
        });
        QObject::connect(printer, &QTcpSocket::disconnected, client, [this, client] {
            QTimer::singleShot(delayMs_, client, [client] { client->disconnectFromHost(); });
        });
        QObject::connect(client, &QTcpSocket::disconnected, printer,
                         [printer] { printer->disconnectFromHost(); });
    }

    QTcpServer server_;
    int target_;
    int delayMs_;
};

// A loopback relay to a printer that, once the page header of label `cutAt` passes it, cuts
// every link and takes no more, or falls silent: it keeps every link and takes new ones, but
// passes nothing more either way. The printer has the labels before it and part of that one.
class CuttingRelay : public QObject {
public:
    enum class Then { cut, silence };
    CuttingRelay(int target, int cutAt, Then then = Then::cut)
        : target_(target), cutAt_(cutAt), then_(then) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) relay(client);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool cut() const { return cut_; }

private:
    void relay(QTcpSocket* client) {
        client->setParent(this);
        if (cut_ && then_ == Then::cut) {
            client->abort();
            return;
        }
        if (cut_) {
            // Heard, never answered.
            QObject::connect(client, &QTcpSocket::readyRead, client,
                             [client] { client->readAll(); });
            return;
        }
        auto* printer = new QTcpSocket(this);
        links_.push_back({client, printer});
        printer->connectToHost(QHostAddress::LocalHost, quint16(target_));
        auto seen = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, printer, [this, client, printer, seen] {
            QByteArray bytes = client->readAll();
            if (cut_) return;
            // A page header may straddle two reads.
            const QByteArray scan = *seen + bytes;
            const QByteArray mark("PwgRaster");
            for (qsizetype at = scan.indexOf(mark); at >= 0; at = scan.indexOf(mark, at + 1)) {
                if (at + mark.size() <= seen->size()) continue;
                if (++pages_ == cutAt_) {
                    printer->write(bytes.left(std::max<qsizetype>(0, at - seen->size())));
                    printer->flush();
                    cutAll();
                    return;
                }
            }
            *seen = scan.right(mark.size() - 1);
            printer->write(bytes);
        });
        QObject::connect(printer, &QTcpSocket::readyRead, client, [this, client, printer] {
            const QByteArray answer = printer->readAll();
            if (!cut_) client->write(answer);
        });
        QObject::connect(printer, &QTcpSocket::disconnected, client, [this, client] {
            if (!cut_) client->disconnectFromHost();
        });
        // A silent printer keeps its side of every link open.
        QObject::connect(client, &QTcpSocket::disconnected, printer, [this, printer] {
            if (!cut_) printer->disconnectFromHost();
        });
    }
    void cutAll() {
        cut_ = true;
        if (then_ == Then::silence) return;
        server_.close();
        for (auto& [client, printer] : links_) {
            if (client) client->abort();
            if (printer) printer->abort();
        }
    }

    QTcpServer server_;
    int target_;
    int cutAt_;
    Then then_;
    int pages_ = 0;
    bool cut_ = false;
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> links_;
};

// A loopback relay to a printer that dies halfway through its answer to Create-Job: half the
// answer passes, then every link is cut and no other is taken.
class DyingRelay : public QObject {
public:
    explicit DyingRelay(int target) : target_(target) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) relay(client);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool died() const { return died_; }

private:
    // Whether a request holds Create-Job: its IPP body (after the headers, and a chunk's size
    // line when chunked) names operation 0x0005 after its two version bytes.
    static bool isCreateJob(const QByteArray& request) {
        const qsizetype head = request.indexOf("\r\n\r\n");
        if (head < 0) return false;
        qsizetype body = head + 4;
        if (request.left(head).contains("chunked")) {
            const qsizetype line = request.indexOf("\r\n", body);
            if (line < 0) return false;
            body = line + 2;
        }
        return request.size() >= body + 4 && request[body + 2] == 0 && request[body + 3] == 5;
    }
    void relay(QTcpSocket* client) {
        client->setParent(this);
        if (died_) {
            client->abort();
            return;
        }
        auto* printer = new QTcpSocket(this);
        links_.push_back({client, printer});
        printer->connectToHost(QHostAddress::LocalHost, quint16(target_));
        auto request = std::make_shared<QByteArray>();
        auto creating = std::make_shared<bool>(false);
        QObject::connect(client, &QTcpSocket::readyRead, printer,
                         [client, printer, request, creating] {
                             const QByteArray bytes = client->readAll();
                             if (request->size() < 4096) *request += bytes;
                             *creating = *creating || isCreateJob(*request);
                             printer->write(bytes);
                         });
        QObject::connect(printer, &QTcpSocket::readyRead, client,
                         [this, client, printer, creating] {
                             const QByteArray answer = printer->readAll();
                             if (!*creating) {
                                 client->write(answer);
                                 return;
                             }
                             client->write(answer.left(answer.size() / 2));
                             client->flush();
                             die();
                         });
        QObject::connect(printer, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, printer,
                         [printer] { printer->disconnectFromHost(); });
    }
    void die() {
        died_ = true;
        server_.close();
        for (auto& [client, printer] : links_) {
            if (client) client->abort();
            if (printer) printer->abort();
        }
    }

    QTcpServer server_;
    int target_;
    bool died_ = false;
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> links_;
};

// What the dialog should say of a network printer's count: certain when it confirmed all that
// went out, else which labels are unconfirmed.
QString networkCount(int confirmed, int all, int sent = -1) {
    if (sent < 0) sent = all;
    if (confirmed >= sent) {
        return QStringLiteral("%1 of %2 labels printed").arg(std::min(confirmed, all)).arg(all);
    }
    if (confirmed + 1 == sent) {
        return QStringLiteral(
                   "%1 of %2 labels confirmed printed; label %3 was sent, the printer did not "
                   "confirm it")
            .arg(confirmed)
            .arg(all)
            .arg(sent);
    }
    return QStringLiteral(
               "%1 of %2 labels confirmed printed; labels %3 to %4 were sent, the printer did "
               "not confirm them")
        .arg(confirmed)
        .arg(all)
        .arg(confirmed + 1)
        .arg(sent);
}

// A network printer's job against ippeveprinter: it ends done, or with the right words,
// whatever the printer does once it has the whole document or while it gets it. A fault that
// needs the printer at work strikes while the printer holds the job, which it does until the
// test lets it go, so the job cannot end on its own first however slow the machine is.
void networkPrinterFault(Fault fault, int dpi) {
    using rj::commands::test::IppEvePeer;
    rj::models::PrinterInfoTemplatePtr model;
    for (const auto p : templates::LocalSupportPrinterExt::all()) {
        const auto t = templates::LocalSupportPrinterExt::printerTemplate(p);
        if (rj::isa::DeviceISAOperator::languageFor(*t)->kind() == DeviceISA::IPP) {
            model = t;
            break;
        }
    }
    ASSERT_TRUE(model);
    const bool atWork = fault == Fault::printerKilled || fault == Fault::printerStopped ||
                        fault == Fault::cancelledOnThePrinter;
    IppEvePeer peer(dpi ? IppEvePeer::standardAttributes(QByteArray::number(dpi) + "dpi")
                        : IppEvePeer::standardAttributes(),
                    IppEvePeer::Announce::no,
                    atWork ? IppEvePeer::Jobs::holdUntilReleased : IppEvePeer::Jobs::endAtOnce);
    if (!peer.ready()) GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
    std::optional<LateRelay> late;
    std::optional<CuttingRelay> cutting;
    int port = peer.port();
    if (fault == Fault::slowAnswers) {
        late.emplace(peer.port(), 2000);
        port = late->port();
    }
    // The printer gets labels 1 to 3 whole and the start of label 4.
    constexpr int kCutAtLabel = 4;
    const bool whileSending =
        fault == Fault::lostWhileSending || fault == Fault::silentWhileSending;
    if (whileSending) {
        cutting.emplace(peer.port(), kCutAtLabel,
                        fault == Fault::lostWhileSending ? CuttingRelay::Then::cut
                                                         : CuttingRelay::Then::silence);
        port = cutting->port();
    }
    std::optional<DyingRelay> dying;
    if (fault == Fault::killedAnsweringCreateJob) {
        dying.emplace(peer.port());
        port = dying->port();
    }
    const auto ipp = ippCommands(model, port);
    ASSERT_TRUE(ipp);
    const ConnectionSource source = sourceOf(ipp);
    const int d = model->fields().dotsPerMM;
    const auto item = labelItem(40, 30, d);
    // The label as drawn, to a printer that takes the model's dots (of its usual two, 203 dpi
    // for 8 dots/mm); else drawn anew at the printer's own.
    const int printerDpi = dpi ? dpi : d == 8 ? 203 : 300;
    const bool asDrawn = printerDpi == 203 && d == 8;
    const cv::Mat want =
        forTheHead(previewOf(40, 30, d, asDrawn ? std::nullopt : std::optional(printerDpi / 25.4)),
                   ipp->getDeviceRotateType(PrintRotateType::rotate0)) < 128;
    const int copies = fault == Fault::fiveCopies || whileSending ? 5 : 3;
    PrintProgressBloc::Options options;
    // Short on the real clock, still far above an answer that is 2 s late.
    options.jobSilentMs = 6000;
    bool struck = false;
    QElapsedTimer sinceStruck;
    rj::commands::NetworkIppPrinter panel(
        rj::ipp::IppTarget{"127.0.0.1", peer.port(), rj::ipp::IppDialect::automatic});
    const auto strike = [&] {
        if (!atWork || struck || !ipp->taskStream() || !ipp->taskStream()->isDone()) return;
        // The printer answered the document before it starts the job: wait till it is at work.
        if (!peer.holds(ipp->taskStream()->jobId())) return;
        // The printer has the whole document and holds the job at work.
        struck = true;
        sinceStruck.start();
        switch (fault) {
            case Fault::printerKilled:
                peer.kill();
                break;
            case Fault::printerStopped:
                peer.stop();
                break;
            case Fault::cancelledOnThePrinter: {
                test::Running<bool> cancelled(panel.cancelJob(ipp->taskStream()->jobId()));
                EXPECT_EQ(cancelled.wait().value, std::optional(true));
                // Only now may the printer finish with the job.
                peer.release();
                break;
            }
            default:
                break;
        }
    };
    const JobEnd end =
        runJob(source, std::vector(std::size_t(copies), taskFor(item)), options, strike);
    ASSERT_FALSE(end.refused) << end.refused->toStdString();
    ASSERT_TRUE(end.ended()) << "the job did not end";
    const PrintProgressState& last = end.states.back();
    // Every whole page the printer got is the label: labels 1 to 3 of a document cut or left
    // unanswered at label 4, else all.
    std::vector<cv::Mat> pages;
    const int whole = whileSending ? kCutAtLabel - 1 : copies;
    if (fault != Fault::killedAnsweringCreateJob) {
        ASSERT_TRUE(ipp->taskStream()) << "no job was made";
        const int jobId = ipp->taskStream()->jobId();
        // A printer left waiting for the rest may still be writing what it got.
        if (whileSending) {
            waitFor(
                [&] {
                    const QStringList documents = peer.documents(jobId);
                    return documents.size() == 1 &&
                           int(test::readRasterPages(documents.front(), nullptr, nullptr,
                                                     test::RasterPages::wholeOnly)
                                   .size()) >= whole;
                },
                30000);
        }
        pages = spooledPages(peer, jobId);
        EXPECT_EQ(int(pages.size()), whole);
        expectEveryPage(pages, want);
    }
    if (fault == Fault::fiveCopies || fault == Fault::slowAnswers) {
        EXPECT_TRUE(end.done()) << last.message.toStdString();
        EXPECT_EQ(last.currentTaskIndex, copies);
        return;
    }
    EXPECT_FALSE(end.done());
    // Never more confirmed than the printer had whole.
    EXPECT_LE(last.currentTaskIndex, int(pages.size()));
    if (fault == Fault::killedAnsweringCreateJob) {
        ASSERT_TRUE(dying->died()) << "the job was never asked for";
        // Gone before it made the job: said as a printer that stopped answering, none printed.
        EXPECT_EQ(last.message,
                  QStringLiteral("The printer is not answering\n") + networkCount(0, copies, 0))
            << last.message.toStdString();
        return;
    }
    if (fault == Fault::lostWhileSending) {
        ASSERT_TRUE(cutting->cut()) << "the document never reached label " << kCutAtLabel;
        EXPECT_TRUE(end.disconnected());
        // Labels 1 to 3 reached the printer; label 4 left the program, whole or not, before
        // the loss showed. None was confirmed, and nothing after it was sent.
        const QStringList said = {QStringLiteral("The printer was disconnected\n") +
                                      networkCount(0, copies, kCutAtLabel - 1),
                                  QStringLiteral("The printer was disconnected\n") +
                                      networkCount(0, copies, kCutAtLabel)};
        EXPECT_TRUE(said.contains(last.message)) << last.message.toStdString();
        return;
    }
    if (fault == Fault::silentWhileSending) {
        ASSERT_TRUE(cutting->cut()) << "the document never reached label " << kCutAtLabel;
        // The printer took labels 1 to 3 whole and confirmed none; the labels whose bytes left
        // the program into the silence are named sent, never printed.
        QStringList said;
        for (int sent = kCutAtLabel - 1; sent <= copies; ++sent)
            said << QStringLiteral("The printer is not answering\n") +
                        networkCount(0, copies, sent);
        EXPECT_TRUE(said.contains(last.message)) << last.message.toStdString();
        return;
    }
    ASSERT_TRUE(struck) << "the printer never had the whole document";
    const QString count = networkCount(last.currentTaskIndex, copies);
    if (fault == Fault::cancelledOnThePrinter) {
        // The printer's own words, not a silence: the runner did not wait for one.
        EXPECT_TRUE(last.message.startsWith(QStringLiteral("The printer cancelled the job\n")))
            << last.message.toStdString();
        EXPECT_TRUE(last.message.endsWith(QStringLiteral("\n") + count))
            << last.message.toStdString();
    } else {
        // Only a silence as long as the limit ends a job with these words, and never sooner;
        // a busy machine can only make it later.
        EXPECT_EQ(last.message, QStringLiteral("The printer is not answering\n") + count);
        EXPECT_GE(sinceStruck.elapsed(), options.jobSilentMs - 1500);
    }
}

class PrinterFaultTest : public SocketLinkTest<FaultCase> {};

TEST_P(PrinterFaultTest, TheCountShownIsWhatThePrinterPrinted) {
    const FaultCase c = GetParam();
    if (c.isa == DeviceISA::IPP) {
        networkPrinterFault(c.fault, c.dpi);
        return;
    }
    rj::models::PrinterInfoTemplatePtr model;
    for (const auto p : templates::LocalSupportPrinterExt::all()) {
        const auto t = templates::LocalSupportPrinterExt::printerTemplate(p);
        if (rj::isa::DeviceISAOperator::languageFor(*t)->kind() == c.isa) {
            model = t;
            break;
        }
    }
    ASSERT_TRUE(model);
    const int d = model->fields().dotsPerMM;
    PrinterEmulator printer(c.language, d);
    printer.model = model->customerName();
    int copies = 5;
    switch (c.fault) {
        case Fault::fiveCopies:
            break;
        case Fault::paperOutAtTheLast:
            printer.paperOutAtLabel = 5;
            break;
        case Fault::lidOpenMidJob:
            copies = 3;
            printer.lidOpenAtLabel = 2;
            break;
        case Fault::silentMidJob:
            copies = 3;
            printer.silentFromLabel = 2;
            break;
        case Fault::slowAnswers:
            copies = 3;
            // Several of the runner's page polls pass while each answer is out, yet far within
            // its no-answer limit.
            printer.replyDelayMs = 3 * rj::commands::PrinterCommands::kPageConfirmPollMs;
            break;
        case Fault::silentFromLabel4:
            printer.silentFromLabel = 4;
            break;
        case Fault::droppedAtLabel4:
            printer.dropAtLabel = 4;
            break;
        default:
            FAIL() << "not a fault of the byte languages";
    }
    const auto conn = connectToEmulator(printer, model);
    ASSERT_TRUE(conn);

    const auto item = labelItem(12, 10, d);
    const cv::Mat head = forTheHead(previewOf(12, 10, d, std::nullopt),
                                    conn->getDeviceRotateType(PrintRotateType::rotate0));
    printer.colourRowBytes = (head.cols + 7) / 8;
    const JobEnd end = runJob(sdkConnectionSource(), std::vector(copies, taskFor(item)));
    ASSERT_FALSE(end.refused) << end.refused->toStdString();
    ASSERT_TRUE(end.ended()) << "the job did not end";
    // The colour printer confirms nothing: done means the last byte left, and it may still be
    // on its way.
    if (c.language == EmulatedLanguage::Colour && end.done()) {
        waitFor([&] { return printer.printedCount() == copies; }, 10000);
    }
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    // Every page the printer got whole is the label, whichever the fault; it printed no more
    // than it got.
    expectEveryImage(printer.images(), 0, head);
    EXPECT_LE(printer.printedCount(), int(printer.images().size()));
    const QString count =
        QStringLiteral("%1 of %2 labels printed").arg(printer.printedCount()).arg(copies);
    switch (c.fault) {
        case Fault::fiveCopies:
        case Fault::slowAnswers:
            EXPECT_TRUE(end.done());
            EXPECT_EQ(printer.printedCount(), copies);
            break;
        case Fault::paperOutAtTheLast:
            EXPECT_FALSE(end.done());
            EXPECT_EQ(printer.printedCount(), 4);
            EXPECT_EQ(end.states.back().message,
                      QStringLiteral("Printer status abnormal, please load paper\n") + count);
            break;
        case Fault::lidOpenMidJob:
            EXPECT_FALSE(end.done());
            EXPECT_EQ(printer.printedCount(), 1);
            EXPECT_EQ(end.states.back().message,
                      QStringLiteral("Printer status abnormal, please close the cover\n") + count);
            break;
        case Fault::silentMidJob:
            EXPECT_FALSE(end.done());
            EXPECT_EQ(printer.printedCount(), 1);
            // Label 2 reached the printer, which then said nothing: it is named unconfirmed.
            EXPECT_EQ(end.states.back().message,
                      QStringLiteral("The printer is not answering\n%1 of %2 labels confirmed "
                                     "printed; label %3 was sent, the printer did not confirm it")
                          .arg(printer.printedCount())
                          .arg(copies)
                          .arg(printer.printedCount() + 1));
            break;
        case Fault::silentFromLabel4:
            EXPECT_FALSE(end.done());
            EXPECT_EQ(printer.printedCount(), 3);
            EXPECT_EQ(end.states.back().message,
                      QStringLiteral("The printer is not answering\n3 of 5 labels confirmed "
                                     "printed; label 4 was sent, the printer did not confirm it"));
            break;
        case Fault::droppedAtLabel4: {
            EXPECT_FALSE(end.done());
            EXPECT_TRUE(end.disconnected());
            EXPECT_EQ(printer.printedCount(), 3);
            QStringList said;
            if (c.language == EmulatedLanguage::Colour) {
                // It confirms nothing: every label whose bytes left before the cut showed,
                // whole at the printer or not, is named sent, none printed.
                for (int sent = 3; sent <= copies; ++sent)
                    said << QStringLiteral("The printer was disconnected\n") +
                                networkCount(0, copies, sent);
            } else {
                // Label 4's bytes may all have left before the cut showed: then it is named
                // sent.
                said << QStringLiteral("Disconnected: 3 of 5 labels printed")
                     << QStringLiteral(
                            "The printer was disconnected\n3 of 5 labels confirmed printed; "
                            "label 4 was sent, the printer did not confirm it");
            }
            EXPECT_TRUE(said.contains(end.states.back().message))
                << end.states.back().message.toStdString();
            break;
        }
        default:
            FAIL() << "not a fault of the byte languages";
    }
    // Nothing is sent after the label that met the fault; a label cut at its header never
    // arrives.
    if (c.fault == Fault::droppedAtLabel4) {
        EXPECT_EQ(int(printer.images().size()), printer.printedCount());
    } else if (c.fault != Fault::fiveCopies && c.fault != Fault::slowAnswers) {
        EXPECT_EQ(int(printer.images().size()), printer.printedCount() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EachLanguage, PrinterFaultTest, ::testing::ValuesIn(faultCases()),
                         faultCaseName);

}  // namespace
}  // namespace qm::print
