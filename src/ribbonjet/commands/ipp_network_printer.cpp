#include "ribbonjet/commands/ipp_network_printer.h"

#include "foundation/async/pending.h"
#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/ipp/gzip.h"
#include "ribbonjet/pwg/pwg.h"

namespace rj::commands {

namespace {

using ipp::IppPackage;

std::optional<std::int64_t> integerOf(const ipp::IppAttributes& list, const QString& name) {
    const auto* a = IppPackage::find(list, name);
    return a ? a->integer() : std::nullopt;
}

// One streamed job: the Send-Document request went out as the body's first chunk; every label
// adds one PWG page, the first after the sync word. Pages are not kept, so memory stays flat
// however many labels a job has.
class NetworkIppTaskStream : public IppPrinterTaskStream {
public:
    NetworkIppTaskStream(int jobId, std::unique_ptr<ipp::IppHttpPost> post,
                         pwg::PwgPageSizeUnit unit)
        : jobId_(jobId), unit_(unit), post_(std::move(post)) {
        watch(post_->answer(), done_);
    }
    ~NetworkIppTaskStream() override { post_->abort(QStringLiteral("the job was dropped")); }

    int jobId() const override { return jobId_; }
    bool isDone() const override { return done_.isCompleted(); }

    QCoro::Task<void> sendGrayImage(QByteArray pixels, int xDpi, int yDpi, int rows,
                                    int columns) override {
        if (done_.isCompleted()) {
            throw CommandException(QStringLiteral("任务已完成，无法发送更多数据"));
        }
        pwg::Pwg document;
        // Each page declares the size it is sent at.
        const auto& page = document.addSgray8Image(pixels, columns, xDpi, yDpi, rows, columns,
                                                   columns, rows, unit_);
        QByteArray bytes = pagesSent_++ == 0 ? pwg::Pwg::magicNumber() : QByteArray();
        bytes += page.encodedPageBytes();
        pixels = {};
        const qm::Pending<void> sent = post_->sendChunk(bytes);
        bytes = {};
        try {
            co_await sent;
        } catch (const std::exception&) {
            // The job's completion signal carries the failure.
        }
    }

    void complete() override { post_->finish(); }

    qm::Pending<void> completion() const { return done_; }

private:
    static QCoro::Task<void> watch(qm::Pending<QByteArray> answer, qm::Pending<void> done) {
        try {
            const IppPackage reply = IppPackage::decode(co_await answer);
            if (reply.isSuccessful()) {
                done.complete();
            } else {
                done.completeError(SendDocumentInStreamFailed(QStringLiteral("发送文档流失败: ") +
                                                              reply.toString()));
            }
        } catch (const std::exception& e) {
            qWarning("Error during IPP request: %s", e.what());
            done.completeError(SendDocumentInStreamFailed(QStringLiteral("发送文档流异常: ") +
                                                          QString::fromUtf8(e.what())));
        }
    }

    int jobId_;
    pwg::PwgPageSizeUnit unit_;
    int pagesSent_ = 0;
    std::unique_ptr<ipp::IppHttpPost> post_;
    qm::Pending<void> done_;
};

}  // namespace

NetworkIppPrinter::NetworkIppPrinter(ipp::IppTarget target, ipp::HttpTimeouts timeouts)
    : target_(std::move(target)), timeouts_(timeouts) {}

void NetworkIppPrinter::install() {
    IppPrinter::setFactory([](const QString& host, int port) -> std::shared_ptr<IppPrinter> {
        return std::make_shared<NetworkIppPrinter>(
            ipp::IppTarget{host, port, ipp::IppDialect::automatic});
    });
}

QCoro::Task<void> NetworkIppPrinter::resolveDialect() {
    if (target_.dialect != ipp::IppDialect::automatic) co_return;
    // Asked in the standard form first: a standard printer lists PWG raster among its formats.
    std::optional<IppPackage> standardAnswer;
    std::optional<IppPackage> vendorAnswer;
    std::exception_ptr transport;
    ipp::IppTarget probe = target_;
    probe.dialect = ipp::IppDialect::standard;
    try {
        standardAnswer = co_await request(ipp::IppRequests::getPrinterFormats(probe));
    } catch (...) {
        transport = std::current_exception();
    }
    std::optional<ipp::IppDialect> found = ipp::IppRequests::dialectFromAttributes(
        standardAnswer ? &*standardAnswer : nullptr, nullptr);
    if (!found) {
        probe.dialect = ipp::IppDialect::vendor;
        try {
            vendorAnswer = co_await request(ipp::IppRequests::getPrinterState(probe));
            transport = nullptr;
        } catch (...) {
            if (!standardAnswer) transport = std::current_exception();
        }
        found = ipp::IppRequests::dialectFromAttributes(nullptr,
                                                        vendorAnswer ? &*vendorAnswer : nullptr);
    }
    if (found) {
        target_.dialect = *found;
        co_return;
    }
    // A printer that could not be reached is not a printer of neither kind.
    if (transport && !standardAnswer && !vendorAnswer) std::rethrow_exception(transport);
    throw IppDialectUnsupportedException();
}

QCoro::Task<IppPackage> NetworkIppPrinter::request(IppPackage package) {
    const QByteArray answer = co_await ipp::IppHttpPost::post(
        target_.host, target_.port, ipp::IppRequests::httpPath(), package.requestData(), timeouts_);
    co_return IppPackage::decode(answer);
}

QCoro::Task<std::optional<IppPrinterStateResponse>> NetworkIppPrinter::getPrinterState() {
    co_await resolveDialect();
    const IppPackage reply = co_await request(ipp::IppRequests::getPrinterState(target_));
    if (!reply.isSuccessful()) co_return std::nullopt;
    const auto state = ipp::IppPrinterStateExt::from(
        integerOf(reply.printerAttributes, QStringLiteral("printer-state")).value_or(-1));
    if (!state) co_return std::nullopt;
    IppPrinterStateResponse out;
    out.printerState = *state;
    // Every value: the named attribute and the nameless ones right after it.
    const auto& list = reply.printerAttributes;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name != u"printer-state-reasons") continue;
        for (auto v = it; v != list.end() && (v == it || v->name.isEmpty()); ++v) {
            if (auto text = v->text()) {
                out.printerStateReasons.push_back(ipp::IppPrinterStateReasonExt::from(*text));
            }
        }
        break;
    }
    co_return out;
}

QCoro::Task<std::optional<IppBaseResponse>> NetworkIppPrinter::printerText(IppPackage package,
                                                                           QString name) {
    const IppPackage reply = co_await request(std::move(package));
    if (!reply.isSuccessful()) co_return std::nullopt;
    const auto* a = IppPackage::find(reply.printerAttributes, name);
    if (!a || !a->text()) co_return std::nullopt;
    co_return IppBaseResponse{*a->text()};
}

QCoro::Task<std::optional<IppBaseResponse>> NetworkIppPrinter::getPrinterFirmwareVersion() {
    co_await resolveDialect();
    co_return co_await printerText(ipp::IppRequests::getPrinterFirmwareVersion(target_),
                                   QStringLiteral("printer-firmware-string-version"));
}

QCoro::Task<std::optional<IppBaseResponse>> NetworkIppPrinter::getPrinterSN() {
    co_await resolveDialect();
    co_return co_await printerText(ipp::IppRequests::getPrinterSN(target_),
                                   QStringLiteral("printer-serial-number"));
}

QCoro::Task<std::optional<IppPrintJobResponse>> NetworkIppPrinter::printJob(
    QByteArray document, int density, bool autoDotted, int paperType, int speed,
    double pageHeightMm, double pageWidthMm) {
    co_await resolveDialect();
    const ipp::IppJobSettings job{density, speed, autoDotted, paperType, pageWidthMm, pageHeightMm};
    // The page comes laid out for the label printers, its size in dots.
    if (pageSizeInPoints() && document.startsWith(pwg::Pwg::magicNumber())) {
        pwg::PwgHeaderEncoder::pageSizeDotsToPoints(document, pwg::Pwg::magicNumber().size());
    }
    const IppPackage reply =
        co_await request(ipp::IppRequests::printJob(target_, job, ipp::gzipCompress(document)));
    if (!reply.isSuccessful()) co_return std::nullopt;
    const auto jobId = integerOf(reply.jobAttributes, QStringLiteral("job-id"));
    if (!jobId) co_return std::nullopt;
    co_return IppPrintJobResponse{static_cast<int>(*jobId)};
}

QCoro::Task<std::optional<int>> NetworkIppPrinter::createJob(const ipp::IppJobSettings& job) {
    co_await resolveDialect();
    const IppPackage reply = co_await request(ipp::IppRequests::createJob(target_, job));
    if (!reply.isSuccessful()) {
        // A client error (0x04xx) is the request's own fault: the same request gets the same
        // answer, so it is not asked again. Busy or other server states may pass.
        const std::uint16_t code = reply.statusCode ? std::uint16_t(*reply.statusCode) : 0;
        if (code >= 0x0400 && code <= 0x04FF) {
            const auto* message =
                IppPackage::find(reply.operationAttributes, QStringLiteral("status-message"));
            const std::optional<QString> text = message ? message->text() : std::nullopt;
            throw IppRequestRefusedException(text && !text->isEmpty() ? *text : reply.toString());
        }
        co_return std::nullopt;
    }
    const auto jobId = integerOf(reply.jobAttributes, QStringLiteral("job-id"));
    if (!jobId) co_return std::nullopt;
    co_return static_cast<int>(*jobId);
}

QCoro::Task<std::shared_ptr<IppPrinterTaskStream>> NetworkIppPrinter::startPrintStreamJob(
    int density, bool autoDotted, int /*pageHeightDots*/, int paperType, int /*pageWidthDots*/,
    double pageHeightMm, double pageWidthMm, int speed) {
    co_await resolveDialect();
    const ipp::IppJobSettings job{density, speed, autoDotted, paperType, pageWidthMm, pageHeightMm};
    const std::optional<int> jobId = co_await createJob(job);
    if (!jobId) co_return std::shared_ptr<IppPrinterTaskStream>();
    auto post = std::make_unique<ipp::IppHttpPost>(
        target_.host, target_.port, ipp::IppRequests::httpPath(), true, QByteArray(), timeouts_);
    post->start();
    post->sendChunk(ipp::IppRequests::sendDocument(target_, *jobId).requestData());
    co_return std::make_shared<NetworkIppTaskStream>(
        *jobId, std::move(post),
        pageSizeInPoints() ? pwg::PwgPageSizeUnit::points : pwg::PwgPageSizeUnit::dots);
}

QCoro::Task<bool> NetworkIppPrinter::cancelJob(int jobId) {
    co_await resolveDialect();
    const IppPackage reply = co_await request(ipp::IppRequests::cancelJob(target_, jobId));
    co_return reply.isSuccessful();
}

QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>>
NetworkIppPrinter::getJobAttribuutes(int jobId) {
    co_await resolveDialect();
    const IppPackage reply = co_await request(ipp::IppRequests::getJobAttributes(target_, jobId));
    std::optional<IppJobState> state;
    if (const auto v = integerOf(reply.jobAttributes, QStringLiteral("job-state"))) {
        state = ipp::IppJobStateExt::from(*v);
    }
    std::optional<int> sheets;
    if (const auto v =
            integerOf(reply.jobAttributes, QStringLiteral("job-media-sheets-completed"))) {
        sheets = static_cast<int>(*v);
    }
    co_return std::make_pair(state, sheets);
}

}  // namespace rj::commands
