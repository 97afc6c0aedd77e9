// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/ipp_printer_commands.h"

#include <cmath>

#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/commands/ipp_page_layout.h"
#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/print_canvas.h"
#include "ribbonjet/dithers/worker.h"
#include "ribbonjet/isa/vtl/vtl_func_defines.h"
#include "ribbonjet/pwg/pwg.h"

namespace rj::commands {

using enums::ProgressType;

namespace {

// A label laid on its page and cut: its grey pixels for a stream of pages, else the whole PWG
// document of a single page.
struct ComposedPage {
    QByteArray bytes;
    int rows = 0;
    int columns = 0;
    // The label had dots and none reached the page.
    bool lostDots = false;
};

}  // namespace

std::shared_ptr<IppPrinterCommands> IppPrinterCommands::create(
    std::shared_ptr<connector::BaseConnector> connector, models::PrinterDeviceModel device) {
    if (!device.ippDeviceModel) {
        throw CommandException(QStringLiteral("an access-point printer needs its IPP address"));
    }
    std::shared_ptr<IppPrinter> client =
        IppPrinter::create(device.ippDeviceModel->host, device.ippDeviceModel->port);
    if (!client) throw CommandException(QStringLiteral("no IPP client in this build"));
    return std::shared_ptr<IppPrinterCommands>(
        new IppPrinterCommands(std::move(connector), std::move(device), std::move(client)));
}

IppPrinterCommands::IppPrinterCommands(std::shared_ptr<connector::BaseConnector> connector,
                                       models::PrinterDeviceModel device,
                                       std::shared_ptr<IppPrinter> client)
    : PrinterCommands(std::move(connector), std::move(device), false),
      ippPrinter_(std::move(client)) {}

QCoro::Task<bool> IppPrinterCommands::beforePrint(models::PrinterSetting setting) {
    return beforePrintInAp(std::move(setting));
}

QCoro::Task<bool> IppPrinterCommands::afterPrint() {
    return afterPrintInAp();
}

QCoro::Task<bool> IppPrinterCommands::beforePrintInAp(models::PrinterSetting setting) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const int d = dotsPerMM();
    // Whole dots as the print flow counts them, never wider than the head.
    int widthDots = int(std::ceil(setting.paperWidth * d - 1e-9));
    const int heightDots = int(std::ceil(setting.paperHeight * d - 1e-9));
    const int head = printerTemplate().fields().maxPaperWidthInDots;
    if (head > 0) widthDots = std::min(widthDots, head);
    const QByteArray paperCode = isa::PaperTypeVTLExt::VTLValue(setting.paperType);
    const int paperType = paperCode.isEmpty() ? 0 : std::uint8_t(paperCode[0]);
    const bool dotted = setting.autoDottedType == models::AutoDottedType::on;
    taskStream_ = co_await ippPrinter_->startPrintStreamJob(
        setting.density, dotted, heightDots, paperType, widthDots, setting.paperHeight,
        setting.paperWidth, setting.ippSpeed());
    co_return taskStream_ != nullptr;
}

std::optional<double> IppPrinterCommands::pageDotsPerMm(
    const models::PrinterSetting& setting) const {
    if (!taskStream_) return std::nullopt;
    const int d = dotsPerMM();
    if (d <= 0) return std::nullopt;
    const int columns = int(std::ceil(setting.paperWidth * d - 1e-9));
    const int rows = int(std::ceil(setting.paperHeight * d - 1e-9));
    if (columns <= 0 || rows <= 0) return std::nullopt;
    const std::optional<int> dpi = taskStream_->redrawDpi(d, rows, columns);
    if (!dpi || *dpi <= 0) return std::nullopt;
    return *dpi / 25.4;
}

QCoro::Task<bool> IppPrinterCommands::afterPrintInAp() {
    if (taskStream_) taskStream_->complete();
    co_return true;
}

QCoro::Task<std::optional<bool>> IppPrinterCommands::cancelPrintJobInAp(int jobId) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (!taskStream_) co_return std::nullopt;
    co_return co_await ippPrinter_->cancelJob(jobId);
}

bool IppPrinterCommands::hasSendDocumentDoneInAp() const {
    return taskStream_ && taskStream_->isDone();
}

QCoro::Task<IppJobStatus> IppPrinterCommands::getJobState(int jobId) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    co_return co_await ippPrinter_->getJobAttribuutes(jobId);
}

qm::Stream<ProgressInPrint> IppPrinterCommands::printSizeFitDotsBytes(
    const dithers::ImageAfterDither& image, const dithers::ImageOnPaperSetting& onPaper,
    const models::PrinterSetting& setting, models::PrintRotateType rotation) {
    qm::StreamController<ProgressInPrint> out;
    out.add({ProgressType::compress, 0, std::nullopt});
    // The job reads the picture and never writes it: it shares the caller's pixels.
    runIppPrintJob(image, onPaper.offset, onPaper.drawnAtDotsPerMm, setting,
                   getDeviceRotateType(rotation), out);
    return out.stream();
}

QCoro::Task<void> IppPrinterCommands::runIppPrintJob(dithers::ImageAfterDither image,
                                                     QPointF offsetMm,
                                                     std::optional<double> drawnAt,
                                                     models::PrinterSetting setting,
                                                     models::PrintRotateType device,
                                                     qm::StreamController<ProgressInPrint> out) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    // The run's stream as the page was handed over: the next run may open another while this
    // page is still on its way, and this page belongs to its own run.
    const std::shared_ptr<IppPrinterTaskStream> stream = taskStream_;
    co_await qm::delayMs(0);
    try {
        const int d = dotsPerMM();
        const int w0 = image.width();
        const int h0 = image.height();
        if (w0 <= 0 || h0 <= 0) throw BlankPageException(QStringLiteral("the page has no dots"));
        if (device != models::PrintRotateType::rotate180) {
            out.add({ProgressType::compress, 50, std::nullopt});
            // The same turn as every other print flow, so pages come out alike.
            const auto by = models::PrintRotateType((int(device) + 2) % 4);
            cv::Mat rotated = co_await dithers::CvImageUtils::rotateImageAsync(image.mat(), by);
            image.setMat(rotated);
        }
        out.add({ProgressType::compress, 100, std::nullopt});
        out.add({ProgressType::dither, 0, std::nullopt});
        out.add({ProgressType::dither, 100, std::nullopt});
        out.add({ProgressType::writeToPrinter, 0, std::nullopt});

        // A label drawn again at the printer's own resolution is laid out in its dots.
        const double perMm = drawnAt && stream ? *drawnAt : double(d);
        PagePlacement at = placeOnPage(setting, device, offsetMm, perMm, w0, h0);
        // A page wider than the head is cut to it, as every other print flow cuts it.
        int head = printerTemplate().fields().maxPaperWidthInDots;
        if (head > 0 && perMm != d) head = int(std::floor(head * perMm / d + 1e-9));
        if (head > 0 && at.W > head) at.W = head;
        const auto& fields = printerTemplate();
        // A page at the printer's own resolution, or to a standard printer (which sizes it in
        // points at a resolution it lists), has as many rows as it prints.
        const bool whole = perMm != d || (stream && stream->standardRaster());
        const int g = whole ? 0
                            : ippExcessRows(at.H, d,
                                            fields.hasRealDpi() ? fields.realPixelWidthInMM()
                                                                : std::optional<double>());
        const int dpi = d == 8 ? 200 : 300;
        // The page is laid on its canvas, cut and (for a single label) encoded on the picture
        // pool: a label of millions of dots is never composed on the calling thread.
        const bool streamed = stream != nullptr;
        auto composing = dithers::runOnWorker([label = image.mat(), at, g, dpi, streamed] {
            // Looked at here, off the calling thread: a large label is millions of dots.
            const bool inked = dithers::BinaryUtil::hasDarkDot(label);
            dithers::PrintCanvas canvas(at.H, at.W);
            canvas.addBinaryImage(label, at.x + at.xRef, at.y + at.yRef);
            const IppPageRegion region = ippPageRegion(canvas.canvasMat(), g);
            const cv::Mat page = canvas.resultMat(region.roi, region.deletedRows);
            const cv::Mat grey = page.isContinuous() ? page : page.clone();
            const char* greyBytes = reinterpret_cast<const char*>(grey.data);
            ComposedPage out;
            if (inked && !dithers::BinaryUtil::hasDarkDot(grey)) {
                out.lostDots = true;
                return out;
            }
            out.rows = grey.rows;
            out.columns = grey.cols;
            if (streamed) {
                // The stream gets pixels of its own, as it may hold them past this step.
                out.bytes = QByteArray(greyBytes, qsizetype(grey.total()));
                return out;
            }
            // A single label goes out as one PWG page in a Print-Job, encoded straight from
            // the page's pixels, which outlive the encoding.
            pwg::Pwg document;
            const pwg::PwgPage& encoded =
                document.addSgray8Image(QByteArray::fromRawData(greyBytes, qsizetype(grey.total())),
                                        grey.cols, dpi, dpi, grey.rows, grey.cols, at.W, at.H);
            const QByteArray header = encoded.header.encodedBytes();
            out.bytes.reserve(pwg::Pwg::magicNumber().size() + header.size() +
                              encoded.content.bytes.size());
            out.bytes += pwg::Pwg::magicNumber();
            out.bytes += header;
            out.bytes += encoded.content.bytes;
            return out;
        });
        image = dithers::ImageAfterDither();
        ComposedPage composed = co_await std::move(composing);
        if (composed.lostDots)
            throw BlankPageException(QStringLiteral("the label's dots were lost on the way"));
        if (stream) {
            // Done once the page's bytes have left for the printer.
            auto sending = perMm != d ? stream->sendGrayImageAtDpi(std::move(composed.bytes),
                                                                   int(std::lround(perMm * 25.4)),
                                                                   composed.rows, composed.columns)
                                      : stream->sendGrayImage(std::move(composed.bytes), dpi, dpi,
                                                              composed.rows, composed.columns);
            co_await std::move(sending);
            out.add({ProgressType::writeToPrinter, 100, std::nullopt});
            out.close();
            co_return;
        }
        const QByteArray bytes = std::move(composed.bytes);
        const auto paperType = isa::PaperTypeVTLExt::VTLValue(setting.paperType);
        const std::optional<IppPrintJobResponse> accepted = co_await ippPrinter_->printJob(
            bytes, setting.density, setting.autoDottedType == models::AutoDottedType::on,
            paperType.isEmpty() ? 0 : std::uint8_t(paperType[0]), setting.ippSpeed(),
            double(at.H) / d, double(at.W) / d);
        if (accepted) {
            out.add({ProgressType::writeToPrinter, 100, std::nullopt});
        } else {
            out.addError(ApPrinterPrintJobFailed());
        }
    } catch (...) {
        out.addError(std::current_exception());
    }
    out.close();
}

}  // namespace rj::commands
