#include <qcoro/qcorotask.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <optional>

#include "app/wiring/program_wiring.h"
#include "core/settings/file_paths.h"
#include "core/settings/file_util.h"
#include "core/settings/storage_service.h"
#include "debug/app_debug_tools.h"
#include "debug/pc_template_compat_config.h"
#include "editor/panels/excel/excel_palette_entry.h"
#include "editor/panels/font_chooser_env.h"
#include "foundation/app_logger.h"
#include "foundation/platform/allocator_tuning.h"
#include "foundation/process/child_process.h"
#include "l10n/translate_keys.h"
#include "pages/account/account_page_util.h"
#include "pages/root/my_app.h"
#include "pages/template_library/template_library_install.h"
#include "plugins/host/plugin_host.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/ipp/avahi/avahi_browser.h"
#include "ribbonjet/models/file_save_to_cache_ext.h"
#include "ribbonjet/printer_info_template/printer_template_cache.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "shell/app_service_manager.h"
#include "shell/user_session.h"
#ifdef QM_DEV_TOOLS
#include "compat_lab/host/compat_lab_install.h"
#include "debug/debug_kit.h"
#include "debug_dev/dev_tools.h"
#include "debug_dev/panel/env_switch_dialog.h"
#endif
#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/app_toast.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (a session's log-out) and SIGINT quit through the event loop like a closed window,
// so the orderly shutdown after it runs too. The handler only writes to a socket pair.
void quitOnTerminationSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        qm::AppLogger::info(QStringLiteral("termination requested, quitting"));
        // Not quit(): the window would be asked to close and would answer with the exit
        // question; a termination request does not wait for an answer.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The printer SDK's side of start-up: files it hands over go to the program's cache, and the
// template registry holds the supported models, then the templates the cloud gave last time.
// The registry is filled before the window mounts; the cache is read on a worker after.
QCoro::Task<void> startPrinterTemplates() {
    rj::models::FileSaveToCacheExt::installCacheFileWriter([](QByteArray bytes, QString ext) {
        return qm::core::FileUtil::saveToCacheFile(std::move(bytes), std::move(ext));
    });
    // Access-point printers are reached with the network IPP client.
    rj::commands::NetworkIppPrinter::install();
    rj::ipp::AvahiBrowser::install();
    const auto& supported = rj::templates::LocalSupportPrinterExt::hostSupportPrinters();
    try {
        rj::templates::PrinterTemplatesUtil::init(supported);
        const rj::templates::PrinterTemplateCache cache(
            qm::core::FilePaths::printerTemplateFolderPath());
        auto loading = cache.loadIntoRegistry();
        const int cached = co_await std::move(loading);
        qm::AppLogger::info(QStringLiteral("🖨️ printer templates: %1 built-in, %2 cached")
                                .arg(supported.size())
                                .arg(cached));
    } catch (const std::exception& e) {
        // Printing waits for templates; the rest of the program runs without them.
        qm::AppLogger::error(QStringLiteral("🖨️ printer templates not loaded"),
                             QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> start(qm::pages::MyApp& window, const QElapsedTimer& sinceStart) {
    // Outside release builds a developer may have chosen another server (and asked for the
    // local data to go first); nothing has read a setting or a folder yet.
#ifdef QM_DEV_TOOLS
    qm::debug::installDevTools();
    qm::debug::DebugEnvSwitch::setConfig(qm::debug::envSwitchConfig());
    auto envSwitch = qm::debug::DebugEnvSwitch::processAtStartup();
    co_await std::move(envSwitch);
#endif

    // Every hook the program needs, in one place (the wiring test runs the same).
    qm::app::installProgram(window, sinceStart);
    auto& manager = qm::shell::AppServiceManager::instance();
    bool failed = false;
    try {
        co_await manager.initialize();
    } catch (...) {
        // Already logged by the manager; nothing past this point may run.
        failed = true;
    }
    if (failed) {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        co_return;
    }
    // Both read the application version and the device identifier set by the manager.
    qm::debug::PcTemplateCompatConfig::apply();
    auto registering = qm::debug::AppDebugTools::registerTools();
    co_await std::move(registering);
    // The text panel's font chooser: sign-in for uploaded fonts, the upload tab's switch.
    qm::panels::installFontChooser(
        [](QWidget* context) { return qm::pages::AccountPageUtil::showLoginDialog(context); });
#ifdef QM_DEV_TOOLS
    qm::debug::DebugKit::registerSwitches(
        {{qm::panels::ExcelPaletteEntry::kShowSwitch, QStringLiteral("显示 Excel 入口"),
          QStringLiteral("在元素面板末尾显示 Excel 数据源入口，打开表格对话框"), false}});
    qm::debug_dev::installEnvSwitchDialog();
    qm::compat_lab::installCompatLab();
#endif

    auto printerTemplates = startPrinterTemplates();
    window.mount();
    // A settings file that could not be read was kept aside and the defaults are in use.
    if (const auto aside = qm::core::StorageService::instance().takeSetAsideFile()) {
        qm::widgets::AppToast::warning(qm::l10n::translateWithArgs(
            QStringLiteral("Your settings could not be read and were reset. The old file was "
                           "kept as %s"),
            {*aside}));
    }
    qm::library::attachTemplateLibraryRefresh(qm::widgets::ContextBlocExt::userBloc(&window),
                                              qm::widgets::ContextBlocExt::mainTabBloc(&window));
    // The main window's part: the stored user's start event and every change of user reach
    // the global callbacks, and an expired sign-in reaches the holder.
    qm::shell::UserSession::attach(qm::widgets::ContextBlocExt::userBloc(&window));
    co_await std::move(printerTemplates);
}

void logPluginLine(qm::plugins::PluginHost::LogLevel level, const std::string& line) {
    const QString text = QStringLiteral("🧩 ") + QString::fromStdString(line);
    if (level == qm::plugins::PluginHost::LogLevel::warning) {
        qm::AppLogger::warning(text);
    } else {
        qm::AppLogger::info(text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    qm::AllocatorTuning::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark Desk"));
    QApplication::setOrganizationName(QStringLiteral("Quillmark"));
    qm::pages::MyApp window;
    window.setWindowTitle(QStringLiteral("Quillmark Desk"));
    // Kept alive until exit: its steps resume from the event loop.
    QCoro::Task<void> startup = start(window, sinceStart);
    // Nothing in the program calls the plug-ins' channels; a missing one is only logged.
    qm::plugins::PluginHost plugins(qm::plugins::PluginHost::programLibraryFolder(), logPluginLine);
    plugins.loadAll();
    quitOnTerminationSignals(app);
    const int status = app.exec();
    // A PDF engine or spreadsheet reader busy in a file that hangs would otherwise outlive the
    // program by up to its time limit.
    qm::ChildProcess::endAll();
    // The databases close while the application object lives: Qt's SQL connections are gone in
    // static destruction.
    auto shutdown = qm::shell::AppServiceManager::instance().shutdown();
    QCoro::waitFor(shutdown);
    return status;
}
