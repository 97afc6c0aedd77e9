// A whole print job through the facade, over a loopback TCP socket to the printer emulator, in
// each command language: the progress ends at 100 and the emulator decodes the very rows of
// the image as the job turned it for the head.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <opencv2/core.hpp>
#include <random>

#include "commands_test_support.h"
#include "emulator_connection.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"

namespace rj::commands {
namespace {

using enums::DeviceISA;
using enums::ProgressType;
using qm::test::Running;
using rj::test::EmulatedLanguage;
using rj::test::PrinterEmulator;

// Taken from the connector itself, so the wrong-model test keeps stepping to the real limit if
// that limit is changed.
constexpr int SocketConnectorTimeout = connector::SocketConnector::kConnectTimeoutMs;

// Runs the event loop until done() holds or the guard time is over. It measures real time, so a
// fake clock does not affect it. done() is asked once more at the end, so a condition met in the
// last pass still counts.
template <class F>
bool socketPrintWaitFor(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < qm::test::kWaitGuard.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// Random black and white dots with a solid corner, so a wrong turn cannot pass.
cv::Mat socketPrintLabel(int width, int height, unsigned seed) {
    // Height comes first in cv::Mat, though the function takes width first. 0 is a black dot and
    // 255 a white one.
    cv::Mat m(height, width, CV_8UC1);
    std::mt19937 rng(seed);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // The corner is 20 dots wide and 10 high at the top left; elsewhere about one dot in
            // three is black. No random number is drawn inside the corner, but the same size and
            // seed still give the same picture.
            const bool black = (r < 10 && c < 20) || (rng() % 3 == 0);
            m.at<std::uint8_t>(r, c) = black ? 0 : 255;
        }
    }
    return m;
}

using rj::commands::test::pack;

// Turned a half turn: what the head of an upright printer gets for an unturned page.
cv::Mat socketPrintHalfTurn(const cv::Mat& m) {
    // Moves the dot at (r, c) to (rows-1-r, cols-1-c). In a label 160 wide and 96 high, the dot at
    // row 0, column 0 lands at row 95, column 159, so the solid corner ends at the bottom right.
    cv::Mat out(m.rows, m.cols, m.type());
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            out.at<std::uint8_t>(m.rows - 1 - r, m.cols - 1 - c) = m.at<std::uint8_t>(r, c);
        }
    }
    return out;
}

// The emulator's language and the template's language are separate fields that have to be paired
// by hand. compress goes into the template's canzip, and vtlVersion into the emulator.
struct Case {
    EmulatedLanguage emulated;
    DeviceISA isa;
    bool compress;
    int vtlVersion;
    const char* name;
};

// The connectors and the VTL instance are shared by the whole process, so they are reset both
// before and after a test to keep one case from seeing the state of another.
class SocketPrintTest : public ::testing::TestWithParam<Case> {
protected:
    // The link is installed after the reset, so the facade uses this test's connector and not one
    // left from before.
    void SetUp() override {
        qm::test::coreApp();
        isa::VTL::instance()->reset();
        Ribbonjet::rjConnectors().reset();
        Ribbonjet::rjConnectors().socketConnector = link;
    }
    void TearDown() override {
        // Disconnecting is a coroutine, so it is wrapped in a task that returns a value and waited
        // for. The connectors are reset only after the link has had its chance to close.
        Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
        Ribbonjet::rjConnectors().reset();
        isa::VTL::instance()->reset();
    }

    std::shared_ptr<connector::SocketConnector> link =
        std::make_shared<connector::SocketConnector>();
};

TEST_P(SocketPrintTest, TheEmulatorPrintsTheImage) {
    const Case c = GetParam();
    PrinterEmulator printer(c.emulated);
    // Set before the emulator listens, so it is in force when the connection asks its first
    // questions.
    printer.vtlVersion = c.vtlVersion;
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);

    // Works on the fields of a ready template, changes canzip, and builds a new template from
    // them; the template handed to the connection is const.
    models::PrinterInfoTemplateFields f =
        test::makeTemplate(c.isa, QStringLiteral("EMU"))->fields();
    f.canzip = c.compress;
    models::PrinterDeviceModel device(std::make_shared<const models::BasePrinterInfoTemplate>(f),
                                      {enums::ConnectType::socket});
    device.socketDeviceModel = models::SocketDeviceModel{QStringLiteral("127.0.0.1"), port};
    Running<bool> connected(Ribbonjet::connect(device));
    // The value is an optional: it is empty when the task failed or ran out of time, so comparing
    // with optional(true) covers those cases as well as a plain false.
    ASSERT_EQ(connected.wait().value, std::optional(true));
    const std::shared_ptr<PrinterCommands> conn = Ribbonjet::printerCommands();
    ASSERT_TRUE(conn);

    Running<std::optional<QString>> version(conn->getFirmwareVersion());
    // Two layers of optional: the outer one says the task finished, the inner one that the printer
    // gave its firmware version.
    EXPECT_EQ(version.wait().value, std::optional<std::optional<QString>>(printer.firmware));

    models::PrinterSetting setting;
    setting.paperWidth = 30;   // 240 dots
    setting.paperHeight = 20;  // 160 dots
    setting.density = 8;
    setting.speed = 3;
    Running<bool> before(conn->beforePrint(setting));
    ASSERT_EQ(before.wait().value, std::optional(true));

    // Smaller than the canvas of 240 by 160 dots, so a wrong position on the paper shows up in the
    // checks below.
    const cv::Mat image = socketPrintLabel(160, 96, 28);
    dithers::ImageOnPaperSetting onPaper;
    // In millimetres: at 8 dots per mm this is 16 dots across and 8 down, the 16 and 8 in the
    // placement sums at the end.
    onPaper.offset = QPointF(2, 1);
    // A cv::Mat copy shares its pixels, so the job gets a clone and the original stays untouched
    // for the comparison. toList() gathers the progress events into one vector that is ready when
    // the stream ends.
    Running<std::vector<ProgressInPrint>> job(
        conn->printSizeFitDotsBytes(dithers::ImageAfterDither(image.clone()), onPaper, setting,
                                    models::PrintRotateType::rotate0)
            .toList());
    const auto& events = job.wait();
    ASSERT_FALSE(events.error);
    ASSERT_TRUE(events.value && !events.value->empty());
    // Expected in the uncompressed cases too: the compress stage reports progress whether or not
    // the data is zipped.
    EXPECT_EQ(events.value->front().type, ProgressType::compress);
    EXPECT_EQ(events.value->back().type, ProgressType::writeToPrinter);
    EXPECT_EQ(events.value->back().progress, 100.0);

    Running<bool> after(conn->afterPrint());
    ASSERT_EQ(after.wait().value, std::optional(true));
    // The job ends when its side has finished writing; the emulator reads through the same event
    // loop and may still have to decode the last bytes.
    ASSERT_TRUE(socketPrintWaitFor([&] { return !printer.images().empty(); }));
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    const rj::test::EmulatedImage& got = printer.images().front();
    const int perRow = 160 / 8;
    // The emulator may report rows wider than the image, so they are cut to the image's 20 bytes
    // before they are compared.
    ASSERT_GE(got.rowBytes, perRow);
    ASSERT_EQ(got.height, 96);
    // The template is for an upright printer, so the unturned page must arrive turned by half.
    EXPECT_EQ(got.rowsCut(perRow), pack(socketPrintHalfTurn(image)));
    // In VTL the vertical place shows up as blank rows fed first, so feedRows is checked there;
    // the other languages give x and y.
    if (c.emulated == EmulatedLanguage::VTL) {
        // Rows fed before the image: its place from the top of the canvas, 160 - 8 - 96.
        EXPECT_EQ(got.feedRows, 56);
    } else {
        // Placed from the far corner: 240 - 16 - 160 across, 160 - 8 - 96 down.
        EXPECT_EQ(got.x, 64);
        EXPECT_EQ(got.y, 56);
    }
}

// VTL runs once per protocol version, raw for 1 and compressed for 2, while TSPL and CPCL run both
// ways. The last argument makes the name field the test's suffix, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachLanguage, SocketPrintTest,
    ::testing::Values(Case{EmulatedLanguage::VTL, DeviceISA::VTL, false, 1, "VtlV1"},
                      Case{EmulatedLanguage::VTL, DeviceISA::VTL, true, 2, "VtlV2"},
                      Case{EmulatedLanguage::TSPL, DeviceISA::TSPL, true, 1, "Tspl"},
                      Case{EmulatedLanguage::TSPL, DeviceISA::TSPL, false, 1, "TsplRaw"},
                      Case{EmulatedLanguage::TSPLOld, DeviceISA::TSPLOld, true, 1, "TsplOld"},
                      Case{EmulatedLanguage::CPCL, DeviceISA::CPCL, true, 1, "Cpcl"},
                      Case{EmulatedLanguage::CPCL, DeviceISA::CPCL, false, 1, "CpclRaw"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A printer added by address with a built-in model: the connection speaks that model's
// language from the first byte, and a printer of another language is refused within the
// connection time-out with a message naming the model and the address.
struct AddedCase {
    EmulatedLanguage emulated;
    const char* printerModel;  // what the emulator says it is
    const char* chosenModel;   // what the user picked
    bool silent;               // the printer ignores the query outright
    const char* name;
};

// Shared by the right-model and wrong-model tests through two aliases, which lets each group have
// its own list of cases. Unlike SocketPrintTest it loads the built-in templates, since added()
// looks models up there.
class AddedPrinterTest : public ::testing::TestWithParam<AddedCase> {
protected:
    void SetUp() override {
        qm::test::coreApp();
        templates::PrinterTemplatesUtil::init();
        isa::VTL::instance()->reset();
        Ribbonjet::rjConnectors().reset();
        Ribbonjet::rjConnectors().socketConnector = link;
    }
    // The templates go last, after the connection that was made with one of them has been closed.
    void TearDown() override {
        Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
        Ribbonjet::rjConnectors().reset();
        isa::VTL::instance()->reset();
        templates::PrinterTemplatesUtil::clear();
    }

    // Builds the device as if the user had picked model by name and typed an address. The model
    // must be among the loaded templates, because t is read right after the check. The customer
    // name is passed with the address as well as through the template.
    models::PrinterDeviceModel added(const char* model, quint16 port) const {
        const auto t = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
            QString::fromLatin1(model));
        EXPECT_TRUE(t) << model;
        models::PrinterDeviceModel device(t, {enums::ConnectType::socket});
        device.socketDeviceModel =
            models::SocketDeviceModel{QStringLiteral("127.0.0.1"), port, t->customerName()};
        return device;
    }

    // Held by the fixture as well as by the facade, so a test can still ask it for its state after
    // a failed connect.
    std::shared_ptr<connector::SocketConnector> link =
        std::make_shared<connector::SocketConnector>();
};

using RightModelTest = AddedPrinterTest;

// The emulator reports the same model that was chosen, so the connection must succeed and then
// serve a state query and a full print job on the same link.
TEST_P(RightModelTest, ConnectsReportsStateAndPrints) {
    const AddedCase c = GetParam();
    PrinterEmulator printer(c.emulated);
    printer.model = QString::fromLatin1(c.printerModel);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);

    Running<bool> connected(Ribbonjet::connect(added(c.chosenModel, port)));
    ASSERT_EQ(connected.wait().value, std::optional(true))
        << (connected.result().error ? "failed" : "timed out");
    const std::shared_ptr<PrinterCommands> conn = Ribbonjet::printerCommands();
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->printerTemplate().customerName(), QString::fromLatin1(c.chosenModel));
    // The type comes from the printer's own answer, so this shows that the model query made the
    // round trip.
    EXPECT_EQ(conn->firmwareInfo().printerType, std::optional(printer.model));
    // The very first bytes the printer got were its own language's model query.
    EXPECT_TRUE(printer.received().startsWith(conn->language()->getPrinterType_CMD()));

    Running<std::optional<PrinterStates>> state(conn->getPrinterState());
    const auto& got = state.wait();
    // The task must have finished and the printer must have answered; a state that never came
    // leaves the inner optional empty.
    ASSERT_TRUE(got.value && *got.value) << "no state";
    EXPECT_FALSE((*got.value)->empty());

    models::PrinterSetting setting;
    setting.paperWidth = 30;
    setting.paperHeight = 20;
    setting.density = 8;
    setting.speed = 3;
    Running<bool> before(conn->beforePrint(setting));
    ASSERT_EQ(before.wait().value, std::optional(true));
    const cv::Mat image = socketPrintLabel(160, 96, 52);
    // No offset is set here and the position is not checked; the test is about the rows and their
    // direction.
    Running<std::vector<ProgressInPrint>> job(
        conn->printSizeFitDotsBytes(dithers::ImageAfterDither(image.clone()),
                                    dithers::ImageOnPaperSetting{}, setting,
                                    models::PrintRotateType::rotate0)
            .toList());
    ASSERT_FALSE(job.wait().error);
    Running<bool> after(conn->afterPrint());
    ASSERT_EQ(after.wait().value, std::optional(true));
    ASSERT_TRUE(socketPrintWaitFor([&] { return !printer.images().empty(); }));
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    const rj::test::EmulatedImage& img = printer.images().front();
    ASSERT_GE(img.rowBytes, 160 / 8);
    ASSERT_EQ(img.height, 96);
    const QByteArray rows = img.rowsCut(160 / 8);
    // Upright printers get the page a half turn round, the others as it is.
    EXPECT_TRUE(rows == pack(socketPrintHalfTurn(image)) || rows == pack(image));
    // Ties the turn to the head's direction. The picture differs from its own half turn, thanks to
    // the solid corner, so a match with one form rules out the other.
    EXPECT_EQ(rows == pack(socketPrintHalfTurn(image)),
              conn->headDirection() == enums::PrinterHeadDirection::normal);
}

INSTANTIATE_TEST_SUITE_P(
    EachLanguage, RightModelTest,
    ::testing::Values(AddedCase{EmulatedLanguage::VTL, "KB11", "KB11", false, "Vtl"},
                      AddedCase{EmulatedLanguage::TSPL, "machine : KP53", "machine : KP53", false,
                                "Tspl"},
                      AddedCase{EmulatedLanguage::TSPLOld, "KQ64", "KQ64", false, "TsplOld"},
                      AddedCase{EmulatedLanguage::CPCL, "Nexa", "Nexa", false, "Cpcl"}),
    [](const ::testing::TestParamInfo<AddedCase>& i) { return std::string(i.param.name); });

using WrongModelTest = AddedPrinterTest;

// The emulator speaks one language and the chosen model another. In the silent cases nothing comes
// back and the time-out has to end the attempt; in the others an answer arrives and must be
// refused by what it says.
TEST_P(WrongModelTest, FailsWithinTheTimeOutNamingModelAndAddress) {
    const AddedCase c = GetParam();
    PrinterEmulator printer(c.emulated);
    printer.model = QString::fromLatin1(c.printerModel);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    // Must be in place before connect() starts, so that the connection time-out runs on this clock
    // and can be reached without really waiting for it.
    qm::FakeClock clock;
    qm::Clock::Override useFake(clock);

    Running<bool> connecting(Ribbonjet::connect(added(c.chosenModel, port)));
    // Waits until the query has reached the printer, so the clock is not moved before the attempt
    // is under way. The attempt may also end first, which is why finished() is accepted.
    ASSERT_TRUE(
        socketPrintWaitFor([&] { return !printer.received().isEmpty() || connecting.finished(); }));
    // Time for an answer to come back, were there one.
    QElapsedTimer settle;
    // Real time, not the fake clock, because an answer travels over a real loopback socket.
    settle.start();
    while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Steps to one millisecond short of the limit, where the attempt must still be running, and
    // then over it. When the printer does answer, the clock is never moved, so the error cannot
    // come from the time-out.
    if (c.silent) {
        clock.advanceMs(SocketConnectorTimeout - 1);
        // Several passes, since handling one event can queue another.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(connecting.finished()) << "gave up before the time-out";
        clock.advanceMs(1);
    }
    const auto& r = connecting.wait();
    ASSERT_TRUE(r.error) << "connected to the wrong model";
    const auto e = r.errorAs<PrinterNoAnswerException>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), QStringLiteral("No answer from %1 at 127.0.0.1:%2: is it the right "
                                           "model?")
                                .arg(QString::fromLatin1(c.chosenModel))
                                .arg(port));
    // A refused printer must leave nothing behind: no commands object for callers to print with,
    // and no open link.
    EXPECT_FALSE(Ribbonjet::printerCommands());
    EXPECT_FALSE(link->isConnected());
}

// silent has to fit the pair of languages: true where the emulator does not understand the chosen
// model's query, false where both share it.
INSTANTIATE_TEST_SUITE_P(
    EachLanguage, WrongModelTest,
    ::testing::Values(
        AddedCase{EmulatedLanguage::VTL, "KB11", "KA21", true, "VtlAsTspl"},
        AddedCase{EmulatedLanguage::TSPL, "KA21", "KB11", true, "TsplAsVtl"},
        AddedCase{EmulatedLanguage::TSPLOld, "KC31", "KA21", true, "TsplOldAsTspl"},
        AddedCase{EmulatedLanguage::TSPL, "KA21", "KC31", true, "TsplAsTsplOld"},
        // Same query bytes: the printer answers, but with a model of another language.
        AddedCase{EmulatedLanguage::CPCL, "Nexa", "KA21", false, "CpclAsTspl"},
        AddedCase{EmulatedLanguage::TSPL, "KA21", "Nexa", false, "TsplAsCpcl"}),
    [](const ::testing::TestParamInfo<AddedCase>& i) { return std::string(i.param.name); });

// A link cut the moment the image's header reached the printer: the printer got a part of the
// page and printed nothing, so the job ends as a disconnect, never as done.
struct DropCase {
    EmulatedLanguage emulated;
    DeviceISA isa;
    const char* name;
};

// The same shared state and the same order of set-up and tear-down as in SocketPrintTest. TearDown
// also runs disconnect after the link has already been cut by the printer.
class DroppedLinkTest : public ::testing::TestWithParam<DropCase> {
protected:
    void SetUp() override {
        qm::test::coreApp();
        isa::VTL::instance()->reset();
        Ribbonjet::rjConnectors().reset();
        Ribbonjet::rjConnectors().socketConnector = link;
    }
    void TearDown() override {
        Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
        Ribbonjet::rjConnectors().reset();
        isa::VTL::instance()->reset();
    }
    std::shared_ptr<connector::SocketConnector> link =
        std::make_shared<connector::SocketConnector>();
};

TEST_P(DroppedLinkTest, IsADisconnectNotADoneJob) {
    const DropCase c = GetParam();
    PrinterEmulator printer(c.emulated);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    models::PrinterInfoTemplateFields f =
        test::makeTemplate(c.isa, QStringLiteral("EMU"))->fields();
    // Uncompressed, so the amount of image data is known: 240 by 160 dots make 4800 bytes.
    f.canzip = false;
    models::PrinterDeviceModel device(std::make_shared<const models::BasePrinterInfoTemplate>(f),
                                      {enums::ConnectType::socket});
    device.socketDeviceModel = models::SocketDeviceModel{QStringLiteral("127.0.0.1"), port};
    Running<bool> connected(Ribbonjet::connect(device));
    ASSERT_EQ(connected.wait().value, std::optional(true));
    const std::shared_ptr<PrinterCommands> conn = Ribbonjet::printerCommands();
    ASSERT_TRUE(conn);
    models::PrinterSetting setting;
    setting.paperWidth = 30;
    setting.paperHeight = 20;
    Running<bool> before(conn->beforePrint(setting));
    ASSERT_EQ(before.wait().value, std::optional(true));

    // Switched on after connecting and beforePrint, so those exchanges run normally and the cut
    // falls inside the image.
    printer.dropAfterImageHeader = true;
    // Large enough that the data cannot all be on its way before the cut is noticed.
    Running<std::vector<ProgressInPrint>> job(
        conn->printSizeFitDotsBytes(dithers::ImageAfterDither(socketPrintLabel(240, 160, 3)),
                                    dithers::ImageOnPaperSetting{}, setting,
                                    models::PrintRotateType::rotate0)
            .toList());
    const auto& r = job.wait();
    ASSERT_TRUE(r.error) << "a page the printer never got was reported printed";
    // The type matters as well as the failure: callers can tell a lost link from other errors by
    // it.
    EXPECT_TRUE(r.errorAs<models::PrinterDisconnectException>());
    EXPECT_TRUE(printer.images().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachLanguage, DroppedLinkTest,
    ::testing::Values(DropCase{EmulatedLanguage::TSPL, DeviceISA::TSPL, "Tspl"},
                      DropCase{EmulatedLanguage::TSPLOld, DeviceISA::TSPLOld, "TsplOld"},
                      DropCase{EmulatedLanguage::CPCL, DeviceISA::CPCL, "Cpcl"},
                      DropCase{EmulatedLanguage::VTL, DeviceISA::VTL, "Vtl"}),
    [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.name); });

// A model that asks for the byte substitution, whose table this build does not know, is sent
// its image uncompressed: the printer gets the page instead of a refused first label.
TEST_F(SocketPrintTest, StandardSubstitutionModelsAreSentUncompressed) {
    // The fixture's SetUp does not load the built-in templates, so this test loads them itself and
    // clears them at the end.
    templates::PrinterTemplatesUtil::init();
    for (const char* model : {"KA21", "KC32"}) {
        SCOPED_TRACE(model);
        const auto t = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
            QString::fromLatin1(model));
        ASSERT_TRUE(t);
        // Both conditions are needed for the test to mean anything: a model that never asked for
        // compression would be sent raw rows anyway.
        ASSERT_TRUE(t->fields().canzip);
        ASSERT_EQ(t->fields().valueReplaceUtil, std::optional(enums::ValueReplaceUtil::standard));
        // Takes the emulator's language from the first one the template lists, so the loop serves
        // both kinds of TSPL.
        const bool old = t->fields().isas.front() == DeviceISA::TSPLOld;
        PrinterEmulator printer(old ? EmulatedLanguage::TSPLOld : EmulatedLanguage::TSPL);
        printer.model = QString::fromLatin1(model);
        const std::shared_ptr<PrinterCommands> conn = rj::test::connectToEmulator(printer, t);
        ASSERT_TRUE(conn);
        models::PrinterSetting setting;
        setting.paperWidth = 30;
        setting.paperHeight = 20;
        // 160 by 96 dots on a canvas of 240 by 160 with no offset. Counted from the far corner, x
        // is 240 - 160 = 80 and y is 160 - 96 = 64; a row is 160 / 8 = 20 bytes. These are the
        // numbers in the BITMAP command below.
        const cv::Mat image = socketPrintLabel(160, 96, 9);
        Running<std::vector<ProgressInPrint>> job(
            conn->printSizeFitDotsBytes(dithers::ImageAfterDither(image.clone()),
                                        dithers::ImageOnPaperSetting{}, setting,
                                        models::PrintRotateType::rotate0)
                .toList());
        ASSERT_FALSE(job.wait().error);
        ASSERT_TRUE(socketPrintWaitFor([&] { return !printer.images().empty(); }));
        // Mode 0: raw rows, no zlib stream.
        EXPECT_TRUE(printer.received().contains("BITMAP 80,64,20,96,0,"));
        EXPECT_EQ(printer.images().front().rowsCut(20), pack(socketPrintHalfTurn(image)));
        // Disconnects inside the loop, before this round's emulator goes out of scope and the next
        // model connects through the same facade.
        Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
    }
    templates::PrinterTemplatesUtil::clear();
}

// A page of no dots (a drawing lost before it reached the connection) is refused before a byte
// of it goes out, in every byte language, and the next page still prints.
TEST_F(SocketPrintTest, APageOfNoDotsIsRefusedBeforeAnyByte) {
    templates::PrinterTemplatesUtil::init();
    // The array has the same name as the models namespace. That still works inside the loop,
    // because a name in front of :: is looked up among namespaces and types and skips variables.
    const std::pair<const char*, EmulatedLanguage> models[] = {{"KB11", EmulatedLanguage::VTL},
                                                               {"KA21", EmulatedLanguage::TSPL},
                                                               {"KC32", EmulatedLanguage::TSPLOld},
                                                               {"Nexa", EmulatedLanguage::CPCL}};
    for (const auto& [model, language] : models) {
        SCOPED_TRACE(model);
        const auto t = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
            QString::fromLatin1(model));
        ASSERT_TRUE(t);
        // The emulator is given the template's resolution, since the models in the list need not
        // share one.
        PrinterEmulator printer(language, t->fields().dotsPerMM);
        printer.model = QString::fromLatin1(model);
        const std::shared_ptr<PrinterCommands> conn = rj::test::connectToEmulator(printer, t);
        ASSERT_TRUE(conn);
        models::PrinterSetting setting;
        // At 8 dots per mm this is 96 by 80 dots, the size of the image printed after the blank
        // page.
        setting.paperWidth = 12;
        setting.paperHeight = 10;
        // Connecting has already sent bytes, so the check below compares with this count and not
        // with zero.
        const qsizetype before = printer.received().size();
        // A default ImageAfterDither holds no picture at all, which is the page of no dots.
        Running<std::vector<ProgressInPrint>> blank(
            conn->printSizeFitDotsBytes(dithers::ImageAfterDither(), dithers::ImageOnPaperSetting{},
                                        setting, models::PrintRotateType::rotate0)
                .toList());
        const auto& r = blank.wait();
        ASSERT_TRUE(r.error);
        EXPECT_TRUE(r.errorAs<BlankPageException>());
        EXPECT_EQ(printer.received().size(), before) << "bytes of a blank page went out";
        // Printed over the same connection, to show that the refusal left it usable.
        const cv::Mat image = socketPrintLabel(96, 80, 4);
        Running<std::vector<ProgressInPrint>> next(
            conn->printSizeFitDotsBytes(dithers::ImageAfterDither(image.clone()),
                                        dithers::ImageOnPaperSetting{}, setting,
                                        models::PrintRotateType::rotate0)
                .toList());
        EXPECT_FALSE(next.wait().error);
        // Exactly one image: the blank page must not have produced one of its own.
        EXPECT_TRUE(socketPrintWaitFor([&] { return printer.images().size() == 1; }));
        Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
    }
    templates::PrinterTemplatesUtil::clear();
}

// Tessel printers take no image data: the job is refused before a single byte goes out.
TEST_F(SocketPrintTest, TesselJobsAreRefusedBeforeAnyByte) {
    for (DeviceISA isa : {DeviceISA::TESSEL, DeviceISA::TESSEL_A4}) {
        // A plain server that records bytes and never answers stands in for the printer, so
        // connecting must succeed here without any reply.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QByteArray heard;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [&heard, s] { heard += s->readAll(); });
        });
        models::PrinterDeviceModel device(test::makeTemplate(isa, QStringLiteral("TES")),
                                          {enums::ConnectType::socket});
        device.socketDeviceModel =
            models::SocketDeviceModel{QStringLiteral("127.0.0.1"), server.serverPort()};
        Running<bool> connected(Ribbonjet::connect(device));
        ASSERT_EQ(connected.wait().value, std::optional(true));
        const std::shared_ptr<PrinterCommands> conn = Ribbonjet::printerCommands();
        ASSERT_TRUE(conn);
        // Gives anything sent while connecting 300 ms of real time to arrive, so that it is
        // counted in before and not blamed on the job.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const qsizetype before = heard.size();
        models::PrinterSetting setting;
        setting.paperWidth = 16;
        setting.paperHeight = 10;
        Running<std::vector<ProgressInPrint>> job(
            conn->printSizeFitDotsBytes(dithers::ImageAfterDither(socketPrintLabel(96, 64, 1)),
                                        dithers::ImageOnPaperSetting{}, setting,
                                        models::PrintRotateType::rotate0)
                .toList());
        const auto& r = job.wait();
        ASSERT_TRUE(r.error);
        // The refusal has its own exception type, so it is not mistaken for a lost link or a blank
        // page.
        EXPECT_TRUE(r.errorAs<PrintNotSupportedException>());
        // Bytes sent by mistake would need a moment to cross the socket. Without this pause the
        // sizes could match simply because nothing had been read yet.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(heard.size(), before);
        // Closes the link before the server and heard go out of scope, and before the second kind
        // of printer connects.
        Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
    }
}

}  // namespace
}  // namespace rj::commands
