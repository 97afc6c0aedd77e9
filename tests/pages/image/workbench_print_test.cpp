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

#include "core/settings/storage_service.h"
#include "core/state/printer_sdk.h"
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

const bool kAppForWorkbenchPrintTest = (qm::test::widgetApp(), true);

template <class F>
bool waitFor(F done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(WorkbenchPrint, PicturesReachTheEmulatorAsTheLabelBitmap) {
    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath("settings.json"));
    Ribbonjet::rjConnectors().reset();
    Ribbonjet::rjConnectors().socketConnector = std::make_shared<rj::connector::SocketConnector>();
    core::PrinterBlocDeps deps;
    deps.sdk = std::make_shared<core::RibbonjetSdk>();
    core::PrinterBloc printers(deps);
    ASSERT_TRUE(waitFor([&] { return printers.state().version > 0; }));
    const auto model =
        rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, QStringLiteral("EMU"));
    rj::templates::PrinterTemplatesUtil::addPrinterInfoTemplates(
        std::span<const rj::models::PrinterInfoTemplatePtr>(&model, 1));
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    {
        PrinterActionsDialog list(&printers, nullptr);
        list.modelChoice()->setCurrentIndex(list.modelChoice()->findData(QStringLiteral("EMU")));
        list.hostField()->setText(QStringLiteral("127.0.0.1"));
        list.portField()->setText(QString::number(port));
        list.addByAddress();
        ASSERT_TRUE(waitFor([&] { return printers.state().connectedPrinter.has_value(); }));
    }

    // A 30 x 20 mm label filled by a picture black on its left half, dithered for real.
    ImageState& state = ImageWorkbenchPage::sharedState(ImageFromType::picture);
    state.close();
    state.setDitherer(ImageState::defaultDitherer());
    ImageWorkbenchPage page(ImageFromType::picture);
    state.applyPaperSize(QSizeF(30, 20));
    state.setImageBoxFit(ImageBoxFit::fill);
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 150; ++x) img.setPixel(x, y, qRgb(0, 0, 0));
    const QString file = dir.filePath("half.png");
    ASSERT_TRUE(img.save(file));
    const QStringList files{file};
    qm::test::Running<bool> dropped([](ImageWorkbenchPage* p, QStringList f) -> QCoro::Task<bool> {
        auto dropping = p->dropFiles(f);
        co_await std::move(dropping);
        co_return true;
    }(&page, files));
    ASSERT_TRUE(dropped.wait().value);
    ASSERT_TRUE(waitFor([&] { return !state.isLoading(); }));
    ASSERT_EQ(state.items().size(), 1);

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
    widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
    auto* preview = new PrintPreviewDialog(items, &printers, store, nullptr);
    preview->resize(816, 500);
    QWidget* progress = nullptr;
    preview->onProgressOpened = [&](QWidget* w) { progress = w; };
    ASSERT_TRUE(waitFor([&] {
        return preview->preview()->state().kind == print::PrintPreviewState::Kind::normal;
    }));
    auto printing = preview->startPrint();
    ASSERT_TRUE(waitFor([&] { return progress != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !printer.images().empty(); }));
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    const rj::test::EmulatedImage& got = printer.images().front();
    // 20 mm at 8 dots a millimetre, 30 mm across (240 dots, 30 bytes).
    EXPECT_EQ(got.height, 160);
    ASSERT_GE(got.rowBytes, 30);
    // Half the dots of a row are one colour, half the other.
    const QByteArray rows = got.rowsCut(30);
    const QByteArray mid = rows.mid(80 * 30, 30);
    int set = 0;
    for (char b : mid) set += __builtin_popcount(static_cast<unsigned char>(b));
    EXPECT_NEAR(set, 120, 8);
    delete preview;
    widgets::AppNavigator::globalNavigatorKey().detach();

    qm::test::Running<bool> done([]() -> QCoro::Task<bool> {
        auto disconnecting = Ribbonjet::disconnect();
        co_await std::move(disconnecting);
        co_return true;
    }());
    done.wait();
    QThreadPool::globalInstance()->waitForDone();
    Ribbonjet::rjConnectors().reset();
    rj::templates::PrinterTemplatesUtil::init();
}

}  // namespace
}  // namespace qm::pages
