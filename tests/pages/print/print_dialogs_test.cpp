// The printer and print dialogs: addresses refused with their reason, a settings save that
// fails keeping the old values, and a label printed through the preview to the printer
// emulator on a loopback socket, arriving as the expected bitmap.

#include "pages/print/print_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <opencv2/core.hpp>

#include "core/settings/file_paths.h"
#include "core/settings/global_params.h"
#include "core/settings/storage_service.h"
#include "core/state/printer_sdk.h"
#include "debug/app_debug_tools.h"
#include "debug/debug_cache_folder_opener.h"
#include "debug/debug_kit.h"
#include "debug_panel/debug_panel_page.h"
#include "foundation/app_logger.h"
#include "foundation/async/pending.h"
#include "foundation/platform/build_target.h"
#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/print/network_printer_address.h"
#include "pages/print/printer_icon_widget.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/print_job_test_support.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/core_test_support.h"
#include "support/layout_misfits.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/app_theme.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/navigator.h"

using namespace qm;
using namespace qm::pages;
using rj::commands::Ribbonjet;

namespace {

// Turns the event loop until done() holds or ms milliseconds have passed, then asks done() once
// more, so a condition met in the last turn still counts. The tests also use it as a plain wait:
// with a predicate that returns false and a short limit it lets events run for that long, and the
// result is dropped. The predicate is called on each turn, so it should be cheap and change
// nothing.
template <class F>
bool waitForDialogs(F done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// The navigator dialogs open over.
struct DialogRoot {
    widgets::Navigator navigator;
    QWidget* home = new QLabel(QStringLiteral("home"));
    // Attaching the navigator to the global key lets code that looks it up there open its dialogs
    // over this window. A test makes this object before the preview, so the navigator is already
    // in place when printing opens the progress dialog.
    DialogRoot() {
        navigator.resize(1200, 800);
        navigator.setHome(home);
        navigator.show();
        widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
    }
    // A destructor's body runs before the members are destroyed, so the key is detached while the
    // navigator still exists.
    ~DialogRoot() { widgets::AppNavigator::globalNavigatorKey().detach(); }
};

// The id EMU ties several places together: SetUp puts this template in the registry,
// connectByAddress() looks it up in the model choice, and the address test expects it back as
// templateId. Change it in one place and the others no longer find it.
rj::models::PrinterInfoTemplatePtr emulatedModel() {
    return rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, QStringLiteral("EMU"));
}

// parse() answers with a variant: a QString holding the reason for a refusal, or a device model
// ready to connect. The table runs good and bad input through the same call, and the presence of a
// reason picks which side is checked.
TEST(NetworkPrinterAddressTest, RefusesBadAddressesWithTheirReason) {
    qm::test::widgetApp();
    struct Case {
        const char* host;
        const char* port;
        std::optional<QString> reason;  // none: accepted
        int expectedPort = 9100;
    };
    // The rows sit on the edges of the rules. An empty port becomes 9100, blanks round the host
    // are trimmed, and 65535 is the highest port accepted while 0 and 70000 fall outside. "91a"
    // starts with digits but is not a number, and 300.1.1.1.1 is refused although it has the
    // characters of a host name.
    const std::vector<Case> cases = {
        {"127.0.0.1", "", std::nullopt, 9100},
        {" 192.168.1.20 ", "9101", std::nullopt, 9101},
        {"printer.local", "9100", std::nullopt, 9100},
        {"::1", "65535", std::nullopt, 65535},
        {"", "9100", QStringLiteral("Please enter the printer's address")},
        {"300.1.1.1.1", "9100",
         QStringLiteral("The address is not a valid IP address or host name")},
        {"bad host", "9100", QStringLiteral("The address is not a valid IP address or host name")},
        {"10.0.0.1", "0", QStringLiteral("The port must be a number from 1 to 65535")},
        {"10.0.0.1", "70000", QStringLiteral("The port must be a number from 1 to 65535")},
        {"10.0.0.1", "91a", QStringLiteral("The port must be a number from 1 to 65535")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const auto parsed = NetworkPrinterAddress::parse(
            QString::fromUtf8(c.host), QString::fromUtf8(c.port), emulatedModel());
        if (c.reason) {
            // The assertion has to come before std::get, which throws when the variant holds the
            // other alternative.
            ASSERT_TRUE(std::holds_alternative<QString>(parsed));
            EXPECT_EQ(std::get<QString>(parsed), *c.reason);
        } else {
            ASSERT_TRUE(std::holds_alternative<rj::models::PrinterDeviceModel>(parsed));
            const auto& d = std::get<rj::models::PrinterDeviceModel>(parsed);
            ASSERT_TRUE(d.socketDeviceModel);
            EXPECT_EQ(d.socketDeviceModel->host, QString::fromUtf8(c.host).trimmed());
            EXPECT_EQ(d.socketDeviceModel->port, c.expectedPort);
            // The chosen model travels with the address.
            EXPECT_EQ(d.socketDeviceModel->templateId, QStringLiteral("EMU"));
            // An address gives the device a socket link and no other kind, so the connection can
            // be made over the network alone.
            EXPECT_EQ(d.availableConnectTypes,
                      std::vector<rj::enums::ConnectType>{rj::enums::ConnectType::socket});
        }
    }
    // The address is good here and the port is empty, which is allowed, so the null model is the
    // one thing left to refuse. The test checks that a reason comes back, not its wording.
    EXPECT_TRUE(std::holds_alternative<QString>(
        NetworkPrinterAddress::parse(QStringLiteral("10.0.0.1"), QString(), nullptr)));
}

class PrintDialogsTest : public ::testing::Test {
protected:
    // The order matters. The connectors are cleared and the socket link is put in before the
    // printer holder is made, so the SDK it starts finds the link there. The EMU model goes in
    // last, after the wait for the first state change, so that the SDK's filling of the registry
    // is already behind it.
    void SetUp() override {
        qm::test::widgetApp();
        Ribbonjet::rjConnectors().reset();
        Ribbonjet::rjConnectors().socketConnector = link_;
        core::PrinterBlocDeps deps;
        deps.sdk = std::make_shared<core::RibbonjetSdk>();
        // The holder's messages are collected in lists instead of being shown, so a test can
        // compare their text. The callbacks capture the fixture, so the holder must go before the
        // lists do; TearDown sees to that.
        deps.showErrorToast = [this](const QString& t) { errors_ << t; };
        deps.showToast = [this](const QString& t) { toasts_ << t; };
        printers_ = std::make_unique<core::PrinterBloc>(deps);
        // The SDK starts after the first turn of the loop and fills the registry.
        ASSERT_TRUE(waitForDialogs([this] { return printers_->state().version > 0; }));
        const rj::models::PrinterInfoTemplatePtr model = emulatedModel();
        // The call takes a span, so the single local pointer is passed as a span of length one.
        rj::templates::PrinterTemplatesUtil::addPrinterInfoTemplates(
            std::span<const rj::models::PrinterInfoTemplatePtr>(&model, 1));
    }
    // Takes things down in the reverse sense of their use: the link is closed while the holder can
    // still hear of it, then the holder goes, then the pool's running work is waited for, and the
    // shared connectors are cleared after that. The registry is set up anew at the end because
    // SetUp added EMU to it.
    void TearDown() override {
        // The lambda is a temporary that is gone once this statement ends, while its coroutine may
        // still be suspended. It captures nothing, so the coroutine does not reach back into the
        // dead closure.
        qm::test::Running<bool> done([]() -> QCoro::Task<bool> {
            co_await Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
        printers_.reset();
        QThreadPool::globalInstance()->waitForDone();
        Ribbonjet::rjConnectors().reset();
        rj::templates::PrinterTemplatesUtil::init();
    }

    // Keeps the added printers in this fixture's list.
    NetworkPrinterStore memoryPrinters() {
        // Loading hands out a copy of remembered_ and saving replaces the whole list, so a second
        // dialog in the same test sees what the first one stored. The lambdas capture the fixture,
        // which must outlive the dialogs using the store.
        NetworkPrinterStore s;
        s.load = [this] { return remembered_; };
        s.save = [this](const std::vector<rj::models::SocketDeviceModel>& p) {
            remembered_ = p;
            return true;
        };
        return s;
    }

    // Adds the emulator by its address in the printer list, as a user would.
    void connectByAddress(quint16 port) {
        // The list dialog is a local and goes away on return, while the connection stays: it is
        // held by the SDK and the printer holder, not by the dialog. The tests rely on this when
        // they open a settings or preview dialog afterwards.
        PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
        // findData() returns -1 for a value it does not find, which would leave the choice empty,
        // so EMU must already be in the registry when the dialog is built.
        list.modelChoice()->setCurrentIndex(list.modelChoice()->findData(QStringLiteral("EMU")));
        list.hostField()->setText(QStringLiteral("127.0.0.1"));
        list.portField()->setText(QString::number(port));
        list.addByAddress();
        // Two waits are needed because two parties report the connection: the SDK has its command
        // object, and the holder's state names the connected printer. The dialogs under test read
        // the holder, so the helper does not return before both are there.
        ASSERT_TRUE(waitForDialogs([] { return Ribbonjet::printerCommands() != nullptr; }));
        ASSERT_TRUE(
            waitForDialogs([this] { return printers_->state().connectedPrinter.has_value(); }));
        EXPECT_TRUE(errors_.isEmpty());
    }

    // Loading builds the default settings for the printer's id and model, so the first row a
    // dialog shows equals its defaults. Saving keeps no row; it answers with the flag as it stands
    // at the time of the call, so a test can make one save fail and the next one work by changing
    // the shared value.
    static PrinterSettingStore memoryStore(std::shared_ptr<bool> saveWorks) {
        PrinterSettingStore s;
        s.load =
            [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
            co_return rj::models::PrinterSettingData::createDefault(p.deviceUniqueId(),
                                                                    p.printerInfoTemplate());
        };
        s.save = [saveWorks](rj::models::PrinterSettingData) -> QCoro::Task<bool> {
            co_return *saveWorks;
        };
        return s;
    }

    std::shared_ptr<rj::connector::SocketConnector> link_ =
        std::make_shared<rj::connector::SocketConnector>();
    // TearDown resets this by hand. The message lists are declared below it and would be destroyed
    // first, although the holder's callbacks write to them.
    std::unique_ptr<core::PrinterBloc> printers_;
    QStringList errors_;
    QStringList toasts_;
    // The stored printer list as memoryPrinters() sees it. The tests read it directly to learn
    // what a dialog has saved.
    std::vector<rj::models::SocketDeviceModel> remembered_;
};

TEST_F(PrintDialogsTest, InvalidAddressIsRefusedInTheListWithoutAConnect) {
    PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
    list.hostField()->setText(QStringLiteral("not a host"));
    list.addByAddress();
    const auto* reason = list.findChild<QLabel*>(QStringLiteral("addressError"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->text(), QStringLiteral("The address is not a valid IP address or host name"));
    // The refusal shows at once, but a connection would start later from the event loop. These 300
    // ms give one the time to appear, so the check that follows means something.
    waitForDialogs([] { return false; }, 300);
    EXPECT_FALSE(printers_->state().connectingPrinter.has_value());
}

// The same edit is made twice, first with a store that refuses and then with one that accepts.
// This shows that the refusal rolls back both the dialog's row and the spin box, and that the
// dialog can still save afterwards.
TEST_F(PrintDialogsTest, AFailedSettingsSaveKeepsTheOldValues) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    auto works = std::make_shared<bool>(false);
    PrinterSettingDialog settings(printers_.get(), memoryStore(works), nullptr);
    ASSERT_TRUE(waitForDialogs([&] { return settings.current().has_value(); }));
    const rj::models::PrinterSettingData before = *settings.current();
    auto* density = settings.findChild<QSpinBox*>();
    ASSERT_TRUE(density);
    // A spin box reports no change when it is set to the value it has, so the new value is picked
    // to differ: a stored 3 becomes 4, and a stored 8 becomes 3. With the same number there would
    // be nothing to save.
    density->setValue(before.density == 3 ? 4 : 3);
    // The dialog is passed as a parameter and not captured. A coroutine copies its parameters into
    // its own frame, while captures stay in the lambda, which is destroyed at the end of this
    // statement.
    qm::test::Running<bool> failed([](PrinterSettingDialog* d) -> QCoro::Task<bool> {
        co_await d->saveNow();
        co_return true;
    }(&settings));
    failed.wait();
    EXPECT_EQ(*settings.current(), before);
    EXPECT_EQ(density->value(), before.density);
    *works = true;
    density->setValue(before.density == 3 ? 4 : 3);
    qm::test::Running<bool> saved([](PrinterSettingDialog* d) -> QCoro::Task<bool> {
        co_await d->saveNow();
        co_return true;
    }(&settings));
    saved.wait();
    EXPECT_EQ(settings.current()->density, before.density == 3 ? 4 : 3);

    // Restore brings back the model's defaults.
    auto* restore = settings.findChild<QPushButton*>(QStringLiteral("restoreSettings"));
    ASSERT_TRUE(restore);
    restore->click();
    // The first row came from memoryStore(), which builds the model's defaults, so "before" is
    // also what a restore must bring back.
    ASSERT_TRUE(waitForDialogs([&] { return *settings.current() == before; }));
    EXPECT_EQ(density->value(), before.density);
}

// The dialog follows the printer holder: a printer that drops its link takes its values off
// the screen (the empty view), an edit then stores nothing, and the printer connected again
// shows its own row, which Restore sets back to its model's defaults.
TEST_F(PrintDialogsTest, SettingsFollowThePrinterHolder) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    std::vector<rj::models::PrinterSettingData> saved;
    PrinterSettingStore store = memoryStore(std::make_shared<bool>(true));
    // Replaces the store's save with one that records each row, so the test can count the saves
    // and read what they held. The vector is declared before the dialog and therefore outlives it.
    store.save = [&saved](rj::models::PrinterSettingData row) -> QCoro::Task<bool> {
        saved.push_back(row);
        co_return true;
    };
    PrinterSettingDialog settings(printers_.get(), store, nullptr);
    settings.resize(720, 520);
    settings.show();
    ASSERT_TRUE(waitForDialogs([&] { return settings.current().has_value(); }));
    const QString id = settings.current()->printerId;
    EXPECT_TRUE(settings.showsSettings());
    auto* empty = settings.findChild<QWidget*>(QStringLiteral("noPrinter"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isVisible());
    auto* density = settings.findChild<QSpinBox*>();
    ASSERT_TRUE(density);

    // The link is closed through the SDK and not through the dialog, so the dialog can learn of it
    // only from the printer holder.
    qm::test::Running<bool> gone([]() -> QCoro::Task<bool> {
        co_await Ribbonjet::disconnect();
        co_return true;
    }());
    gone.wait();
    ASSERT_TRUE(waitForDialogs([&] { return !settings.showsSettings(); }));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(settings.current().has_value());
    // The spin box still exists although its page is off the screen, so its value can be changed
    // from code. The 200 ms wait afterwards gives a wrong save the time to reach the list.
    density->setValue(density->value() == 3 ? 4 : 3);
    waitForDialogs([] { return false; }, 200);
    EXPECT_TRUE(saved.empty());

    // The same port gives the same printer address, which is why the id is expected to match the
    // one noted before the link was dropped.
    connectByAddress(port);
    ASSERT_TRUE(waitForDialogs([&] { return settings.current().has_value(); }));
    EXPECT_TRUE(settings.showsSettings());
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(settings.current()->printerId, id);
    // The store builds the row anew from the model's defaults on each load, so the row read after
    // reconnecting can serve as the expected result of Restore.
    const rj::models::PrinterSettingData defaults = *settings.current();
    density->setValue(defaults.density == 3 ? 4 : 3);
    ASSERT_TRUE(waitForDialogs([&] { return !saved.empty(); }));
    EXPECT_EQ(saved.back().printerId, id);
    auto* restore = settings.findChild<QPushButton*>(QStringLiteral("restoreSettings"));
    ASSERT_TRUE(restore);
    restore->click();
    // The first saved row is the density edit and the second is the restore, so a size of two
    // shows that Restore stores its result and does not merely reset the fields.
    ASSERT_TRUE(waitForDialogs([&] { return saved.size() == 2; }));
    EXPECT_EQ(saved.back(), defaults);
    EXPECT_EQ(density->value(), defaults.density);
}

// Every built-in model has a picture that draws: its kind of printer when it has a picture of
// its own, the default picture for a test device.
TEST(PrinterPicturesTest, EveryBuiltInModelHasAPictureThatDraws) {
    rj::templates::PrinterTemplatesUtil::init();
    const auto& models = rj::templates::PrinterTemplatesUtil::printerInfoTemplates();
    ASSERT_FALSE(models.empty());
    QSet<QString> used;
    for (const auto& m : models) {
        const QString picture = PrinterPictures::resourceFor(*m);
        QSvgRenderer svg(picture);
        EXPECT_TRUE(svg.isValid()) << m->customerName().toStdString();
        const auto& icon = m->fields().localIconPath;
        // A model counts as having its own picture when its icon path is present, not empty and
        // not one of a test device.
        const bool own = icon && !icon->isEmpty() && !icon->contains(QStringLiteral("test_device"));
        // The comparison works both ways: a model with its own picture must not fall back to the
        // default, and a model without one must get exactly the default.
        EXPECT_EQ(picture == PrinterPictures::kDefault, !own) << m->customerName().toStdString();
        used.insert(picture);
    }
    // Narrow, 3-inch and wide models all occur among the built-in ones.
    EXPECT_TRUE(used.contains(QStringLiteral(":/printer_icons/portable.svg")));
    EXPECT_TRUE(used.contains(QStringLiteral(":/printer_icons/desktop.svg")));
    EXPECT_TRUE(used.contains(QStringLiteral(":/printer_icons/wide.svg")));
    EXPECT_TRUE(QSvgRenderer(PrinterPictures::kDefault).isValid());
}

TEST(PrinterListTabsTest, EachPrinterIsListedUnderItsKindOfConnection) {
    using Tab = PrinterActionsDialog::PrinterTab;
    const auto model = emulatedModel();
    // Starts each case from a device with no link at all, so the link added below is the one thing
    // that decides its tab.
    auto device = [&] { return rj::models::PrinterDeviceModel(model, {}); };
    auto ble = device();
    ble.bluetoothDeviceModels.push_back({});
    auto usb = device();
    usb.winUsbDeviceModel = rj::models::WinUsbDeviceModel{};
    auto socket = device();
    socket.socketDeviceModel = rj::models::SocketDeviceModel{QStringLiteral("10.0.0.2"), 9100, {}};
    auto ipp = device();
    ipp.ippDeviceModel = rj::models::IppDeviceModel{};
    // Copied from the IPP device before a Bluetooth link is added, so it has both kinds and must
    // be listed under both tabs.
    auto both = ipp;
    both.bluetoothDeviceModels.push_back({});
    const struct {
        const char* what;
        rj::models::PrinterDeviceModel printer;
        bool bluetoothUsb;
        bool network;
    } cases[] = {{"BLE", ble, true, false},         {"USB", usb, true, false},
                 {"socket", socket, false, true},   {"IPP", ipp, false, true},
                 {"BLE and IPP", both, true, true}, {"no link", device(), true, false}};
    // A printer with no link is expected under Bluetooth / USB, so it is still listed somewhere.
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterActionsDialog::belongsTo(c.printer, Tab::bluetoothUsb), c.bluetoothUsb)
            << c.what;
        EXPECT_EQ(PrinterActionsDialog::belongsTo(c.printer, Tab::network), c.network) << c.what;
    }
}

// The list's tabs by kind of connection, and the row's hover label: shown only under the
// pointer, "Disconnect" on the connected printer and "Connect" once it is not, and a tap on it
// does what it says.
TEST_F(PrintDialogsTest, TabsAndTheRowsHoverButtonConnectAndDisconnect) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
    list.resize(720, 470);
    list.show();
    ASSERT_EQ(list.tabBar()->count(), 2);
    EXPECT_EQ(list.tabBar()->tabText(0), l10n::translate(QStringLiteral("Bluetooth / USB")));
    EXPECT_EQ(list.tabBar()->tabText(1), l10n::translate(QStringLiteral("Network")));
    // The address form belongs to the network tab; the printer added by address too.
    auto* form = list.findChild<QWidget*>(QStringLiteral("networkPanel"));
    ASSERT_TRUE(form);
    EXPECT_EQ(list.currentTab(), PrinterActionsDialog::PrinterTab::bluetoothUsb);
    EXPECT_FALSE(form->isVisible());
    // Finds the first list item that carries a row widget and returns null when there is none. It
    // looks afresh on each call, because the list may replace its rows when the printer's state
    // changes and an older pointer would then be dead.
    auto rowOf = [&]() -> QWidget* {
        for (int i = 0; i < list.list()->count(); ++i)
            if (auto* w = list.list()->itemWidget(list.list()->item(i))) return w;
        return nullptr;
    };
    // The connected printer has a socket link, so the Bluetooth / USB tab that the dialog opens on
    // has no row for it.
    EXPECT_EQ(rowOf(), nullptr);
    list.setCurrentTab(PrinterActionsDialog::PrinterTab::network);
    EXPECT_TRUE(form->isVisible());
    QWidget* row = rowOf();
    ASSERT_TRUE(row);
    auto* picture = row->findChild<PrinterIconWidget*>();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(40, 40));
    auto* hover = row->findChild<QLabel*>(QStringLiteral("hoverAction"));
    ASSERT_TRUE(hover);
    EXPECT_FALSE(hover->isVisible());
    // The enter and leave events are sent straight to the row, so the result does not depend on
    // where the real pointer is. sendEvent() returns after the event is handled, so the label can
    // be checked without waiting.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(hover->isVisible());
    EXPECT_EQ(hover->text(), l10n::translate(QStringLiteral("Disconnect")));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_FALSE(hover->isVisible());

    // Presses and releases inside the hover label, but sends both events to the row, with the
    // position given in the row's coordinates. The point is 2 pixels in from the label's corner.
    // The release names the left button as its cause and reports no button as still held, as a
    // real one does.
    auto tapHover = [&](QWidget* r) {
        auto* h = r->findChild<QLabel*>(QStringLiteral("hoverAction"));
        const QPoint at = h->mapTo(r, QPoint(2, 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, r->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, r->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(r, &press);
        QCoreApplication::sendEvent(r, &release);
    };
    tapHover(row);
    // First the holder's state loses the printer, then the list shows it. The second wait looks
    // for the row again on each turn and reads its label, so the next tap lands on a row that
    // already offers Connect.
    ASSERT_TRUE(waitForDialogs([this] { return !printers_->state().connectedPrinterNow(); }));
    ASSERT_TRUE(waitForDialogs([&] {
        QWidget* r = rowOf();
        auto* h = r ? r->findChild<QLabel*>(QStringLiteral("hoverAction")) : nullptr;
        return h && h->text() == l10n::translate(QStringLiteral("Connect"));
    }));
    tapHover(rowOf());
    ASSERT_TRUE(
        waitForDialogs([this] { return printers_->state().connectedPrinterNow().has_value(); }));
}

// The network tab finds printers without Bluetooth, so its Refresh says nothing about a
// Bluetooth that is off; the Bluetooth tab still does. An empty list is the program's empty
// view, clear of the dialog's edges; the tabs line up with the dialog's title.
TEST_F(PrintDialogsTest, OnlyTheBluetoothTabTellsOfAnUnavailableBluetooth) {
    PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
    list.resize(720, 470);
    list.show();
    const QString tip = l10n::translate(
        QStringLiteral("The Bluetooth of the current device is not available, please check the "
                       "Bluetooth related settings"));
    auto* refresh = list.findChild<QPushButton*>(QStringLiteral("refreshButton"));
    ASSERT_NE(refresh, nullptr);
    // One turn of the loop may queue work that needs another turn, such as an event that starts a
    // task which then shows a message. Ten short turns let such a chain finish.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // While a scan is running, Refresh ends it instead of starting one. So a running scan is first
    // stopped and its end awaited, and the second click is the one that starts a new search. The
    // state is an optional, and comparing it with an optional true treats both "false" and "not
    // set" as no scan.
    const auto refreshOnce = [&] {
        if (printers_->state().isBTScanning == std::optional<bool>(true)) {
            refresh->click();
            ASSERT_TRUE(waitForDialogs(
                [this] { return printers_->state().isBTScanning != std::optional<bool>(true); }));
        }
        refresh->click();
        settle();
    };
    // What the opening on the Bluetooth tab said is past.
    settle();
    list.setCurrentTab(PrinterActionsDialog::PrinterTab::network);
    settle();
    // Cleared after the tab change has settled, so whatever the list holds below was said by this
    // Refresh.
    toasts_.clear();
    refreshOnce();
    EXPECT_FALSE(toasts_.contains(tip)) << toasts_.join('|').toStdString();

    // No printer: the program's empty view in the list's place, its text whole and clear of
    // the dialog's edges; the list has no frame of its own.
    EXPECT_EQ(list.list()->count(), 0);
    EXPECT_FALSE(list.list()->isVisible());
    EXPECT_EQ(list.list()->frameShape(), QFrame::NoFrame);
    // The tabs stand under the dialog's title, at the dialogs' content inset.
    EXPECT_EQ(list.tabBar()->mapTo(&list, QPoint()).x(), widgets::kDialogContentInset);
    auto* empty = list.emptyView();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->shownText(), l10n::translate(QStringLiteral("No available printer")));
    QLabel* emptyText = empty->text();
    ASSERT_NE(emptyText, nullptr);
    const QRect textAt(emptyText->mapTo(&list, QPoint()), emptyText->size());
    // The words themselves, centred in their label.
    const int advance = emptyText->fontMetrics().horizontalAdvance(emptyText->text());
    // The label may be wider than its text, so the label's box says little about where the words
    // stand. With its centre at x 360 and 120 pixels of text, the words cover 300 to 419. In the
    // 720 pixel wide dialog they must stay within 12 to 707.
    const QRect words(textAt.center().x() - advance / 2, textAt.top(), advance, textAt.height());
    EXPECT_TRUE(list.rect().adjusted(12, 12, -12, -12).contains(words))
        << textAt.x() << "," << textAt.y() << " " << textAt.width() << "x" << textAt.height();
    EXPECT_GE(emptyText->width(), emptyText->fontMetrics().horizontalAdvance(emptyText->text()));

    // The last part needs a machine whose Bluetooth is off or absent. The checks above do not
    // depend on it and have already run when the test is skipped here.
    if (Ribbonjet::btConnectorState() == rj::enums::ConnectorState::on)
        GTEST_SKIP() << "this machine's Bluetooth is on";
    list.setCurrentTab(PrinterActionsDialog::PrinterTab::bluetoothUsb);
    toasts_.clear();
    refreshOnce();
    EXPECT_TRUE(toasts_.contains(tip)) << toasts_.join('|').toStdString();
}

// The offsets speak the application's unit: inches with two decimals within ±0.59, stored in
// millimetres; a field the user did not touch keeps its stored value exactly.
TEST_F(PrintDialogsTest, OffsetsInInchesAreStoredInMillimetres) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    struct Case {
        core::SupportedUnit unit;
        // Given in the unit of the case, as the user would enter it, while storedX is in
        // millimetres whatever the unit.
        double typed;    // into the horizontal field
        double storedX;  // millimetres
        double shownX;   // before typing
        double shownY;
        double maxShown;
    };
    // The stored row holds 12.7 mm and 1.0 mm. In inches that is 0.5 and 0.0394, shown as 0.04
    // with two decimals. Typing 0.25 stores 0.25 × 25.4 = 6.35 mm. Typing 2 is held at 0.59, which
    // is 14.986 mm, and in millimetres 40 is held at 15.
    const Case cases[] = {
        {core::SupportedUnit::inch, 0.25, 6.35, 0.5, 0.04, 0.59},
        {core::SupportedUnit::inch, 2, 0.59 * 25.4, 0.5, 0.04, 0.59},  // brought to the end
        {core::SupportedUnit::inch, -0.1, -2.54, 0.5, 0.04, 0.59},
        {core::SupportedUnit::mm, 3.5, 3.5, 12.7, 1.0, 15},
        {core::SupportedUnit::mm, 40, 15, 12.7, 1.0, 15},
    };
    QObject root;
    for (const Case& c : cases) {
        // The dialog takes its unit from these global parameters, so they are attached before it
        // is built and replaced for each case. The unit is copied into the lambda, and the
        // parameters are detached at the end of the test, before the root object is destroyed.
        core::GlobalParams::attachRoot(
            {&root, [] { return std::optional<core::UserModel>(); },
             [u = c.unit] { return std::optional<core::SupportedUnit>(u); }});
        std::vector<rj::models::PrinterSettingData> saved;
        PrinterSettingStore store;
        store.load =
            [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
            auto row = rj::models::PrinterSettingData::createDefault(p.deviceUniqueId(),
                                                                     p.printerInfoTemplate());
            row.offsetX = 12.7;
            row.offsetY = 1.0;
            co_return row;
        };
        store.save = [&saved](rj::models::PrinterSettingData row) -> QCoro::Task<bool> {
            saved.push_back(row);
            co_return true;
        };
        PrinterSettingDialog settings(printers_.get(), store, nullptr);
        ASSERT_TRUE(waitForDialogs([&] { return settings.current().has_value(); }));
        auto* x = settings.findChild<QDoubleSpinBox*>(QStringLiteral("offsetX"));
        auto* y = settings.findChild<QDoubleSpinBox*>(QStringLiteral("offsetY"));
        ASSERT_TRUE(x && y);
        EXPECT_DOUBLE_EQ(x->value(), c.shownX);
        EXPECT_DOUBLE_EQ(y->value(), c.shownY);
        EXPECT_DOUBLE_EQ(x->maximum(), c.maxShown);
        EXPECT_DOUBLE_EQ(x->minimum(), -c.maxShown);
        EXPECT_DOUBLE_EQ(x->singleStep(), c.unit == core::SupportedUnit::inch ? 0.01 : 0.5);
        // QDoubleSpinBox brings a value outside its range to the nearest end in setValue(), so the
        // inch case typed as 2 arrives as 0.59.
        x->setValue(c.typed);
        ASSERT_TRUE(waitForDialogs([&] { return !saved.empty(); }));
        EXPECT_NEAR(saved.back().offsetX, c.storedX, 1e-9) << c.typed;
        // The untouched field is not rounded through its display.
        EXPECT_DOUBLE_EQ(saved.back().offsetY, 1.0);

        // A change of another setting leaves both offsets as stored.
        saved.clear();
        auto* density = settings.findChild<QSpinBox*>();
        density->setValue(density->value() == 3 ? 4 : 3);
        ASSERT_TRUE(waitForDialogs([&] { return !saved.empty(); }));
        EXPECT_NEAR(saved.back().offsetX, c.storedX, 1e-9);
        EXPECT_DOUBLE_EQ(saved.back().offsetY, 1.0);
    }
    core::GlobalParams::detachRoot();
}

// Types into a number field as a user would, then ends the entry with Enter.
void typeInto(QAbstractSpinBox* field, const QString& text) {
    field->selectAll();
    if (text.isEmpty()) {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &del);
    }
    for (const QChar ch : text) {
        // Qt numbers its digit keys in sequence from Key_0, so adding the digit's value gives the
        // key: "5" becomes Key_5. The character itself travels in the event, and that is what the
        // field inserts.
        const int key = ch == QLatin1Char('.')   ? Qt::Key_Period
                        : ch == QLatin1Char('-') ? Qt::Key_Minus
                                                 : Qt::Key_0 + ch.digitValue();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
}

// An offset typed key by key is stored once, when the entry is done: two decimals in inches
// are not cut short by a save on the way, a number past the range is brought to its end, and
// an empty field counts as 0.
TEST_F(PrintDialogsTest, TypedOffsetsAreStoredWhenTheEntryIsDone) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    struct Case {
        core::SupportedUnit unit;
        const char* typed;
        double storedMm;
    };
    // Typing "0.25" passes through "0" and "0.2" before it is complete, and those must not be
    // stored. "-0.13" gives -0.13 × 25.4 = -3.302 mm. "-7" is held at -0.59, which is -14.986 mm.
    const Case cases[] = {
        {core::SupportedUnit::inch, "0.25", 6.35},
        {core::SupportedUnit::inch, "-0.13", -3.302},
        {core::SupportedUnit::inch, "2", 0.59 * 25.4},
        {core::SupportedUnit::inch, "-7", -0.59 * 25.4},
        {core::SupportedUnit::inch, "", 0},
        {core::SupportedUnit::mm, "12.5", 12.5},
        {core::SupportedUnit::mm, "40", 15},
    };
    QObject root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        core::GlobalParams::attachRoot(
            {&root, [] { return std::optional<core::UserModel>(); },
             [u = c.unit] { return std::optional<core::SupportedUnit>(u); }});
        std::vector<rj::models::PrinterSettingData> saved;
        PrinterSettingStore store;
        store.load =
            [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
            auto row = rj::models::PrinterSettingData::createDefault(p.deviceUniqueId(),
                                                                     p.printerInfoTemplate());
            // Starts from 1.0 mm because none of the cases ends there, so each one is a change
            // that must be saved, the empty entry that counts as 0 included.
            row.offsetY = 1.0;
            co_return row;
        };
        store.save = [&saved](rj::models::PrinterSettingData row) -> QCoro::Task<bool> {
            saved.push_back(row);
            co_return true;
        };
        PrinterSettingDialog settings(printers_.get(), store, nullptr);
        ASSERT_TRUE(waitForDialogs([&] { return settings.current().has_value(); }));
        auto* y = settings.findChild<QDoubleSpinBox*>(QStringLiteral("offsetY"));
        ASSERT_TRUE(y);
        typeInto(y, QString::fromLatin1(c.typed));
        ASSERT_TRUE(waitForDialogs([&] { return !saved.empty(); }));
        // A second save would come shortly after the first, so the test waits a little longer
        // before it requires exactly one.
        waitForDialogs([] { return false; }, 100);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_NEAR(saved.back().offsetY, c.storedMm, 1e-9);
        EXPECT_NEAR(settings.current()->offsetY, c.storedMm, 1e-9);
    }
    core::GlobalParams::detachRoot();
}

// Changes made while a save is still running are stored after it, one at a time and in their
// order; none of them reads as a failed save.
TEST_F(PrintDialogsTest, SavesRunOneAtATimeInTheOrderOfTheChanges) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    // What the saves have done, shared between the test and the running coroutines. Each save
    // leaves a gate and stops at it until the test opens it, so the test decides when a save ends
    // and can look for overlap in between.
    struct Saves {
        std::vector<int> densities;
        std::vector<Pending<void>> gates;
        int running = 0;
        int mostAtOnce = 0;
    };
    auto saves = std::make_shared<Saves>();
    PrinterSettingStore store = memoryStore(std::make_shared<bool>(true));
    store.save = [saves](rj::models::PrinterSettingData row) -> QCoro::Task<bool> {
        // The count goes up before it is compared and comes down after the gate, so mostAtOnce
        // ends as the largest number of saves that were open together.
        saves->mostAtOnce = std::max(saves->mostAtOnce, ++saves->running);
        const Pending<void> gate;
        // The copy in the list and the one awaited below stand for the same pending result, so
        // completing the copy lets this save go on.
        saves->gates.push_back(gate);
        co_await gate;
        --saves->running;
        saves->densities.push_back(row.density);
        co_return true;
    };
    PrinterSettingDialog settings(printers_.get(), store, nullptr);
    ASSERT_TRUE(waitForDialogs([&] { return settings.current().has_value(); }));
    auto* density = settings.findChild<QSpinBox*>();
    ASSERT_TRUE(density);
    // The three values must differ from the current density, or the first setValue() would be no
    // change. A density of 8 leads to 12, 13, 14, and one of 10 or more leads to 1, 2, 3.
    const std::vector<int> wanted =
        density->value() < 10 ? std::vector<int>{12, 13, 14} : std::vector<int>{1, 2, 3};
    // The three changes are made in one go, without a turn of the event loop between them, so the
    // later ones arrive while the first save is still unfinished.
    for (int d : wanted) density->setValue(d);
    // Gate i must exist before it is opened, and the next save adds its gate after the previous
    // one is done. The loop thus lets the saves through one by one.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitForDialogs([&] { return saves->gates.size() > i; })) << i;
        // Works on a copy of the gate, because opening it may start the next save, which adds to
        // the vector and can move its elements.
        Pending<void>(saves->gates[i]).complete();
    }
    ASSERT_TRUE(waitForDialogs([&] { return saves->densities.size() == 3; }));
    EXPECT_EQ(saves->densities, wanted);
    EXPECT_EQ(saves->mostAtOnce, 1);
    EXPECT_EQ(settings.current()->density, wanted.back());
    EXPECT_EQ(density->value(), wanted.back());
}

// Under the pointer, the list's hover style must not draw the text the list item keeps for
// assistive tools: the row covers it.
TEST_F(PrintDialogsTest, ARowUnderThePointerShowsOnlyItself) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    connectByAddress(port);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The style sheet belongs to the whole application, so it is noted here and put back at the
    // end. The dialog lives in the inner block and is gone before the sheet changes back.
    const QString oldSheet = app->styleSheet();
    app->setStyleSheet(widgets::AppTheme::styleSheet());
    {
        PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
        list.resize(720, 470);
        list.show();
        list.setCurrentTab(PrinterActionsDialog::PrinterTab::network);
        QListWidget* view = list.list();
        ASSERT_GE(view->count(), 1);
        QWidget* row = view->itemWidget(view->item(0));
        ASSERT_TRUE(row);
        // The item must really have a text. Without one, a clean margin would prove nothing about
        // the row covering it.
        EXPECT_FALSE(view->item(0)->text().isEmpty());
        QCoreApplication::processEvents();
        const QPoint at = view->visualItemRect(view->item(0)).center();
        // Two events are needed: the hover on the viewport makes the list paint its item as
        // hovered, and the enter event makes the row show its own hover state.
        QHoverEvent hover(QEvent::HoverMove, at, view->viewport()->mapToGlobal(at),
                          QPointF(-1, -1));
        QCoreApplication::sendEvent(view->viewport(), &hover);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(row, &enter);
        const QImage shot = view->viewport()->grab().toImage();
        // The row's left margin, where the item's text would start.
        const QRect margin = view->visualItemRect(view->item(0)).adjusted(0, 2, 0, -2);
        // Counts the pixels darker than a grey of 160 in the first 24 columns. The grabbed picture
        // may have more pixels than the widget on a scaled screen, so the positions are converted:
        // at a scale of 2, x 10 is read at 20.
        int dark = 0;
        for (int y = margin.top(); y <= margin.bottom(); ++y)
            for (int x = margin.left(); x < margin.left() + 24; ++x)
                if (qGray(shot.pixel(x * shot.width() / view->viewport()->width(),
                                     y * shot.height() / view->viewport()->height())) < 160)
                    ++dark;
        EXPECT_EQ(dark, 0);
    }
    app->setStyleSheet(oldSheet);
}

// The label as designed: a 30 × 20 mm page with a black bar over its top quarter.
cv::Mat expectedPage() {
    cv::Mat m(160, 240, CV_8UC1, cv::Scalar(255));
    m.rowRange(0, 40).setTo(0);
    return m;
}

// Builds the bytes that the printer emulator should have received for a picture. The row length is
// rounded up to whole bytes, and bits past the last column stay 0.
QByteArray packHalfTurned(const cv::Mat& m) {
    // One bit a dot, leftmost in the top bit, 1 for black; an unturned page reaches the head
    // of an upright printer a half turn round.
    const int perRow = (m.cols + 7) / 8;
    QByteArray out(qsizetype(perRow) * m.rows, '\0');
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            // Reading from the far corner makes the half turn: the first output dot is the bottom
            // right pixel. For the 240 × 160 page each row takes 30 bytes, and the bar at the top
            // ends up in the last 40 rows, from byte 3600 on.
            if (m.at<std::uint8_t>(m.rows - 1 - r, m.cols - 1 - c) < 128) {
                char& b = out[qsizetype(r) * perRow + c / 8];
                // The column picks its byte and its bit: column 10 falls in byte 1 with 0x80 >> 2,
                // which is 0x20.
                b = char(b | (0x80 >> (c % 8)));
            }
        }
    }
    return out;
}

// The developer switches in the print road: with "save_image_on_print" on, the preview opens the
// picture cache folder once after its first picture and every printed page's picture lands in
// that folder; with "save_canvas_debug_image" on, the label render leaves its page without
// pictures ("preview_canvas") and its print canvas ("label_canvas") in the canvas_debug folder;
// with both off nothing is opened or saved.
TEST_F(PrintDialogsTest, DeveloperSwitchesSavePicturesAndOpenTheirFolderOnce) {
    QTemporaryDir home;
    // The cache variable is set before the paths are worked out, so the pictures land in the
    // temporary folder. The settings store is shared by the whole program, so it is closed and
    // opened on a file there as well, and closed again at the end of the test.
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    core::CacheFilePaths::init();
    core::StorageService::instance().close();
    core::StorageService::instance().open(home.filePath("settings.json"));
    int opens = 0;
    // The opener is replaced for the whole program, and the replacement counts into a local
    // variable. The real one is kept here and must be put back before the test returns.
    const auto realOpen = debug::DebugCacheFolderOpener::defaultOpen();
    debug::DebugCacheFolderOpener::defaultOpen() = [&] {
        ++opens;
        return true;
    };
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    DialogRoot root;
    connectByAddress(port);
    const QString cache = core::CacheFilePaths::printPreviewCacheDirectoryPath();
    // Walks the subfolders too, because the canvas pictures lie one level below the printed ones.
    // The order of the result is not fixed.
    auto filesIn = [](const QString& folder) {
        QStringList found;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // The registry is cleared and both switches are registered as off in each turn, so nothing
        // from the turn before has a part in the result.
        debug::DebugRegistry::instance().reset();
        debug::DebugKit::registerSwitches(
            {{debug::DebugKit::saveImageOnPrint, QStringLiteral("打印存图"), QString(), false},
             {debug::DebugKit::saveCanvasDebugImage, QStringLiteral("保存画布调试图"), QString(),
              false}});
        debug::DebugRegistry::instance().set(debug::DebugKit::saveImageOnPrint, on);
        debug::DebugRegistry::instance().set(debug::DebugKit::saveCanvasDebugImage, on);
        // Emptying the folder lets the file counts below start from zero.
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        opens = 0;
        // The emulator serves both turns and keeps the images of the first, so the new ones are
        // counted from here.
        const int before = int(printer.images().size());
        auto works = std::make_shared<bool>(true);
        // The program's own page renderer, which leaves the snapshots.
        pages::installCanvasSnapshots();
        auto label = [] {
            return std::make_shared<qm::print::IpLabelItem>(
                std::make_shared<model::DrawList>(), model::CanvasGeometry::rectangle({30, 20}),
                qm::print::canvasPageRenderer());
        };
        auto* preview = new PrintPreviewDialog({label(), label()}, printers_.get(),
                                               memoryStore(works), nullptr);
        preview->resize(816, 500);
        preview->show();
        QWidget* progress = nullptr;
        preview->onProgressOpened = [&](QWidget* w) { progress = w; };
        ASSERT_TRUE(waitForDialogs([&] {
            return preview->preview()->state().kind == qm::print::PrintPreviewState::Kind::normal;
        }));
        // With the switch on, the wait ends when the folder is opened. With it off, the condition
        // is not expected to come true, and the 500 ms are the time given to a wrong opening.
        waitForDialogs([&] { return opens > 0; }, on ? 5000 : 500);
        EXPECT_EQ(opens, on ? 1 : 0);
        // The next page's picture opens nothing more.
        preview->preview()->add(qm::print::PrintPreviewEventUpdateCurrentPreviewIndex{1});
        waitForDialogs([] { return false; }, 300);
        EXPECT_EQ(opens, on ? 1 : 0);
        auto printing = preview->startPrint();
        ASSERT_TRUE(waitForDialogs([&] { return progress != nullptr; }));
        ASSERT_TRUE(waitForDialogs([&] { return int(printer.images().size()) == before + 2; }));
        // With the switches on, four files are due: two printed pages and two canvas pictures.
        // With them off, a single file is already too many, so the wait ends as soon as one turns
        // up.
        waitForDialogs([&] { return filesIn(cache).size() >= (on ? 4 : 1); }, on ? 5000 : 500);
        QStringList printed, canvas;
        for (const QString& f : filesIn(cache))
            (f.contains(QStringLiteral("/canvas_debug/")) ? canvas : printed) << f;
        EXPECT_EQ(printed.size(), on ? 2 : 0) << printed.join(", ").toStdString();
        // Sorted because the folder walk has no fixed order; label_canvas.png then comes before
        // preview_canvas.png.
        canvas.sort();
        EXPECT_EQ(canvas.size(), on ? 2 : 0) << canvas.join(", ").toStdString();
        if (on && canvas.size() == 2) {
            EXPECT_TRUE(canvas[0].endsWith(QStringLiteral("/canvas_debug/label_canvas.png")));
            EXPECT_TRUE(canvas[1].endsWith(QStringLiteral("/canvas_debug/preview_canvas.png")));
            // The size in dots of a 30 × 20 mm label at 8 dots a millimetre, so the print canvas
            // was saved at the printer's resolution.
            EXPECT_EQ(QImage(canvas[0]).size(), QSize(240, 160));
            QImage saved(printed.front());
            EXPECT_EQ(saved.size(), QSize(240, 160));
        }
        // The preview is made with new and has no parent, so the test deletes it. It has to go
        // before the next turn changes the switches and empties the folder.
        delete preview;
    }
    debug::DebugCacheFolderOpener::defaultOpen() = realOpen;
    debug::DebugRegistry::instance().reset();
    core::StorageService::instance().close();
}

// The release program's debug panel drives the same road: its canvas switch turned on there,
// the preview leaves its page and its print canvas in canvas_debug; turned off, it leaves none.
TEST_F(PrintDialogsTest, TheReleasePanelsCanvasSwitchMakesThePreviewSaveItsCanvas) {
    ASSERT_EQ(buildPlatformTarget(), BuildPlatformTarget::release);
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    core::CacheFilePaths::init();
    core::StorageService::instance().close();
    core::StorageService::instance().open(home.filePath("settings.json"));
    const auto realOpen = debug::DebugCacheFolderOpener::defaultOpen();
    debug::DebugCacheFolderOpener::defaultOpen() = [] { return true; };
    debug::DebugRegistry::instance().reset();
    // The tools are cleared and registered again, and the registration is run to its end, so the
    // panel built below finds its switches.
    debug::AppDebugTools::reset();
    qm::test::run(debug::AppDebugTools::registerTools());
    pages::installCanvasSnapshots();
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    DialogRoot root;
    connectByAddress(port);
    const QString folder =
        core::CacheFilePaths::printPreviewCacheDirectoryPath() + QStringLiteral("/canvas_debug");
    // On comes first, so the second turn shows that a switch which was on can really be turned
    // off.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        {
            // The panel is closed before the preview opens, so the setting has to last beyond the
            // page that changed it.
            debug_panel::DebugPanelPage panel;
            auto* toggle = panel.findChild<widgets::AdaptiveSwitch*>(
                QStringLiteral("debugSwitch_save_canvas_debug_image"));
            ASSERT_NE(toggle, nullptr);
            // toggle() flips the switch, so it is used only when the value is not yet the wanted
            // one.
            if (toggle->value() != on) toggle->toggle();
            EXPECT_EQ(toggle->value(), on);
        }
        // Done after the switch is set and before the preview exists, so files found later come
        // from this turn's preview.
        QDir(folder).removeRecursively();
        auto label = std::make_shared<qm::print::IpLabelItem>(
            std::make_shared<model::DrawList>(), model::CanvasGeometry::rectangle({30, 20}),
            qm::print::canvasPageRenderer());
        auto works = std::make_shared<bool>(true);
        auto* preview =
            new PrintPreviewDialog({label}, printers_.get(), memoryStore(works), nullptr);
        preview->resize(816, 500);
        preview->show();
        ASSERT_TRUE(waitForDialogs([&] {
            return preview->preview()->state().kind == qm::print::PrintPreviewState::Kind::normal;
        }));
        const QStringList expected = {folder + QStringLiteral("/label_canvas.png"),
                                      folder + QStringLiteral("/preview_canvas.png")};
        // Walks the expected names in their order, so the result can be compared with the whole
        // list directly.
        auto saved = [&] {
            QStringList found;
            for (const QString& f : expected)
                if (QFile::exists(f)) found << f;
            return found;
        };
        // Off, the wait runs out: the preview has had its time to save.
        waitForDialogs([&] { return saved().size() == 2; }, on ? 5000 : 1000);
        EXPECT_EQ(saved(), on ? expected : QStringList());
        if (on) {
            EXPECT_EQ(QImage(expected[0]).size(), QSize(240, 160));
        }
        delete preview;
    }
    debug::DebugCacheFolderOpener::defaultOpen() = realOpen;
    debug::DebugRegistry::instance().reset();
    debug::AppDebugTools::reset();
    core::StorageService::instance().close();
}

// Follows one label the whole way: drawn for the preview, sent as printer commands over the
// socket, and unpacked by the emulator. The received dots are compared with a picture built
// independently by the test.
TEST_F(PrintDialogsTest, ALabelPrintedThroughThePreviewReachesTheEmulatorAsItsBitmap) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    DialogRoot root;
    connectByAddress(port);

    auto renders = std::make_shared<int>(0);
    const auto label = qm::print::test::labelItem(30, 20, renders);
    auto works = std::make_shared<bool>(true);
    auto* preview = new PrintPreviewDialog({label}, printers_.get(), memoryStore(works), nullptr);
    preview->resize(816, 500);
    QWidget* progress = nullptr;
    // The callback is set before printing starts, or the progress window could open without being
    // noticed.
    preview->onProgressOpened = [&](QWidget* w) { progress = w; };
    ASSERT_TRUE(waitForDialogs([&] {
        return preview->preview()->state().kind == qm::print::PrintPreviewState::Kind::normal;
    }));
    auto printing = preview->startPrint();
    ASSERT_TRUE(waitForDialogs([&] { return progress != nullptr; }));
    ASSERT_TRUE(waitForDialogs([&] { return !printer.images().empty(); }));
    // Checked before the picture, so commands the emulator could not accept are named in the
    // failure instead of showing up as wrong dots.
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    const rj::test::EmulatedImage& got = printer.images().front();
    ASSERT_EQ(got.height, 160);
    ASSERT_GE(got.rowBytes, 30);
    // The printer's rows may be wider than the label, so they are cut to the label's own 240 / 8 =
    // 30 bytes before the comparison.
    EXPECT_EQ(got.rowsCut(30), packHalfTurned(expectedPage()));
    // One drawing has to serve both the preview and the print.
    EXPECT_EQ(*renders, 1);
    delete preview;
}

// Without a printer the printer box leads on with an arrow; Settings shows only once a
// printer is connected, and the box follows a connection made while the preview is open.
TEST_F(PrintDialogsTest, ThePrinterBoxShowsAnArrowUntilAPrinterConnects) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    DialogRoot root;
    PrintPreviewDialog preview({qm::print::test::labelItem(30, 20, std::make_shared<int>(0))},
                               printers_.get(), memoryStore(std::make_shared<bool>(true)), nullptr);
    preview.resize(816, 500);
    preview.show();
    auto* arrow = preview.findChild<QWidget*>(QStringLiteral("connectPrinterArrow"));
    auto* settings = preview.findChild<QWidget*>(QStringLiteral("printerSettingsButton"));
    auto* name = preview.findChild<QLabel*>(QStringLiteral("connectedPrinterName"));
    ASSERT_TRUE(arrow && settings && name);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(name->text(), l10n::translate(QStringLiteral("Printer not connected")));

    // The connection is made through another dialog while this preview stays open, so the box can
    // learn of it only through the printer holder.
    connectByAddress(port);
    ASSERT_TRUE(waitForDialogs([&] { return settings->isVisible(); }));
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_NE(name->text(), l10n::translate(QStringLiteral("Printer not connected")));
    // The box's content stays inside it.
    auto* box = preview.findChild<QWidget*>(QStringLiteral("connectedPrinterButton"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->rect().contains(settings->geometry()));
}

}  // namespace

// The model is found by any part of its name, in any case, and only a listed model is taken.
TEST_F(PrintDialogsTest, TheModelChoiceIsSearchableAndRefusesAnUnknownName) {
    PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
    QComboBox* model = list.modelChoice();
    ASSERT_TRUE(model->isEditable());
    // Every model of the registry.
    EXPECT_EQ(model->count(),
              int(rj::templates::PrinterTemplatesUtil::printerInfoTemplates().size()));
    QCompleter* search = model->completer();
    ASSERT_TRUE(search);
    // The search text is in lower case and starts in the middle of the name, so finding KA21 shows
    // both that case is ignored and that the match need not be at the start.
    search->setCompletionPrefix(QStringLiteral("a21"));
    QStringList offered;
    for (int i = 0; i < search->completionCount(); ++i) {
        search->setCurrentRow(i);
        offered << search->currentCompletion();
    }
    EXPECT_TRUE(offered.contains(QStringLiteral("KA21"))) << offered.join(',').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("KA21-TOVIX")));
    for (const QString& name : offered) {
        EXPECT_TRUE(name.contains(QStringLiteral("A21"))) << name.toStdString();
    }

    list.hostField()->setText(QStringLiteral("127.0.0.1"));
    // KA2 is the beginning of real model names but not a whole one. It must be refused and not
    // completed to the nearest model, and nothing may be stored for it.
    model->setEditText(QStringLiteral("KA2"));
    list.addByAddress();
    EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("addressError"))->text(),
              QStringLiteral("Please choose the printer model"));
    EXPECT_TRUE(remembered_.empty());
}

// Added printers are kept with their model, listed again by a new list, and removed on demand.
TEST_F(PrintDialogsTest, AddedPrintersAreRememberedAndCanBeRemoved) {
    {
        PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
        // The first model is typed in lower case, and the stored entry is expected as KA21: the
        // list keeps the registry's spelling and not the typed one. The dialog closes right after
        // the second entry, so storing a printer does not wait for it to answer.
        for (const auto& [model, host] : {std::pair{"ka21", "10.9.8.7"}, {"KB11", "10.9.8.6"}}) {
            list.modelChoice()->setEditText(QString::fromLatin1(model));
            list.hostField()->setText(QString::fromLatin1(host));
            list.portField()->setText(QStringLiteral("9101"));
            list.addByAddress();
        }
    }
    ASSERT_EQ(remembered_.size(), 2u);
    EXPECT_EQ(remembered_[0],
              (rj::models::SocketDeviceModel{QStringLiteral("10.9.8.7"), 9101, "KA21"}));
    EXPECT_EQ(remembered_[1],
              (rj::models::SocketDeviceModel{QStringLiteral("10.9.8.6"), 9101, "KB11"}));
    // The settings store reads back what it wrote.
    const auto json = rj::models::SocketDeviceModel::fromJson(remembered_[0].toJson());
    EXPECT_EQ(json, std::optional(remembered_[0]));

    // A new dialog has nothing but the stored list to go by, so what it shows came through the
    // store.
    PrinterActionsDialog again(printers_.get(), nullptr, nullptr, memoryPrinters());
    again.setCurrentTab(PrinterActionsDialog::PrinterTab::network);
    ASSERT_EQ(again.addedPrinters().size(), 2u);
    EXPECT_EQ(again.addedPrinters()[1].printerInfoTemplate().customerName(), "KB11");
    // Joins the texts of the list items, so one search tells whether an address is listed in any
    // row.
    auto rowsOf = [&] {
        QStringList rows;
        for (int i = 0; i < again.list()->count(); ++i) rows << again.list()->item(i)->text();
        return rows.join(QLatin1Char('|'));
    };
    EXPECT_TRUE(rowsOf().contains(QStringLiteral("10.9.8.6:9101")));
    // The row's own remove button.
    QPushButton* remove = nullptr;
    // Items without a row widget are passed over. The address tells the rows apart, because both
    // printers use the same port.
    for (int i = 0; i < again.list()->count(); ++i) {
        QListWidgetItem* item = again.list()->item(i);
        if (item->text().contains(QStringLiteral("10.9.8.6:9101")) &&
            again.list()->itemWidget(item)) {
            remove = again.list()->itemWidget(item)->findChild<QPushButton*>(
                QStringLiteral("removeAdded"));
        }
    }
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(waitForDialogs([this] { return remembered_.size() == 1u; }));
    EXPECT_EQ(remembered_[0].host, QStringLiteral("10.9.8.7"));
    EXPECT_FALSE(rowsOf().contains(QStringLiteral("10.9.8.6:9101")));
    EXPECT_TRUE(rowsOf().contains(QStringLiteral("10.9.8.7:9101")));
}

// A TSPL printer added as a VTL model hears a frame it does not know and stays silent: the
// list's connection fails at the connection time-out with the message naming the chosen model
// and the address.
TEST_F(PrintDialogsTest, AWrongModelFailsWithTheMessageNamingModelAndAddress) {
    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    printer.model = QStringLiteral("KA21");
    const quint16 port = printer.listen();
    ASSERT_NE(port, 0);
    // From here the program's time stands still until the test moves it. waitForDialogs() measures
    // with its own QElapsedTimer and so still ends in real time. The override lasts until the end
    // of the scope.
    qm::FakeClock clock;
    qm::Clock::Override useFake(clock);
    PrinterActionsDialog list(printers_.get(), nullptr, nullptr, memoryPrinters());
    list.modelChoice()->setEditText(QStringLiteral("KB11"));
    list.hostField()->setText(QStringLiteral("127.0.0.1"));
    list.portField()->setText(QString::number(port));
    list.addByAddress();
    // The holder's pause before connecting, then the printer hears its query.
    waitForDialogs([] { return false; }, 100);
    // The short wait above lets the holder reach its pause; moving the clock earlier would leave
    // the pause still to run. After this step the connection is made and the emulator receives the
    // query.
    clock.advanceMs(core::PrinterBloc::kConnectPauseMs);
    ASSERT_TRUE(waitForDialogs([&] { return !printer.received().isEmpty(); }));
    waitForDialogs([] { return false; }, 200);
    // Stops one millisecond short of the limit, where no error may show yet. The single
    // millisecond added later must bring it, which pins the time-out exactly.
    clock.advanceMs(rj::connector::SocketConnector::kConnectTimeoutMs - 1);
    waitForDialogs([] { return false; }, 100);
    EXPECT_TRUE(errors_.isEmpty()) << "gave up before the time-out";
    clock.advanceMs(1);
    ASSERT_TRUE(waitForDialogs([this] { return !errors_.isEmpty(); }));
    EXPECT_EQ(errors_, QStringList{QStringLiteral("No answer from KB11 at 127.0.0.1:%1: is it the "
                                                  "right model?")
                                       .arg(port)});
    EXPECT_FALSE(printers_->state().connectedPrinter.has_value());
    EXPECT_FALSE(Ribbonjet::printerCommands());
    // Still listed, so the user can pick the right model for the same address.
    EXPECT_EQ(list.addedPrinters().size(), 1u);
}

namespace {

// A label whose page fails to draw with an exception text no user should read.
std::shared_ptr<qm::print::IpLabelItem> failingLabel() {
    return std::make_shared<qm::print::IpLabelItem>(
        std::make_shared<model::DrawList>(), model::CanvasGeometry::rectangle(QSizeF(30, 20)),
        [](qm::print::LabelPageRequest) -> QCoro::Task<QImage> {
            // The exception reaches whoever awaits the page. The co_return after it is not
            // reached, but it makes the lambda a coroutine; without it the exception would leave
            // the call itself.
            throw std::runtime_error("renderer exploded at 0xBEEF");
            co_return QImage();
        });
}

}  // namespace

// The user's text and the log are checked side by side: the label shows the translated sentence,
// while the exception's wording goes to the log and stays off the screen. Several languages are
// run so that the text must come from the catalogue.
TEST_F(PrintDialogsTest, AFailedPageShowsTheCatalogueTextAndLogsTheDetail) {
    QStringList logged;
    // The sink writes to a local list, so it is taken out again before the test returns. Logging
    // is switched on for the test and then set back to what it was.
    AppLogger::setSink([&](AppLogger::Level, const QString& line) { logged << line; });
    const bool logWasEnabled = AppLogger::isEnabled();
    AppLogger::setEnabled(true);
    for (const char* locale : {"en", "de", "ja"}) {
        // The language is set before the preview is built, and the expected text is translated
        // under the same language further down.
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromUtf8(locale)));
        logged.clear();
        PrintPreviewDialog preview({failingLabel()}, printers_.get(),
                                   memoryStore(std::make_shared<bool>(true)), nullptr);
        preview.resize(816, 500);
        preview.show();
        auto* image = preview.findChild<QLabel*>(QStringLiteral("previewImage"));
        ASSERT_NE(image, nullptr);
        const QString expected = l10n::translate(QStringLiteral("The page could not be drawn"));
        EXPECT_TRUE(waitForDialogs([&] { return image->text() == expected; }))
            << locale << ": " << image->text().toStdString();
        EXPECT_FALSE(image->text().contains(QStringLiteral("0xBEEF"))) << locale;
        EXPECT_FALSE(image->text().startsWith(QStringLiteral("Error"))) << locale;
        EXPECT_TRUE(logged.join('\n').contains(QStringLiteral("renderer exploded at 0xBEEF")))
            << locale;
    }
    l10n::setCurrentLocalizations(std::nullopt);
    AppLogger::setEnabled(logWasEnabled);
    AppLogger::setSink({});
}

// The copies field under the program's style sheet shows its widest count whole, in the
// language's own digits and with the language's fonts.
TEST_F(PrintDialogsTest, TheCopiesBoxHasRoomForItsDigitsInEveryLocale) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString oldSheet = app->styleSheet();
    // A default-constructed QLocale takes the current default, so this keeps the locale to be
    // restored at the end.
    const QLocale oldLocale;
    app->setStyleSheet(widgets::AppTheme::styleSheet());
    struct Case {
        const char* locale;
        Qt::LayoutDirection direction;
    };
    for (const Case& c :
         {Case{"en", Qt::LeftToRight}, Case{"de", Qt::LeftToRight}, Case{"ar", Qt::RightToLeft},
          Case{"ja", Qt::LeftToRight}, Case{"th", Qt::LeftToRight}}) {
        const QString name = QString::fromUtf8(c.locale);
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(name));
        // Two settings are needed: the program's own translations and Qt's default locale, which
        // decides the digits a number field shows. Both must be set before the dialog is built.
        QLocale::setDefault(QLocale(name));
        PrintPreviewDialog preview({qm::print::test::labelItem(30, 20, std::make_shared<int>(0))},
                                   printers_.get(), memoryStore(std::make_shared<bool>(true)),
                                   nullptr);
        preview.setLayoutDirection(c.direction);
        preview.resize(816, 500);
        preview.show();
        // Layout requests are posted events; delivering them now gives the widgets their final
        // sizes before they are measured.
        QCoreApplication::sendPostedEvents();
        auto* count = preview.findChild<widgets::FormNumberField*>(QStringLiteral("printCount"));
        ASSERT_NE(count, nullptr);
        int checked = 0;
        for (widgets::FormNumberField* box : preview.findChildren<widgets::FormNumberField*>()) {
            // Hidden fields may not have been laid out, so their sizes say nothing. The counter
            // makes sure that at least one visible field was really measured.
            if (!box->isVisible()) continue;
            ++checked;
            widgets::FormNumberFieldConfig widest = box->config();
            // Setting the start value to the field's maximum makes it show its longest number, the
            // one that needs the most room.
            widest.initNumber = widest.max.toDouble();
            box->setConfig(widest);
            QLineEdit* edit = box->field()->lineEdit();
            QCoreApplication::sendPostedEvents();
            // QLineEdit keeps two pixels each side of its text.
            const int room = edit->contentsRect().width() - 4;
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
            EXPECT_GE(room, needed) << c.locale << " " << box->objectName().toStdString() << " \""
                                    << edit->text().toStdString() << "\"";
            // Both step buttons keep the size of their pictures.
            EXPECT_GE(box->plusButton()->height(), 10) << c.locale;
            EXPECT_GE(box->plusButton()->width(), 20) << c.locale;
            EXPECT_TRUE(box->rect().contains(QRect(edit->mapTo(box, QPoint()), edit->size())))
                << c.locale;
        }
        EXPECT_GE(checked, 1) << c.locale;
    }
    QLocale::setDefault(oldLocale);
    l10n::setCurrentLocalizations(std::nullopt);
    app->setStyleSheet(oldSheet);
}

// Under the program's style sheet, in every script and direction and at the dialog's smallest
// size, "Collate" stands whole on one line and clear of its switch.
TEST_F(PrintDialogsTest, TheCollateTitleStaysOnOneLineBesideItsSwitch) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString oldSheet = app->styleSheet();
    app->setStyleSheet(widgets::AppTheme::styleSheet());
    const auto renders = std::make_shared<int>(0);
    for (const auto& [locale, direction] :
         {std::pair{"en", Qt::LeftToRight}, std::pair{"de", Qt::LeftToRight},
          std::pair{"ar", Qt::RightToLeft}, std::pair{"th", Qt::LeftToRight}}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromUtf8(locale)));
        // The row needs both several labels and several copies to appear, so two labels are given
        // here and the count is raised to 2 below.
        PrintPreviewDialog preview({qm::print::test::labelItem(30, 20, renders),
                                    qm::print::test::labelItem(30, 20, renders)},
                                   printers_.get(), memoryStore(std::make_shared<bool>(true)),
                                   nullptr);
        preview.setLayoutDirection(direction);
        preview.resize(preview.minimumSizeHint());
        preview.show();
        preview.preview()->add(qm::print::PrintPreviewPrintCountChanged{2});
        auto* row = preview.findChild<widgets::FormItemContainer*>(QStringLiteral("collateRow"));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(waitForDialogs([&] { return row->isVisible(); })) << locale;
        QCoreApplication::sendPostedEvents();
        QLabel* title = row->titleLabel();
        auto* toggle = row->findChild<widgets::AdaptiveSwitch*>();
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(title->text(), l10n::translate(QStringLiteral("Collate"))) << locale;
        EXPECT_GE(title->contentsRect().width(),
                  title->fontMetrics().horizontalAdvance(title->text()))
            << locale;
        // A title broken over two lines would need at least twice the font's height.
        EXPECT_LT(title->contentsRect().height(), 2 * title->fontMetrics().height()) << locale;
        // The words keep 8 from the switch on whichever side it stands.
        const QRect words(title->mapTo(&preview, title->contentsRect().topLeft()),
                          title->contentsRect().size());
        const QRect switchBox(toggle->mapTo(&preview, QPoint()), toggle->size());
        // QRect::right() is the last pixel inside the box, hence the extra 1. Words ending at
        // pixel 99 and a switch starting at 108 leave 8 pixels, 100 to 107. In a right-to-left
        // layout the switch stands on the left, so the two change places.
        const int gap = direction == Qt::LeftToRight ? switchBox.left() - words.right() - 1
                                                     : words.left() - switchBox.right() - 1;
        EXPECT_GE(gap, 8) << locale;
    }
    l10n::setCurrentLocalizations(std::nullopt);
    app->setStyleSheet(oldSheet);
}

// The print preview in Arabic at the size it opens at: nothing cut or outside it, and Tab goes
// round it, every stop inside it and drawn otherwise than without the focus.
TEST_F(PrintDialogsTest, ThePreviewIsWholeAndTabbedInArabic) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString oldSheet = app->styleSheet();
    app->setStyleSheet(widgets::AppTheme::styleSheet());
    l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QStringLiteral("ar")));
    const auto renders = std::make_shared<int>(0);
    PrintPreviewDialog preview(
        {qm::print::test::labelItem(30, 20, renders), qm::print::test::labelItem(30, 20, renders)},
        printers_.get(), memoryStore(std::make_shared<bool>(true)), nullptr);
    preview.setLayoutDirection(Qt::RightToLeft);
    // The dialog's 816 x 540 less its title.
    preview.resize(816, 484);
    preview.show();
    // Keyboard focus belongs to the active window, so the Tab walk below needs the preview active
    // first.
    QApplication::setActiveWindow(&preview);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    preview.preview()->add(qm::print::PrintPreviewPrintCountChanged{2});
    auto* row = preview.findChild<widgets::FormItemContainer*>(QStringLiteral("collateRow"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitForDialogs([&] { return row->isVisible(); }));
    QCoreApplication::sendPostedEvents();
    // Compared as joined text with an empty string, so a failure prints the widgets that do not
    // fit.
    EXPECT_EQ(qm::test::misfits(&preview, &preview).join('\n').toStdString(), "");
    QList<QWidget*> stops;
    // Presses Tab until a stop comes up for the second time, which closes the round. The limit of
    // 60 ends the loop if no stop repeats.
    for (int i = 0; i < 60; ++i) {
        const QImage before = preview.grab().toImage();
        QWidget* from = QApplication::focusWidget();
        // A key goes to the widget that has the focus; when there is none yet, the dialog takes
        // the first one.
        QTest::keyClick(from ? from : &preview, Qt::Key_Tab);
        QCoreApplication::sendPostedEvents();
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << i;
        const std::string where =
            std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
        ASSERT_TRUE(at == &preview || preview.isAncestorOf(at)) << where;
        if (stops.contains(at)) break;
        stops << at;
        // The picture taken before the key press must differ from the one after it, so moving the
        // focus has to change something visible.
        EXPECT_NE(preview.grab().toImage(), before) << "no focus shown on " << where;
    }
    EXPECT_GE(stops.size(), 3) << "the copies, the switch and the buttons take the keyboard";
    l10n::setCurrentLocalizations(std::nullopt);
    app->setStyleSheet(oldSheet);
}

// The "Collate" row is the shared switch row: hidden for one copy, shown for two copies of a
// three-page job, and its switch sets the state's choice.
TEST_F(PrintDialogsTest, TheCollateRowIsTheSharedSwitchRowAndSetsTheChoice) {
    const auto renders = std::make_shared<int>(0);
    PrintPreviewDialog preview(
        {qm::print::test::labelItem(30, 20, renders), qm::print::test::labelItem(30, 20, renders),
         qm::print::test::labelItem(30, 20, renders)},
        printers_.get(), memoryStore(std::make_shared<bool>(true)), nullptr);
    preview.resize(816, 500);
    preview.show();
    auto* row = preview.findChild<widgets::FormItemContainer*>(QStringLiteral("collateRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabel()->text(), l10n::translate(QStringLiteral("Collate")));
    auto* toggle = row->findChild<widgets::AdaptiveSwitch*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(row->isVisible());
    preview.preview()->add(qm::print::PrintPreviewPrintCountChanged{2});
    ASSERT_TRUE(waitForDialogs([&] { return row->isVisible(); }));
    QCoreApplication::sendPostedEvents();
    // The title is whole and stands before the switch.
    QLabel* title = row->titleLabel();
    EXPECT_GE(title->width(), title->sizeHint().width());
    // In this left-to-right layout the title's right edge may touch the switch's left edge but not
    // pass it.
    EXPECT_LE(title->mapTo(&preview, QPoint(title->width(), 0)).x(),
              toggle->mapTo(&preview, QPoint(0, 0)).x());
    // The starting choice is read and not assumed, so the test holds whichever way the default is
    // set.
    const bool before = preview.preview()->state().printByCollate;
    EXPECT_EQ(toggle->value(), before);
    toggle->toggle();
    ASSERT_TRUE(
        waitForDialogs([&] { return preview.preview()->state().printByCollate != before; }));
    EXPECT_EQ(toggle->value(), !before);
    // Going back to one copy must hide the row again, because the order of copies has no meaning
    // for a single one.
    preview.preview()->add(qm::print::PrintPreviewPrintCountChanged{1});
    ASSERT_TRUE(waitForDialogs([&] { return !row->isVisible(); }));
}
