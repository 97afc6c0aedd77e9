#include "ribbonjet/commands/ipp_network_printer.h"

#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "foundation/async/pending.h"
#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/dithers/worker.h"
#include "ribbonjet/ipp/gzip.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/pwg/pwg.h"

namespace rj::commands {

namespace {

using ipp::IppPackage;

std::optional<std::int64_t> integerOf(const ipp::IppAttributes& list, const QString& name) {
    const auto* a = IppPackage::find(list, name);
    return a ? a->integer() : std::nullopt;
}

// Every value of a multi-valued attribute: the named one and the nameless ones right after it.
std::vector<QString> textValues(const ipp::IppAttributes& list, const QString& name) {
    std::vector<QString> out;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name != name) continue;
        for (auto v = it; v != list.end() && (v == it || v->name.isEmpty()); ++v) {
            if (auto text = v->text()) out.push_back(*text);
        }
        break;
    }
    return out;
}

// Whole dots of a length in millimetres at a resolution in dots per inch: rounded up, as every
// page of the program is (a hair of tolerance keeps 50 mm at 203.2 dpi at 400).
int dotsAtDpi(double mm, int dpi) {
    return std::max(1, int(std::ceil(mm * dpi / 25.4 - 1e-9)));
}

// The listed resolution nearest to dotsPerMm; without a list, the common label resolutions.
int nearestRasterDpi(const std::vector<int>& listed, double dotsPerMm) {
    static const std::vector<int> common = {203, 300, 600};
    const std::vector<int>& from = listed.empty() ? common : listed;
    const double want = dotsPerMm * 25.4;
    int best = from.front();
    for (int dpi : from) {
        if (std::abs(dpi - want) < std::abs(best - want)) best = dpi;
    }
    return best;
}

// One streamed job: the Send-Document request went out as the body's first chunk; every label
// adds one PWG page, the first after the sync word. Pages are not kept, so memory stays flat
// however many labels a job has. A page's sending holds the stream while it waits for the
// encoding: the job that opened it may drop it (the next job replaces it) meanwhile.
class NetworkIppTaskStream : public IppPrinterTaskStream,
                             public std::enable_shared_from_this<NetworkIppTaskStream> {
public:
    // A standard printer gets each page at its own resolution, sized by the label.
    struct Standard {
        std::vector<int> dpis;  // listed by the printer
    };

    NetworkIppTaskStream(int jobId, std::unique_ptr<ipp::IppHttpPost> post,
                         std::optional<Standard> standard)
        : jobId_(jobId), standard_(standard), post_(std::move(post)) {
        watch(post_->answer(), done_, lost_);
    }
    ~NetworkIppTaskStream() override { post_->abort(QStringLiteral("the job was dropped")); }

    int jobId() const override { return jobId_; }
    bool standardRaster() const override { return standard_.has_value(); }
    bool isDone() const override { return done_.isCompleted(); }

    std::optional<int> redrawDpi(double dotsPerMm, int rows, int columns) const override {
        if (!standard_) return std::nullopt;
        const int dpi = nearestRasterDpi(standard_->dpis, dotsPerMm);
        const int width = dotsAtDpi(columns / dotsPerMm, dpi);
        const int height = dotsAtDpi(rows / dotsPerMm, dpi);
        if (std::abs(width - columns) <= 1 && std::abs(height - rows) <= 1) return std::nullopt;
        return dpi;
    }

    QCoro::Task<void> sendGrayImageAtDpi(QByteArray pixels, int dpi, int rows,
                                         int columns) override {
        const std::shared_ptr<NetworkIppTaskStream> self = shared_from_this();
        if (!standard_) {
            co_await sendGrayImage(std::move(pixels), dpi, dpi, rows, columns);
            co_return;
        }
        throwWhenEnded();
        const bool first = pagesSent_++ == 0;
        // At its own resolution the page is within a dot of itself: it goes as drawn. Encoded
        // on the picture pool: a page of millions of dots is never encoded on the caller's
        // thread.
        auto encoding =
            dithers::runOnWorker([pixels = std::move(pixels), rows, columns, dpi, first] {
                QByteArray bytes = first ? pwg::Pwg::magicNumber() : QByteArray();
                bytes += standardRasterPage(pixels, rows, columns, dpi / 25.4, dpi);
                return bytes;
            });
        QByteArray bytes = co_await std::move(encoding);
        co_await sendPage(std::move(bytes));
    }

    QCoro::Task<void> sendGrayImage(QByteArray pixels, int xDpi, int yDpi, int rows,
                                    int columns) override {
        const std::shared_ptr<NetworkIppTaskStream> self = shared_from_this();
        throwWhenEnded();
        const bool first = pagesSent_++ == 0;
        std::optional<std::vector<int>> dpis;
        if (standard_) dpis = standard_->dpis;
        auto encoding = dithers::runOnWorker([pixels = std::move(pixels), xDpi, yDpi, rows, columns,
                                              first, dpis = std::move(dpis)] {
            QByteArray bytes = first ? pwg::Pwg::magicNumber() : QByteArray();
            if (dpis) {
                const double perMm = pwg::PwgHeaderEncoder::dotsPerMm(xDpi);
                bytes += standardRasterPage(pixels, rows, columns, perMm,
                                            nearestRasterDpi(*dpis, perMm));
            } else {
                // A label printer reads the page's size in dots at the nominal resolution.
                pwg::Pwg document;
                bytes +=
                    document
                        .addSgray8Image(pixels, columns, xDpi, yDpi, rows, columns, columns, rows)
                        .encodedPageBytes();
            }
            return bytes;
        });
        QByteArray bytes = co_await std::move(encoding);
        co_await sendPage(std::move(bytes));
    }

    void complete() override { post_->finish(); }

    qm::Pending<void> completion() const { return done_; }

private:
    void throwWhenEnded() const {
        if (done_.isCompleted()) {
            // The link went while the document was on its way: the printer is gone, and the
            // runner says how many labels went out before it.
            if (*lost_) throw models::PrinterDisconnectException(**lost_);
            throw CommandException(QStringLiteral("任务已完成，无法发送更多数据"));
        }
    }

    QCoro::Task<void> sendPage(QByteArray bytes) {
        const qm::Pending<void> sent = post_->sendChunk(bytes);
        bytes = {};
        try {
            co_await sent;
        } catch (const ipp::IppTransportException& e) {
            // This label did not get through: it is not counted as sent.
            throw models::PrinterDisconnectException(QString::fromUtf8(e.what()));
        } catch (const std::exception&) {
            // The job's completion signal carries the failure.
        }
    }

    static QCoro::Task<void> watch(qm::Pending<QByteArray> answer, qm::Pending<void> done,
                                   std::shared_ptr<std::optional<QString>> lost) {
        QByteArray body;
        try {
            body = co_await answer;
        } catch (const ipp::IppTransportException& e) {
            // No answer at all: the link to the printer broke.
            qWarning("IPP document stream lost: %s", e.what());
            *lost = QString::fromUtf8(e.what());
            done.completeError(
                SendDocumentInStreamFailed(QStringLiteral("发送文档流异常: ") + **lost));
            co_return;
        } catch (const std::exception& e) {
            qWarning("Error during IPP request: %s", e.what());
            done.completeError(SendDocumentInStreamFailed(QStringLiteral("发送文档流异常: ") +
                                                          QString::fromUtf8(e.what())));
            co_return;
        }
        try {
            const IppPackage reply = IppPackage::decode(body);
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
    std::optional<Standard> standard_;
    int pagesSent_ = 0;
    std::unique_ptr<ipp::IppHttpPost> post_;
    qm::Pending<void> done_;
    // Why the link broke before the printer answered the document, once it has.
    std::shared_ptr<std::optional<QString>> lost_ = std::make_shared<std::optional<QString>>();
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

int NetworkIppPrinter::rasterDpiFor(double dotsPerMm) const {
    return nearestRasterDpi(rasterDpis_.value_or(std::vector<int>()), dotsPerMm);
}

QCoro::Task<void> NetworkIppPrinter::learnRasterResolutions() {
    if (rasterDpis_ || !pageSizeInPoints()) co_return;
    std::vector<int> dpis;
    try {
        const IppPackage reply = co_await request(ipp::IppRequests::getRasterResolutions(target_));
        // The named attribute and the nameless values right after it.
        bool inList = false;
        for (const auto& a : reply.printerAttributes) {
            if (a.name == u"pwg-raster-document-resolution-supported") {
                inList = true;
            } else if (!a.name.isEmpty()) {
                if (inList) break;
                continue;
            } else if (!inList) {
                continue;
            }
            // Cross-feed and feed resolution, then the unit: 3 per inch, 4 per centimetre.
            if (a.valueTag != ipp::IppValueTag::resolution || a.bytes.size() != 9) continue;
            std::uint32_t x = 0;
            for (int i = 0; i < 4; ++i) x = (x << 8) | std::uint8_t(a.bytes[i]);
            const int unit = std::uint8_t(a.bytes[8]);
            const double dpi = unit == 4 ? x * 2.54 : unit == 3 ? double(x) : 0;
            if (dpi >= 50 && dpi <= 4800) dpis.push_back(int(std::lround(dpi)));
        }
    } catch (const std::exception& e) {
        // The common label resolutions serve a printer that will not say.
        qWarning("IPP raster resolutions not known: %s", e.what());
    }
    rasterDpis_ = std::move(dpis);
}

QByteArray standardRasterPage(const QByteArray& pixels, int rows, int columns, double dotsPerMm,
                              int dpi) {
    // The page is the label laid out at dotsPerMm.
    const double widthMm = columns / dotsPerMm;
    const double heightMm = rows / dotsPerMm;
    // Dots of the label at the printer's resolution; a page within a dot of them is sent as
    // it is, so a 203 dpi printer gets the 8 dots/mm page untouched.
    const auto dotsAt = [dpi](double mm, int have) {
        const int want = dotsAtDpi(mm, dpi);
        return std::abs(want - have) <= 1 ? have : want;
    };
    const int outColumns = dotsAt(widthMm, columns);
    const int outRows = dotsAt(heightMm, rows);
    QByteArray out = pixels;
    if (outColumns != columns || outRows != rows) {
        const cv::Mat in(rows, columns, CV_8UC1, const_cast<char*>(pixels.constData()));
        cv::Mat scaled;
        // Nearest dots keep a dithered page black and white.
        cv::resize(in, scaled, cv::Size(outColumns, outRows), 0, 0, cv::INTER_NEAREST);
        out = QByteArray(reinterpret_cast<const char*>(scaled.data), qsizetype(scaled.total()));
    }
    const int widthPt = int(std::lround(widthMm * 72 / 25.4));
    const int heightPt = int(std::lround(heightMm * 72 / 25.4));
    pwg::Pwg document;
    // The size is given as it stands: in points.
    return document
        .addSgray8Image(out, outColumns, dpi, dpi, outRows, outColumns, widthPt, heightPt,
                        pwg::PwgPageSizeUnit::dots)
        .encodedPageBytes();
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
    for (const QString& keyword :
         textValues(reply.printerAttributes, QStringLiteral("printer-state-reasons"))) {
        out.printerStateReasons.push_back(ipp::IppPrinterStateReasonExt::from(keyword));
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
    // The page comes laid out for the label printers, its size in dots at their nominal
    // resolution; a standard printer gets it at a resolution it lists, its size in points.
    if (pageSizeInPoints() && document.startsWith(pwg::Pwg::magicNumber())) {
        co_await learnRasterResolutions();
        const qsizetype at = pwg::Pwg::magicNumber().size();
        const int nominal = pwg::PwgHeaderEncoder::headerResolution(document, at);
        pwg::PwgHeaderEncoder::setResolutionInPoints(
            document, at, rasterDpiFor(pwg::PwgHeaderEncoder::dotsPerMm(nominal)));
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
    const ipp::IppJobSettings job{density, speed, autoDotted, paperType, pageWidthMm, pageHeightMm};
    std::optional<int> jobId;
    try {
        co_await resolveDialect();
        jobId = co_await createJob(job);
    } catch (const ipp::IppTransportException& e) {
        // The link broke or fell silent before the printer made the job: the printer is gone,
        // which the job says as such rather than a failure to prepare.
        throw models::PrinterDisconnectException(QString::fromUtf8(e.what()));
    }
    if (!jobId) co_return std::shared_ptr<IppPrinterTaskStream>();
    auto post = std::make_unique<ipp::IppHttpPost>(
        target_.host, target_.port, ipp::IppRequests::httpPath(), true, QByteArray(), timeouts_);
    post->start();
    post->sendChunk(ipp::IppRequests::sendDocument(target_, *jobId).requestData());
    std::optional<NetworkIppTaskStream::Standard> standard;
    if (pageSizeInPoints()) {
        co_await learnRasterResolutions();
        standard = NetworkIppTaskStream::Standard{rasterDpis_.value_or(std::vector<int>())};
    }
    co_return std::make_shared<NetworkIppTaskStream>(*jobId, std::move(post), standard);
}

QCoro::Task<bool> NetworkIppPrinter::cancelJob(int jobId) {
    co_await resolveDialect();
    const IppPackage reply = co_await request(ipp::IppRequests::cancelJob(target_, jobId));
    co_return reply.isSuccessful();
}

QCoro::Task<IppJobStatus> NetworkIppPrinter::getJobAttribuutes(int jobId) {
    co_await resolveDialect();
    const IppPackage reply = co_await request(ipp::IppRequests::getJobAttributes(target_, jobId));
    IppJobStatus out;
    if (const auto v = integerOf(reply.jobAttributes, QStringLiteral("job-state"))) {
        out.state = ipp::IppJobStateExt::from(*v);
    }
    if (const auto v =
            integerOf(reply.jobAttributes, QStringLiteral("job-media-sheets-completed"))) {
        out.sheetsCompleted = static_cast<int>(*v);
    }
    out.reasons = textValues(reply.jobAttributes, QStringLiteral("job-state-reasons"));
    if (const auto* m =
            IppPackage::find(reply.jobAttributes, QStringLiteral("job-state-message"))) {
        out.message = m->text().value_or(QString());
    }
    co_return out;
}

}  // namespace rj::commands
