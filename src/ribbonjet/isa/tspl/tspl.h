#pragma once
// TSPL: text commands ended by CR LF, short binary queries, text answers ended by CR LF and
// an 11-byte page-finished report.

#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/isa/isa_cmd_struct.h"

namespace rj::isa {

class TSPL : public BaseISA {
public:
    static inline const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

    enums::DeviceISA kind() const override { return enums::DeviceISA::TSPL; }

    QByteArray getPrinterType_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getSetDensity_CMD(int density) const override;
    QByteArray getSetPaperType_CMD(models::PaperType paperType) const override;
    QByteArray getSetAutoDotted_CMD(bool on) const override;
    QByteArray getSetSpeed_CMD(double speed) const;
    QByteArray getSetReference_CMD(int x, int y) const;
    QByteArray getSetFixDirection_CMD() const;

    CMDResponseHelper<QString> printerTypeResponseHelper() const override;
    CMDResponseHelper<QString> firmwareVersionResponseHelper() const override;
    CMDResponseHelper<QString> SNResponseHelper() const override;
    CMDResponseHelper<std::int64_t> printedLengthResponseHelper() const override;
    CMDResponseHelper<PrinterStates> printerStatusResponseHelper() const override;
    CMDResponseHelper<std::int64_t> printTaskLengthResponseHelper() const override;
    CMDResponseHelper<models::PrintTaskResult> printProgressResponseHelper() const override;
    // The front of a page-finished report.
    bool isFramePrefix(ByteView bytes) const override;

    // The page-finished report: 1F F0 00, then page id and index, both big-endian.
    static const ISACMDStruct& printProgressFrame();
    // From the first byte; [normal] when no known bit is set, none for no byte.
    static std::optional<PrinterStates> parsePrinterStatus(ByteView answer);
    static std::optional<models::PrintTaskResult> parsePrintTaskResult(ByteView frame);
    // A text answer without its end, whatever the end's bytes are; none when the answer is
    // shorter than its end.
    static std::optional<QString> textBeforeEnd(ByteView answer, qsizetype endLength);

protected:
    QByteArray printImageBytes(const PrintImageJob& job) const override;
    // The packed rows as the image commands send them: inverted when not compressed,
    // substituted and compressed when compressed.
    static QByteArray imageData(const PrintImageJob& job);
};

}  // namespace rj::isa
