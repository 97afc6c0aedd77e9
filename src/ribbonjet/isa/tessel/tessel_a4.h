#pragma once
// The Tessel A4 language: Tessel's frames with its own numbers, a 16-byte status block,
// pushed status and progress reports, and the answers of Wi-Fi set-up and head care.

#include "ribbonjet/isa/tessel/tessel.h"

namespace rj::isa {

class TesselA4 : public Tessel {
public:
    enums::DeviceISA kind() const override { return enums::DeviceISA::TESSEL_A4; }

    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getSN_CMD() const override;

#define RJ_TESSEL_A4_DECLARE_OVERRIDE(getter, type, group, command, kind, R, F, conversion) \
    CMDResponseHelper<F> getter() const override;
#define RJ_TESSEL_A4_DECLARE(getter, type, group, command, kind, R, F, conversion) \
    CMDResponseHelper<F> getter() const;
#define RJ_TESSEL_A4_DECLARE_REFUSED(getter, F) CMDResponseHelper<F> getter() const override;
    RJ_TESSEL_A4_OVERRIDE_ANSWERS(RJ_TESSEL_A4_DECLARE_OVERRIDE)
    RJ_TESSEL_A4_PLAIN_ANSWERS(RJ_TESSEL_A4_DECLARE)
    RJ_TESSEL_A4_REFUSED_ANSWERS(RJ_TESSEL_A4_DECLARE_REFUSED)
#undef RJ_TESSEL_A4_DECLARE_OVERRIDE
#undef RJ_TESSEL_A4_DECLARE
#undef RJ_TESSEL_A4_DECLARE_REFUSED

    std::vector<ResponseMatcher> needEnsuredTypeResponseHelpers() const override;
};

}  // namespace rj::isa
