#pragma once
// What the SDK asks of the IPP client of one network printer. Connections of access-point
// printers are built with a client from the installed factory: the network client in the
// program, a fake in tests.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ribbonjet/ipp/ipp_enums.h"

namespace rj::commands {

using IppPrinterState = rj::ipp::IppPrinterState;
using IppPrinterStateReason = rj::ipp::IppPrinterStateReason;
using IppJobState = rj::ipp::IppJobState;
namespace IppPrinterStateReasonExt = rj::ipp::IppPrinterStateReasonExt;

struct IppPrinterStateResponse {
    std::vector<IppPrinterStateReason> printerStateReasons;
    IppPrinterState printerState = IppPrinterState::idle;
};

struct IppBaseResponse {
    QString value;
};

struct IppPrintJobResponse {
    int jobId = 0;
};

// What a printer says of one job; any part may be missing.
struct IppJobStatus {
    std::optional<IppJobState> state;
    std::optional<int> sheetsCompleted;
    std::vector<QString> reasons;  // "job-state-reasons" keywords
    QString message;               // "job-state-message"
};

// The open streamed document of one IPP job.
class IppPrinterTaskStream {
public:
    virtual ~IppPrinterTaskStream() = default;
    virtual int jobId() const = 0;
    // True once the document's request has finished.
    virtual bool isDone() const = 0;
    // One 8-bit grey PWG raster page; completes when its bytes have left for the printer,
    // throws once the job's transfer has finished.
    virtual QCoro::Task<void> sendGrayImage(QByteArray pixels, int xDpi, int yDpi, int rows,
                                            int columns) = 0;
    // The resolution a page of rows x columns dots laid out at dotsPerMm is drawn again at for
    // this printer: one it lists, when the page would be off there by more than a dot. None
    // when the printer takes the page as laid out.
    virtual std::optional<int> redrawDpi(double dotsPerMm, int rows, int columns) const = 0;
    // One 8-bit grey page drawn at the printer's own resolution dpi (see redrawDpi), sent as
    // it is; otherwise as sendGrayImage.
    virtual QCoro::Task<void> sendGrayImageAtDpi(QByteArray pixels, int dpi, int rows,
                                                 int columns) = 0;
    // A standard printer: it takes each page at a resolution it lists, sized in points, so
    // every row of the page goes to it.
    virtual bool standardRaster() const = 0;
    // Ends the document.
    virtual void complete() = 0;
};

class IppPrinter {
public:
    virtual ~IppPrinter() = default;

    virtual QCoro::Task<std::optional<IppPrinterStateResponse>> getPrinterState() = 0;
    virtual QCoro::Task<std::optional<IppBaseResponse>> getPrinterFirmwareVersion() = 0;
    virtual QCoro::Task<std::optional<IppBaseResponse>> getPrinterSN() = 0;
    virtual QCoro::Task<std::optional<IppPrintJobResponse>> printJob(QByteArray document,
                                                                     int density, bool autoDotted,
                                                                     int paperType, int speed,
                                                                     double pageHeightMm,
                                                                     double pageWidthMm) = 0;
    virtual QCoro::Task<std::shared_ptr<IppPrinterTaskStream>> startPrintStreamJob(
        int density, bool autoDotted, int pageHeightDots, int paperType, int pageWidthDots,
        double pageHeightMm, double pageWidthMm, int speed) = 0;
    virtual QCoro::Task<bool> cancelJob(int jobId) = 0;
    virtual QCoro::Task<IppJobStatus> getJobAttribuutes(int jobId) = 0;

    using Factory = std::function<std::shared_ptr<IppPrinter>(const QString& host, int port)>;
    // The client maker for access-point connections; none until network printing exists.
    static void setFactory(Factory factory);
    static std::shared_ptr<IppPrinter> create(const QString& host, int port);
};

}  // namespace rj::commands
