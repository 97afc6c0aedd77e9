// Every page of every job holds the label the preview shows: one label (text, a code and a
// picture) printed as the program prints it again and again while it runs: copies 1, 2, 3
// and 5, two jobs back to back, and a job cancelled midway. To ippeveprinter at 200, 203, 300
// and 600 dpi (the label drawn again at the printer's dots where its model's would be off),
// each page it spooled read back by libcups; to the printer emulator in every byte language,
// each image it decoded. One printer serves every row of its resolution or language.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <opencv2/core.hpp>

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
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/raster_pages.h"

namespace qm::print {
namespace every_page_test {

using rj::models::PrintRotateType;
using rj::test::EmulatedLanguage;
using rj::test::PrinterEmulator;
namespace templates = rj::templates;
using road_test::connectToEmulator;
using road_test::expectEveryImage;
using road_test::expectEveryPage;
using road_test::forTheHead;
using road_test::ippCommands;
using road_test::labelItem;
using road_test::previewOf;
using road_test::spooledPages;
using road_test::taskFor;
using road_test::waitFor;

// A connection of the SDK that counts the pages handed to it.
class CountingConnection : public CommandsConnection {
public:
    CountingConnection(std::shared_ptr<rj::commands::PrinterCommands> c, std::shared_ptr<int> n)
        : CommandsConnection(std::move(c)), pages_(std::move(n)) {}
    qm::Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
        const rj::models::PrinterSetting& setting, PrintRotateType rotation) override {
        ++*pages_;
        return CommandsConnection::printSizeFitDotsBytes(image, onPaper, setting, rotation);
    }

private:
    std::shared_ptr<int> pages_;
};

struct JobEnd {
    bool done = false;
    bool failed = false;
    bool cancelled = false;
    QString message;
};

// The preview's Print: the check before the job, then the runner until it ends; with
// cancelAfter, the user presses Cancel once that many pages have been handed to the printer.
JobEnd runJob(const std::shared_ptr<rj::commands::PrinterCommands>& commands,
              const std::shared_ptr<IpLabelItem>& item, int copies,
              std::optional<int> cancelAfter = {}) {
    JobEnd end;
    auto pages = std::make_shared<int>(0);
    const ConnectionSource source = [commands, pages]() -> std::shared_ptr<PrintJobConnection> {
        return std::make_shared<CountingConnection>(commands, pages);
    };
    std::vector<PrintTaskModel> tasks(std::size_t(copies), taskFor(item));
    test::Running<std::optional<QString>> check(
        checkPrinterBeforeJob(source, tasks.front().printerSetting));
    const auto& checked = check.wait();
    EXPECT_FALSE(checked.error);
    if (checked.value && *checked.value) {
        ADD_FAILURE() << "refused: " << (*checked.value)->toStdString();
        return end;
    }
    PrintProgressBloc::Options options;
    options.connection = source;
    PrintProgressBloc runner(std::move(tasks), options);
    StreamSubscription sub = runner.stream().listen([&end](const PrintProgressState& s) {
        if (s.kind != PrintProgressState::Kind::update) return;
        end.done = end.done || s.stateType == PrintProgressStateType::done;
        if (s.stateType == PrintProgressStateType::failed) {
            end.failed = true;
            end.message = s.message;
        }
    });
    const bool over = waitFor(
        [&] {
            if (cancelAfter && !end.cancelled && *pages >= *cancelAfter) {
                end.cancelled = true;
                runner.cancel();
            }
            return end.done || end.failed || end.cancelled;
        },
        120000);
    EXPECT_TRUE(over) << "the job did not end";
    test::Running<bool> closed([](PrintProgressBloc* r) -> QCoro::Task<bool> {
        co_await r->close();
        co_return true;
    }(&runner));
    closed.wait();
    return end;
}

// The rows of the table: copies of one job, a second job started once the first ended, and a
// job cancelled once this many pages went out.
struct Row {
    const char* name;
    int copies;
    std::optional<int> cancelAfter;
};
const Row kRows[] = {{"1 copy", 1, {}},           {"2 copies", 2, {}},
                     {"3 copies", 3, {}},         {"5 copies", 5, {}},
                     {"2 copies again", 2, {}},   {"2 copies back to back", 2, {}},
                     {"8 copies cancelled", 8, 4}};

// -------------------------------------------------------------------------------------------
// Network printers

class EveryPageIppTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        test::guiApp();
        templates::PrinterTemplatesUtil::init();
    }
    static void TearDownTestSuite() { templates::PrinterTemplatesUtil::clear(); }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
};

TEST_P(EveryPageIppTest, EveryPageOfEveryJobIsTheLabel) {
    using rj::commands::test::IppEvePeer;
    const int dpi = GetParam();
    IppEvePeer peer(IppEvePeer::standardAttributes(QByteArray::number(dpi) + "dpi"),
                    IppEvePeer::Announce::no, IppEvePeer::Jobs::endAtOnce);
    if (!peer.ready()) GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
    const double w = 50;
    const double h = 30;
    for (const char* name : {"KC33", "KJ71"}) {
        const auto model = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
            QString::fromLatin1(name));
        ASSERT_TRUE(model);
        const int d = model->fields().dotsPerMM;
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpi) + " dpi");
        const auto ipp = ippCommands(model, peer.port());
        ASSERT_TRUE(ipp);
        // The label as drawn, to a printer of its model's dots; else drawn anew at the
        // printer's.
        const bool asDrawn = dpi == 203 && d == 8;
        const cv::Mat want =
            forTheHead(previewOf(w, h, d, asDrawn ? std::nullopt : std::optional(dpi / 25.4)),
                       ipp->getDeviceRotateType(PrintRotateType::rotate0)) < 128;
        // The one label the preview keeps, printed again and again.
        const auto item = labelItem(w, h, d);
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            const JobEnd end = runJob(ipp, item, row.copies, row.cancelAfter);
            ASSERT_TRUE(ipp->taskStream());
            const std::vector<cv::Mat> pages = spooledPages(peer, ipp->taskStream()->jobId());
            if (row.cancelAfter) {
                EXPECT_TRUE(end.cancelled);
                // What the printer kept of a job it was told to cancel: some, never more.
                EXPECT_GE(int(pages.size()), 1);
                EXPECT_LE(int(pages.size()), row.copies);
            } else {
                EXPECT_TRUE(end.done) << end.message.toStdString();
                EXPECT_EQ(int(pages.size()), row.copies);
            }
            expectEveryPage(pages, want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EveryPageIppTest, ::testing::Values(200, 203, 300, 600),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Dpi" + std::to_string(i.param);
                         });

// -------------------------------------------------------------------------------------------
// Byte languages

struct LanguageCase {
    const char* name;
    const char* model;
    EmulatedLanguage language;
};

class EveryPageEmulatorTest : public road_test::SocketLinkTest<LanguageCase> {};

TEST_P(EveryPageEmulatorTest, EveryPageOfEveryJobIsTheLabel) {
    const LanguageCase c = GetParam();
    const auto model = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
        QString::fromLatin1(c.model));
    ASSERT_TRUE(model);
    const int d = model->fields().dotsPerMM;
    PrinterEmulator printer(c.language, d);
    printer.model = model->customerName();
    const auto conn = connectToEmulator(printer, model);
    ASSERT_TRUE(conn);

    // Small enough for the narrowest head whichever way the model turns the page.
    const double w = 12;
    const double h = 10;
    const cv::Mat head = forTheHead(previewOf(w, h, d, std::nullopt),
                                    conn->getDeviceRotateType(PrintRotateType::rotate0));
    ASSERT_GT(cv::countNonZero(head < 128), 0) << "an empty label";
    const int perRow = (head.cols + 7) / 8;
    printer.colourRowBytes = perRow;
    const auto item = labelItem(w, h, d);
    std::size_t seen = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const JobEnd end = runJob(conn, item, row.copies,
                                  row.cancelAfter ? std::optional(*row.cancelAfter) : std::nullopt);
        if (row.cancelAfter) {
            EXPECT_TRUE(end.cancelled);
            // The transfer under way at the cancel runs to its end; nothing starts after it.
            waitFor([&] { return false; }, 500);
            EXPECT_GE(printer.images().size(), seen + std::size_t(*row.cancelAfter) - 1);
            EXPECT_LE(printer.images().size(), seen + std::size_t(row.copies));
        } else {
            EXPECT_TRUE(end.done) << end.message.toStdString();
            // The colour printer confirms nothing: its last image may still be on its way.
            waitFor([&] { return printer.images().size() >= seen + std::size_t(row.copies); },
                    10000);
            EXPECT_EQ(printer.images().size(), seen + std::size_t(row.copies));
        }
        EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
        expectEveryImage(printer.images(), seen, head);
        seen = printer.images().size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachLanguage, EveryPageEmulatorTest,
    ::testing::Values(LanguageCase{"Vtl", "KB11", EmulatedLanguage::VTL},
                      LanguageCase{"Tspl", "KA21", EmulatedLanguage::TSPL},
                      LanguageCase{"TsplOld", "KC32", EmulatedLanguage::TSPLOld},
                      LanguageCase{"Cpcl", "Nexa", EmulatedLanguage::CPCL},
                      LanguageCase{"Colour", "colorprinter", EmulatedLanguage::Colour}),
    [](const ::testing::TestParamInfo<LanguageCase>& i) { return std::string(i.param.name); });

}  // namespace every_page_test
}  // namespace qm::print
