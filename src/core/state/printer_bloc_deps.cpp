// The program's printer holder: the SDK facade, the cloud's template list and connect log,
// the application's template folder, and the screens' toasts once they are installed.
#include "core/http/network_file_cache.h"
#include "core/settings/file_paths.h"
#include "core/state/printer_bloc.h"
#include "core/state/printer_sdk.h"
#include "services/info_services.h"

namespace qm::core {

namespace {

// The four callbacks the screens hand over. All start empty, and the functions built in program()
// test for that, so a holder made before any screen exists shows nothing and does not fail.
struct Ui {
    std::function<void(const QString&)> showToast;
    std::function<void(const QString&)> showErrorToast;
    std::function<void()> showLoading;
    std::function<void()> dismissLoading;
};

// Built on first use and returned by reference, so installUi changes what the next toast or
// overlay call reads. No lock guards it.
Ui& ui() {
    static Ui u;
    return u;
}

QCoro::Task<PrinterTemplateListAnswer> fetchFromCloud() {
    // The service is a local of the coroutine, so it stays in the frame until the awaited request
    // has finished.
    services::PrinterConfigService service;
    auto request = service.getPrinterTemplatesList();
    ApiResponse<std::vector<Json>> answer = co_await std::move(request);
    co_return PrinterTemplateListAnswer{answer.success, std::move(answer.data)};
}

QCoro::Task<void> uploadToCloud(PrinterConnectRecord r) {
    services::ServerLogService service;
    // The record has just a USB flag, so a connect over Wi-Fi is logged as BLE too.
    auto request =
        service.uploadPrinterConnectLog(r.bluetoothAddress,
                                        r.usb ? services::ServerLogPrinterConnectType::USB
                                              : services::ServerLogPrinterConnectType::BLE,
                                        r.customerName, r.firmwareVersion, r.printerName, r.sn);
    co_await std::move(request);
}

}  // namespace

PrinterBlocDeps PrinterBlocDeps::program() {
    PrinterBlocDeps d;
    d.sdk = std::make_shared<RibbonjetSdk>();
    d.fetchTemplates = &fetchFromCloud;
    d.uploadConnectRecord = &uploadToCloud;
    d.templateCacheFolder = [] { return FilePaths::printerTemplateFolderPath(); };
    d.prefetchIcon = [](const QString& url) {
        // Runs on by itself; a failed download is ignored.
        [](QString u) -> QCoro::Task<void> {
            // The url comes in as parameter u, which is copied into the coroutine frame. A capture
            // would live in the lambda object, which is gone at the end of the statement while the
            // download may still be waiting.
            try {
                co_await NetworkFileCache::printerIconCacheManager().getFile(u);
            } catch (const std::exception&) {
            }
        }(url);
    };
    // Read at each call, so toasts installed after the holder was made still show.
    d.showToast = [](const QString& t) {
        if (ui().showToast) ui().showToast(t);
    };
    d.showErrorToast = [](const QString& t) {
        if (ui().showErrorToast) ui().showErrorToast(t);
    };
    d.showLoading = [] {
        if (ui().showLoading) ui().showLoading();
    };
    d.dismissLoading = [] {
        if (ui().dismissLoading) ui().dismissLoading();
    };
    return d;
}

void PrinterBlocDeps::installUi(std::function<void(const QString&)> showToast,
                                std::function<void(const QString&)> showErrorToast,
                                std::function<void()> showLoading,
                                std::function<void()> dismissLoading) {
    // Replaces all four together. An empty function passed here silences that one call.
    ui() = {std::move(showToast), std::move(showErrorToast), std::move(showLoading),
            std::move(dismissLoading)};
}

}  // namespace qm::core
