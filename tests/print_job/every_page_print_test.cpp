// Every page of every job holds the label the preview shows: one label (text, a code and a
// picture) printed as the program prints it again and again while it runs: copies 1, 2, 3
// and 5, two jobs back to back, a job cancelled midway, and jobs as the print dialog makes
// them, collated and page by page; thin frames keep their four sides on every page. To
// ippeveprinter at 200, 203, 300 and 600 dpi (the label drawn again at the printer's dots
// where its model's would be off), each page it spooled read back by libcups; to the printer
// emulator in every byte language, each image it decoded. One printer serves every row of its
// resolution or language.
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
using road_test::drawnPage;
using road_test::expectEveryImage;
using road_test::expectEveryPage;
using road_test::forTheHead;
using road_test::imageDots;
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
JobEnd runJob(const std::shared_ptr<rj::commands::PrinterCommands>& commands, PrintTaskList tasks,
              std::optional<int> cancelAfter = {}) {
    JobEnd end;
    auto pages = std::make_shared<int>(0);
    const ConnectionSource source = [commands, pages]() -> std::shared_ptr<PrintJobConnection> {
        return std::make_shared<CountingConnection>(commands, pages);
    };
    if (tasks.empty()) {
        ADD_FAILURE() << "no page to print";
        return end;
    }
    test::Running<std::optional<QString>> check(
        checkPrinterBeforeJob(source, tasks.at(0).printerSetting));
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
// job cancelled once this many pages went out; then jobs as the print dialog makes them, of
// the label and the label in a thin frame, their copies collated or page by page.
struct Row {
    const char* name;
    int copies;
    std::optional<int> cancelAfter;
    bool dialog = false;
    bool collate = true;
};
const Row kRows[] = {{"1 copy", 1, {}},
                     {"2 copies", 2, {}},
                     {"3 copies", 3, {}},
                     {"5 copies", 5, {}},
                     {"2 copies again", 2, {}},
                     {"2 copies back to back", 2, {}},
                     {"8 copies cancelled", 8, 4},
                     {"2 pages, 2 copies collated", 2, {}, true, true},
                     {"2 pages, 3 copies page by page", 3, {}, true, false}};

// The second page of the dialog's jobs: the label in a 0.08 mm frame, 0.25 mm in from its edges.
std::shared_ptr<IpLabelItem> framedLabelItem(double w, double h, int dotsPerMm) {
    model::DrawList elements = *road_test::labelElements(w, h);
    elements.push_back(road_test::frameAround(w, h, 0.08, 0.25));
    return road_test::itemOf(std::move(elements), w, h, dotsPerMm);
}

// The tasks of a row: the one label `copies` times, made beforehand; or the dialog's job of
// the label and the framed label.
PrintTaskList tasksOf(const Row& row, const std::shared_ptr<IpLabelItem>& label,
                      const std::shared_ptr<IpLabelItem>& framed) {
    if (!row.dialog) return std::vector<PrintTaskModel>(std::size_t(row.copies), taskFor(label));
    return road_test::dialogTasks({label, framed}, row.copies, row.collate);
}

// The page each task of a row prints: 0 the label, 1 the framed label.
std::vector<int> pagesOf(const Row& row) {
    if (!row.dialog) return std::vector<int>(std::size_t(row.copies), 0);
    return road_test::pageOrder(2, row.copies, row.collate);
}

// Every page is the preview's page of its task, and the framed label's frame has four whole
// sides (its stroke under two dots at any resolution here).
void expectPagesInOrder(const std::vector<cv::Mat>& pages, const std::vector<int>& order,
                        const cv::Mat (&wants)[2]) {
    ASSERT_LE(pages.size(), order.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("task " + std::to_string(i + 1));
        expectEveryPage({pages[i]}, wants[order[i]]);
        if (order[i] != 1) continue;
        const auto frame = road_test::frameOf(pages[i], 3);
        EXPECT_TRUE(frame.whole()) << frame.describe();
    }
}

// Frames of 0.05 to 0.15 mm, each at four places within a dot of the printers here, each a page
// of one job as the print dialog makes it.
const double kThinStrokes[] = {0.05, 0.08, 0.10, 0.15};
const double kInsetPhases[] = {0, 0.04, 0.0625, 0.09};

std::vector<std::shared_ptr<IpLabelItem>> thinFrames(double w, double h, double inset, int d) {
    std::vector<std::shared_ptr<IpLabelItem>> out;
    for (const double stroke : kThinStrokes)
        for (const double phase : kInsetPhases)
            out.push_back(
                road_test::itemOf({road_test::frameAround(w, h, stroke, inset + phase)}, w, h, d));
    return out;
}

// A page of thinFrames as the printer got it, at `dotsPerMm`: the frame's four sides whole, a
// dot wide where its stroke is thinner, as wide as the stroke elsewhere, nothing inside, and
// its size the frame's (either way round, as the page was turned for the head).
void expectWholeThinFrame(const cv::Mat& page, std::size_t index, double w, double h, double inset,
                          double dotsPerMm) {
    const double stroke = kThinStrokes[index / std::size(kInsetPhases)];
    const double phase = kInsetPhases[index % std::size(kInsetPhases)];
    SCOPED_TRACE(std::to_string(stroke) + " mm frame, " + std::to_string(inset + phase) +
                 " mm in, at " + std::to_string(dotsPerMm) + " dots/mm");
    const double dots = stroke * dotsPerMm;
    const auto frame = road_test::frameOf(page, int(std::ceil(std::max(dots, 1.0))) + 1);
    ASSERT_TRUE(frame.whole()) << frame.describe();
    EXPECT_EQ(frame.inside, 0) << frame.describe();
    for (int side = 0; side < 4; ++side) {
        EXPECT_GE(frame.thinnest[side], dots < 1 ? 1 : int(std::floor(dots))) << frame.describe();
        EXPECT_LE(frame.thickest[side], dots < 1 ? 1 : int(std::ceil(dots)) + 1)
            << frame.describe();
    }
    const double across = (w - 2 * (inset + phase)) * dotsPerMm + std::max(dots, 1.0);
    const double down = (h - 2 * (inset + phase)) * dotsPerMm + std::max(dots, 1.0);
    const bool turned = (frame.width() > frame.height()) != (across > down);
    EXPECT_NEAR(frame.width(), turned ? down : across, 2.0) << frame.describe();
    EXPECT_NEAR(frame.height(), turned ? across : down, 2.0) << frame.describe();
}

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

// A network model printing to the printer: its client, its dots, the dots its pages are drawn
// at there (none: sent as drawn, at its model's) and the turn its head takes.
struct NetworkModel {
    std::shared_ptr<rj::commands::IppPrinterCommands> ipp;
    int dotsPerMm = 0;
    std::optional<double> at;
    PrintRotateType turn = PrintRotateType::rotate0;
};

// Both network models, an 8 and a 12 dots/mm one, to the printer of `dpi`.
template <class Body>
void forEachNetworkModel(const rj::commands::test::IppEvePeer& peer, int dpi, Body body) {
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
        body(NetworkModel{ipp, d, asDrawn ? std::nullopt : std::optional(dpi / 25.4),
                          ipp->getDeviceRotateType(PrintRotateType::rotate0)});
    }
}

TEST_P(EveryPageIppTest, EveryPageOfEveryJobIsTheLabel) {
    using rj::commands::test::IppEvePeer;
    const int dpi = GetParam();
    IppEvePeer peer(IppEvePeer::standardAttributes(QByteArray::number(dpi) + "dpi"),
                    IppEvePeer::Announce::no, IppEvePeer::Jobs::endAtOnce);
    if (!peer.ready()) GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
    const double w = 50;
    const double h = 30;
    forEachNetworkModel(peer, dpi, [&](const NetworkModel& m) {
        const auto& [ipp, d, at, turn] = m;
        const cv::Mat wants[2] = {forTheHead(previewOf(w, h, d, at), turn) < 128,
                                  forTheHead(drawnPage(framedLabelItem(w, h, d), at), turn) < 128};
        // The labels the preview keeps, printed again and again.
        const auto item = labelItem(w, h, d);
        const auto framed = framedLabelItem(w, h, d);
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            const std::vector<int> order = pagesOf(row);
            const JobEnd end = runJob(ipp, tasksOf(row, item, framed), row.cancelAfter);
            ASSERT_TRUE(ipp->taskStream());
            const std::vector<cv::Mat> pages = spooledPages(peer, ipp->taskStream()->jobId());
            if (row.cancelAfter) {
                EXPECT_TRUE(end.cancelled);
                // What the printer kept of a job it was told to cancel: some, never more.
                EXPECT_GE(int(pages.size()), 1);
                EXPECT_LE(pages.size(), order.size());
            } else {
                EXPECT_TRUE(end.done) << end.message.toStdString();
                EXPECT_EQ(pages.size(), order.size());
            }
            expectPagesInOrder(pages, order, wants);
        }

        // Thin frames, drawn again at 200, 300 and 600 dpi, sent as drawn at 203 from the 8
        // dots/mm model: every page has four whole sides and is the page the preview draws
        // there, and the job ends done: the guard against blank pages never meets a frame the
        // preview shows.
        const double inset = 3;
        const auto frames = thinFrames(w, h, inset, d);
        ItemList pages(frames.begin(), frames.end());
        const JobEnd end = runJob(ipp, road_test::dialogTasks(pages, 1, true));
        EXPECT_TRUE(end.done) << end.message.toStdString();
        ASSERT_TRUE(ipp->taskStream());
        const std::vector<cv::Mat> printed = spooledPages(peer, ipp->taskStream()->jobId());
        ASSERT_EQ(printed.size(), frames.size());
        for (std::size_t i = 0; i < printed.size(); ++i) {
            const auto fresh = road_test::itemOf(*frames[i]->drawList(), w, h, d);
            expectEveryPage({printed[i]}, forTheHead(drawnPage(fresh, at), turn) < 128);
            expectWholeThinFrame(printed[i], i, w, h, inset, at.value_or(d));
        }
    });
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
    const auto turn = conn->getDeviceRotateType(PrintRotateType::rotate0);
    const cv::Mat heads[2] = {forTheHead(previewOf(w, h, d, std::nullopt), turn),
                              forTheHead(drawnPage(framedLabelItem(w, h, d), std::nullopt), turn)};
    ASSERT_GT(cv::countNonZero(heads[0] < 128), 0) << "an empty label";
    const int perRow = (heads[0].cols + 7) / 8;
    printer.colourRowBytes = perRow;
    const auto item = labelItem(w, h, d);
    const auto framed = framedLabelItem(w, h, d);
    std::size_t seen = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::vector<int> order = pagesOf(row);
        const JobEnd end = runJob(conn, tasksOf(row, item, framed), row.cancelAfter);
        if (row.cancelAfter) {
            EXPECT_TRUE(end.cancelled);
            // The transfer under way at the cancel runs to its end; nothing starts after it.
            waitFor([&] { return false; }, 500);
            EXPECT_GE(printer.images().size(), seen + std::size_t(*row.cancelAfter) - 1);
            EXPECT_LE(printer.images().size(), seen + std::size_t(row.copies));
        } else {
            EXPECT_TRUE(end.done) << end.message.toStdString();
            // The colour printer confirms nothing: its last image may still be on its way.
            waitFor([&] { return printer.images().size() >= seen + order.size(); }, 10000);
            EXPECT_EQ(printer.images().size(), seen + order.size());
        }
        EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
        const auto& images = printer.images();
        for (std::size_t i = seen; i < images.size() && i - seen < order.size(); ++i) {
            SCOPED_TRACE("task " + std::to_string(i - seen + 1));
            const int page = order[i - seen];
            expectEveryImage({images[i]}, 0, heads[page]);
            if (page != 1) continue;
            const auto frame = road_test::frameOf(imageDots(images[i], heads[page].size()), 3);
            EXPECT_TRUE(frame.whole()) << frame.describe();
        }
        seen = images.size();
    }

    // Thin frames, as the dialog's job of one frame a page: every image the printer decoded has
    // the frame's four whole sides and is the preview's page.
    const double inset = 1.5;
    const auto frames = thinFrames(w, h, inset, d);
    std::vector<cv::Mat> frameHeads;
    for (const auto& frame : frames)
        frameHeads.push_back(forTheHead(
            drawnPage(road_test::itemOf(*frame->drawList(), w, h, d), std::nullopt), turn));
    const JobEnd end =
        runJob(conn, road_test::dialogTasks(ItemList(frames.begin(), frames.end()), 1, true));
    EXPECT_TRUE(end.done) << end.message.toStdString();
    waitFor([&] { return printer.images().size() >= seen + frames.size(); }, 10000);
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    const auto& images = printer.images();
    ASSERT_EQ(images.size(), seen + frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        expectEveryImage({images[seen + i]}, 0, frameHeads[i]);
        expectWholeThinFrame(imageDots(images[seen + i], frameHeads[i].size()), i, w, h, inset, d);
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
