#pragma once
// The IPP client of one network printer: each operation posts one message over its own HTTP
// connection and reads the answer into a small result; a streamed job is one Send-Document
// post whose body grows by one PWG page per label.

#include "ribbonjet/commands/ipp_printer.h"
#include "ribbonjet/ipp/ipp_http_post.h"
#include "ribbonjet/ipp/ipp_requests.h"

namespace rj::commands {

class NetworkIppPrinter : public IppPrinter {
public:
    explicit NetworkIppPrinter(ipp::IppTarget target, ipp::HttpTimeouts timeouts = {});

    // Installs the factory that makes network clients which ask each printer its dialect.
    static void install();

    // Settles an automatic dialect from the printer's own answers, once;
    // IppDialectUnsupportedException when it speaks neither.
    QCoro::Task<void> resolveDialect();

    QCoro::Task<std::optional<IppPrinterStateResponse>> getPrinterState() override;
    QCoro::Task<std::optional<IppBaseResponse>> getPrinterFirmwareVersion() override;
    QCoro::Task<std::optional<IppBaseResponse>> getPrinterSN() override;
    QCoro::Task<std::optional<IppPrintJobResponse>> printJob(QByteArray document, int density,
                                                             bool autoDotted, int paperType,
                                                             int speed, double pageHeightMm,
                                                             double pageWidthMm) override;
    QCoro::Task<std::shared_ptr<IppPrinterTaskStream>> startPrintStreamJob(
        int density, bool autoDotted, int pageHeightDots, int paperType, int pageWidthDots,
        double pageHeightMm, double pageWidthMm, int speed) override;
    QCoro::Task<bool> cancelJob(int jobId) override;
    QCoro::Task<IppJobStatus> getJobAttribuutes(int jobId) override;

    // Job id of a new job, or none.
    QCoro::Task<std::optional<int>> createJob(const ipp::IppJobSettings& job);
    // Posts the request once and decodes the answer; transport and read failures propagate.
    QCoro::Task<ipp::IppPackage> request(ipp::IppPackage package);

    const ipp::IppTarget& target() const { return target_; }
    // The resolution a standard printer gets pages of dotsPerMm at: the one it lists nearest
    // to it (the common label resolutions when it lists none).
    int rasterDpiFor(double dotsPerMm) const;
    // Standard printers read the raster's page size in points, the label printers in dots.
    bool pageSizeInPoints() const { return target_.dialect == ipp::IppDialect::standard; }

private:
    QCoro::Task<std::optional<IppBaseResponse>> printerText(ipp::IppPackage package, QString name);
    // Asks a standard printer once which resolutions it takes raster at.
    QCoro::Task<void> learnRasterResolutions();

    std::optional<std::vector<int>> rasterDpis_;

    ipp::IppTarget target_;
    ipp::HttpTimeouts timeouts_;
};

// A label laid out in 8-bit grey pixels at dotsPerMm as a standard printer reads it: at
// resolution dpi, its PageSize in points from the label's millimetres, its width and height in
// dots from both. Pixels are resampled when they are off by more than a dot there.
QByteArray standardRasterPage(const QByteArray& pixels, int rows, int columns, double dotsPerMm,
                              int dpi);

// The Send-Document of a streamed job failed or was refused.
class SendDocumentInStreamFailed : public std::runtime_error {
public:
    explicit SendDocumentInStreamFailed(const QString& message)
        : std::runtime_error(("SendDocumentInStreamFailed: " + message).toStdString()),
          message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace rj::commands
