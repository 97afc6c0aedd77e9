#pragma once
// TSPL for older printers: the queries are READC text commands followed by "READC X", and
// every text answer ends with four zero bytes.

#include "ribbonjet/isa/tspl/tspl.h"

namespace rj::isa {

class TSPLOld : public TSPL {
public:
    static inline const QByteArray kAnswerEnd = QByteArray(4, '\0');

    enums::DeviceISA kind() const override { return enums::DeviceISA::TSPLOld; }

    QByteArray getPrinterType_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getSetAutoDotted_CMD(bool on) const override;

    CMDResponseHelper<QString> printerTypeResponseHelper() const override;
    CMDResponseHelper<QString> firmwareVersionResponseHelper() const override;
    CMDResponseHelper<QString> SNResponseHelper() const override;
    CMDResponseHelper<QString> setAutoDottedResponseHelper() const override;
    CMDResponseHelper<std::int64_t> printedLengthResponseHelper() const override;

    // At least one byte before the four zero bytes it ends with.
    static bool isWholeAnswer(ByteView answer);
};

}  // namespace rj::isa
