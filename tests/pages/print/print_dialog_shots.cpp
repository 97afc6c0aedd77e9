// Takes pictures of the print dialogs for review (not a test): the printer list with the
// emulator added by address, the preview of a label, and the progress dialog mid-job and
// waiting for a closed lid. Usage: print_dialog_shots <folder>, under a display server.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>

#include "core/state/printer_sdk.h"
#include "pages/print/print_dialogs.h"
#include "print_job/print_job_test_support.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

using namespace qm;

namespace {

template <class F>
bool waitFor(F done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

void shoot(QWidget* w, const QString& file, QSize size) {
    w->resize(size);
    w->show();
    waitFor([] { return false; }, 400);
    w->grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    rj::test::PrinterEmulator printer(rj::test::EmulatedLanguage::TSPL);
    const quint16 port = printer.listen();
    rj::commands::Ribbonjet::rjConnectors().socketConnector =
        std::make_shared<rj::connector::SocketConnector>();
    core::PrinterBlocDeps deps;
    deps.sdk = std::make_shared<core::RibbonjetSdk>();
    core::PrinterBloc printers(deps);
    waitFor([&] { return printers.state().version > 0; });
    const auto model =
        rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, QStringLiteral("EMU"));
    rj::templates::PrinterTemplatesUtil::addPrinterInfoTemplates(
        std::span<const rj::models::PrinterInfoTemplatePtr>(&model, 1));

    // The added printers live in memory here; one was added on an earlier day.
    auto kept = std::make_shared<std::vector<rj::models::SocketDeviceModel>>(
        std::vector{rj::models::SocketDeviceModel{QStringLiteral("192.168.1.40"), 9100,
                                                  QStringLiteral("KB11")}});
    pages::NetworkPrinterStore added;
    added.load = [kept] { return *kept; };
    added.save = [kept](const std::vector<rj::models::SocketDeviceModel>& p) {
        *kept = p;
        return true;
    };
    // The add form while the model is searched for.
    auto* form = new pages::PrinterActionsDialog(&printers, nullptr, nullptr, added);
    form->hostField()->setText(QStringLiteral("127.0.0.1"));
    form->portField()->setText(QString::number(port));
    form->resize(720, 470);
    form->show();
    form->modelChoice()->setFocus();
    form->modelChoice()->setEditText(QStringLiteral("ka2"));
    form->modelChoice()->completer()->setCompletionPrefix(QStringLiteral("ka2"));
    form->modelChoice()->completer()->complete();
    waitFor([] { return false; }, 400);
    QWidget* popup = form->modelChoice()->completer()->popup();
    // The popup is a window of its own: paint it where it sits, below the form if need be.
    const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - form->mapToGlobal(QPoint(0, 0));
    QPixmap whole(form->width(), std::max(form->height(), at.y() + popup->height() + 4));
    whole.fill(form->palette().color(QPalette::Window));
    {
        QPainter paint(&whole);
        paint.drawPixmap(0, 0, form->grab());
        paint.drawPixmap(at, popup->grab());
    }
    whole.save(dir + QStringLiteral("/add_printer_form.png"));
    form->modelChoice()->completer()->popup()->hide();
    delete form;

    auto* list = new pages::PrinterActionsDialog(&printers, nullptr, nullptr, added);
    printer.model = QStringLiteral("KA21");
    list->modelChoice()->setEditText(QStringLiteral("KA21"));
    list->hostField()->setText(QStringLiteral("127.0.0.1"));
    list->portField()->setText(QString::number(port));
    list->addByAddress();
    waitFor([&] { return printers.state().connectedPrinter.has_value(); });
    shoot(list, dir + QStringLiteral("/printer_list.png"), QSize(720, 470));

    pages::PrinterSettingStore store;
    store.load =
        [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
        co_return rj::models::PrinterSettingData::createDefault(p.deviceUniqueId(),
                                                                p.printerInfoTemplate());
    };
    store.save = [](rj::models::PrinterSettingData) -> QCoro::Task<bool> { co_return true; };
    auto* settings = new pages::PrinterSettingDialog(&printers, store, nullptr);
    shoot(settings, dir + QStringLiteral("/printer_settings.png"), QSize(720, 470));

    auto renders = std::make_shared<int>(0);
    print::ItemList items = {print::test::labelItem(60, 40, renders),
                             print::test::labelItem(60, 40, renders),
                             print::test::labelItem(60, 40, renders)};
    auto* preview = new pages::PrintPreviewDialog(items, &printers, store, nullptr);
    preview->preview()->add(print::PrintPreviewPrintCountChanged{2});
    shoot(preview, dir + QStringLiteral("/print_preview.png"), QSize(816, 500));

    // Mid-job, and waiting for the lid, against a scripted connection.
    auto held = std::make_shared<print::test::FakeConnection>();
    held->holdTransfers = true;
    print::PrintProgressBloc::Options options;
    options.connection = [held]() -> std::shared_ptr<print::PrintJobConnection> { return held; };
    std::vector<print::PrintTaskModel> tasks;
    for (const auto& item : items) tasks.push_back({{}, PDirectionType::d0(), item});
    auto* progress = new pages::PrintProgressDialog(tasks, options, nullptr);
    waitFor([&] { return !held->held.empty(); });
    held->held[0].add({rj::enums::ProgressType::writeToPrinter, 40, 1000});
    shoot(progress, dir + QStringLiteral("/print_progress.png"), QSize(530, 220));

    auto lid = std::make_shared<print::test::FakeConnection>();
    lid->stateAnswers = {{rj::commands::PrinterStates{rj::enums::PrinterState::lidOpen}}};
    options.connection = [lid]() -> std::shared_ptr<print::PrintJobConnection> { return lid; };
    auto* waiting = new pages::PrintProgressDialog(tasks, options, nullptr);
    waitFor([&] { return lid->stateQueries > 0; });
    shoot(waiting, dir + QStringLiteral("/print_progress_lid_open.png"), QSize(530, 220));
    return 0;
}
