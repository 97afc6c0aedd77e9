// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "print_job/print_progress_bloc.h"

#include <QMetaObject>
#include <QStringList>
#include <random>

#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "print_job/blank_page_check.h"
#include "print_job/within.h"
#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/models/p_direction_rotate.h"
#include "ribbonjet/models/printer_disconnect_exception.h"

namespace qm::print {

using rj::enums::PrinterState;
using rj::enums::ProgressType;

namespace {

void log(const QString& line) {
    AppLogger::debug(QStringLiteral("🖨️ job: ") + line);
}

QString messageOf(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// Whether a failure was the printer going away or falling silent, not a refusal.
bool lostThePrinter(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const rj::models::PrinterDisconnectException&) {
        return true;
    } catch (const rj::commands::PrinterNotAnsweringException&) {
        return true;
    } catch (const rj::commands::RequestTimeoutException&) {
        return true;
    } catch (...) {
    }
    return false;
}

// What a printer's states ask of the user, the first trouble it reports in this order naming it.
QString troubleText(const rj::commands::PrinterStates& states) {
    auto has = [&](PrinterState s) {
        return std::find(states.begin(), states.end(), s) != states.end();
    };
    if (has(PrinterState::lidOpen)) {
        return l10n::translate(QStringLiteral("Printer status abnormal, please close the cover"));
    }
    if (has(PrinterState::outOfPaper)) {
        return l10n::translate(QStringLiteral("Printer status abnormal, please load paper"));
    }
    if (has(PrinterState::outOfVoltage)) {
        return l10n::translate(QStringLiteral("Printer status abnormal, please charge"));
    }
    return l10n::translate(QStringLiteral("Printer status abnormal"));
}

// A printer's own text shown in the dialog is cut to this length.
constexpr qsizetype kMaxReasonChars = 200;

bool isNotAnswering(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const rj::commands::RequestTimeoutException&) {
        return true;
    } catch (const rj::commands::PrinterNotAnsweringException&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

int PrintProgressBloc::settleDelayMs(qsizetype lastBytes) {
    const double k = static_cast<double>(lastBytes) / 1024.0;
    if (k < 1) return 200;
    if (k < 100) return 1000;
    return (static_cast<int>(k / 100) + 1) * 1000;
}

bool PrintProgressBloc::isPrintable(const rj::commands::PrinterStates& states) {
    return std::all_of(states.begin(), states.end(), [](PrinterState s) {
        return s == PrinterState::printing || s == PrinterState::normal;
    });
}

PrintProgressBloc::PrintProgressBloc(PrintTaskList tasks, Options options, QObject* parent)
    : QObject(parent), tasks_(std::move(tasks)), options_(std::move(options)) {
    state_.allTaskCount = 0;
    startTimer_ = Timer::singleShot(0, [this] {
        QCoro::Task<void> t = start();
        Q_UNUSED(t);
    });
}

PrintProgressBloc::~PrintProgressBloc() {
    *alive_ = false;
    closed_ = true;
}

void PrintProgressBloc::emitState(PrintProgressState s) {
    if (closed_) return;
    state_ = std::move(s);
    states_.add(state_);
    emit stateChanged(state_);
}

void PrintProgressBloc::publish(PrintProgressStateType type,
                                std::optional<rj::commands::PrinterStates> states,
                                const QString& message) {
    PrintProgressState s;
    s.kind = PrintProgressState::Kind::update;
    s.stateType = type;
    s.allTaskCount = allTaskCount();
    const bool ipp = currentIsIpp();
    // A printer may count more sheets than the job has (a test page, a reprint).
    s.currentTaskIndex = std::min(ipp ? apTaskIndex_ : sendTaskIndex_, allTaskCount());
    s.progress = ipp ? 100 : currentProgress_;
    s.printerStates = std::move(states);
    s.version = state_.version + 1;
    s.message = message;
    emitState(std::move(s));
}

bool PrintProgressBloc::currentIsIpp() const {
    const auto c = options_.connection ? options_.connection() : nullptr;
    return c && c->isIpp();
}

QCoro::Task<void> PrintProgressBloc::start() {
    if (options_.stopPrinterStateListening) options_.stopPrinterStateListening();
    if (tasks_.empty()) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const bool allowed = co_await waitForCanStartPrint();
    if (alive.expired() || closed_) co_return;
    if (!allowed) {
        if (startUnanswered_) {
            notifyErrorInPrint(notAnsweringText());
            co_return;
        }
        const QString failed = l10n::translate(QStringLiteral("Preparing the print failed"));
        notifyErrorInPrint(startRefusal_.isEmpty() ? failed
                                                   : failed + QLatin1Char('\n') + startRefusal_);
        co_return;
    }
    QCoro::Task<void> rendering = renderAhead();
    Q_UNUSED(rendering);
    if (currentIsIpp()) startListenCurrentPrintProgress();
    co_await startTaskAtIndex(0, true, 0, 0);
}

QCoro::Task<bool> PrintProgressBloc::waitForCanStartPrint() {
    const auto connection = options_.connection ? options_.connection() : nullptr;
    if (!connection || !connection->isIpp()) co_return true;
    const std::weak_ptr<bool> alive = alive_;
    publish(PrintProgressStateType::waitingStart);
    const std::int64_t startMs = Clock::current().monotonicMs();
    static thread_local std::mt19937 random(std::random_device{}());
    for (int attempt = 1; attempt <= kApStartAttempts; ++attempt) {
        startUnanswered_ = false;
        try {
            const bool ok = co_await connection->beforePrint(tasks_.at(0).printerSetting);
            if (alive.expired()) co_return false;
            if (!ok && Clock::current().monotonicMs() - startMs <= kApStartWindowMs) {
                throw std::runtime_error("Before print failed");
            }
            co_return ok;
        } catch (const rj::commands::IppRequestRefusedException& e) {
            // Asking again gets the same refusal: the printer's reason is shown at once.
            if (alive.expired()) co_return false;
            log(QStringLiteral("job start refused: ") + e.reason());
            startRefusal_ = e.reason();
            co_return false;
        } catch (...) {
            if (alive.expired()) co_return false;
            log(QStringLiteral("job start attempt %1 failed: ").arg(attempt) +
                messageOf(std::current_exception()));
            startUnanswered_ = lostThePrinter(std::current_exception());
        }
        if (attempt == kApStartAttempts) break;
        // Exponential back-off with some spread, at most a second.
        const double spread = std::uniform_real_distribution<double>(0.75, 1.25)(random);
        const auto pause =
            std::min<std::int64_t>(1000, std::int64_t(200.0 * double(1 << attempt) * spread));
        co_await delayMs(pause);
        if (alive.expired() || closed_) co_return false;
    }
    co_return false;
}

void PrintProgressBloc::startListenCurrentPrintProgress() {
    const auto connection = options_.connection ? options_.connection() : nullptr;
    const std::optional<int> jobId = connection ? connection->streamedJobId() : std::nullopt;
    if (!jobId) {
        AppLogger::warning(QStringLiteral(
            "🖨️ job: job id is null, cannot start listening for print progress"));
        notifyErrorInPrint(l10n::translate(QStringLiteral("Preparing the print failed")));
        return;
    }
    lastJobAnswerMs_ = Clock::current().monotonicMs();
    jobStateTimer_ = Timer::periodic(kJobStatePollMs, [this, id = *jobId] {
        if (closed_) {
            jobStateTimer_.cancel();
            return;
        }
        // One poll out at a time: a slow printer's answer is waited for, never joined by
        // another, and still counts when it comes.
        if (jobQueryOut_) {
            checkJobSilence();
            return;
        }
        QCoro::Task<void> t = pollJobState(id);
        Q_UNUSED(t);
    });
}

QCoro::Task<void> PrintProgressBloc::pollJobState(int jobId) {
    const std::weak_ptr<bool> alive = alive_;
    const auto connection = options_.connection ? options_.connection() : nullptr;
    if (!connection) {
        jobStateTimer_.cancel();
        onDisconnected();
        co_return;
    }
    std::optional<PrintJobConnection::JobState> answer;
    jobQueryOut_ = true;
    try {
        answer = co_await connection->getJobState(jobId);
    } catch (...) {
        if (alive.expired()) co_return;
        log(QStringLiteral("job poll failed: ") + messageOf(std::current_exception()));
    }
    if (alive.expired()) co_return;
    jobQueryOut_ = false;
    if (closed_ || finished_) co_return;
    if (!answer || !answer->state) {
        if (!options_.connection || !options_.connection()) {
            jobStateTimer_.cancel();
            onDisconnected();
            co_return;
        }
        checkJobSilence();
        co_return;
    }
    lastJobAnswerMs_ = Clock::current().monotonicMs();
    // Plain IPP printers keep no sheet count; the job's state alone says how it ends.
    if (answer->sheetsCompleted) apTaskIndex_ = *answer->sheetsCompleted;
    switch (*answer->state) {
        case rj::commands::IppJobState::processingStopped: {
            QCoro::Task<void> t = updateApPrinterState();
            Q_UNUSED(t);
            break;
        }
        case rj::commands::IppJobState::canceled:
        case rj::commands::IppJobState::aborted:
            notifyErrorInPrint(jobEndedText(*answer));
            break;
        case rj::commands::IppJobState::completed:
            // The printer finished the whole document.
            apTaskIndex_ = std::max(apTaskIndex_, allTaskCount());
            updatePrintProgress();
            break;
        default:
            updatePrintProgress();
    }
}

void PrintProgressBloc::checkJobSilence() {
    if (finished_ || closed_) return;
    if (Clock::current().monotonicMs() - lastJobAnswerMs_ < options_.jobSilentMs) return;
    jobStateTimer_.cancel();
    notifyErrorInPrint(notAnsweringText());
}

QString PrintProgressBloc::jobEndedText(const PrintJobConnection::JobState& status) const {
    QString text = status.state == rj::commands::IppJobState::canceled
                       ? l10n::translate(QStringLiteral("The printer cancelled the job"))
                       : l10n::translate(QStringLiteral("The printer aborted the job"));
    // The printer's own words: its message, else its reason keywords.
    QString reason = status.message.trimmed();
    if (reason.isEmpty()) {
        QStringList keywords;
        for (const QString& r : status.reasons) {
            if (!r.isEmpty() && r != u"none") keywords << r;
        }
        reason = keywords.join(QStringLiteral(", "));
    }
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason.left(kMaxReasonChars);
    return text + QLatin1Char('\n') + printedSoFar();
}

QCoro::Task<void> PrintProgressBloc::updateApPrinterState() {
    const std::weak_ptr<bool> alive = alive_;
    const auto connection = options_.connection ? options_.connection() : nullptr;
    if (!connection) co_return;
    std::optional<rj::commands::PrinterStates> states;
    try {
        states = co_await connection->getPrinterState();
    } catch (...) {
    }
    if (alive.expired() || !states || states->empty() || finished_) co_return;
    if (isPrintable(*states)) {
        updatePrintProgress();
    } else {
        publish(PrintProgressStateType::normal, *states);
    }
}

void PrintProgressBloc::updatePrintProgress() {
    publish();
    if (currentIsIpp() && apTaskIndex_ >= allTaskCount()) notifyPrintDone();
}

QCoro::Task<void> PrintProgressBloc::onPrintDone() {
    // An access-point printer prints the run once its document is complete.
    const auto connection = options_.connection ? options_.connection() : nullptr;
    if (!connection || !connection->isIpp()) co_return;
    try {
        co_await connection->afterPrint();
    } catch (...) {
        log(QStringLiteral("completing the job's document failed"));
    }
}

QCoro::Task<bool> PrintProgressBloc::waitForTurn(int index, bool needWaitPrinterState,
                                                 qsizetype lastBytes) {
    const std::weak_ptr<bool> alive = alive_;
    // The settle pause runs from the previous page's last byte, so it overlaps the printer's
    // confirmation of that page instead of following it.
    std::int64_t pause = settleDelayMs(lastBytes);
    if (lastByteMs_) {
        pause -= Clock::current().monotonicMs() - *lastByteMs_;
    }
    if (pause > 0) co_await delayMs(pause);
    if (alive.expired() || closed_) co_return false;
    if (needWaitPrinterState) {
        const bool ready = co_await waitingForPrinterCanPrint();
        if (alive.expired() || !ready) co_return false;
    }
    if (closed_) co_return false;
    sendTaskIndex_ = index;
    currentProgress_ = 0;
    publish();
    wakeRenderer();
    co_return true;
}

QCoro::Task<std::optional<PrintProgressBloc::DrawnPage>> PrintProgressBloc::drawPage(
    int index, std::optional<double> at) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<IpBaseItem> item = tasks_.at(index).imagePrintPreviewModel;
    const auto notDrawn = [this, index](const QString& detail) {
        // A page that cannot be rendered or dithered ends the job; the user reads the
        // catalogue's reason, the log the detail.
        AppLogger::warning(QStringLiteral("🖨️ job: page %1 not drawn").arg(index) + detail);
        notifyErrorInPrint(l10n::translate(QStringLiteral("The page could not be drawn")));
    };
    DrawnPage page;
    // A printer that would get the page resampled by more than a dot gets it drawn again at
    // its own resolution, as the byte languages get it at theirs; a page that needs nothing
    // of its drawing at the item's own dots is drawn only there.
    if (!at || !item->drawsAgainAlone()) {
        try {
            auto dithering = item->ditherResultAsync();
            page.image = co_await std::move(dithering);
        } catch (...) {
            if (alive.expired()) co_return std::nullopt;
            notDrawn(QStringLiteral(": ") + messageOf(std::current_exception()));
            co_return std::nullopt;
        }
        if (alive.expired()) co_return std::nullopt;
    }
    if (at) {
        std::optional<rj::dithers::ImageAfterDither> redrawn;
        try {
            auto drawing = item->ditherResultAtAsync(*at);
            redrawn = co_await std::move(drawing);
        } catch (...) {
            if (alive.expired()) co_return std::nullopt;
            notDrawn(QStringLiteral(" at %1 dots/mm: ").arg(*at) +
                     messageOf(std::current_exception()));
            co_return std::nullopt;
        }
        if (alive.expired() || closed_) co_return std::nullopt;
        if (redrawn) {
            page.image = std::move(*redrawn);
            page.onPaper.drawnAtDotsPerMm = *at;
        } else if (item->drawsAgainAlone()) {
            notDrawn(QStringLiteral(" at %1 dots/mm").arg(*at));
            co_return std::nullopt;
        }
    }
    page.onPaper.offset = item->printParams().printOffsetOnPaperInMM;
    page.onPaper.size = item->printParams().printSizeOnPaperInMM;
    page.onPaper.ditherAlg = std::make_shared<rj::dithers::StandardDither>(128);
    co_return page;
}

QCoro::Task<std::optional<qsizetype>> PrintProgressBloc::sendPage(
    int index, std::shared_ptr<PrintJobConnection> connection, DrawnPage page) {
    const std::weak_ptr<bool> alive = alive_;
    const PrintTaskModel task = tasks_.at(index);
    confirmsNoPage_ = confirmsNoPage_ || !connection->hasStateQuery();
    if (options_.saveImageOnPrint && options_.saveImage) options_.saveImage(page.image);
    const Stream<rj::commands::ProgressInPrint> progress =
        connection->printSizeFitDotsBytes(page.image, page.onPaper, task.printerSetting,
                                          rj::models::toPrintRotateType(task.directionType));
    // The connection has what it sends: the runner lets go of its share of the page.
    page.image = rj::dithers::ImageAfterDither();
    connection.reset();

    Pending<void> ended;
    std::optional<qsizetype> sent;
    std::exception_ptr failure;
    StreamSubscription subscription = progress.listen(
        [this, alive, &sent, index](const rj::commands::ProgressInPrint& p) {
            // A transfer under way when the dialog closed runs on after the runner is gone.
            if (alive.expired()) return;
            switch (p.type) {
                case ProgressType::compress:
                    currentProgress_ = p.progress / 3;
                    break;
                case ProgressType::dither:
                    currentProgress_ = 100.0 / 3 + p.progress / 3;
                    break;
                case ProgressType::writeToPrinter:
                    currentProgress_ = 200.0 / 3 + p.progress / 3;
                    lastByteMs_ = Clock::current().monotonicMs();
                    if (p.progress >= 100) sentCount_ = std::max(sentCount_, index + 1);
                    break;
            }
            if (p.totalLength) sent = *p.totalLength;
            publish();
        },
        [&failure](std::exception_ptr e) { failure = e; },
        [ended]() mutable { znCompleteSafe(ended); });
    co_await ended;
    if (alive.expired()) co_return std::nullopt;
    if (failure) std::rethrow_exception(failure);
    co_return sent.value_or(0);
}

void PrintProgressBloc::pageNotPrinted(int index, int repeats, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const rj::models::PrinterDisconnectException&) {
        onDisconnected();
    } catch (const rj::commands::ApPrinterPrintJobFailed&) {
        // The printer refused the page; it is sent again a few times, then the job fails.
        if (repeats < kMaxApRepeats) {
            QMetaObject::invokeMethod(
                this,
                [this, index, repeats] {
                    QCoro::Task<void> t = startTaskAtIndex(index, false, 0, repeats + 1);
                    Q_UNUSED(t);
                },
                Qt::QueuedConnection);
        } else {
            AppLogger::warning(QStringLiteral("🖨️ job: page %1 refused %2 times")
                                   .arg(index)
                                   .arg(repeats + 1));
            notifyErrorInPrint(l10n::translate(
                QStringLiteral("Print failed, please check the printer connection")));
        }
    } catch (const rj::commands::BlankPageException& e) {
        AppLogger::warning(QStringLiteral("🖨️ job: page %1: ").arg(index) + e.message());
        notifyErrorInPrint(blankPageText() + QLatin1Char('\n') + printedSoFar());
    } catch (const rj::commands::PrinterStateException& e) {
        // The page was not printed: the job ends saying why and how many were.
        notifyErrorInPrint(troubleText(e.states()) + QLatin1Char('\n') + printedSoFar(true));
    } catch (...) {
        if (isNotAnswering(failure)) {
            notifyErrorInPrint(notAnsweringText());
            return;
        }
        AppLogger::warning(QStringLiteral("🖨️ job: page %1 not sent: ").arg(index) +
                           messageOf(failure));
        notifyErrorInPrint(
            l10n::translate(QStringLiteral("Print failed, please check the printer connection")));
    }
}

void PrintProgressBloc::pagePrinted(int index, qsizetype bytes) {
    // The stream ends only once the printer has shown it got the whole page.
    printedCount_ = std::max(printedCount_, index + 1);
    // Pages before the next task are never rendered again for this job.
    renderFrom_ = std::max(renderFrom_, index + 1);
    releaseAfterLastCopy(index);
    wakeRenderer();
    if (errorOccurred_) return;
    if (index + 1 < allTaskCount()) {
        if (closed_) return;
        QMetaObject::invokeMethod(
            this,
            [this, index, bytes] {
                QCoro::Task<void> t = startTaskAtIndex(index + 1, true, bytes, 0);
                Q_UNUSED(t);
            },
            Qt::QueuedConnection);
    } else {
        QCoro::Task<void> finishing = onPrintDone();
        Q_UNUSED(finishing);
        if (!currentIsIpp()) notifyPrintDone();
    }
}

QCoro::Task<void> PrintProgressBloc::startTaskAtIndex(int index, bool needWaitPrinterState,
                                                      qsizetype lastBytes, int repeats) {
    if (index < 0 || index >= allTaskCount()) co_return;
    const std::weak_ptr<bool> alive = alive_;
    auto waiting = waitForTurn(index, needWaitPrinterState, lastBytes);
    if (!co_await std::move(waiting)) co_return;
    // The task's one connection: its dots decide the drawing, and it sends the page. Held
    // while the page is drawn, it is used only while the printer is still linked.
    std::shared_ptr<PrintJobConnection> connection =
        options_.connection ? options_.connection() : nullptr;
    if (!connection) {
        onDisconnected();
        co_return;
    }
    const std::optional<double> at = connection->pageDotsPerMm(tasks_.at(index).printerSetting);
    auto drawing = drawPage(index, at);
    std::optional<DrawnPage> page = co_await std::move(drawing);
    if (!page || alive.expired() || closed_) co_return;
    const IpBaseItem& item = *tasks_.at(index).imagePrintPreviewModel;
    if (const std::optional<QString> blank = blankPageFault(item, page->image)) {
        AppLogger::warning(QStringLiteral("🖨️ job: page %1 not sent: ").arg(index) + *blank);
        notifyErrorInPrint(blankPageText() + QLatin1Char('\n') + printedSoFar());
        co_return;
    }
    if (!options_.connection || !options_.connection()) {
        onDisconnected();
        co_return;
    }
    std::optional<qsizetype> sent;
    std::exception_ptr failure;
    try {
        auto sending = sendPage(index, std::move(connection), std::move(*page));
        sent = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (failure) {
        pageNotPrinted(index, repeats, failure);
        co_return;
    }
    if (!sent) co_return;
    pagePrinted(index, *sent);
}

void PrintProgressBloc::releaseAfterLastCopy(int index) {
    // The preview holds its items too; a later request draws the page again. A copy among the
    // pages ahead keeps the page.
    tasks_.release(index, options_.renderAhead);
}

QCoro::Task<bool> PrintProgressBloc::waitingForPrinterCanPrint() {
    const std::weak_ptr<bool> alive = alive_;
    {
        const auto connection = options_.connection ? options_.connection() : nullptr;
        if (!connection) {
            onDisconnected();
            co_return false;
        }
        // An access-point model, and a printer language without a state query, print at once.
        if (connection->templateListsWifiAp() || !connection->hasStateQuery()) co_return true;
    }
    const std::int64_t startMs = Clock::current().monotonicMs();
    int errors = 0;
    // One query out at a time: one that takes longer than the wait's second is waited on
    // again, never joined by another, so a slow printer's answer is still heard.
    using Answer = std::optional<rj::commands::PrinterStates>;
    std::optional<Pending<Answer>> asked;
    while (true) {
        bool disconnected = false;
        bool failed = false;
        bool silent = false;
        try {
            auto connection = options_.connection ? options_.connection() : nullptr;
            if (!connection) throw rj::models::PrinterDisconnectException();
            if (!asked) {
                asked = Pending<Answer>();
                auto relay = [](std::shared_ptr<PrintJobConnection> c,
                                Pending<Answer> out) -> QCoro::Task<void> {
                    try {
                        Answer a = co_await c->getPrinterState();
                        znCompleteSafe(out, std::move(a));
                    } catch (...) {
                        znCompleteErrorSafe(out, std::current_exception());
                    }
                }(connection, *asked);
                Q_UNUSED(relay);
            }
            const Pending<Answer> current = *asked;
            std::optional<Answer> answer;
            try {
                answer = co_await within(current.wait(), kStateQueryMs);
            } catch (...) {
                asked.reset();
                throw;
            }
            if (current.isCompleted()) asked.reset();
            if (alive.expired()) co_return false;
            const rj::commands::PrinterStates states =
                answer && *answer ? **answer : rj::commands::PrinterStates{};
            log(QStringLiteral("%1 states at %2 ms")
                    .arg(states.size())
                    .arg(Clock::current().monotonicMs() - startMs));
            if (!options_.connection || !options_.connection()) {
                throw rj::models::PrinterDisconnectException();
            }
            if (closed_) co_return false;
            if (!states.empty() && isPrintable(states)) co_return true;
            if (Clock::current().monotonicMs() - startMs >= options_.neverReadyMs) {
                // Nobody is at the printer: the job ends rather than ask for ever.
                notifyErrorInPrint(
                    l10n::translate(QStringLiteral("The printer did not get ready")));
                co_return false;
            }
            if (!states.empty()) {
                publish(PrintProgressStateType::normal, states);
                errors = 0;
            } else if (Clock::current().monotonicMs() - startMs >= kShowMissingStateAfterMs) {
                publish(PrintProgressStateType::normal, rj::commands::PrinterStates{});
            }
        } catch (const rj::models::PrinterDisconnectException&) {
            disconnected = true;
        } catch (...) {
            if (alive.expired()) co_return false;
            log(QStringLiteral("state query failed (%1 before): ").arg(errors) +
                messageOf(std::current_exception()));
            if (!options_.connection || !options_.connection()) {
                disconnected = true;
            } else if (isNotAnswering(std::current_exception())) {
                silent = true;
            } else {
                failed = true;
            }
        }
        if (alive.expired()) co_return false;
        if (disconnected) {
            onDisconnected();
            co_return false;
        }
        if (silent) {
            // The link is up but the printer let a whole query time pass without a word.
            notifyErrorInPrint(notAnsweringText());
            co_return false;
        }
        if (failed && ++errors > kMaxStateErrors) {
            notifyErrorInPrint(l10n::translate(QStringLiteral("Printer status abnormal")));
            co_return false;
        }
        co_await delayMs(currentIsIpp() ? 1000 : kStatePauseMs);
        if (alive.expired() || closed_) co_return false;
    }
}

QCoro::Task<void> PrintProgressBloc::renderAhead() {
    const std::weak_ptr<bool> alive = alive_;
    while (!closed_ && !aheadFailed_) {
        // Every page not yet rendered among the next few distinct pages starts now, each made
        // 1-bit, and drawn again where the printer takes other dots, as the sender will send it:
        // they draw side by side, and the sender joins the drawing of the page it reaches.
        std::vector<const IpBaseItem*> seen;
        // What the pages ahead hold once drawn: the next page to send is always drawn, each
        // further one while the pages ahead stay within the job's bytes.
        qint64 held = 0;
        const std::shared_ptr<PrintJobConnection> connection =
            options_.connection ? options_.connection() : nullptr;
        for (int i = renderFrom_; i < tasks_.size(); ++i) {
            const PrintTaskModel& task = tasks_.at(i);
            const auto& item = task.imagePrintPreviewModel;
            if (std::find(seen.begin(), seen.end(), item.get()) != seen.end()) continue;
            if (static_cast<int>(seen.size()) >= options_.renderAhead) break;
            const std::optional<double> at =
                connection ? connection->pageDotsPerMm(task.printerSetting) : std::nullopt;
            const qint64 bytes = item->drawnBytesAt(at);
            if (!seen.empty() && held + bytes > options_.renderAheadBytes) break;
            held += bytes;
            seen.push_back(item.get());
            const bool ownDots =
                !(at && item->drawsAgainAlone()) && !item->isDitherDone() && !item->isDithering();
            const bool printerDots = at && item->wantsDrawingAt(*at);
            if (ownDots || printerDots) {
                QCoro::Task<void> drawing =
                    drawAhead(item, ownDots, printerDots ? at : std::nullopt);
                Q_UNUSED(drawing);
            }
        }
        if (renderFrom_ >= tasks_.size()) break;
        const Pending<void> wake = renderWake_;
        co_await wake;
        if (alive.expired()) co_return;
    }
    log(QStringLiteral("rendering finished"));
}

QCoro::Task<void> PrintProgressBloc::drawAhead(std::shared_ptr<IpBaseItem> item, bool ownDots,
                                               std::optional<double> at) {
    const std::weak_ptr<bool> alive = alive_;
    try {
        if (ownDots) {
            auto dithering = item->ditherResultAsync();
            co_await std::move(dithering);
        }
        if (alive.expired() || closed_) co_return;
        if (at && item->wantsDrawingAt(*at)) {
            auto drawing = item->ditherResultAtAsync(*at);
            co_await std::move(drawing);
        }
    } catch (...) {
        // The sender reports the failure when it reaches the page; nothing more is drawn
        // ahead, so a page that fails is not tried again and again.
        if (alive.expired()) co_return;
        aheadFailed_ = true;
    }
    if (alive.expired()) co_return;
    wakeRenderer();
}

void PrintProgressBloc::wakeRenderer() {
    Pending<void> old = renderWake_;
    renderWake_ = Pending<void>();
    znCompleteSafe(old);
}

void PrintProgressBloc::notifyPrintDone() {
    if (errorOccurred_ || finished_) return;
    finished_ = true;
    jobStateTimer_.cancel();
    publish(PrintProgressStateType::done);
    schedulePanelClose();
}

void PrintProgressBloc::notifyErrorInPrint(const QString& message) {
    if (finished_) return;
    finished_ = true;
    jobStateTimer_.cancel();
    errorOccurred_ = true;
    publish(PrintProgressStateType::failed, std::nullopt, message);
    schedulePanelClose();
}

void PrintProgressBloc::onDisconnected() {
    if (finished_) return;
    finished_ = true;
    jobStateTimer_.cancel();
    errorOccurred_ = true;
    PrintProgressState marker;
    marker.kind = PrintProgressState::Kind::disconnected;
    emitState(marker);
    const int printed = std::min(confirmedCount(), allTaskCount());
    // A label whose bytes all went out may have printed: the words say it was not confirmed.
    const QString message =
        std::min(sentCount_, allTaskCount()) > printed
            ? l10n::translate(QStringLiteral("The printer was disconnected")) + QLatin1Char('\n') +
                  printedSoFar()
            : l10n::fillPlaceholders(
                  l10n::translate(QStringLiteral("Disconnected: %s of %s labels printed")),
                  {printed, allTaskCount()});
    publish(PrintProgressStateType::failed, std::nullopt, message);
    schedulePanelClose();
}

int PrintProgressBloc::confirmedCount() const {
    // A network printer confirms by its sheet count; a byte language page by page, save one
    // without a state query: a page whose bytes left while the link stood may still be lost
    // with the link, so its pages are only ever sent.
    if (currentIsIpp()) return apTaskIndex_;
    return confirmsNoPage_ ? 0 : printedCount_;
}

QString PrintProgressBloc::printedSoFar(bool certain) const {
    const int all = allTaskCount();
    const int confirmed = std::min(confirmedCount(), all);
    const int sent = certain ? confirmed : std::clamp(sentCount_, confirmed, all);
    if (sent == confirmed) {
        return l10n::fillPlaceholders(l10n::translate(QStringLiteral("%s of %s labels printed")),
                                      {confirmed, all});
    }
    if (sent == confirmed + 1) {
        return l10n::fillPlaceholders(
            l10n::translate(QStringLiteral("%s of %s labels confirmed printed; label %s was sent, "
                                           "the printer did not confirm it")),
            {confirmed, all, confirmed + 1});
    }
    return l10n::fillPlaceholders(
        l10n::translate(QStringLiteral("%s of %s labels confirmed printed; labels %s to %s were "
                                       "sent, the printer did not confirm them")),
        {confirmed, all, confirmed + 1, sent});
}

QString PrintProgressBloc::notAnsweringText() const {
    return l10n::translate(QStringLiteral("The printer is not answering")) + QLatin1Char('\n') +
           printedSoFar();
}

void PrintProgressBloc::schedulePanelClose() {
    closeTimer_ = Timer::singleShot(kClosePanelAfterMs, [this] {
        if (closed_) return;
        PrintProgressState marker;
        marker.kind = PrintProgressState::Kind::needClose;
        emitState(marker);
    });
}

void PrintProgressBloc::cancel() {
    // For a printer language job closing the dialog is enough: the transfer in progress runs
    // to its end and no further task starts. An access-point job is cancelled on the printer.
    log(QStringLiteral("cancelled"));
    const auto connection = options_.connection ? options_.connection() : nullptr;
    if (!connection || !connection->isIpp()) return;
    if (const std::optional<int> id = connection->streamedJobId()) {
        if (cancelSentFor_ == id) return;
        cancelSentFor_ = id;
        auto cancelling = [](std::shared_ptr<PrintJobConnection> c, int job) -> QCoro::Task<void> {
            try {
                co_await c->cancelPrintJobInAp(job);
            } catch (...) {
            }
        }(connection, *id);
        Q_UNUSED(cancelling);
    }
}

QCoro::Task<void> PrintProgressBloc::close() {
    if (closed_) co_return;
    closed_ = true;
    closeTimer_.cancel();
    jobStateTimer_.cancel();
    wakeRenderer();
    const auto connection = options_.connection ? options_.connection() : nullptr;
    if (!connection) co_return;
    try {
        if (!connection->isIpp()) {
            co_await connection->afterPrint();
        } else if (!connection->hasSendDocumentDoneInAp()) {
            // A run left open is completed and then cancelled on the printer.
            co_await connection->afterPrint();
            const std::optional<int> id = connection->streamedJobId();
            if (id && cancelSentFor_ != id) {
                cancelSentFor_ = id;
                co_await connection->cancelPrintJobInAp(*id);
            }
        }
    } catch (...) {
        log(QStringLiteral("end-of-job commands failed"));
    }
}

QCoro::Task<std::optional<QString>> checkPrinterBeforeJob(ConnectionSource source,
                                                          rj::models::PrinterSetting first) {
    const QString restart = l10n::translate(QStringLiteral(
        "Printer status abnormal, please turn off the printer and turn it back on after 10 "
        "seconds"));
    const auto connection = source ? source() : nullptr;
    // Refused before the first byte: not even the state query goes out.
    if (connection && !connection->canPrint()) {
        co_return l10n::translate(QStringLiteral("Printing on this printer is not supported"));
    }
    if (connection && connection->hasStateQuery()) {
        rj::commands::PrinterStates states;
        try {
            const auto answer = co_await within(connection->getPrinterState(), 5000);
            if (answer && *answer) states = **answer;
        } catch (const rj::commands::IppDialectUnsupportedException&) {
            co_return l10n::translate(QStringLiteral(
                "This printer speaks neither standard IPP nor the label printers' IPP"));
        } catch (...) {
            states.clear();
        }
        auto has = [&](PrinterState s) {
            return std::find(states.begin(), states.end(), s) != states.end();
        };
        if (!has(PrinterState::normal) && !has(PrinterState::printing)) {
            const bool named = has(PrinterState::lidOpen) || has(PrinterState::outOfPaper) ||
                               has(PrinterState::outOfVoltage);
            co_return named ? troubleText(states) : restart;
        }
    } else if (!connection) {
        co_return restart;
    }
    // An access-point printer opens its job when the run starts.
    if (connection->isIpp()) co_return std::nullopt;
    bool ok = false;
    try {
        ok = co_await connection->beforePrint(std::move(first));
    } catch (...) {
        ok = false;
    }
    if (!ok) co_return restart;
    co_return std::nullopt;
}

}  // namespace qm::print

#include "moc_print_progress_bloc.cpp"
