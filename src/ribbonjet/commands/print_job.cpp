// The print job: one dithered image rotated for the head, packed into rows, placed on the
// canvas, framed by the language's steps and written under the write lock.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cmath>

#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/commands/printer_commands.h"
#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/isa/tessel/tessel.h"
#include "ribbonjet/isa/tessel/tessel_records.h"
#include "ribbonjet/isa/value_replace.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet/isa/vtl/vtl_canvas_util.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/printer_info_template/printer_device_model_ext.h"

namespace rj::commands {

using enums::DeviceISA;
using enums::ProgressType;
using models::PrintRotateType;
using models::RJLogger;

namespace {

// Rounds to the nearest dot, halves away from zero, so a negative offset mirrors a positive one:
// at 8 dots per mm, 1.3 mm is 10.4 and gives 10, and -1.3 mm gives -10. The first argument is dots
// per millimetre, not per inch.
int mmToDotsWithDpi(double dotsPerMM, double mm) {
    return int(std::lround(mm * dotsPerMM));
}

// Whole dots a length needs; a product like 50 x 8 must not become 401 through rounding.
int ceilDots(double mm, double dotsPerMM) {
    return int(std::ceil(mm * dotsPerMM - 1e-9));
}

// Adds quarter turns modulo 4, which works only while the enumerators count quarter turns from 0
// to 3 in order. rotate270 turned by 2 gives (3 + 2) % 4 = 1, rotate90. Pass no negative count:
// the remainder would be negative too.
PrintRotateType turn(PrintRotateType r, int quarters) {
    return PrintRotateType((int(r) + quarters) % 4);
}

// Milliseconds from the same clock that notifyDataHandler reads, so the send times kept by a job
// can be subtracted from the time of a report.
qint64 nowMs() {
    return qm::Clock::current().nowMicros() / 1000;
}

}  // namespace

enums::PrinterHeadDirection PrinterCommands::headDirection() const {
    return printerTemplate().fields().headDirection;
}

int PrinterCommands::dotsPerMM() const {
    return printerTemplate().fields().dotsPerMM;
}

// Both corrections add up. A reversed head gives a half turn and type "0.5" a further quarter, so
// a printer with both prints a requested rotate90 as (1 + 2 + 1) % 4 = 0, rotate0.
PrintRotateType PrinterCommands::getDeviceRotateType(PrintRotateType requested) const {
    PrintRotateType r = requested;
    if (headDirection() == enums::PrinterHeadDirection::reverse) r = turn(r, 2);
    if (printerTemplate().fields().type == QLatin1String("0.5")) r = turn(r, 1);
    return r;
}

// Starts the job and returns its stream without waiting for the print; progress, errors and the
// end all arrive through the stream. The job works on its own copy of the image because it
// replaces the pixels when it rotates them.
qm::Stream<ProgressInPrint> PrinterCommands::printSizeFitDotsBytes(
    const dithers::ImageAfterDither& image, const dithers::ImageOnPaperSetting& onPaper,
    const models::PrinterSetting& setting, PrintRotateType rotation) {
    qm::StreamController<ProgressInPrint> out;
    out.add({ProgressType::compress, 0, std::nullopt});
    runPrintJob(image.copy(), onPaper.offset, setting, getDeviceRotateType(rotation), out);
    return out.stream();
}

// Finds the canvas size and the image's corner in dots, for a page already turned to the device
// direction. w0 and h0 must be the image size before rotation, because the switch swaps the two
// sides itself for the quarter turns.
PrinterCommands::PagePlacement PrinterCommands::placeOnPage(const models::PrinterSetting& setting,
                                                            PrintRotateType device,
                                                            QPointF offsetMm, double d, int w0,
                                                            int h0) {
    PagePlacement at;
    const QSizeF page = setting.rotatedPageSize(device);
    at.W = ceilDots(page.width(), d);
    at.H = ceilDots(page.height(), d);
    const int ox = mmToDotsWithDpi(d, offsetMm.x());
    const int oy = mmToDotsWithDpi(d, offsetMm.y());
    // The image is turned a half turn beyond `device`, so offsets count from the opposite edge for
    // rotate0 and directly for rotate180. Take rotate0 on 50 x 30 mm at 8 dots per mm, with
    // offsets of 2 and 1 mm and a 100 x 50 image: x = 400 - 16 - 100 = 284 and y = 240 - 8 - 50 =
    // 182.
    switch (device) {
        case PrintRotateType::rotate0:
            at.x = at.W - ox - w0;
            at.y = at.H - oy - h0;
            break;
        case PrintRotateType::rotate90:
            // After a quarter turn the image's height lies across the page, so h0 is subtracted
            // from the width and the two offsets change places.
            at.x = at.W - oy - h0;
            at.y = ox;
            break;
        case PrintRotateType::rotate180:
            at.x = ox;
            at.y = oy;
            break;
        case PrintRotateType::rotate270:
            at.x = oy;
            at.y = at.H - ox - w0;
            break;
    }
    // The references are only converted here and are not added to x and y. They travel separately
    // to the canvas fit, the job and beforeEveryPrint; adding them here as well would shift the
    // image twice.
    at.xRef = mmToDotsWithDpi(d, setting.xReference);
    at.yRef = mmToDotsWithDpi(d, setting.yReference);
    return at;
}

// Decides in order: a substitution that rules compression out, then the template's own flag for
// other models, and the firmware version only for the KV33 models. Only that last case may have to
// ask the printer.
QCoro::Task<bool> PrinterCommands::shouldCompress() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    using templates::LocalSupportPrinter;
    namespace ext = templates::PrinterDeviceModelPaperExt;
    // A substitution this build cannot apply needs uncompressed data, which takes none.
    const auto& substitution = printerTemplate().fields().valueReplaceUtil;
    if (!isa::ValueReplaceExt::allowsCompression(substitution)) {
        RJLogger::t(QStringLiteral("byte substitution not known: image sent uncompressed"));
        co_return false;
    }
    if (!ext::isPrinterType(device_, LocalSupportPrinter::KV33) &&
        !ext::isPrinterType(device_, LocalSupportPrinter::KV33_QX)) {
        co_return printerTemplate().fields().canzip;
    }
    // Older firmware of this model cannot inflate: ask once when the version is not known.
    if (!firmware_.hasVersion()) {
        // A failed version query does not fail the print. The version stays unknown, the test
        // below gives false, and the image goes out uncompressed.
        try {
            co_await getFirmwareVersion();
        } catch (const std::exception& e) {
            RJLogger::w(QString::fromStdString(e.what()));
        }
    }
    // The comparison is strict: 1.3.0 itself gets uncompressed data, and 1.3.1 is the first
    // version to get compressed data.
    const bool compress = firmware_.hasVersion() && firmware_.isVersionGreaterThan("1.3.0");
    RJLogger::t(QStringLiteral("KV33 版本号 >= 1.3.1 : ") +
                (compress ? QStringLiteral("true") : QStringLiteral("false")));
    co_return compress;
}

// Runs in four stages: prepare the image, write it, take the after-print step, confirm the page.
// The arguments are taken by value because the coroutine outlives the call that started it. Each
// co_return in the body first closes `out`, so a listener is not left waiting; keep that when
// adding an exit.
QCoro::Task<void> PrinterCommands::runPrintJob(dithers::ImageAfterDither image, QPointF offsetMm,
                                               models::PrinterSetting setting,
                                               PrintRotateType device,
                                               qm::StreamController<ProgressInPrint> out) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    // Yields once to the event loop, so that printSizeFitDotsBytes can return the stream and the
    // caller can start to listen before the job reports anything itself.
    co_await qm::delayMs(0);

    // Tessel printers take no image data: refused before a single byte goes out.
    if (isTesselPrinter()) {
        RJLogger::e(QStringLiteral("打印失败: Tessel"));
        out.addError(PrintNotSupportedException());
        out.close();
        co_return;
    }
    const int d = dotsPerMM();
    // Taken before the rotation, since setMat below changes what image.width() and image.height()
    // return. placeOnPage needs these old sizes, while the canvas fit needs the new ones.
    const int w0 = image.width();
    const int h0 = image.height();
    isa::PrintImageJob job;
    try {
        if (w0 <= 0 || h0 <= 0) throw BlankPageException(QStringLiteral("the page has no dots"));
        // Remembered so that a page that was blank from the start can be told from one that loses
        // its dots during placement. Only the second is refused below.
        const bool inked = dithers::BinaryUtil::hasDarkDot(image.mat());
        // rotate180 needs no work: the further half turn makes (2 + 2) % 4 = 0. The other
        // directions do turn, for example rotate90 by (1 + 2) % 4 = 3 quarters.
        if (device != PrintRotateType::rotate180) {
            out.add({ProgressType::compress, 50, std::nullopt});
            // The rows go out bottom first: the image is turned a further half turn.
            const PrintRotateType by = turn(device, 2);
            cv::Mat source = image.mat();
            cv::Mat rotated = co_await dithers::CvImageUtils::rotateImageAsync(source, by);
            image.setMat(rotated);
        }
        out.add({ProgressType::compress, 100, std::nullopt});
        out.add({ProgressType::dither, 0, std::nullopt});
        const QByteArray packed = co_await image.potsBytes();
        out.add({ProgressType::dither, 100, std::nullopt});
        out.add({ProgressType::writeToPrinter, 0, std::nullopt});

        const PagePlacement at = placeOnPage(setting, device, offsetMm, d, w0, h0);
        const int W = at.W;
        const int H = at.H;
        const int x = at.x;
        const int y = at.y;
        const bool compress = co_await shouldCompress();
        const int xRef = at.xRef;
        const int yRef = at.yRef;
        // The fit may change the canvas, position, image size and bytes together. From here on
        // only the values in `fit` describe the job; mixing them with W, H, x or y could pair
        // bytes with a size they do not have.
        const isa::VtlCanvasUtil::CanvasInfo fit = isa::VtlCanvasUtil::getValidCanvasInfo(
            QPoint(x, y), packed, QSize(W, H), printerTemplate(), QPoint(xRef, yRef),
            QSize(image.width(), image.height()));
        if (inked && !dithers::BinaryUtil::hasDarkDot(fit.bytes))
            throw BlankPageException(QStringLiteral("the label's dots were lost on the way"));

        // Has to finish before this job takes the write lock, because the preparing commands go
        // through writeAndFlush, which takes that same lock for each write.
        const bool ready =
            co_await beforeEveryPrint(fit.canvasSize.width(), fit.position.x(), fit.position.y(),
                                      xRef, yRef, fit.imageSize.width(), fit.bytes.size());
        if (!ready) {
            RJLogger::e(QStringLiteral("打印的前置任务失败"));
            out.addError(CommandException(QStringLiteral("task before print failed")));
            out.close();
            co_return;
        }
        job.canvasWidth = fit.canvasSize.width();
        job.canvasHeight = fit.canvasSize.height();
        job.bytes = fit.bytes;
        job.imageWidth = fit.imageSize.width();
        job.imageHeight = fit.imageSize.height();
        job.compress = compress;
        job.dotsPerMM = d;
        job.x = fit.position.x();
        job.y = fit.position.y();
        job.setting = setting;
        job.xReference = xRef;
        job.yReference = yRef;
        // The substitution is handed over only with compressed data; otherwise job.valueReplace
        // keeps its default.
        if (compress) job.valueReplace = printerTemplate().fields().valueReplaceUtil;
    } catch (...) {
        out.addError(std::current_exception());
        out.close();
        co_return;
    }

    // Watched from before the first byte: a page report or a dropped link may come at any
    // time during the write.
    const std::uint64_t page = ++pageOrdinal_;
    // onPageReport credits each report to the oldest entry, so pages must be queued in the order
    // in which they are written.
    awaitingReport_.push_back(page);
    // A printer that never reports pages keeps no long list of them.
    while (awaitingReport_.size() > 16) awaitingReport_.pop_front();
    // Holds its subscriptions until the job returns. Events that arrive during the write are kept
    // as flags, which confirmPagePrinted reads later.
    PageWatch watch(connector_, pageReported_.stream(), page);
    std::exception_ptr failure;

    // A language whose image command asks something back (the auto-dotted read-back of older
    // TSPL printers): its answer is awaited as a request of its own, so that it never passes
    // for the answer of the state query that follows.
    std::optional<isa::ResponseMatcher> imageAnswer;
    // A language that throws here, or whose matcher has no acceptance test, counts as one whose
    // image command has no answer; the job then skips the whole request part.
    try {
        isa::ResponseMatcher m = language()->setAutoDottedResponseHelper();
        if (m.hasAcceptanceTest()) imageAnswer = std::move(m);
    } catch (...) {
    }
    std::optional<qm::AsyncMutex::Guard> requestGuard;
    qm::Pending<QByteArray> answered;
    std::uint64_t answerId = 0;
    if (imageAnswer) {
        // The request lock is taken before the write lock, in the same order as in
        // writeDataWithResponse. The reverse order could leave two coroutines each waiting for the
        // other's lock.
        requestGuard.emplace(co_await requestLock_.lock());
        // Must come before waiting_ is filled below, since it uses that slot itself to catch a
        // late answer.
        co_await dropOwedAnswer();
        buffer_.clear();
        answerId = ++nextRequestId_;
        // Set before the first byte is written, because the answer may arrive while the write is
        // still being reported; with no slot filled, parseReadData would drop it.
        waiting_ = Waiting{answered, *imageAnswer, {}, answerId};
    }
    {
        // The lock covers building and writing the command, so no other command can slip in
        // between its bytes. The block ends before the answer is awaited, which frees the line for
        // the steps that follow.
        qm::AsyncMutex::Guard guard = co_await writeLock_.lock();
        try {
            const std::shared_ptr<isa::BaseISA> lang = language();
            QCoro::Task<QByteArray> building = lang->getPrintImage_CMD(job);
            const QByteArray command = co_await std::move(building);
            const qint64 start = nowMs();
            RJLogger::t(QStringLiteral("打印数据长度: ") + QString::number(command.size()) +
                        QStringLiteral(" 开始时间: ") + QString::number(start));
            const qsizetype total = command.size();
            qm::Pending<void> ended;
            // The callbacks hold copies of `out` and `ended`, and `written` stays in scope across
            // the co_await, so the subscription lives until the stream has ended or failed.
            qm::StreamSubscription written = connector_->writeToDevice(command).listen(
                [out, total](const double& p) mutable {
                    out.add({ProgressType::writeToPrinter, p, total});
                },
                [ended](std::exception_ptr e) mutable { qm::znCompleteErrorSafe(ended, e); },
                [ended]() mutable { qm::znCompleteSafe(ended); });
            // Rethrows an error of the write stream, which the handlers below keep in `failure`.
            // The answer slot and the page entry can then be cleaned up before the error is sent
            // out.
            co_await ended;
            const qint64 end = nowMs();
            sendTimes_[0] = end;
            RJLogger::t(QStringLiteral("打印数据发送完成: ") + QString::number(total) +
                        QStringLiteral(" 耗时: ") + QString::number(end - start) +
                        QStringLiteral(" ms"));
        } catch (const std::exception& e) {
            RJLogger::e(QStringLiteral("打印失败: ") + QString::fromStdString(e.what()));
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (imageAnswer) {
        if (!failure) {
            // The clock for the answer starts only once the write has ended, so a long image does
            // not use up the answer's time.
            qm::Timer timer = qm::Timer::singleShot(kDefaultTimeoutMs, [answered]() mutable {
                qm::znCompleteErrorSafe(answered,
                                        RequestTimeoutException(QStringLiteral("answer")));
            });
            try {
                co_await answered;
            } catch (...) {
                // The answer may still come late. Noting it as owed lets the next request collect
                // and drop it instead of taking it for its own.
                owed_ = Owed{*imageAnswer, qm::Clock::current().monotonicMs() + kLateAnswerGraceMs};
                failure = std::make_exception_ptr(PrinterNotAnsweringException());
            }
        }
        // The id check clears only this job's own slot and leaves one that another request may
        // have filled since.
        if (waiting_ && waiting_->id == answerId) waiting_.reset();
        // Later steps may send requests through writeDataWithResponse, which waits for this same
        // lock, so it cannot be held until the end of the job.
        requestGuard.reset();
    }
    if (failure) {
        // A page that failed leaves the queue; otherwise the next page's report would be credited
        // to this one and the next job would wait in vain.
        std::erase(awaitingReport_, page);
        if (watch.linkLost())
            failure = std::make_exception_ptr(models::PrinterDisconnectException());
        out.addError(failure);
        out.close();
        co_return;
    }
    // The job has not ended until the printer took its after-print step.
    try {
        if (!co_await afterEveryPrint()) {
            failure = std::make_exception_ptr(
                CommandException(QStringLiteral("task after print failed")));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            co_await confirmPagePrinted(watch);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // On success the page may stay in the queue. If a state answer confirmed it first, its report
    // can still come and must use up this entry rather than that of the next job.
    if (failure) {
        std::erase(awaitingReport_, page);
        // Whatever failed, a link that went down makes it a disconnect.
        if (watch.linkLost())
            failure = std::make_exception_ptr(models::PrinterDisconnectException());
        out.addError(failure);
    }
    out.close();
}

// The callbacks share State by pointer and do not capture the watch itself. Both flags are only
// ever set, so a link that drops and comes back still counts as lost.
PrinterCommands::PageWatch::PageWatch(const std::shared_ptr<connector::BaseConnector>& link,
                                      const qm::Stream<std::uint64_t>& reportedPages,
                                      std::uint64_t page)
    : state_(std::make_shared<State>()) {
    std::shared_ptr<State> st = state_;
    linkSub_ = link->connectionStateStream().listen([st](const enums::ConnectionState& c) {
        if (c != enums::ConnectionState::disconnected) return;
        // The flag is set before the wake-up, since the woken coroutine looks at the flags to
        // learn why it was woken.
        st->lost = true;
        qm::znCompleteSafe(st->wake);
    });
    reportSub_ = reportedPages.listen([st, page](const std::uint64_t& reported) {
        if (reported != page) return;
        st->reported = true;
        qm::znCompleteSafe(st->wake);
    });
}

// Each round needs a fresh Pending, as one already completed would end the wait at once. A query
// left over from an earlier round still holds the old one and cannot wake the new round.
qm::Pending<void> PrinterCommands::PageWatch::rearm() {
    state_->wake = qm::Pending<void>();
    return state_->wake;
}

namespace {

// Lists the harmless states, so any state added to the enum later counts as trouble until it is
// named here.
bool isTrouble(enums::PrinterState s) {
    using enums::PrinterState;
    return s != PrinterState::normal && s != PrinterState::printing && s != PrinterState::idle &&
           s != PrinterState::busy;
}

// normal and idle both mean that the printer has finished; only printing and busy make
// confirmPagePrinted ask again.
bool isAtWork(enums::PrinterState s) {
    return s == enums::PrinterState::printing || s == enums::PrinterState::busy;
}

}  // namespace

// Returns when the page counts as printed and throws otherwise. Each round waits for whichever
// comes first: a lost link, the page's report, or the answer to a state query. A lost link is
// tested before the report and so wins if both are set.
QCoro::Task<void> PrinterCommands::confirmPagePrinted(PageWatch& watch) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    // Without a state query all that shows is a link that stayed up to the last byte.
    if (isColorPrinter() && !watch.linkLost()) co_return;
    const qint64 startMs = qm::Clock::current().monotonicMs();
    while (true) {
        if (watch.linkLost()) throw models::PrinterDisconnectException();
        if (watch.reported()) co_return;
        // The printer answers in order: an answer to a query written after the page's last
        // byte tells what became of the page.
        struct Round {
            bool done = false;
            std::optional<PrinterStates> states;
            std::exception_ptr error;
        };
        // Shared with the query coroutine, which may still be running when a report or a lost link
        // ends this function; its result then goes into a Round that nobody reads.
        const auto round = std::make_shared<Round>();
        qm::Pending<void> wake = watch.rearm();
        // Everything the coroutine needs is passed as a parameter, which is copied into its frame.
        // Captures would belong to the lambda object, which is gone after this statement while the
        // query is still suspended.
        auto asking = [](std::shared_ptr<PrinterCommands> c, std::shared_ptr<Round> r,
                         qm::Pending<void> wake) -> QCoro::Task<void> {
            try {
                r->states = co_await c->freshPrinterState();
            } catch (...) {
                r->error = std::current_exception();
            }
            r->done = true;
            qm::znCompleteSafe(wake);
        }(self, round, wake);
        Q_UNUSED(asking);
        co_await wake;
        if (watch.linkLost()) throw models::PrinterDisconnectException();
        if (watch.reported()) co_return;
        if (!round->done) continue;
        if (round->error) {
            try {
                // Only a timeout is translated to the not-answering error; any other exception
                // leaves the function unchanged.
                std::rethrow_exception(round->error);
            } catch (const RequestTimeoutException&) {
                throw PrinterNotAnsweringException();
            }
        }
        if (const auto& states = round->states) {
            if (std::any_of(states->begin(), states->end(), isTrouble)) {
                RJLogger::e(QStringLiteral("打印机状态异常，页面未打印"));
                throw PrinterStateException(*states);
            }
            // A printer that reports its pages is believed only by its report.
            if (!reportsPages_ && std::none_of(states->begin(), states->end(), isAtWork)) {
                co_return;
            }
        }
        // Tested only after a full round, so there is at least one query before giving up, and the
        // real wait can pass the limit by the length of that round.
        if (qm::Clock::current().monotonicMs() - startMs > kPageConfirmLimitMs) {
            throw PageNotConfirmedException();
        }
        co_await qm::delayMs(kPageConfirmPollMs);
    }
}

// Returns false when the printer refuses the job, which the caller turns into an error before any
// image data is sent. Languages other than VTL and the two Tessel kinds need nothing here.
QCoro::Task<bool> PrinterCommands::beforeEveryPrint(int canvasWidth, int x, int y, int xRef,
                                                    int yRef, int imageWidth,
                                                    qsizetype imageBytes) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const DeviceISA kind = languageKind();
    if (kind == DeviceISA::TESSEL || kind == DeviceISA::TESSEL_A4) {
        co_return co_await tesselBeforeImage(imageBytes);
    }
    if (kind != DeviceISA::VTL) co_return true;
    const int d = dotsPerMM();
    // Dots rounded up to whole millimetres: at 8 dots per mm, 400 gives 50 and 401 gives (401 + 7)
    // / 8 = 51.
    co_await setCanvasWidthWithoutResponse((canvasWidth + d - 1) / d);
    const int n = y + yRef;
    if (n > 0) {
        co_await setPrintWidthWithoutReponse(0);
        // Empty rows: the paper moves on n dot rows before the image.
        QByteArray rows;
        rows.reserve(2 * qsizetype(n));
        // The length is passed explicitly because each row ends in a zero byte, where a plain C
        // string append would stop. With n = 24 this makes 48 bytes, 3 mm of feed at 8 dots per
        // mm.
        for (int i = 0; i < n; ++i) rows.append("\x18\x00", 2);
        co_await writeDataWithoutResponse(std::move(rows));
    }
    // Has to follow the empty rows, which were sent with the print width at 0; the image needs its
    // real width back.
    co_await setPrintWidthWithoutReponse(isa::VTL::getWidthParam(imageWidth, d));
    // floor on a double also rounds negative positions down: at 8 dots per mm, 20 gives 2 and -3
    // gives -1, where integer division would give 0.
    co_await setXReferenceWithoutResponse(int(std::floor(double(x + xRef) / d)));
    co_return true;
}

// Call only for the two Tessel kinds, since the static_cast is not checked. `lang` is held for the
// whole coroutine because `tessel` is a plain pointer into it.
QCoro::Task<bool> PrinterCommands::tesselBeforeImage(qsizetype imageBytes) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    const auto* tessel = static_cast<const isa::Tessel*>(lang.get());
    bool quality = true;
    // Tessel A4 defines no print-quality answer; its printers keep their own quality.
    if (lang->kind() == DeviceISA::TESSEL) {
        const isa::CMDResponseHelper<bool> helper = tessel->setPrintQualityResponseHelper();
        QByteArray request = isa::TesselFuncDefines::setPrintQuality().requestBytes();
        const QByteArray answer = co_await writeDataWithResponse(std::move(request), helper);
        // An answer that cannot be parsed gives an empty optional and so counts as a refusal. The
        // start command is still sent after a refusal; the two results are joined only at the end.
        quality = helper.parseContent(answer) == std::optional<bool>(true);
    }
    // The task takes the current number and the counter moves on, so afterEveryPrint gets the
    // number back by subtracting one.
    const std::uint16_t taskId = tesselTaskCounter()++;
    const isa::CMDResponseHelper<bool> startHelper = tessel->startPrintTaskResponseHelper();
    QByteArray start =
        isa::TesselFuncDefines::startPrintTask(std::uint32_t(imageBytes), taskId).requestBytes();
    const QByteArray answer = co_await writeDataWithResponse(std::move(start), startHelper);
    const bool started = startHelper.parseContent(answer).value_or(false);
    co_return quality&& started;
}

// Sends the language's closing step, if it has one: a paper locate for VTL, a checked finish
// command for Tessel, and nothing for the others. A refused finish is thrown, not returned as
// false.
QCoro::Task<bool> PrinterCommands::afterEveryPrint() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    const DeviceISA kind = lang->kind();
    if (kind == DeviceISA::VTL) {
        co_await startPaperLocateWithoutResponse();
        co_return true;
    }
    if (kind != DeviceISA::TESSEL && kind != DeviceISA::TESSEL_A4) co_return true;
    const auto* tessel = static_cast<const isa::Tessel*>(lang.get());
    const auto helper = tessel->finishPrintTaskResponseHelper();
    // The cast back to 16 bits makes the subtraction wrap: if the counter has gone from 65535 to
    // 0, then 0 - 1 becomes 65535 again, the number the task was started with.
    QByteArray finish =
        isa::TesselFuncDefines::finishPrintTask(std::uint16_t(tesselTaskCounter() - 1))
            .requestBytes();
    const QByteArray answer =
        co_await writeDataWithResponse(std::move(finish), helper, kTesselFinishTimeoutMs);
    const auto result = helper.parseContent(answer);
    if (result && result->printResult == 0) co_return true;
    throw CommandException(QStringLiteral("打印任务数据发送完成命令执行失败"));
}

}  // namespace rj::commands
