#pragma once
// The requests the network printers understand, one builder per operation. Two dialects share
// one path: the vendor one, byte for byte what the label printers take, and a standard one for
// general IPP printers, which differs only in the printer-uri, the document format and where
// "document-format" and "compression" stand.

#include <QString>
#include <QStringList>

#include "ribbonjet/ipp/ipp_package.h"

namespace rj::ipp {

enum class IppDialect { vendor, standard };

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

// QM_IPP_DIALECT=standard picks the standard dialect; anything else the vendor one.
IppDialect dialectFromEnvironment();
QString printerUri(const IppTarget& target);
QString httpPath();
// Hundredths of a millimetre, rounded down (40.005 mm gives 4000).
int hundredthsOfMm(double mm);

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
