#pragma once
// The Tessel language: framed requests and answers with TLV payloads. It has no command
// that carries image data, so its printers cannot be printed to.

#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/isa/tessel/tessel_cmd_response_helper.h"
#include "ribbonjet_isa_generated/tessel_tables.h"

namespace rj::isa {

class Tessel : public BaseISA {
public:
    enums::DeviceISA kind() const override { return enums::DeviceISA::TESSEL; }

    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getPrinterType_CMD() const override;
    QByteArray getSetDensity_CMD(int density) const override;
    QByteArray getSetPaperType_CMD(models::PaperType paperType) const override;
    std::optional<QString> printRefusal() const override;

#define RJ_TESSEL_DECLARE_OVERRIDE(getter, type, group, command, kind, R, F, conversion) \
    CMDResponseHelper<F> getter() const override;
#define RJ_TESSEL_DECLARE_VIRTUAL(getter, type, group, command, kind, R, F, conversion) \
    virtual CMDResponseHelper<F> getter() const;
#define RJ_TESSEL_DECLARE(getter, type, group, command, kind, R, F, conversion) \
    CMDResponseHelper<F> getter() const;
    RJ_TESSEL_CONTRACT_ANSWERS(RJ_TESSEL_DECLARE_OVERRIDE)
    RJ_TESSEL_VIRTUAL_ANSWERS(RJ_TESSEL_DECLARE_VIRTUAL)
    RJ_TESSEL_PLAIN_ANSWERS(RJ_TESSEL_DECLARE)
#undef RJ_TESSEL_DECLARE_OVERRIDE
#undef RJ_TESSEL_DECLARE_VIRTUAL
#undef RJ_TESSEL_DECLARE

    // Every matcher of the table, in order, none left out.
    std::vector<ResponseMatcher> needEnsuredTypeResponseHelpers() const override;
    bool isFramePrefix(ByteView bytes) const override;
};

}  // namespace rj::isa
