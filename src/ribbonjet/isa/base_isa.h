#pragma once
// A printer command language: the bytes of each request, the matchers that find and decode
// the printer's answers, and the bytes of a whole print job. The connection object knows no
// language; it asks the one its template names.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "ribbonjet/enums/device_isa.h"
#include "ribbonjet/enums/printer_state.h"
#include "ribbonjet/isa/cmd_response_helper.h"
#include "ribbonjet/isa/print_image_job.h"
#include "ribbonjet/models/paper_type.h"
#include "ribbonjet/models/print_task_result.h"

namespace rj::isa {

using PrinterStates = std::vector<enums::PrinterState>;

class BaseISA {
public:
    virtual ~BaseISA() = default;

    virtual enums::DeviceISA kind() const = 0;

    // Request bytes, fresh on every call. A language without the request raises
    // UnsupportedCommandException.
    virtual QByteArray getPrinterType_CMD() const;
    virtual QByteArray getPrinterStatus_CMD() const;
    virtual QByteArray getFirmwareVersion_CMD() const;
    virtual QByteArray getSN_CMD() const;
    virtual QByteArray getSetDensity_CMD(int density) const;
    virtual QByteArray getSetPaperType_CMD(models::PaperType paperType) const;
    virtual QByteArray getSetAutoDotted_CMD(bool on) const;

    // None when the language carries images; otherwise why a print job to its printers is
    // refused, before anything is sent.
    virtual std::optional<QString> printRefusal() const { return std::nullopt; }
    // The bytes of one whole print job, built on the calling thread. PrintImageException for
    // an empty or inconsistent job, UnsupportedCommandException with the refusal for a
    // language that cannot print.
    QByteArray buildPrintImage(const PrintImageJob& job) const;
    // The same on a worker: building a large label is too slow for the event loop. Refusals
    // and a bad job fail before the worker is asked. The language object must outlive the
    // task.
    QCoro::Task<QByteArray> getPrintImage_CMD(PrintImageJob job) const;

    virtual CMDResponseHelper<QString> printerTypeResponseHelper() const { return {}; }
    virtual CMDResponseHelper<QString> SNResponseHelper() const { return {}; }
    virtual CMDResponseHelper<QString> firmwareVersionResponseHelper() const { return {}; }
    virtual CMDResponseHelper<PrinterStates> printerStatusResponseHelper() const { return {}; }
    virtual CMDResponseHelper<std::int64_t> printedLengthResponseHelper() const { return {}; }
    virtual CMDResponseHelper<std::int64_t> printTaskLengthResponseHelper() const { return {}; }
    virtual CMDResponseHelper<models::PrintTaskResult> printProgressResponseHelper() const {
        return {};
    }
    virtual CMDResponseHelper<bool> setDensityResponseHelper() const { return {}; }
    virtual CMDResponseHelper<bool> setPaperTypeResponseHelper() const { return {}; }
    virtual CMDResponseHelper<bool> setPrintPageIdResponseHelper() const { return {}; }
    virtual CMDResponseHelper<QString> setAutoDottedResponseHelper() const { return {}; }

    // The matchers the connection object tries, in order, at every position of what it
    // receives. By default the contract's matchers that have a frame finder.
    virtual std::vector<ResponseMatcher> needEnsuredTypeResponseHelpers() const;
    // Whether the bytes are the front of one of the language's frames that has not arrived
    // whole, so the connection object keeps them until the rest comes. Never true for more
    // bytes than the longest frame.
    virtual bool isFramePrefix(ByteView) const { return false; }

    double maxSpeed() const { return 8.0; }
    double minSpeed() const { return 0.5; }
    int maxDensity() const { return 15; }
    int minDensity() const { return 0; }

    // Forgets what the language learnt about the last printer.
    virtual void reset() {}

protected:
    // Called with a validated job only.
    virtual QByteArray printImageBytes(const PrintImageJob& job) const;
    [[noreturn]] void unsupported(const char* what) const;

private:
    void checkPrintable(const PrintImageJob& job) const;
};

}  // namespace rj::isa
