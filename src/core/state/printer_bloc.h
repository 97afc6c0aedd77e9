#pragma once
// The application-wide printer state holder. It takes events, drives the printer SDK and
// emits PrinterBlocStates that the printer dialogs, the print preview and the job runner
// read. Handlers run as their events arrive from the event loop; one that waits does not
// hold back the next. Scans and connects are kept apart by locks that are tested, not
// waited for: a second start or connect is dropped.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/state/printer_bloc_state.h"
#include "foundation/async/async_mutex.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "foundation/async/stream.h"
#include "foundation/json.h"

namespace rj::commands {
class PrinterCommands;
}

namespace qm::core {

class PrinterSdk;

struct PrinterEventInit {};
struct PrinterEventStateChange {};
struct PrinterEventStartScan {
    // Whether a Bluetooth that is off is worth a toast (not where only network printers show).
    bool tellBluetoothOff = true;
};
struct PrinterEventStartSystemScan {};
struct PrinterEventStopScan {};
struct PrinterEventGoToScanPage {};
struct PrinterEventExitDeviceScanPage {};
struct PrinterEventConnectPrinter {
    rj::models::PrinterDeviceModel printer;
    std::optional<QString> targetUuid;
};
struct PrinterEventSelectMacSystemPrinter {};
struct PrinterEventDisconnectPrinter {
    bool fromUser = true;
};
struct PrinterEventShowCantScanPrinterTip {};
struct PrinterEventStartListenPrinterState {};
struct PrinterEventStopListenPrinterState {};
struct PrinterEventUpdateLogic {
    DeviceConnectLogicConfig logicConfig;
};
struct PrinterEventUpdatePrinterConfig {};
struct PrinterEventConnectApPrinterWithBT {
    rj::models::PrinterDeviceModel printer;
};
struct PrinterEventGetNearbySSID {};
struct PrinterEventCancelApPrinterConfig {};
struct PrinterEventConfigApPrinterWifi {};
struct PrinterEventApPrinterDisconnectedFromBTWithError {};
struct PrinterEventDeleteHistoryDevice {};
struct PrinterEventNoLocalNetworkPermission {};
struct PrinterEventUpdateMacSystemPrinterPPDInfo {};

using PrinterEvent = std::variant<
    PrinterEventInit, PrinterEventStateChange, PrinterEventStartScan, PrinterEventStartSystemScan,
    PrinterEventStopScan, PrinterEventGoToScanPage, PrinterEventExitDeviceScanPage,
    PrinterEventConnectPrinter, PrinterEventSelectMacSystemPrinter, PrinterEventDisconnectPrinter,
    PrinterEventShowCantScanPrinterTip, PrinterEventStartListenPrinterState,
    PrinterEventStopListenPrinterState, PrinterEventUpdateLogic, PrinterEventUpdatePrinterConfig,
    PrinterEventConnectApPrinterWithBT, PrinterEventGetNearbySSID,
    PrinterEventCancelApPrinterConfig, PrinterEventConfigApPrinterWifi,
    PrinterEventApPrinterDisconnectedFromBTWithError, PrinterEventDeleteHistoryDevice,
    PrinterEventNoLocalNetworkPermission, PrinterEventUpdateMacSystemPrinterPPDInfo>;

// The cloud's answer to the template list request.
struct PrinterTemplateListAnswer {
    bool success = false;
    std::optional<std::vector<Json>> data;
};

// What is sent to the cloud after each connect.
struct PrinterConnectRecord {
    QString bluetoothAddress;
    bool usb = false;
    QString customerName;
    std::optional<QString> firmwareVersion;
    std::optional<QString> printerName;
    std::optional<QString> sn;
};

// What the holder needs beyond the SDK. The screens put toasts and the loading overlay in
// place; nothing below them shows anything.
struct PrinterBlocDeps {
    std::shared_ptr<PrinterSdk> sdk;
    // Throws when the request fails.
    std::function<QCoro::Task<PrinterTemplateListAnswer>()> fetchTemplates;
    std::function<QCoro::Task<void>(PrinterConnectRecord)> uploadConnectRecord;
    // The folder of the cached templates; none to keep no cache.
    std::function<QString()> templateCacheFolder;
    // Starts fetching a model's icon into the icon cache; nobody waits for it. Optional: a
    // holder without it fetches no icon ahead (the printer list fetches on demand).
    std::function<void(const QString& url)> prefetchIcon;
    std::function<void(const QString&)> showToast;
    std::function<void(const QString&)> showErrorToast;
    std::function<void()> showLoading;
    std::function<void()> dismissLoading;

    // The program's: the SDK facade, the cloud services and the application's folders, with
    // the toast and overlay functions installed by installUi.
    static PrinterBlocDeps program();
    static void installUi(std::function<void(const QString&)> showToast,
                          std::function<void(const QString&)> showErrorToast,
                          std::function<void()> showLoading, std::function<void()> dismissLoading);
};

class PrinterBloc : public QObject {
    Q_OBJECT
public:
    static constexpr int kScanStartWaitMs = 2000;
    static constexpr int kScanStopWaitMs = 2000;
    static constexpr int kScanAttempts = 3;
    static constexpr int kScanWindowMs = 15000;
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kConnectPauseMs = 1000;
    static constexpr int kApSearchMs = 15000;
    static constexpr int kTemplateRetryMs = 600000;

    explicit PrinterBloc(QObject* parent = nullptr);
    explicit PrinterBloc(PrinterBlocDeps deps, QObject* parent = nullptr);
    ~PrinterBloc() override;

    // Handled from the event loop, never inside add().
    void add(PrinterEvent event);
    const PrinterBlocState& state() const { return state_; }
    const std::shared_ptr<PrinterSdk>& sdk() const { return deps_.sdk; }
    // Every emitted state (multi-listener).
    Stream<PrinterBlocState> stream() const { return states_.stream(); }
    // Ends the stream listeners; the holder then takes no more reports.
    void close();

    // The template request: an empty list when another one is in flight or this one failed.
    QCoro::Task<std::vector<Json>> requestServerPrinterTemplates();
    bool templateRetryActive() const { return templateRetry_.isActive(); }

signals:
    void stateChanged(const qm::core::PrinterBlocState& state);

private:
    void dispatch(PrinterEvent event);
    PrinterBlocState toState();
    PrinterBlocState toToastState(const QString& message);
    void emitState(PrinterBlocState s);

    QCoro::Task<void> handleInit();
    void initGlobalStateListener();
    void onAdapterOn();
    void onWifiOff();
    void onPrinterConnected();
    void onPrinterDisconnected();

    QCoro::Task<void> initPrinterTemplates();
    QString cacheFolder() const;
    QCoro::Task<void> loadLocalPrinterTemplates();
    void startTemplateRetry();

    void handleStartScan(bool tellBluetoothOff);
    QCoro::Task<void> startScan();
    QCoro::Task<void> stopScan();
    void onBTScanStarted();
    void onBTScanStopped();
    void onScanResult(const rj::models::PrinterDeviceModel& printer);
    QCoro::Task<void> startScanWinUSBPrinters();
    void onSystemScanResult(const rj::models::PrinterDeviceModel& printer);

    QCoro::Task<void> handleConnectPrinter(PrinterEventConnectPrinter event);
    QCoro::Task<std::optional<bool>> connectPrinter(rj::models::PrinterDeviceModel printer);
    QCoro::Task<void> onConnectSuccess();
    QCoro::Task<void> disconnectPrinter();
    QCoro::Task<void> connectTargetApPrinterFromUUID(PrinterEventConnectPrinter event);
    QCoro::Task<void> handleConnectApPrinterWithBT(rj::models::PrinterDeviceModel printer);
    QCoro::Task<void> handleGetNearbySSID();
    QCoro::Task<void> handleCancelApPrinterConfig();
    void stopListenPrinterStates();

    PrinterBlocDeps deps_;
    PrinterBlocState state_;
    StreamController<PrinterBlocState> states_{StreamKind::broadcast};
    Timer initTimer_;

    bool btOn_ = true;
    bool wifiOn_ = false;
    bool btPrinterConnected_ = false;
    bool wifiPrinterConnected_ = false;
    std::optional<bool> btScanning_ = false;
    bool wifiScanning_ = false;
    bool usbScanning_ = false;

    std::optional<Pending<void>> templateRequest_;
    Timer templateRetry_;

    AsyncMutex scanLock_;
    AsyncMutex usbScanLock_;
    std::optional<Pending<bool>> scanStart_;
    StreamSubscription scanSubscription_;
    StreamSubscription usbSubscription_;
    std::shared_ptr<PrinterList> scanResults_ = std::make_shared<PrinterList>();
    std::shared_ptr<PrinterList> usbResults_ = std::make_shared<PrinterList>();
    std::function<void()> scanResultsWatcher_;
    Timer scanWindow_;

    AsyncMutex connectLock_;
    std::optional<rj::models::PrinterDeviceModel> connectingPrinter_;
    std::optional<rj::models::PrinterDeviceModel> disconnectingPrinter_;
    DeviceConnectLogicConfig logicConfig_;
    std::vector<rj::enums::PrinterState> printerStates_;
    StreamSubscription printerStatesSubscription_;
    bool showCantScanTip_ = false;
    bool onScanPage_ = false;

    std::optional<ApPrinterConfigState> apConfigState_;
    std::shared_ptr<rj::commands::PrinterCommands> apConnection_;
    QStringList ssids_;
    bool scanningSsid_ = false;
    bool apConfigCancelled_ = false;

    bool waitingForScanStart_ = true;
    std::vector<StreamSubscription> listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::core

Q_DECLARE_METATYPE(qm::core::PrinterBlocState)
