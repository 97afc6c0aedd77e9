#pragma once
// Runs one print job: waits until the printer can print, sends the tasks one after another
// through the current connection and publishes a state after every step for the progress
// dialog. Pages are rendered a few tasks ahead of the sender, side by side, within a budget of
// bytes, and a page's drawings are let go after its last copy, so a job of thousands of pages,
// however large, keeps a handful in memory.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "foundation/async/stream.h"
#include "print_job/print_job_connection.h"
#include "print_job/print_task_list.h"

namespace qm::print {

enum class PrintProgressStateType { normal, done, failed, waitingStart };

struct PrintProgressState {
    // The dialog reacts to the two markers by their kind alone.
    enum class Kind { initial, update, disconnected, needClose };
    Kind kind = Kind::initial;
    PrintProgressStateType stateType = PrintProgressStateType::normal;
    int allTaskCount = 0;
    int currentTaskIndex = 0;
    double progress = 0;
    std::optional<rj::commands::PrinterStates> printerStates;
    int version = 1;
    QString message;  // why a job failed, when known

    bool operator==(const PrintProgressState&) const = default;
};

class PrintProgressBloc : public QObject {
    Q_OBJECT
public:
    static constexpr int kStateQueryMs = 1000;
    static constexpr int kShowMissingStateAfterMs = 6000;
    static constexpr int kMaxStateErrors = 8;
    static constexpr int kStatePauseMs = 200;
    static constexpr int kClosePanelAfterMs = 2000;
    static constexpr int kMaxApRepeats = 3;
    static constexpr int kApStartAttempts = 10;
    static constexpr int kApStartWindowMs = 15000;
    static constexpr int kJobStatePollMs = 1000;
    // A network printer that lets this long pass without answering a job poll has gone.
    static constexpr int kJobSilentMs = 30000;
    // The longest wait for a printable state before a task: long enough to load paper or
    // close a lid, short of asking a printer nobody attends for ever.
    static constexpr int kNeverReadyMs = 5 * 60 * 1000;
    // Pages ahead of the sender hold at most this much: two labels of 100 x 150 mm at 600 dpi.
    static constexpr qint64 kRenderAheadBytes = 24 * 1024 * 1024;

    struct Options {
        ConnectionSource connection;
        // Stops the printer holder's own state listening while the job runs.
        std::function<void()> stopPrinterStateListening;
        // Developer builds: each task's dithered picture goes to saveImage before it is sent.
        bool saveImageOnPrint = false;
        std::function<void(rj::dithers::ImageAfterDither)> saveImage;
        // How many distinct pages may be rendered ahead of the one being sent, and the bytes
        // they may hold together once drawn (the next page to send is drawn whatever its size).
        int renderAhead = 3;
        qint64 renderAheadBytes = kRenderAheadBytes;
        // The longest wait for a printable state before a task.
        int neverReadyMs = kNeverReadyMs;
        // How long a network printer may leave its job polls unanswered.
        int jobSilentMs = kJobSilentMs;
    };

    PrintProgressBloc(PrintTaskList tasks, Options options, QObject* parent = nullptr);
    ~PrintProgressBloc() override;

    const PrintProgressState& state() const { return state_; }
    Stream<PrintProgressState> stream() const { return states_.stream(); }
    int allTaskCount() const { return tasks_.size(); }
    // The pages made on demand that the job holds now: those ahead and the one being sent.
    int heldPages() const { return tasks_.heldPages(); }
    bool isClosed() const { return closed_; }

    // The user pressed Cancel; the dialog closes the runner at the same time.
    void cancel();
    // The dialog went: no further task starts, and the end-of-job commands are sent.
    QCoro::Task<void> close();

    // The pause before a task after a transfer of lastBytes, so the printer can settle.
    static int settleDelayMs(qsizetype lastBytes);
    static bool isPrintable(const rj::commands::PrinterStates& states);

signals:
    void stateChanged(const qm::print::PrintProgressState& state);

private:
    QCoro::Task<void> start();
    bool currentIsIpp() const;
    QCoro::Task<bool> waitForCanStartPrint();
    void startListenCurrentPrintProgress();
    QCoro::Task<void> pollJobState(int jobId);
    // Ends the job once the printer has not answered a job poll for too long.
    void checkJobSilence();
    QString jobEndedText(const PrintJobConnection::JobState& status) const;
    QCoro::Task<void> updateApPrinterState();
    void updatePrintProgress();
    // One task: its turn (the settle pause, the printer ready), its page drawn, the page sent,
    // then what became of it.
    QCoro::Task<void> startTaskAtIndex(int index, bool needWaitPrinterState, qsizetype lastBytes,
                                       int repeats);
    // False when the job stopped meanwhile.
    QCoro::Task<bool> waitForTurn(int index, bool needWaitPrinterState, qsizetype lastBytes);
    struct DrawnPage {
        rj::dithers::ImageAfterDither image;
        rj::dithers::ImageOnPaperSetting onPaper;
    };
    // The task's page as it is sent, drawn again at `at` dots per millimetre where given;
    // none when it could not be drawn (the job has failed) or the job went.
    QCoro::Task<std::optional<DrawnPage>> drawPage(int index, std::optional<double> at);
    // The page through `connection` until the printer has it: the bytes sent, none when the
    // runner went; throws what the transfer failed with.
    QCoro::Task<std::optional<qsizetype>> sendPage(int index,
                                                   std::shared_ptr<PrintJobConnection> connection,
                                                   DrawnPage page);
    void pageNotPrinted(int index, int repeats, std::exception_ptr failure);
    void pagePrinted(int index, qsizetype bytes);
    QCoro::Task<bool> waitingForPrinterCanPrint();
    QCoro::Task<void> renderAhead();
    // One page drawn ahead (at its own dots, at a printer's `at`), then the renderer woken.
    QCoro::Task<void> drawAhead(std::shared_ptr<IpBaseItem> item, bool ownDots,
                                std::optional<double> at);
    void releaseAfterLastCopy(int index);
    void publish(PrintProgressStateType type = PrintProgressStateType::normal,
                 std::optional<rj::commands::PrinterStates> states = std::nullopt,
                 const QString& message = {});
    void emitState(PrintProgressState s);
    void notifyPrintDone();
    QCoro::Task<void> onPrintDone();
    void notifyErrorInPrint(const QString& message);
    void onDisconnected();
    void schedulePanelClose();
    // "n of m labels printed", n the pages the printer confirmed; unless the printer said what
    // became of the rest (certain), labels sent but not confirmed are named as such.
    QString printedSoFar(bool certain = false) const;
    int confirmedCount() const;
    QString notAnsweringText() const;
    void wakeRenderer();

    PrintTaskList tasks_;
    Options options_;
    PrintProgressState state_;
    StreamController<PrintProgressState> states_{StreamKind::broadcast};
    bool errorOccurred_ = false;
    bool closed_ = false;
    // The access-point job Cancel-Job was sent for: the printer is asked once.
    std::optional<int> cancelSentFor_;
    int sendTaskIndex_ = 0;
    int renderFrom_ = 0;                      // the first task not yet sent
    int apTaskIndex_ = 0;                     // sheets an access-point printer reports completed
    int printedCount_ = 0;                    // pages the printer confirmed
    int sentCount_ = 0;                       // pages whose every byte left for the printer
    bool confirmsNoPage_ = false;             // a printer without a state query took pages
    std::optional<std::int64_t> lastByteMs_;  // when the latest page's last byte left
    bool jobQueryOut_ = false;
    std::int64_t lastJobAnswerMs_ = 0;
    bool finished_ = false;
    Timer jobStateTimer_;
    double currentProgress_ = 0;
    QString startRefusal_;          // a network printer's reason for refusing the job
    bool startUnanswered_ = false;  // the last try to start the job lost the printer
    Pending<void> renderWake_;
    bool aheadFailed_ = false;  // a page drawn ahead failed: the sender draws the rest
    Timer startTimer_;
    Timer closeTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The check before a job: empty when the printer may print, else the warning to show.
// Printable when the reported states contain normal or printing; then the first task's
// settings go to the printer's before-print step.
QCoro::Task<std::optional<QString>> checkPrinterBeforeJob(ConnectionSource connection,
                                                          rj::models::PrinterSetting first);

}  // namespace qm::print

Q_DECLARE_METATYPE(qm::print::PrintProgressState)
