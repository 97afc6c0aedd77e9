// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/printer_commands.h"

#include <QDateTime>
#include <utility>

#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/isa/device_isa_operator.h"
#include "ribbonjet/isa/vtl/vtl_records.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/uint8_list_ext.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::commands {

using enums::DeviceISA;
using enums::PrinterResponseContentType;
using models::RJLogger;

namespace {

QString hex(const QByteArray& bytes) {
    return models::Uint8ListExt::toHexString(bytes);
}

// Asked before trace texts are built, so that no hex dump is made for each received chunk when
// tracing is off.
bool traceOn() {
    return RJLogger::isEnabled(RJLogger::Level::trace);
}

// Indexed directly by the enum value, so the 14 texts must keep the order of PrinterState from 0
// to 13. A new state needs its text here at the same position.
QString stateText(enums::PrinterState s) {
    static const char* const kTexts[] = {"正在打印", "纸仓盖开",
                                         "缺纸",     "缺电",
                                         "过热",     "正常",
                                         "空闲",     "忙碌",
                                         "卡纸",     "乱码",
                                         "缓存区空", "缓存区不足",
                                         "电机失步", "数据颜色与墨盒颜色不匹配"};
    return QString::fromUtf8(kTexts[int(s)]);
}

QString statesText(const PrinterStates& states) {
    QStringList parts;
    for (enums::PrinterState s : states) parts << stateText(s);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Searches all the languages a template lists, whereas languageKind() gives the single one that
// the operator picks for it.
bool hasIsa(const models::BasePrinterInfoTemplate& t, DeviceISA kind) {
    const auto& isas = t.fields().isas;
    return std::find(isas.begin(), isas.end(), kind) != isas.end();
}

}  // namespace

QString ReceivedDataSegment::toString() const {
    QString matcher = QStringLiteral("null");
    if (responseHelper && responseHelper->contentType()) {
        matcher = QString::number(int(*responseHelper->contentType()));
    }
    return QStringLiteral("ReceivedDataSegment{data: ") + hex(data) +
           QStringLiteral(", responseHelper: ") + matcher + QLatin1Char('}');
}

// Holds the number of the next Tessel task for the whole process, not per printer. It is returned
// by reference because starting a task increments it in place; as a 16-bit value it goes from
// 65535 back to 0.
std::uint16_t& tesselTaskCounter() {
    static std::uint16_t counter = 1;
    return counter;
}

// Construction takes two steps because onConnect needs weak_from_this(), which yields nothing
// until a shared_ptr owns the object. Calling it in the constructor would leave the read listener
// with an empty pointer.
std::shared_ptr<PrinterCommands> PrinterCommands::create(
    std::shared_ptr<connector::BaseConnector> connector, models::PrinterDeviceModel device,
    bool autoGetPrinterType) {
    std::shared_ptr<PrinterCommands> c(
        new PrinterCommands(std::move(connector), std::move(device), autoGetPrinterType));
    c->onConnect();
    return c;
}

PrinterCommands::PrinterCommands(std::shared_ptr<connector::BaseConnector> connector,
                                 models::PrinterDeviceModel device, bool autoGetPrinterType)
    : autoGetPrinterType_(autoGetPrinterType),
      device_(std::move(device)),
      connector_(std::move(connector)) {}

// Can run while the link is still open, because the read listener and the type timer hold only
// weak pointers to this object.
PrinterCommands::~PrinterCommands() {
    stateTimer_.cancel();
    typeTimer_.cancel();
    readSubscription_.cancel();
}

// Looked up anew from the current template at each call, so a model change by handlePrinterType
// takes effect with the next call. Code that needs one language across several steps should keep
// the returned pointer.
std::shared_ptr<isa::BaseISA> PrinterCommands::language() const {
    return isa::DeviceISAOperator::languageFor(device_.printerInfoTemplate());
}

enums::DeviceISA PrinterCommands::languageKind() const {
    return language()->kind();
}

bool PrinterCommands::isColorPrinter() const {
    return hasIsa(printerTemplate(), DeviceISA::COLORPRINT);
}

bool PrinterCommands::isTesselPrinter() const {
    return hasIsa(printerTemplate(), DeviceISA::TESSEL) ||
           hasIsa(printerTemplate(), DeviceISA::TESSEL_A4);
}

// A failing language reset is logged and does not stop the connection. The read listener starts
// before the type queries, as their answers could not be received otherwise.
void PrinterCommands::onConnect() {
    try {
        language()->reset();
    } catch (const std::exception& e) {
        RJLogger::e(QString::fromStdString(e.what()));
    }
    initReadListener();
    if (!isTesselPrinter() && autoGetPrinterType_) listenPrinterType();
}

// Ends receiving as well as the timers. Until initReadListener runs again no bytes reach
// onReceived, so a request sent after this call ends in its timeout.
void PrinterCommands::cancelBackgroundTask() {
    stateTimer_.cancel();
    typeTimer_.cancel();
    statePoll_.close();
    printResult_.close();
    readSubscription_.cancel();
}

// Receiving --------------------------------------------------------------------------------

void PrinterCommands::initReadListener() {
    std::weak_ptr<PrinterCommands> weak = weak_from_this();
    // A strong pointer here would form a cycle: the object owns the subscription, and the
    // subscription's callback would own the object.
    readSubscription_ = connector_->readFromDeviceStream().listen([weak](const QByteArray& data) {
        if (auto self = weak.lock()) self->onReceived(data);
    });
}

// A chunk may hold part of an answer or several at once, so it is added to buffer_ first and then
// split. splitDataByCMD has already put the unfinished rest back into buffer_ before the first
// segment is handled.
void PrinterCommands::onReceived(const QByteArray& data) {
    if (traceOn()) RJLogger::t(QStringLiteral("收到数据: ") + hex(data));
    buffer_ += data;
    try {
        const std::shared_ptr<isa::BaseISA> lang = language();
        const std::vector<ReceivedDataSegment> segments = splitDataByCMD(*lang);
        if (traceOn()) {
            QStringList parts;
            for (const auto& s : segments) parts << s.toString();
            RJLogger::t(QStringLiteral("分割原始数据结果: [") + parts.join(QStringLiteral(", ")) +
                        QLatin1Char(']'));
        }
        for (const ReceivedDataSegment& s : segments) parseReadData(s, *lang);
    } catch (const std::exception& e) {
        // Drops what was held back, so that the same bytes cannot fail again with each new chunk.
        // Segments behind the failing one are lost too.
        buffer_.clear();
        RJLogger::e(QString::fromStdString(e.what()));
    }
}

// Cuts the buffer into frames that a matcher recognises and the runs of bytes between them, in
// order. A possible start of a frame at the end stays in buffer_. With 2 stray bytes, a 5-byte
// frame and a 3-byte frame start, the result is bytes 0-1 unclaimed and bytes 2-6 as a frame,
// while bytes 7-9 are kept.
std::vector<ReceivedDataSegment> PrinterCommands::splitDataByCMD(const isa::BaseISA& lang) {
    std::vector<isa::ResponseMatcher> matchers;
    // The awaited answer is looked for first: some answers are in no list of the language.
    const bool awaitsFrame = waiting_ && waiting_->expected.hasFrameFinder();
    if (awaitsFrame) matchers.push_back(waiting_->expected);
    for (isa::ResponseMatcher& m : lang.needEnsuredTypeResponseHelpers()) {
        matchers.push_back(std::move(m));
    }

    std::vector<ReceivedDataSegment> out;
    // This copy has to stay alive through the loop because the byte views point into it.
    const QByteArray bytes = buffer_;
    const qsizetype n = bytes.size();
    const isa::ByteView all = isa::asBytes(bytes);
    qsizetype i = 0;
    // `i` is the scan position and `a` the start of the bytes that no frame has claimed yet;
    // keepFrom stays at n unless an unfinished frame is found.
    qsizetype a = 0;
    qsizetype keepFrom = n;
    while (i < n) {
        const isa::ByteView rest = all.subspan(std::size_t(i));
        std::optional<qsizetype> length;
        std::size_t found = 0;
        // The first matcher that fits wins, so the order of the list decides when two would accept
        // the same bytes.
        for (; found < matchers.size(); ++found) {
            length = matchers[found].hasThisCommandEnsure(rest);
            if (length) break;
        }
        if (!length) {
            // Waits for more bytes only while the rest is short and looks like the start of a
            // frame. Without the size limit, stray bytes that resemble a start could hold back
            // everything behind them for good.
            if (n - i < kMaxHeldBytes && lang.isFramePrefix(rest)) {
                keepFrom = i;
                break;
            }
            ++i;
            continue;
        }
        if (a < i) out.push_back({bytes.mid(a, i - a), std::nullopt, false});
        // Index 0 is the awaited matcher only when awaitsFrame is set; otherwise it is just the
        // first of the language's own list.
        out.push_back({bytes.mid(i, *length), matchers[found], awaitsFrame && found == 0});
        // Relies on a matched length above zero, as a length of zero would keep the loop at the
        // same position.
        i += *length;
        a = i;
    }
    const qsizetype unclaimedEnd = std::min(keepFrom, n);
    if (a < unclaimedEnd) out.push_back({bytes.mid(a, unclaimedEnd - a), std::nullopt, false});
    buffer_ = keepFrom < n ? bytes.mid(keepFrom) : QByteArray();
    return out;
}

// Routes one segment: a report the printer sends by itself goes to notifyDataHandler, anything
// else can only answer the current request. A notify frame that the request is waiting for is
// treated as its answer.
void PrinterCommands::parseReadData(const ReceivedDataSegment& segment, const isa::BaseISA& lang) {
    const std::optional<isa::ResponseMatcher>& m = segment.responseHelper;
    if (m && m->responseType() == enums::PrinterResponseType::notify && !segment.isAwaited) {
        notifyDataHandler(segment, lang);
        return;
    }
    // Frames of this content type are dropped before the request is looked at, so they cannot
    // complete one or get into its collected text.
    if (m && m->contentType() == PrinterResponseContentType::setPrintPageId) return;
    // Data that comes when nothing is awaited, or after the answer is complete, is dropped here
    // and not kept for a later request.
    if (!waiting_ || waiting_->answer.isCompleted()) return;
    Waiting& w = *waiting_;
    if (w.expected.hasFrameFinder()) {
        // Framed languages: only the awaited frame answers.
        if (segment.isAwaited) w.answer.complete(segment.data);
        // Unclaimed bytes and frames of another kind leave the request waiting, until its own
        // frame or its timeout comes.
        return;
    }
    // Text languages: what no frame claimed, collected until it is a whole answer.
    if (m) return;
    // A text answer may come in pieces, so the whole text so far is tested each time: if 4 of 10
    // bytes do not pass, they are kept and tested again with the next piece. Without an acceptance
    // test, the first piece is the answer.
    w.text += segment.data;
    if (!w.expected.hasAcceptanceTest() || w.expected.isThisCommandPossible(isa::asBytes(w.text))) {
        w.answer.complete(w.text);
    }
}

void PrinterCommands::notifyDataHandler(const ReceivedDataSegment& segment,
                                        const isa::BaseISA& lang) {
    RJLogger::d(QStringLiteral("收到机器主动上报的消息: ") + segment.toString());
    const isa::ResponseMatcher& m = *segment.responseHelper;
    // The pointer form of any_cast used below gives null for an empty value or another type, so
    // each branch can test for a failed parse without an exception.
    const std::any value = m.parseContentAny(isa::asBytes(segment.data));
    const DeviceISA kind = lang.kind();
    // A frame without a content type takes the reserved value, which has no case of its own and so
    // ends in the default branch, ignored.
    switch (m.contentType().value_or(PrinterResponseContentType::reserved7)) {
        case PrinterResponseContentType::printProgress:
            if (kind == DeviceISA::TESSEL_A4) {
                if (const auto* p = std::any_cast<isa::TesselA4PrintProgress>(&value)) {
                    RJLogger::d(QStringLiteral("TesselA4打印进度上报，任务ID: ") +
                                QString::number(p->taskId) + QStringLiteral(", 进度类型: ") +
                                isa::TesselA4PrintProgressTypeExt::description(p->type));
                    // These progress reports only go to their own stream. They do not call
                    // onPageReport, so they neither use up an entry of awaitingReport_ nor set
                    // reportsPages_.
                    tesselA4Progress_.add(*p);
                } else {
                    RJLogger::e(QStringLiteral("TesselA4打印进度上报，解析失败"));
                }
            } else if (const auto* r = std::any_cast<models::PrintTaskResult>(&value)) {
                // Credits the page first, so the job waiting for it is told before the listeners
                // of printResult_.
                onPageReport();
                printResult_.add(*r);
                if (traceOn()) {
                    const qint64 now = qm::Clock::current().nowMicros() / 1000;
                    RJLogger::t(QStringLiteral("打印任务： ") + QString::number(r->pageId) +
                                QStringLiteral(" 收到打印结束的通知  时间：") +
                                qm::Clock::current().now().toString(Qt::ISODateWithMs) +
                                QStringLiteral(" 耗时：") +
                                QString::number(now - sendTimes_.value(r->pageId, 0)) +
                                QStringLiteral(" ms \r\n"));
                }
            }
            break;
        case PrinterResponseContentType::printerStatusReport:
            if (kind == DeviceISA::TESSEL_A4) {
                if (const auto* s = std::any_cast<PrinterStates>(&value)) {
                    RJLogger::d(QStringLiteral("TesselA4打印机状态上报，状态列表: ") +
                                statesText(*s));
                    // An empty state list is logged but not passed on, so listeners of report_ get
                    // at least one state with each event.
                    if (!s->empty()) report_.add(*s);
                } else {
                    RJLogger::e(QStringLiteral("TesselA4打印机状态上报，解析失败"));
                }
            } else if (kind == DeviceISA::VTL) {
                const auto* e = std::any_cast<isa::VtlReportEvent>(&value);
                RJLogger::d(QStringLiteral("收到机器主动上报的状态: ") +
                            (e ? statesText(e->states) : QStringLiteral("null")));
                if (e && !e->states.empty()) report_.add(e->states);
            }
            break;
        case PrinterResponseContentType::RFIDReport:
            if (kind == DeviceISA::VTL) {
                const auto* r = std::any_cast<isa::VtlReportRFID>(&value);
                const QString text = r ? r->oriInfoString() : QString();
                RJLogger::d(QStringLiteral("收到机器主动上报的RFID: ") + text);
                // A report that could not be parsed is passed on as an empty text, so listeners
                // have to expect one.
                rfid_.add(text);
            }
            break;
        default:
            break;
    }
}

// Requests ---------------------------------------------------------------------------------

qm::Pending<void> PrinterCommands::writeAndFlush(QByteArray bytes) {
    // Returned at once and completed when the write ends or fails. Because each write holds
    // writeLock_ until then, two commands cannot mix their bytes on the link.
    qm::Pending<void> done;
    // The lambda captures nothing and gets all it needs as parameters, which live in the
    // coroutine's frame. The shared pointer among them keeps this object alive until the write is
    // over.
    auto run = [](std::shared_ptr<PrinterCommands> self, QByteArray bytes,
                  qm::Pending<void> done) -> QCoro::Task<void> {
        qm::AsyncMutex::Guard guard = co_await self->writeLock_.lock();
        if (RJLogger::isEnabled(RJLogger::Level::debug)) {
            RJLogger::d(QStringLiteral("开始发送数据： ") + hex(bytes) + QLatin1Char(' '));
        }
        qm::Pending<void> ended;
        qm::StreamSubscription sub;
        try {
            sub = self->connector_->writeToDevice(bytes).listen(
                [](const double&) {},
                [ended](std::exception_ptr e) mutable { qm::znCompleteErrorSafe(ended, e); },
                [ended]() mutable { qm::znCompleteSafe(ended); });
        } catch (...) {
            // An exception thrown by the call itself goes the same way as an error from the
            // stream, so the wait below sees both alike.
            qm::znCompleteErrorSafe(ended, std::current_exception());
        }
        try {
            co_await ended;
            if (RJLogger::isEnabled(RJLogger::Level::debug)) {
                RJLogger::d(QStringLiteral("结束发送数据: ") + hex(bytes) + QLatin1Char(' '));
            }
            qm::znCompleteSafe(done);
        } catch (...) {
            qm::znCompleteErrorSafe(done, std::current_exception());
        }
    };
    run(shared_from_this(), std::move(bytes), done);
    return done;
}

// The time limit ends the wait, not the write: writeLock_ stays taken until the write itself ends,
// and later writes queue behind it. Time spent waiting for that lock counts towards the limit.
QCoro::Task<void> PrinterCommands::writeWithTimeout(QByteArray bytes, int timeoutMs) {
    qm::Pending<void> done = writeAndFlush(std::move(bytes));
    // A second handle to the same Pending, which lets the timer fail exactly what is awaited
    // below.
    qm::Pending<void> timed = done;
    qm::Timer timer = qm::Timer::singleShot(timeoutMs, [timed]() mutable {
        qm::znCompleteErrorSafe(timed, RequestTimeoutException(QStringLiteral("write")));
    });
    co_await done;
}

void PrinterCommands::onPageReport() {
    // One report is enough to mark the printer as one that reports its pages. From then on
    // confirmPagePrinted no longer accepts a quiet state as proof that a page was printed.
    reportsPages_ = true;
    if (awaitingReport_.empty()) return;  // a page of no job of ours (a test print)
    const std::uint64_t page = awaitingReport_.front();
    awaitingReport_.pop_front();
    pageReported_.add(page);
}

// Call only with requestLock_ held and before filling waiting_, since the late answer is caught in
// that same slot. The next request may therefore start later, by at most what is left of the grace
// time.
QCoro::Task<void> PrinterCommands::dropOwedAnswer() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (!owed_) co_return;
    const Owed owed = *owed_;
    owed_.reset();
    // If 1500 ms of the grace time remain, the wait lasts 1500 ms at most; if it has run out, the
    // late answer is given up and the request goes on at once.
    const qint64 left = owed.untilMs - qm::Clock::current().monotonicMs();
    if (left <= 0) co_return;
    qm::Pending<QByteArray> late;
    const std::uint64_t id = ++nextRequestId_;
    // The old request's matcher goes into the slot, so parseReadData recognises the late bytes
    // just as it would have in time.
    waiting_ = Waiting{late, owed.expected, {}, id};
    // When time is up the wait ends with an empty array and not an error, so the caller's new
    // request goes ahead either way.
    qm::Timer timer = qm::Timer::singleShot(left, [late]() mutable { qm::znCompleteSafe(late); });
    const QByteArray dropped = co_await late;
    if (waiting_ && waiting_->id == id) waiting_.reset();
    if (!dropped.isEmpty()) RJLogger::d(QStringLiteral("迟到的回复已丢弃: ") + hex(dropped));
}

QCoro::Task<QByteArray> PrinterCommands::writeDataWithResponse(QByteArray bytes,
                                                               isa::ResponseMatcher expected,
                                                               int timeoutMs) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    // Held until the answer, an error or the timeout, so there is only one open request and an
    // answer needs no further sign of whom it belongs to.
    qm::AsyncMutex::Guard guard = co_await requestLock_.lock();
    co_await dropOwedAnswer();
    // Leftovers of an earlier exchange must not pass for this answer.
    if (!expected.hasFrameFinder()) buffer_.clear();
    qm::Pending<QByteArray> answer;
    const std::uint64_t id = ++nextRequestId_;
    // Filled before the write, because the printer may answer before the write stream reports its
    // end.
    waiting_ = Waiting{answer, expected, {}, id};
    // Empties the slot on each way out, including a failed write. It is declared after the lock
    // guard and so destroyed before it, which means the next request finds the slot free when it
    // gets the lock.
    struct ClearSlot {
        PrinterCommands* c;
        std::uint64_t id;
        ~ClearSlot() {
            if (c->waiting_ && c->waiting_->id == id) c->waiting_.reset();
        }
    } clear{this, id};
    // The write and the answer each get the full timeoutMs: with 3000 the two waits can take 6000
    // ms together, besides any wait for the request lock. A timeout of the write throws from here
    // and leaves no owed answer.
    co_await writeWithTimeout(std::move(bytes), timeoutMs);
    qm::Timer timer = qm::Timer::singleShot(timeoutMs, [answer]() mutable {
        qm::znCompleteErrorSafe(answer, RequestTimeoutException(QStringLiteral("answer")));
    });
    try {
        co_return co_await answer;
    } catch (const RequestTimeoutException&) {
        // Should the answer still come, it must not be taken for the next request's.
        owed_ = Owed{std::move(expected), qm::Clock::current().monotonicMs() + kLateAnswerGraceMs};
        // Passed on with its own type, since callers tell a timeout from other errors by it.
        throw;
    }
}

// Finishes when the bytes are written, which says nothing about whether the printer accepted the
// command.
QCoro::Task<void> PrinterCommands::writeDataWithoutResponse(QByteArray bytes, int timeoutMs) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    co_await writeWithTimeout(std::move(bytes), timeoutMs);
}

// Printer-type detection -------------------------------------------------------------------

void PrinterCommands::listenPrinterType() {
    typeKnown_ = qm::Pending<bool>();
    std::weak_ptr<PrinterCommands> weak = weak_from_this();
    // A query can take longer than one period, so a tick that finds the last one still running
    // does nothing; otherwise queries would pile up behind the request lock.
    typeTimer_ = qm::Timer::periodic(kTypePeriodMs, [weak] {
        auto self = weak.lock();
        if (!self || self->typeInFlight_) return;
        self->typeInFlight_ = true;
        self->typeTick();
    });
}

QCoro::Task<void> PrinterCommands::typeTick() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    try {
        // A failed query is only logged and the periodic timer keeps running, so the next tick
        // tries again until handlePrinterType finds a known model.
        co_await getType();
    } catch (const std::exception& e) {
        RJLogger::d(QStringLiteral("机型查询失败: ") + QString::fromStdString(e.what()));
    }
    typeInFlight_ = false;
}

// Returns nothing, without asking, for colour and Tessel printers. Otherwise the parsed name is
// stored and may switch the template before the caller sees it.
QCoro::Task<std::optional<QString>> PrinterCommands::getType() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (isColorPrinter() || isTesselPrinter()) co_return std::nullopt;
    const std::shared_ptr<isa::BaseISA> lang = language();
    const isa::CMDResponseHelper<QString> helper = lang->printerTypeResponseHelper();
    QByteArray request = lang->getPrinterType_CMD();
    const QByteArray answer = co_await writeDataWithResponse(std::move(request), helper);
    if (traceOn()) RJLogger::t(QStringLiteral("机型: ") + hex(answer));
    const std::optional<QString> name = helper.parseContent(answer);
    firmware_.printerType = name;
    handlePrinterType(name);
    co_return name;
}

// Unlike getType, this throws when the model cannot be confirmed; a timeout, an empty name and a
// wrong language all end in the same exception.
QCoro::Task<void> PrinterCommands::confirmModel(int timeoutMs) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (isColorPrinter() || isTesselPrinter()) co_return;
    const models::PrinterInfoTemplateFields& chosen = printerTemplate().fields();
    // Model and address are copied before the first wait, as a type query finishing meanwhile may
    // replace the template that `chosen` refers to.
    const QString model = chosen.appDisplayedName && !chosen.appDisplayedName->isEmpty()
                              ? *chosen.appDisplayedName
                              : chosen.customerName;
    const QString address =
        device_.socketDeviceModel ? device_.socketDeviceModel->address() : device_.deviceUniqueId();
    std::optional<QString> name;
    try {
        const std::shared_ptr<isa::BaseISA> lang = language();
        const isa::CMDResponseHelper<QString> helper = lang->printerTypeResponseHelper();
        QByteArray request = lang->getPrinterType_CMD();
        const QByteArray answer =
            co_await writeDataWithResponse(std::move(request), helper, timeoutMs);
        name = helper.parseContent(answer);
        const models::PrinterInfoTemplatePtr found =
            name ? templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(*name)
                 : nullptr;
        // A known model that speaks another language is refused, because the commands chosen so
        // far would not suit it. A name that no template knows passes this test and is accepted.
        if (found && isa::DeviceISAOperator::languageFor(*found)->kind() != lang->kind()) {
            RJLogger::e(QStringLiteral("机型语言不符: ") + *name);
            name.reset();
        }
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("机型确认失败: ") + QString::fromStdString(e.what()));
        name.reset();
    }
    if (!name || name->isEmpty()) throw PrinterNoAnswerException(model, address);
    firmware_.printerType = name;
    handlePrinterType(name);
}

// Switches to the template that belongs to the answered name. A missing or unknown name changes
// nothing and leaves the type timer running, so the question is asked again.
void PrinterCommands::handlePrinterType(const std::optional<QString>& name) {
    if (!firmware_.hasPrinterType() || !name) return;
    const models::PrinterInfoTemplatePtr found =
        templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(*name);
    RJLogger::t(QStringLiteral("根据机型回复判断机型结果：") +
                (found ? found->customerName() : QStringLiteral("null")));
    if (!found) return;
    if (found->customerName() != printerTemplate().customerName()) {
        RJLogger::d(QStringLiteral("机型信息更新：") + found->customerName() +
                    QStringLiteral(" 原始机型：") + printerTemplate().customerName());
        // Changes the language for all later calls of language(); a coroutine that already holds a
        // language pointer finishes with the old one.
        device_.setPrinterInfoTemplate(found);
    }
    typeTimer_.cancel();
    // Both getType and confirmModel can lead here, so this may already have been completed by an
    // earlier answer.
    qm::znCompleteSafe(typeKnown_, true);
}

}  // namespace rj::commands
