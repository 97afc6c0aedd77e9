#pragma once
// One connected printer. The only writer to its transport: requests go one at a time and each
// is completed only by the answer it waits for; the printer's own reports are cut out of what
// arrives and republished on streams; right after connecting the printer is asked for its
// model so that a record found under another model's name gets the right template. The state
// queries, the VTL steps, the task framing and the print job are built on the requests.
//
// Created through create() and held by shared pointer: running requests keep it alive.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

#include "foundation/async/async_mutex.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "foundation/async/stream.h"
#include "ribbonjet/commands/ipp_printer.h"
#include "ribbonjet/commands/progress_in_print.h"
#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/dithers/image_after_dither.h"
#include "ribbonjet/dithers/print_canvas.h"
#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/isa/tessel/tessel_a4_records.h"
#include "ribbonjet/models/firmware_base_info.h"
#include "ribbonjet/models/print_rotate_type.h"
#include "ribbonjet/models/printer_device_model.h"
#include "ribbonjet/models/printer_setting.h"

namespace rj::commands {

using PrinterStates = isa::PrinterStates;

// One piece of a received buffer: a frame with the matcher that found it, or bytes no
// matcher claimed.
struct ReceivedDataSegment {
    QByteArray data;
    std::optional<isa::ResponseMatcher> responseHelper;
    bool isAwaited = false;  // the frame the waiting request asked for
    QString toString() const;
};

class PrinterCommands : public std::enable_shared_from_this<PrinterCommands> {
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr int kTypePeriodMs = 2000;
    static constexpr int kStatePollMs = 1000;
    static constexpr int kWifiListTimeoutMs = 15000;
    static constexpr int kTesselFinishTimeoutMs = 120000;
    // How often a page is asked after while the printer is still at it, and the longest it may
    // answer without either printing it or saying why not.
    static constexpr int kPageConfirmPollMs = 200;
    static constexpr int kPageConfirmLimitMs = 60000;
    // How long after its time-out a request's answer is still looked for (and dropped), so
    // that a slightly late answer never passes for the next request's.
    static constexpr int kLateAnswerGraceMs = 2000;
    // A partial frame is never kept beyond this; the largest frame is 64 KiB.
    static constexpr qsizetype kMaxHeldBytes = 0x10000 + 16;

    // A plain connection: starts the read listener and, when asked, printer-type detection.
    static std::shared_ptr<PrinterCommands> create(
        std::shared_ptr<connector::BaseConnector> connector, models::PrinterDeviceModel device,
        bool autoGetPrinterType = true);
    virtual ~PrinterCommands();
    PrinterCommands(const PrinterCommands&) = delete;
    PrinterCommands& operator=(const PrinterCommands&) = delete;

    const models::PrinterDeviceModel& printerDeviceModel() const { return device_; }
    const models::BasePrinterInfoTemplate& printerTemplate() const {
        return device_.printerInfoTemplate();
    }
    const std::shared_ptr<connector::BaseConnector>& printerConnector() const { return connector_; }
    // The language of the current template, taken afresh: detection may change the template.
    // UnsupportedPrinterException when the template names none.
    std::shared_ptr<isa::BaseISA> language() const;
    enums::DeviceISA languageKind() const;
    bool autoGetPrinterType() const { return autoGetPrinterType_; }

    // Requests. The answer is the segment `expected` finds (framed languages) or the text that
    // arrives after the request, collected until `expected` accepts it (text languages, whose
    // input is drained first). RequestTimeoutException when the write or the answer takes
    // longer than timeoutMs each; the late answer is then owed: the next request first waits
    // (up to kLateAnswerGraceMs after the time-out) for it and drops it.
    QCoro::Task<QByteArray> writeDataWithResponse(QByteArray bytes, isa::ResponseMatcher expected,
                                                  int timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<void> writeDataWithoutResponse(QByteArray bytes, int timeoutMs = kDefaultTimeoutMs);

    // Stops the timers and the read listener and closes the poll and print-result streams.
    void cancelBackgroundTask();

    // Streams (multi-listener).
    qm::Stream<PrinterStates> getPrinterStateNotifyStream() const { return report_.stream(); }
    // The poll stream; (re)starts the one-second poll, which stops when its last listener
    // goes. A tick is skipped while the previous query has not ended.
    qm::Stream<PrinterStates> getPrinterStateStream();
    qm::Stream<models::PrintTaskResult> printResultStream() const { return printResult_.stream(); }
    qm::Stream<isa::TesselA4PrintProgress> tesselA4ProgressStream() const {
        return tesselA4Progress_.stream();
    }
    qm::Stream<QString> rfidStream() const { return rfid_.stream(); }

    // Printer-type detection.
    QCoro::Task<std::optional<QString>> getType();
    // For a printer added by address: its model's type query must get a usable answer, in that
    // model's language, within timeoutMs; a reported model of another language counts as
    // none. PrinterNoAnswerException otherwise. Colour and Tessel printers are not asked.
    QCoro::Task<void> confirmModel(int timeoutMs);
    // Completed with true when detection has settled the model.
    qm::Pending<bool> typeKnown() const { return typeKnown_; }
    bool isColorPrinter() const;
    bool isTesselPrinter() const;

    // State, firmware and serial number. One state query is out at a time: a caller that asks
    // while one is out gets its answer.
    QCoro::Task<std::optional<PrinterStates>> getPrinterState();
    bool isSupportPrinterStatePush() const;
    QCoro::Task<std::optional<QString>> getFirmwareVersion();
    QCoro::Task<std::optional<QString>> getSN();
    const models::FirmwareBaseInfo& firmwareInfo() const { return firmware_; }

    // VTL steps; other languages as each says.
    QCoro::Task<std::optional<bool>> setPaperType(models::PaperType paperType);
    QCoro::Task<std::optional<bool>> setDensity(int density);
    QCoro::Task<std::optional<bool>> startPrint();
    QCoro::Task<std::optional<bool>> firstTaskPaperWithdrawal();
    QCoro::Task<std::optional<bool>> endTaskFormfeed();
    QCoro::Task<std::optional<bool>> endPrint();
    QCoro::Task<std::optional<bool>> setCanvasWidthWithoutResponse(int widthMm);
    QCoro::Task<std::optional<bool>> setPrintWidthWithoutReponse(int widthMm);
    QCoro::Task<std::optional<bool>> setXReferenceWithoutResponse(int xReferenceMm);
    QCoro::Task<std::optional<bool>> startPaperLocateWithoutResponse();
    double maxSpeed() const { return language()->maxSpeed(); }
    double minSpeed() const { return language()->minSpeed(); }
    int maxDensity() const { return language()->maxDensity(); }
    int minDensity() const { return language()->minDensity(); }

    // Task framing around the images of one print run.
    virtual QCoro::Task<bool> beforePrint(models::PrinterSetting setting);
    virtual QCoro::Task<bool> afterPrint();

    // Network set-up of an access-point printer over Bluetooth.
    bool canConfigNetwork() const;
    QCoro::Task<std::optional<QStringList>> getWifiSSIDList();

    // The print job: progress events, and one error event for a failed job. The stream ends
    // when the data was written and the after-print step has run.
    virtual qm::Stream<ProgressInPrint> printSizeFitDotsBytes(
        const dithers::ImageAfterDither& image, const dithers::ImageOnPaperSetting& onPaper,
        const models::PrinterSetting& setting, models::PrintRotateType rotation);
    models::PrintRotateType getDeviceRotateType(models::PrintRotateType requested) const;
    enums::PrinterHeadDirection headDirection() const;
    int dotsPerMM() const;
    QCoro::Task<bool> beforeEveryPrint(int canvasWidth, int x, int y, int xRef, int yRef,
                                       int imageWidth, qsizetype imageBytes);
    QCoro::Task<bool> afterEveryPrint();

    // The IPP client of an access-point connection; null for every other.
    virtual IppPrinter* ippPrinter() const { return nullptr; }

    // When each page went out, by page id (logged with the printer's page-finished report).
    const QHash<std::uint32_t, qint64>& sendTimes() const { return sendTimes_; }

protected:
    // Where a turned image of w0 x h0 dots (its size before the turn) lies on the page of W x H
    // dots at d dots per millimetre, and the reference shift, all in dots; shared by every
    // print-job flow.
    struct PagePlacement {
        int W = 0;
        int H = 0;
        int x = 0;
        int y = 0;
        int xRef = 0;
        int yRef = 0;
    };
    static PagePlacement placeOnPage(const models::PrinterSetting& setting,
                                     models::PrintRotateType device, QPointF offsetMm, double d,
                                     int w0, int h0);

    PrinterCommands(std::shared_ptr<connector::BaseConnector> connector,
                    models::PrinterDeviceModel device, bool autoGetPrinterType);
    void onConnect();

    // Starts one write under the write lock; the result ends with it.
    qm::Pending<void> writeAndFlush(QByteArray bytes);
    QCoro::Task<void> writeWithTimeout(QByteArray bytes, int timeoutMs);

private:
    struct Waiting {
        qm::Pending<QByteArray> answer;
        isa::ResponseMatcher expected;
        QByteArray text;
        std::uint64_t id = 0;
    };

    void initReadListener();
    void onReceived(const QByteArray& data);
    std::vector<ReceivedDataSegment> splitDataByCMD(const isa::BaseISA& language);
    void parseReadData(const ReceivedDataSegment& segment, const isa::BaseISA& language);
    void notifyDataHandler(const ReceivedDataSegment& segment, const isa::BaseISA& language);

    void listenPrinterType();
    QCoro::Task<void> typeTick();
    void handlePrinterType(const std::optional<QString>& name);
    QCoro::Task<void> pollTick();

    QCoro::Task<std::optional<bool>> vtlStepWithResponse(QByteArray bytes,
                                                         enums::PrinterResponseContentType type);
    QCoro::Task<std::optional<bool>> vtlStepWithoutResponse(QByteArray bytes, bool requestLock);
    QCoro::Task<std::optional<PrinterStates>> getPrinterStateFromIpp();
    QCoro::Task<std::optional<PrinterStates>> askPrinterState();
    // A state query written after everything sent so far: the one out is let end first.
    QCoro::Task<std::optional<PrinterStates>> freshPrinterState();
    // With the request lock held: waits for an answer owed by a timed-out request and drops it.
    QCoro::Task<void> dropOwedAnswer();
    void onPageReport();
    QCoro::Task<bool> tesselBeforeImage(qsizetype imageBytes);
    QCoro::Task<void> runPrintJob(dithers::ImageAfterDither image, QPointF offsetMm,
                                  models::PrinterSetting setting, models::PrintRotateType device,
                                  qm::StreamController<ProgressInPrint> out);
    QCoro::Task<bool> shouldCompress();

    // What the printer says while a page goes out: the report of that very page, or the link
    // going down. Each wakes whoever waits on the current round.
    class PageWatch {
    public:
        PageWatch(const std::shared_ptr<connector::BaseConnector>& link,
                  const qm::Stream<std::uint64_t>& reportedPages, std::uint64_t page);
        bool linkLost() const { return state_->lost; }
        bool reported() const { return state_->reported; }
        // A new round: the result completes on a report or a lost link from now on.
        qm::Pending<void> rearm();

    private:
        struct State {
            bool lost = false;
            bool reported = false;
            qm::Pending<void> wake;
        };
        std::shared_ptr<State> state_;
        qm::StreamSubscription linkSub_;
        qm::StreamSubscription reportSub_;
    };
    // A page counts as printed on the printer's report of that page or, while the printer has
    // sent no page report on this connection, on a state answer after its last byte that says
    // ready. A state it cannot print in ends the job (PrinterStateException), so does silence
    // (PrinterNotAnsweringException) and a lost link (PrinterDisconnectException).
    QCoro::Task<void> confirmPagePrinted(PageWatch& watch);

    bool autoGetPrinterType_;
    models::PrinterDeviceModel device_;
    std::shared_ptr<connector::BaseConnector> connector_;
    qm::AsyncMutex writeLock_;
    qm::AsyncMutex requestLock_;
    std::optional<Waiting> waiting_;
    struct Owed {
        isa::ResponseMatcher expected;
        qint64 untilMs = 0;
    };
    std::optional<Owed> owed_;  // the answer of the last request that timed out
    std::optional<qm::Pending<std::optional<PrinterStates>>> stateQuery_;  // the one out
    // Pages written, in order, whose report has not come; a report is the oldest one's.
    std::deque<std::uint64_t> awaitingReport_;
    std::uint64_t pageOrdinal_ = 0;
    bool reportsPages_ = false;  // this printer has sent a page report
    qm::StreamController<std::uint64_t> pageReported_{qm::StreamKind::broadcast};
    std::uint64_t nextRequestId_ = 0;
    QByteArray buffer_;  // received bytes that may still become a frame
    qm::Timer stateTimer_;
    bool pollInFlight_ = false;
    qm::StreamController<PrinterStates> report_{qm::StreamKind::broadcast};
    qm::Timer typeTimer_;
    bool typeInFlight_ = false;
    qm::Pending<bool> typeKnown_;
    qm::StreamSubscription readSubscription_;
    qm::StreamController<models::PrintTaskResult> printResult_{qm::StreamKind::broadcast};
    QHash<std::uint32_t, qint64> sendTimes_;
    models::FirmwareBaseInfo firmware_;
    qm::StreamController<isa::TesselA4PrintProgress> tesselA4Progress_{qm::StreamKind::broadcast};
    qm::StreamController<PrinterStates> statePoll_{qm::StreamKind::broadcast};
    qm::StreamController<QString> rfid_{qm::StreamKind::broadcast};
};

// The process-wide id counter of Tessel print tasks.
std::uint16_t& tesselTaskCounter();

}  // namespace rj::commands
