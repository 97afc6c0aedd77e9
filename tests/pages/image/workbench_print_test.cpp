// "Print" on the picture workbench: the items go through the print preview to the printer
// emulator on a loopback socket and arrive as the label's bitmap.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <opencv2/core.hpp>

#include "core/settings/storage_service.h"
#include "core/state/printer_sdk.h"
#include "element_model/pictures/image_print_render.h"
#include "pages/image/image_workbench_page.h"
#include "pages/print/print_dialogs.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/navigator.h"

namespace qm::pages {
namespace {

using rj::commands::Ribbonjet;

// The comma operator runs widgetApp() while the statics are initialised, so that call is done
// before a test body builds its first widget.
const bool kAppForWorkbenchPrintTest = (qm::test::widgetApp(), true);

// Runs this thread's event loop until done() holds or ms have passed, because the sockets,
// coroutines and dialogs of the test need that loop to move on. done() is asked many times, so it
// must be free of side effects.
template <class F>
bool waitForPrint(F done, qint64 ms = qm::test::kWaitGuard.count()) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition that came true in the last pass before the time ran out
    // still counts.
    return done();
}

// The picture dithered directly at the printer's resolution, as packed rows: upright, and
// turned half round (the print head may take the page either way).
std::pair<QByteArray, QByteArray> directRows(const rj::dithers::DitherAlg& alg,
                                             const QImage& picture, QSizeF label, int dpm) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // PNG is lossless, so this direct dither starts from the same pixels as the file dropped on
    // the workbench.
    picture.save(&buf, "PNG");
    model::ImagePrintRequest request;
    request.image = {bytes, picture.width(), picture.height(), rj::models::RjFileImageType::png};
    request.dotsPerMM = dpm;
    request.fit = ImageBoxFit::fill;
    // Label size times dpm gives the dots to compare: 30 x 20 mm is 240 x 160 dots at 8 and 360 x
    // 240 at 12.
    request.paperSizeMm = label;
    const cv::Mat page = model::renderImageForPrintSync(alg, request).ditherResult.mat();
    cv::Mat turned;
    // A half turn keeps width and height, so both packings have the same row length and can be
    // compared with the same received rows.
    cv::rotate(page, turned, cv::ROTATE_180);
    return {rj::commands::test::pack(page), rj::commands::test::pack(turned)};
}

// "Print" on the picture workbench through the preview to the printer emulator of a model of
// 8 and of 12 dots a millimetre: the printer gets the picture dithered at its own resolution
// (bars of 2, 3 and 4 pixels at 12 stay 2, 3 and 4 dots), never the workbench's 8-dot result
// scaled.
TEST(WorkbenchPrint, PicturesReachTheEmulatorAsTheLabelBitmap) {
    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath("settings.json"));
    // The connectors are shared by the whole process: what an earlier test left is dropped before
    // the socket connector is put in.
    Ribbonjet::rjConnectors().reset();
    Ribbonjet::rjConnectors().socketConnector = std::make_shared<rj::connector::SocketConnector>();
    core::PrinterBlocDeps deps;
    deps.sdk = std::make_shared<core::RibbonjetSdk>();
    core::PrinterBloc printers(deps);
    ASSERT_TRUE(waitForPrint([&] { return printers.state().version > 0; }));

    // A picture black on its left half, and bars 2, 3 and 4 pixels wide with gaps as wide.
    QImage half(300, 200, QImage::Format_RGB32);
    // 300 x 200 has the label's 3:2 proportions, so filling it does not distort the picture, and
    // the black half covers 120 of the 240 dots across at 8 dots a millimetre.
    half.fill(Qt::white);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 150; ++x) half.setPixel(x, y, qRgb(0, 0, 0));
    // Exactly the label's dots at 12 a millimetre, so no bar has to be resampled there.
    QImage bars(360, 240, QImage::Format_RGB32);
    bars.fill(Qt::white);
    for (int x = 0, i = 0; x < bars.width(); ++i) {
        // Widths run 2, 3, 4 and each bar takes twice its width: bars start at 0, 4 and 10, then
        // the pattern repeats at 18, which fits 20 times into 360.
        const int w = 2 + i % 3;
        for (int dx = 0; dx < w && x + dx < bars.width(); ++dx)
            for (int y = 0; y < bars.height(); ++y) bars.setPixel(x + dx, y, qRgb(0, 0, 0));
        x += 2 * w;
    }
    const struct {
        int dpm;
        const QImage& picture;
    } cases[] = {{8, half}, {12, bars}};
    const QSizeF label(30, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpm);
        rj::models::PrinterInfoTemplateFields f =
            rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL)->fields();
        // Each case gets its own name, EMU8 or EMU12, and the dialog's model list is searched by
        // it below.
        f.customerName = f.factoryName = QStringLiteral("EMU%1").arg(c.dpm);
        f.dotsPerMM = c.dpm;
        const rj::models::PrinterInfoTemplatePtr model =
            std::make_shared<const rj::models::BasePrinterInfoTemplate>(f);
        // Registered before the dialog is built, so that its list can offer this model.
        rj::templates::PrinterTemplatesUtil::addPrinterInfoTemplates(
            std::span<const rj::models::PrinterInfoTemplatePtr>(&model, 1));
        rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL, c.dpm);
        const quint16 port = printer.listen();
        ASSERT_NE(port, 0);
        {
            PrinterActionsDialog list(&printers, nullptr);
            // findData matches the item's data, not its visible text, and gives -1 when the name
            // is absent, which would leave no model chosen.
            list.modelChoice()->setCurrentIndex(list.modelChoice()->findData(f.customerName));
            list.hostField()->setText(QStringLiteral("127.0.0.1"));
            list.portField()->setText(QString::number(port));
            list.addByAddress();
            ASSERT_TRUE(
                waitForPrint([&] { return printers.state().connectedPrinter.has_value(); }));
        }

        // 30 x 20 mm filled by the picture, dithered for real at the workbench's 8 dots.
        ImageState& state = ImageWorkbenchPage::sharedState(ImageFromType::picture);
        // The workbench state is shared, so items and the ditherer left by an earlier case or test
        // are cleared before the page is made.
        state.close();
        state.setDitherer(ImageState::defaultDitherer());
        ImageWorkbenchPage page(ImageFromType::picture);
        state.applyPaperSize(label);
        state.setImageBoxFit(ImageBoxFit::fill);
        const QString file = dir.filePath(QStringLiteral("picture%1.png").arg(c.dpm));
        ASSERT_TRUE(c.picture.save(file));
        const QStringList files{file};
        // The page and the files are passed as parameters, not captured: a coroutine keeps its
        // parameters in its own frame, while captures would die with the temporary lambda.
        qm::test::Running<bool> dropped(
            [](ImageWorkbenchPage* p, QStringList f) -> QCoro::Task<bool> {
                auto dropping = p->dropFiles(f);
                co_await std::move(dropping);
                co_return true;
            }(&page, files));
        ASSERT_TRUE(dropped.wait().value);
        ASSERT_TRUE(waitForPrint([&] { return !state.isLoading(); }));
        ASSERT_EQ(state.items().size(), 1);

        // Settings are made fresh from the connected printer's template and saving does nothing,
        // so no stored setting can change the print.
        PrinterSettingStore store;
        store.load =
            [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
            co_return rj::models::PrinterSettingData::createDefault(p.deviceUniqueId(),
                                                                    p.printerInfoTemplate());
        };
        store.save = [](rj::models::PrinterSettingData) -> QCoro::Task<bool> { co_return true; };
        print::ItemList items;
        for (const QVariant& v : page.printItems())
            items.push_back(v.value<std::shared_ptr<print::IpBaseItem>>());
        ASSERT_EQ(items.size(), 1u);

        widgets::Navigator navigator;
        navigator.resize(1200, 800);
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.show();
        // The global key points at a local navigator, so it is attached before the dialog opens
        // and detached before the navigator goes out of scope.
        widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
        auto* preview = new PrintPreviewDialog(items, &printers, store, nullptr);
        preview->resize(816, 500);
        QWidget* progress = nullptr;
        preview->onProgressOpened = [&](QWidget* w) { progress = w; };
        // Printing starts only once the preview has reached its normal state.
        ASSERT_TRUE(waitForPrint([&] {
            return preview->preview()->state().kind == print::PrintPreviewState::Kind::normal;
        }));
        // The task is held in a local and not awaited; the waits below run the event loop that
        // carries it forward.
        auto printing = preview->startPrint();
        ASSERT_TRUE(waitForPrint([&] { return progress != nullptr; }));
        ASSERT_TRUE(waitForPrint([&] { return !printer.images().empty(); }));
        EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
        const rj::test::EmulatedImage& got = printer.images().front();
        // Eight dots to a byte: 30 mm is 30 bytes at 8 dots a millimetre and 45 at 12.
        const int perRow = int(label.width()) * c.dpm / 8;
        EXPECT_EQ(got.height, int(label.height()) * c.dpm);
        ASSERT_GE(got.rowBytes, perRow);
        // The emulator's rows may be wider than the label, so they are cut to its width before the
        // byte for byte comparison.
        const QByteArray rows = got.rowsCut(perRow);
        const auto [upright, turned] = directRows(state.ditherAlg(), c.picture, label, c.dpm);
        EXPECT_TRUE(rows == upright || rows == turned);
        if (c.dpm == 8) {
            // Half the dots of a row are one colour, half the other.
            int set = 0;
            // Row 80 is the middle of 160. Without the cast a negative char would be sign-extended
            // and its extra high bits counted.
            for (char b : rows.mid(80 * perRow, perRow))
                set += __builtin_popcount(static_cast<unsigned char>(b));
            // 120 of 240 holds whichever colour a set bit stands for and whichever way the page
            // was turned; 8 dots of slack cover the edge.
            EXPECT_NEAR(set, 120, 8);
        }
        // The dialog has no parent, so it is deleted by hand, while the navigator is still
        // attached.
        delete preview;
        widgets::AppNavigator::globalNavigatorKey().detach();
        state.close();

        qm::test::Running<bool> done([]() -> QCoro::Task<bool> {
            auto disconnecting = Ribbonjet::disconnect();
            co_await std::move(disconnecting);
            co_return true;
        }());
        done.wait();
        // Without this wait the next case could take the old printer for its own, since its
        // connection check only asks whether some printer is connected.
        ASSERT_TRUE(waitForPrint([&] { return !printers.state().connectedPrinter.has_value(); }));
    }
    // Work still in the pool ends before the temporary directory and the other locals are
    // destroyed.
    QThreadPool::globalInstance()->waitForDone();
    Ribbonjet::rjConnectors().reset();
    rj::templates::PrinterTemplatesUtil::init();
}

}  // namespace
}  // namespace qm::pages
