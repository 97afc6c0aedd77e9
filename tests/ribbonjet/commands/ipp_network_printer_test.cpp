// The network client and the access-point print path against ippeveprinter, which spools
// what it receives; libcups reads the spooled raster back.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/ipp_network_printer.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <opencv2/core.hpp>

#include "commands_test_support.h"
#include "ipp_eve_peer.h"
#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/commands/ipp_printer_commands.h"
#include "support/raster_pages.h"

namespace rj::commands {
namespace {

using qm::test::awaitTask;
using test::IppEvePeer;

// The dialect is fixed to standard here, while the clients behind ippNetworkPrinterApConnection
// ask the printer for it.
std::shared_ptr<NetworkIppPrinter> ippNetworkPrinterStandardClient(int port) {
    return std::make_shared<NetworkIppPrinter>(
        ipp::IppTarget{"127.0.0.1", port, ipp::IppDialect::standard});
}

// The sizes are compared first because OpenCV throws when matrices of different sizes are
// compared; a page of the wrong size thus gives false and a plain test failure. Both matrices must
// have a single channel, as countNonZero accepts nothing else.
bool ippNetworkPrinterSamePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

// A black-and-white label of the page's size: bars whose width depends on the label.
cv::Mat ippNetworkPrinterLabel(int n, int rows = 240, int cols = 320) {
    cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(255));
    // Each bar is one dot wide; n sets the first inked row and the spacing: label 0 starts at row
    // 0 with a bar every 7 columns, label 2 at row 20 with one every 9. The blank strip at the
    // right is wider than the one at the left, so a missing half turn shows up as differing
    // pixels, and so do two swapped labels.
    for (int r = 10 * n; r < rows - 20; ++r) {
        for (int c = 5; c < cols - 30; c += 7 + n) m.at<std::uint8_t>(r, c) = 0;
    }
    return m;
}

// The peer is a member, so each test gets a fresh printer with its own spool folder and job
// numbers that start again at 1. A skip in SetUp keeps the test body from running against a
// printer that is not there.
class IppEveTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::test::coreApp();
        if (!peer_.ready())
            GTEST_SKIP() << "ippeveprinter did not start: " << peer_.log().toStdString();
    }
    IppEvePeer peer_;
};

TEST_F(IppEveTest, QueriesReadThePrinter) {
    auto client = ippNetworkPrinterStandardClient(peer_.port());
    const auto state = awaitTask(client->getPrinterState());
    ASSERT_FALSE(state.error);
    // Two layers are checked before the value is read: the result of the task, then the optional
    // inside it. ASSERT rather than EXPECT stops the test before an empty one is dereferenced.
    ASSERT_TRUE(state.value->has_value());
    EXPECT_EQ((*state.value)->printerState, IppPrinterState::idle);
    // The reason "none" is expected as an entry of its own, not as an empty list.
    EXPECT_EQ((*state.value)->printerStateReasons,
              std::vector<IppPrinterStateReason>{IppPrinterStateReason::none});
    const auto firmware = awaitTask(client->getPrinterFirmwareVersion());
    ASSERT_TRUE(firmware.value && firmware.value->has_value());
    // kFirmware and kSerial repeat literals inside standardAttributes, so the constant and the
    // attribute text have to change together.
    EXPECT_EQ((*firmware.value)->value, IppEvePeer::kFirmware);
    const auto serial = awaitTask(client->getPrinterSN());
    ASSERT_TRUE(serial.value && serial.value->has_value());
    EXPECT_EQ((*serial.value)->value, IppEvePeer::kSerial);
}

// 40 x 30 mm at 8 dots/mm are the 320 x 240 dots that ippNetworkPrinterLabel draws by default.
// Changing only one of the two would break the pixel comparisons.
models::PrinterSetting ippNetworkPrinterLabelSetting() {
    models::PrinterSetting s;
    s.paperWidth = 40;
    s.paperHeight = 30;
    s.density = 9;
    s.speed = 3;
    return s;
}

std::shared_ptr<IppPrinterCommands> ippNetworkPrinterApConnection(int port) {
    // The program's own clients: each asks the printer its dialect.
    NetworkIppPrinter::install();
    models::PrinterDeviceModel device(
        test::makeTemplate(enums::DeviceISA::IPP, QStringLiteral("AP"), enums::ConnectType::wifiAp),
        {enums::ConnectType::wifiAp});
    // The connector below is a fake, so this address and port are what lead to the peer.
    device.ippDeviceModel = models::IppDeviceModel{"LabelTest", "127.0.0.1", port, "u", "AP"};
    auto connector = std::make_shared<test::FakeConnector>(enums::ConnectType::wifiAp);
    return IppPrinterCommands::create(connector, device);
}

// Prints one image and runs the event loop until the stream reports its end. `error` is written
// only when the stream fails, so callers pass a null pointer and test it afterwards. The callbacks
// refer to locals of this function, which is why it waits for `done` before returning. The image
// is cloned so that the print flow shares no pixels with the caller's matrix.
std::vector<ProgressInPrint> ippNetworkPrinterPrintOne(IppPrinterCommands& printer,
                                                       const cv::Mat& image,
                                                       std::exception_ptr* error) {
    dithers::ImageOnPaperSetting onPaper;
    auto stream = printer.printSizeFitDotsBytes(dithers::ImageAfterDither(image.clone()), onPaper,
                                                ippNetworkPrinterLabelSetting(),
                                                models::PrintRotateType::rotate0);
    std::vector<ProgressInPrint> events;
    bool done = false;
    auto sub = stream.listen([&](const ProgressInPrint& p) { events.push_back(p); },
                             [&](std::exception_ptr e) { *error = e; }, [&] { done = true; });
    qm::test::pumpUntil([&] { return done; });
    return events;
}

cv::Mat ippNetworkPrinterTurnedHalf(const cv::Mat& m) {
    cv::Mat out;
    // Flip code -1 mirrors both axes, which equals a half turn: in a 240 x 320 label the dot at
    // row 10, column 5 moves to row 229, column 314.
    cv::flip(m, out, -1);
    return out;
}

// Turns a refusal into a value the test can compare: the exception's message, or an empty string
// when the page was accepted. The stream is held by reference and must outlive the task.
QCoro::Task<QString> ippNetworkPrinterSendAfterEnd(IppPrinterTaskStream& stream) {
    try {
        co_await stream.sendGrayImage(QByteArray(4, 0), 200, 200, 2, 2);
    } catch (const CommandException& e) {
        co_return e.message();
    }
    co_return QString();
}

TEST_F(IppEveTest, ThreeLabelsArriveAsOneStreamedJob) {
    auto printer = ippNetworkPrinterApConnection(peer_.port());
    const auto opened = awaitTask(printer->beforePrint(ippNetworkPrinterLabelSetting()));
    ASSERT_TRUE(opened.value && *opened.value) << peer_.log().toStdString();
    // The id of the open job is the prefix of its file name in the spool folder, by which
    // documents() finds it below.
    const int jobId = printer->taskStream()->jobId();
    for (int n = 0; n < 3; ++n) {
        std::exception_ptr error;
        const auto events = ippNetworkPrinterPrintOne(*printer, ippNetworkPrinterLabel(n), &error);
        ASSERT_FALSE(error);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (ProgressInPrint{enums::ProgressType::writeToPrinter, 100, {}}));
    }
    awaitTask(printer->afterPrint());
    // The end of afterPrint is not taken as the end of sending: the event loop keeps running until
    // the flag reports the document as sent.
    ASSERT_TRUE(qm::test::pumpUntil([&] { return printer->hasSendDocumentDoneInAp(); }));

    QStringList docs;
    // The printer is another process and writes in its own time, so the folder is polled. The
    // outcome of the wait is left to the count below, which fails with the printer's log.
    qm::test::pumpUntil([&] { return !(docs = peer_.documents(jobId)).isEmpty(); });
    // A single document for three labels shows that they shared one job; the three pages are then
    // counted inside it.
    ASSERT_EQ(docs.size(), 1) << peer_.log().toStdString();
    EXPECT_TRUE(docs[0].endsWith(".pwg")) << docs[0].toStdString();
    std::vector<std::pair<unsigned, unsigned>> sizes;
    const auto pages = qm::test::readRasterPages(docs[0], &sizes);
    ASSERT_EQ(pages.size(), 3u);
    // 40 x 30 mm in points, as the raster format has it: 320 x 240 dots at 8 dots/mm, which
    // is 203.2 dpi (the nominal 200 would make the page 115 x 86).
    for (const auto& size : sizes) EXPECT_EQ(size, std::make_pair(113u, 85u));
    // The flow turns every label half round for the head, as the other languages do.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(ippNetworkPrinterSamePixels(
            pages[n], ippNetworkPrinterTurnedHalf(ippNetworkPrinterLabel(n))))
            << n;

    // A page after the job's end is refused.
    const auto late = awaitTask(ippNetworkPrinterSendAfterEnd(*printer->taskStream()));
    // The message is compared word for word. An accepted page would give an empty string and fail
    // here too.
    EXPECT_EQ(late.value, QStringLiteral("任务已完成，无法发送更多数据"));
}

// Without beforePrint no streamed job is open, so the print call has to send the label as a whole
// job. It is the first on a fresh printer, hence job 1.
TEST_F(IppEveTest, SingleLabelGoesAsPrintJob) {
    auto printer = ippNetworkPrinterApConnection(peer_.port());
    std::exception_ptr error;
    const auto events = ippNetworkPrinterPrintOne(*printer, ippNetworkPrinterLabel(1), &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(events.back(), (ProgressInPrint{enums::ProgressType::writeToPrinter, 100, {}}));
    QStringList docs;
    ASSERT_TRUE(qm::test::pumpUntil([&] { return !(docs = peer_.documents(1)).isEmpty(); }))
        << peer_.log().toStdString();
    std::vector<std::pair<unsigned, unsigned>> sizes;
    const auto pages = qm::test::readRasterPages(docs[0], &sizes);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(ippNetworkPrinterSamePixels(
        pages[0], ippNetworkPrinterTurnedHalf(ippNetworkPrinterLabel(1))));
    EXPECT_EQ(sizes.front(), std::make_pair(113u, 85u));
}

// A printer that lists 203 dpi gets the 8 dots/mm page as it is; one that lists only 200 dpi
// gets it at 200 dpi, its dots counted there. Either way, streamed or as one Print-Job, the
// header libcups reads back agrees with itself: its page size in points is the label's, and
// its width and height in dots at its resolution make that size.
TEST(IppRasterResolution, TheHeaderAgreesWithItselfAtTheResolutionThePrinterLists) {
    qm::test::coreApp();
    // Each pair holds the resolutions the printer lists and the one expected in the raster header.
    for (const auto& [listed, dpi] : {std::pair<QByteArray, int>{"203dpi,300dpi", 203},
                                      std::pair<QByteArray, int>{"200dpi", 200}}) {
        for (const bool streamed : {true, false}) {
            SCOPED_TRACE(listed.toStdString() + (streamed ? " streamed" : " one job"));
            // A new peer for each combination keeps job number 1 valid for the unstreamed case,
            // where no stream can be asked for the id.
            IppEvePeer peer(IppEvePeer::standardAttributes(listed), IppEvePeer::Announce::no,
                            IppEvePeer::Jobs::endAtOnce);
            if (!peer.ready()) GTEST_SKIP() << "ippeveprinter did not start";
            auto printer = ippNetworkPrinterApConnection(peer.port());
            int jobId = 1;
            if (streamed) {
                const auto opened =
                    awaitTask(printer->beforePrint(ippNetworkPrinterLabelSetting()));
                ASSERT_TRUE(opened.value && *opened.value) << peer.log().toStdString();
                jobId = printer->taskStream()->jobId();
            }
            std::exception_ptr error;
            const auto events =
                ippNetworkPrinterPrintOne(*printer, ippNetworkPrinterLabel(2), &error);
            ASSERT_FALSE(error);
            ASSERT_FALSE(events.empty());
            if (streamed) awaitTask(printer->afterPrint());
            QStringList docs;
            ASSERT_TRUE(qm::test::pumpUntil([&] {
                return !(docs = peer.documents(jobId)).isEmpty();
            })) << peer.log().toStdString();
            std::vector<cups_page_header2_t> headers;
            const auto pages = qm::test::readRasterPages(docs[0], nullptr, &headers);
            ASSERT_EQ(pages.size(), 1u);
            const cups_page_header2_t& h = headers.front();
            EXPECT_EQ(h.HWResolution[0], unsigned(dpi));
            EXPECT_EQ(h.HWResolution[1], unsigned(dpi));
            // 40 x 30 mm.
            if (streamed) {
                // The exact page size is required only of the streamed form; a Print-Job is held
                // to the agreement checked below.
                EXPECT_EQ(std::make_pair(h.PageSize[0], h.PageSize[1]), std::make_pair(113u, 85u));
            }
            // Dots are turned back into points, with one point of slack for rounding. 320 dots at
            // 203 dpi make 113.5 and 315 at 200 dpi make 113.4, both close to 113; 320 dots
            // wrongly labelled 200 dpi would make 115.2 and fail.
            EXPECT_LE(std::abs(h.cupsWidth * 72.0 / dpi - h.PageSize[0]), 1.0) << h.cupsWidth;
            EXPECT_LE(std::abs(h.cupsHeight * 72.0 / dpi - h.PageSize[1]), 1.0) << h.cupsHeight;
            if (dpi == 203) {
                // Sent untouched.
                EXPECT_TRUE(ippNetworkPrinterSamePixels(
                    pages[0], ippNetworkPrinterTurnedHalf(ippNetworkPrinterLabel(2))));
            } else if (streamed) {
                // Rounded up, as every page: ceil(40 and 30 mm at 200 dpi).
                EXPECT_EQ(h.cupsWidth, 315u);
                EXPECT_EQ(h.cupsHeight, 237u);
            }
        }
    }
}

TEST_F(IppEveTest, CancelAJobAndAskItsState) {
    auto client = ippNetworkPrinterStandardClient(peer_.port());
    // No page is sent and the stream is not ended, so the job is still unfinished when the cancel
    // arrives.
    const auto stream = awaitTask(client->startPrintStreamJob(5, false, 240, 0, 320, 30, 40, 2));
    ASSERT_TRUE(stream.value && *stream.value);
    const int jobId = (*stream.value)->jobId();
    const auto before = awaitTask(client->getJobAttribuutes(jobId));
    ASSERT_TRUE(before.value);
    // Only the presence of a state is required, as the job may be waiting or already at work by
    // now.
    EXPECT_TRUE(before.value->state.has_value());
    const auto cancelled = awaitTask(client->cancelJob(jobId));
    ASSERT_TRUE(cancelled.value);
    EXPECT_TRUE(*cancelled.value);
    const auto after = awaitTask(client->getJobAttribuutes(jobId));
    ASSERT_TRUE(after.value);
    // The printer is asked again, so the test rests on the job's real state and not only on what
    // cancelJob returned.
    EXPECT_EQ(after.value->state, IppJobState::canceled);
    // Unknown jobs are refused, not crashed on.
    const auto unknown = awaitTask(client->cancelJob(9999));
    ASSERT_TRUE(unknown.value);
    EXPECT_FALSE(*unknown.value);
}

}  // namespace
}  // namespace rj::commands
