#pragma once
// The requests the network printers understand, one builder per operation. Two dialects share
// one path: the vendor one, byte for byte what the label printers take, and a standard one for
// general IPP printers, which differs only in the printer-uri, the document format and where
// "document-format" and "compression" stand.

#include <QString>
#include <QStringList>
#include <optional>

#include "ribbonjet/ipp/ipp_package.h"

namespace rj::ipp {

// automatic: the client asks the printer which one it speaks before its first request.
enum class IppDialect { vendor, standard, automatic };

struct IppTarget {
    QString host;
    int port = 631;
    IppDialect dialect = IppDialect::vendor;
};

// The job settings of Print-Job and Create-Job.
struct IppJobSettings {
    int darkness = 0;
    int speed = 0;
    bool dotted = false;
    int paperType = 0;
    double paperWidthMm = 0;
    double paperHeightMm = 0;
};

namespace IppRequests {

// Which dialect a printer speaks, from its answers: the standard one when its attributes
// offer PWG raster, else the vendor one when it answered in the vendor form; none otherwise.
std::optional<IppDialect> dialectFromAttributes(const IppPackage* standardAnswer,
                                                const IppPackage* vendorAnswer);
QString printerUri(const IppTarget& target);
QString httpPath();
// Hundredths of a millimetre, rounded down (40.005 mm gives 4000).
int hundredthsOfMm(double mm);

// The formats a printer takes, asked in the target's dialect.
IppPackage getPrinterFormats(const IppTarget& target);
// The resolutions a standard printer takes PWG raster at.
IppPackage getRasterResolutions(const IppTarget& target);
IppPackage getPrinterState(const IppTarget& target);
IppPackage getPrinterFirmwareVersion(const IppTarget& target);
IppPackage getPrinterSN(const IppTarget& target);
IppPackage getJobAttributes(const IppTarget& target, int jobId);
IppPackage cancelJob(const IppTarget& target, int jobId);
// The document is sent as given; the caller gzips it.
IppPackage printJob(const IppTarget& target, const IppJobSettings& job, QByteArray gzipDocument);
IppPackage createJob(const IppTarget& target, const IppJobSettings& job);
IppPackage sendDocument(const IppTarget& target, int jobId);

}  // namespace IppRequests
}  // namespace rj::ipp
