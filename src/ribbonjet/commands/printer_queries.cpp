// State, firmware and serial-number queries, the VTL steps, the task framing and the network
// set-up requests of the connection object.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <QDateTime>

#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/commands/printer_commands.h"
#include "ribbonjet/isa/ipp/ipp_isa.h"
#include "ribbonjet/isa/tessel/tessel.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::commands {

using enums::DeviceISA;
using enums::PrinterResponseContentType;
using enums::PrinterState;
using models::RJLogger;

namespace {

// The time comes from `qm::Clock::current()` and not straight from the system, so log lines follow
// whichever clock is current. It is read at the call, so the texts before and after a request show
// how long the request took.
QString nowText() {
    return qm::Clock::current().now().toString(Qt::ISODateWithMs);
}

// Translates one IPP reason into the state the rest of the program works with. A full spool area
// counts as printing, while `none` and `unkown` leave the switch and become normal, as would a
// value outside the enumeration. The reasons {none, coverOpen} therefore turn into {normal,
// lidOpen}. With no default label, compilers that check switches can point out a newly added
// reason.
PrinterState stateOfReason(IppPrinterStateReason r) {
    switch (r) {
        case IppPrinterStateReason::mediaEmptyReport:
            return PrinterState::outOfPaper;
        case IppPrinterStateReason::coverOpen:
            return PrinterState::lidOpen;
        case IppPrinterStateReason::spoolAreaFull:
            return PrinterState::printing;
        case IppPrinterStateReason::none:
        case IppPrinterStateReason::unkown:
            break;
    }
    return PrinterState::normal;
}

// The factory lives in a function-local static, so it is constructed on first use. That lets
// `setFactory()` run during static initialisation of another source file without depending on the
// order in which files are initialised.
IppPrinter::Factory& ippFactory() {
    static IppPrinter::Factory factory;
    return factory;
}

}  // namespace

void IppPrinter::setFactory(Factory factory) {
    ippFactory() = std::move(factory);
}

// Gives null until a factory has been set, so the result must be tested before use.
std::shared_ptr<IppPrinter> IppPrinter::create(const QString& host, int port) {
    if (!ippFactory()) return nullptr;
    return ippFactory()(host, port);
}

// State ------------------------------------------------------------------------------------

QCoro::Task<std::optional<PrinterStates>> PrinterCommands::getPrinterStateFromIpp() {
    // Taken before the first suspension and kept in the coroutine frame, this pointer stops the
    // object from being destroyed while an answer is awaited. The coroutine members below start
    // the same way. It requires that a shared pointer already owns the object; otherwise
    // `shared_from_this()` throws.
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::optional<IppPrinterStateResponse> r = co_await ippPrinter()->getPrinterState();
    // An empty list of reasons counts as no answer, which differs from a list holding `none`: that
    // one gives the state normal.
    if (!r || r->printerStateReasons.empty()) co_return std::nullopt;
    PrinterStates out;
    // One state per reason, in the order received. Duplicates are kept, so two unknown reasons
    // give normal twice.
    for (IppPrinterStateReason reason : r->printerStateReasons) {
        out.push_back(stateOfReason(reason));
    }
    co_return out;
}

QCoro::Task<std::optional<PrinterStates>> PrinterCommands::getPrinterState() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (isColorPrinter()) co_return std::nullopt;
    // A slow printer must not collect a queue of queries: who asks meanwhile shares the answer.
    if (stateQuery_ && !stateQuery_->isCompleted()) {
        // The handle is copied before waiting because `stateQuery_` may be replaced by a newer
        // query once this one has completed. An error of the shared query reaches those who joined
        // it as well.
        const qm::Pending<std::optional<PrinterStates>> out = *stateQuery_;
        co_return co_await out;
    }
    // Stored before the query starts: a QCoro coroutine runs at once up to its first suspension,
    // so a call arriving during that stretch must already find the query that is out.
    const qm::Pending<std::optional<PrinterStates>> out;
    stateQuery_ = out;
    // The lambda captures nothing and takes the object and the result as parameters, because
    // parameters are copied into the coroutine frame. Captures would live in the temporary
    // closure, which is gone after this statement while the coroutine may still be suspended.
    auto run = [](std::shared_ptr<PrinterCommands> c,
                  qm::Pending<std::optional<PrinterStates>> out) -> QCoro::Task<void> {
        try {
            const std::optional<PrinterStates> states = co_await c->askPrinterState();
            qm::znCompleteSafe(out, states);
        } catch (...) {
            // A failure has to complete the result too. Otherwise callers would wait forever, and
            // as long as the query looked unfinished later callers would join it.
            qm::znCompleteErrorSafe(out, std::current_exception());
        }
    }(self, out);
    // The task itself is not awaited; its outcome, value or error, comes through `out`.
    Q_UNUSED(run);
    co_return co_await out;
}

// A query already out may have been written before the latest page data, so its answer proves
// nothing about that page. After waiting for its end, the call below may still join a query that
// another caller has just started, which is fine: that one began after this method was entered.
QCoro::Task<std::optional<PrinterStates>> PrinterCommands::freshPrinterState() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (stateQuery_ && !stateQuery_->isCompleted()) {
        const qm::Pending<std::optional<PrinterStates>> out = *stateQuery_;
        try {
            // Only the end of the older query matters here; its error goes to the callers who
            // asked for it.
            co_await out;
        } catch (...) {
        }
    }
    co_return co_await getPrinterState();
}

// Does the actual asking for `getPrinterState()`, which makes sure that one query is out at a
// time. Calling this directly would bypass that sharing.
QCoro::Task<std::optional<PrinterStates>> PrinterCommands::askPrinterState() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    std::optional<PrinterStates> states;
    if (ippPrinter()) {
        states = co_await getPrinterStateFromIpp();
    } else {
        const std::shared_ptr<isa::BaseISA> lang = language();
        // The same helper is used twice: it recognises the answer among the received bytes, then
        // parses it.
        const isa::CMDResponseHelper<PrinterStates> helper = lang->printerStatusResponseHelper();
        const bool tessel = isTesselPrinter();
        if (tessel) {
            RJLogger::d(QStringLiteral("时间: ") + nowText() +
                        QStringLiteral(" 开始查询Tessel打印机状态"));
        }
        QByteArray request = lang->getPrinterStatus_CMD();
        const QByteArray answer = co_await writeDataWithResponse(std::move(request), helper);
        if (tessel) {
            RJLogger::d(QStringLiteral("时间: ") + nowText() +
                        QStringLiteral(" Tessel打印机状态接收成功: ") +
                        models::Uint8ListExt::toHexString(answer));
        }
        states = helper.parseContent(answer);
    }
    // No states and an empty list are treated alike, so a caller that gets a value can rely on at
    // least one state in it.
    if (!states || states->empty()) co_return std::nullopt;
    // Published once per query, however many callers share the answer. A polled state thus reaches
    // the notify stream as well as the poll stream.
    report_.add(*states);
    co_return states;
}

qm::Stream<PrinterStates> PrinterCommands::getPrinterStateStream() {
    // Dropping the earlier timer keeps one poll running however often the stream is requested; a
    // further call restarts the period.
    stateTimer_.cancel();
    // The callbacks below hold only a weak pointer. The timer and the stream controller are
    // members of this object, so a shared pointer inside their callbacks would form a cycle and
    // the object would never be freed.
    std::weak_ptr<PrinterCommands> weak = weak_from_this();
    stateTimer_ = qm::Timer::periodic(kStatePollMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A silent printer must not collect a queue of polls behind its time-outs.
        if (self->pollInFlight_) return;
        // Set here and cleared at the end of `pollTick()`. With a poll period of 1000 ms and an
        // answer time-out of 5000 ms, a silent printer costs one pending query while the ticks in
        // between are skipped.
        self->pollInFlight_ = true;
        RJLogger::d(QStringLiteral("开始查询打印机状态"));
        self->pollTick();
    });
    statePoll_.setOnCancel([weak] {
        if (auto self = weak.lock()) {
            self->stateTimer_.cancel();
            RJLogger::d(QStringLiteral("打印机状态流取消"));
        }
    });
    return statePoll_.stream();
}

QCoro::Task<void> PrinterCommands::pollTick() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    try {
        const std::optional<PrinterStates> states = co_await getPrinterState();
        if (states) {
            // Only real states are sent to listeners. An empty result or a failed query is logged
            // and shows up as a gap in the stream, not as an event or an error.
            statePoll_.add(*states);
        } else {
            RJLogger::d(QStringLiteral("打印机状态查询结果为空"));
        }
    } catch (const std::exception& e) {
        RJLogger::t(QStringLiteral("时间: ") + nowText() + QStringLiteral(" 打印机状态查询失败，") +
                    QString::fromStdString(e.what()));
    }
    // Reached after a caught failure as well as after success. If the flag stayed set, later ticks
    // would all return early and the poll would fall silent.
    pollInFlight_ = false;
}

// Decided by the language alone; the kind of connection plays no part.
bool PrinterCommands::isSupportPrinterStatePush() const {
    const DeviceISA kind = languageKind();
    return kind == DeviceISA::VTL || kind == DeviceISA::TESSEL_A4;
}

QCoro::Task<std::optional<QString>> PrinterCommands::getFirmwareVersion() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (isColorPrinter()) co_return std::nullopt;
    std::optional<QString> version;
    // The IPP client takes precedence whenever there is one, even for a Tessel printer; `getSN()`
    // chooses the other way round.
    if (ippPrinter()) {
        const std::optional<IppBaseResponse> r = co_await ippPrinter()->getPrinterFirmwareVersion();
        if (r) version = r->value;
    } else {
        const std::shared_ptr<isa::BaseISA> lang = language();
        const isa::CMDResponseHelper<QString> helper = lang->firmwareVersionResponseHelper();
        const QByteArray request = lang->getFirmwareVersion_CMD();
        if (isTesselPrinter()) {
            RJLogger::t(QStringLiteral("发送固件命令: ") +
                        models::Uint8ListExt::toHexString(request));
        }
        const QByteArray answer = co_await writeDataWithResponse(request, helper);
        version = helper.parseContent(answer);
        // A Tessel printer always has a version text, "unknown" when its answer says none.
        if (!version && isTesselPrinter()) version = QStringLiteral("未知");
    }
    // An answer without a version also overwrites the remembered one. When the request throws,
    // this line is not reached and the earlier value stays.
    firmware_.firmwareVersion = version;
    co_return version;
}

QCoro::Task<std::optional<QString>> PrinterCommands::getSN() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (isColorPrinter()) co_return std::nullopt;
    // A Tessel printer is asked for its serial number in its own language even when an IPP client
    // exists.
    if (!isTesselPrinter() && ippPrinter()) {
        const std::optional<IppBaseResponse> r = co_await ippPrinter()->getPrinterSN();
        if (!r) co_return std::nullopt;
        // Only the IPP value is trimmed; the command path below returns the text as the helper
        // parses it.
        co_return r->value.trimmed();
    }
    const std::shared_ptr<isa::BaseISA> lang = language();
    const isa::CMDResponseHelper<QString> helper = lang->SNResponseHelper();
    const QByteArray request = lang->getSN_CMD();
    RJLogger::t(QStringLiteral("发送sn命令: ") + models::Uint8ListExt::toHexString(request));
    const QByteArray answer = co_await writeDataWithResponse(request, helper);
    RJLogger::t(QStringLiteral("sn号: ") + models::Uint8ListExt::toHexString(answer));
    // For Tessel the answer must pass the helper's acceptance test before it is parsed, and a
    // helper without such a test yields no serial number at all. The presence of the test is
    // checked first, so it is never run when absent.
    if (isTesselPrinter() &&
        (!helper.hasAcceptanceTest() || !helper.isThisCommandPossible(isa::asBytes(answer)))) {
        co_return std::nullopt;
    }
    co_return helper.parseContent(answer);
}

// VTL steps --------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> PrinterCommands::vtlStepWithResponse(
    QByteArray bytes, PrinterResponseContentType type) {
    // Three results are possible: true, false when the answer parses as a refusal, and empty when
    // the helper can make nothing of it. A time-out is none of these; it leaves as an exception.
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const isa::CMDResponseHelper<bool> helper =
        isa::PrinterResponseContentTypeVTLExt::toVTLCmdResponseHelper<bool>(type);
    const QByteArray answer = co_await writeDataWithResponse(std::move(bytes), helper);
    co_return helper.parseContent(answer);
}

QCoro::Task<std::optional<bool>> PrinterCommands::vtlStepWithoutResponse(QByteArray bytes,
                                                                         bool requestLock) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    // Declared outside the condition so that a lock taken below is held until the coroutine ends,
    // beyond the write. Left empty, it holds nothing.
    qm::AsyncMutex::Guard guard;
    // With the lock, the bytes wait until the running request has finished. Without it they may go
    // out while another request still waits for its answer.
    if (requestLock) guard = co_await requestLock_.lock();
    co_await writeWithTimeout(std::move(bytes), kDefaultTimeoutMs);
    // True says only that the bytes were written in time; the printer's opinion is not known.
    co_return true;
}

QCoro::Task<std::optional<bool>> PrinterCommands::setPaperType(models::PaperType paperType) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    // VTL printers answer this command, so the result is theirs. For other languages the bytes are
    // just written, and true means no more than that.
    if (lang->kind() == DeviceISA::VTL) {
        QByteArray request = lang->getSetPaperType_CMD(paperType);
        co_return co_await vtlStepWithResponse(std::move(request),
                                               PrinterResponseContentType::setPaperType);
    }
    QByteArray request = lang->getSetPaperType_CMD(paperType);
    co_await writeDataWithoutResponse(std::move(request));
    co_return true;
}

QCoro::Task<std::optional<bool>> PrinterCommands::setDensity(int density) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    // Same split as in `setPaperType()`: only the VTL branch can return false or empty.
    if (lang->kind() == DeviceISA::VTL) {
        QByteArray request = lang->getSetDensity_CMD(density);
        co_return co_await vtlStepWithResponse(std::move(request),
                                               PrinterResponseContentType::setDensity);
    }
    QByteArray request = lang->getSetDensity_CMD(density);
    co_await writeDataWithoutResponse(std::move(request));
    co_return true;
}

// Body shared by the VTL steps that take no argument and wait for an answer. For another language
// the step sends nothing and returns empty, which callers must tell apart from false. The
// unchecked cast is valid only because the language kind was tested just before it.
#define RJ_VTL_STEP_WITH_RESPONSE(step, getter, type)                             \
    QCoro::Task<std::optional<bool>> PrinterCommands::step() {                    \
        const std::shared_ptr<PrinterCommands> self = shared_from_this();         \
        const std::shared_ptr<isa::BaseISA> lang = language();                    \
        if (lang->kind() != DeviceISA::VTL) co_return std::nullopt;               \
        const auto* vtl = static_cast<const isa::VTL*>(lang.get());               \
        QByteArray request = vtl->getter();                                       \
        co_return co_await vtlStepWithResponse(std::move(request),                \
                                               PrinterResponseContentType::type); \
    }
// The first two steps close `beforePrint()`, the last two make up `afterPrint()`.
RJ_VTL_STEP_WITH_RESPONSE(startPrint, getStartPrint_CMD, startPrint)
RJ_VTL_STEP_WITH_RESPONSE(firstTaskPaperWithdrawal, getFirstTaskPaperWithdrawal_CMD,
                          firstTaskPaperWithdraw)
RJ_VTL_STEP_WITH_RESPONSE(endTaskFormfeed, getEndTaskFormfeed_CMD, endTaskFormfeed)
RJ_VTL_STEP_WITH_RESPONSE(endPrint, getEndPrint_CMD, endPrint)
#undef RJ_VTL_STEP_WITH_RESPONSE

QCoro::Task<std::optional<bool>> PrinterCommands::setCanvasWidthWithoutResponse(int widthMm) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    // Empty means the step does not exist in this language; nothing has been written.
    if (lang->kind() != DeviceISA::VTL) co_return std::nullopt;
    // The cast relies on the kind test above. The raw pointer stays valid because `lang` keeps the
    // language object alive.
    const auto* vtl = static_cast<const isa::VTL*>(lang.get());
    QByteArray request = vtl->getSetCanvasWidthWithoutResponse_CMD(widthMm);
    co_return co_await vtlStepWithoutResponse(std::move(request), true);
}

QCoro::Task<std::optional<bool>> PrinterCommands::setPrintWidthWithoutReponse(int widthMm) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    if (lang->kind() != DeviceISA::VTL) co_return std::nullopt;
    const auto* vtl = static_cast<const isa::VTL*>(lang.get());
    QByteArray request = vtl->getSetPrintWidthWithoutResponse_CMD(widthMm);
    co_return co_await vtlStepWithoutResponse(std::move(request), true);
}

QCoro::Task<std::optional<bool>> PrinterCommands::setXReferenceWithoutResponse(int xReferenceMm) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    if (lang->kind() != DeviceISA::VTL) co_return std::nullopt;
    const auto* vtl = static_cast<const isa::VTL*>(lang.get());
    QByteArray request = vtl->getSetXReferenceWithoutResponse_CMD(xReferenceMm);
    // Unlike the other steps without an answer, this one passes false and does not wait for the
    // request lock, so it can be written while a request is still unanswered.
    co_return co_await vtlStepWithoutResponse(std::move(request), false);
}

QCoro::Task<std::optional<bool>> PrinterCommands::startPaperLocateWithoutResponse() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const std::shared_ptr<isa::BaseISA> lang = language();
    if (lang->kind() != DeviceISA::VTL) co_return std::nullopt;
    const auto* vtl = static_cast<const isa::VTL*>(lang.get());
    QByteArray request = vtl->getStartPaperLocateWithoutResponse_CMD();
    co_return co_await vtlStepWithoutResponse(std::move(request), true);
}

// Task framing -----------------------------------------------------------------------------

QCoro::Task<bool> PrinterCommands::beforePrint(models::PrinterSetting setting) {
    // Sends the opening steps strictly one after another, each waiting for the answer to the one
    // before. Printers of other languages need no opening and report success at once.
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (languageKind() != DeviceISA::VTL) co_return true;
    // Only an explicit false stops the run; an empty result lets it go on. If the density is
    // refused, for example, `startPrint()` is never sent and the caller gets false. A time-out
    // passes through as an exception.
    if (co_await setPaperType(setting.paperType) == std::optional<bool>(false)) co_return false;
    if (co_await setDensity(setting.density) == std::optional<bool>(false)) co_return false;
    if (co_await startPrint() == std::optional<bool>(false)) co_return false;
    if (co_await firstTaskPaperWithdrawal() == std::optional<bool>(false)) co_return false;
    co_return true;
}

QCoro::Task<bool> PrinterCommands::afterPrint() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (languageKind() != DeviceISA::VTL) co_return true;
    // The same rule as in `beforePrint()`: a refused form feed ends the closing here, and
    // `endPrint()` is not sent.
    if (co_await endTaskFormfeed() == std::optional<bool>(false)) co_return false;
    if (co_await endPrint() == std::optional<bool>(false)) co_return false;
    co_return true;
}

// Network set-up over Bluetooth ------------------------------------------------------------

bool PrinterCommands::canConfigNetwork() const {
    // True for an IPP printer whose connect types do not include `wifiAp`. An empty list also
    // passes, since nothing is found in it.
    const auto& types = device_.availableConnectTypes;
    return languageKind() == DeviceISA::IPP &&
           std::find(types.begin(), types.end(), enums::ConnectType::wifiAp) == types.end();
}

QCoro::Task<std::optional<QStringList>> PrinterCommands::getWifiSSIDList() {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (!canConfigNetwork()) co_return std::nullopt;
    // The check above has established that the language is IPP, so the concrete class can be used
    // directly without going through `language()`.
    const isa::IppISA ipp;
    const isa::CMDResponseHelper<QStringList> helper = ipp.getSSIDListResponseHelper();
    std::optional<QStringList> out;
    try {
        // The longer limit of 15000 ms applies to the write and to the answer separately, so the
        // call may take up to 30000 ms once its turn comes. Other requests queue behind it
        // meanwhile.
        QByteArray request = ipp.getSSIDList_CMD();
        const QByteArray answer =
            co_await writeDataWithResponse(std::move(request), helper, kWifiListTimeoutMs);
        out = helper.parseContent(answer);
    } catch (const std::exception& e) {
        // A time-out or write error is logged and not passed on. The caller gets an empty result,
        // the same as for an answer that could not be parsed.
        RJLogger::d(QStringLiteral("获取周围ssid失败: ") + QString::fromStdString(e.what()));
    }
    co_return out;
}

}  // namespace rj::commands
