#pragma once
// The VTL language: one object for the whole program, which remembers the protocol version
// the printer last answered in and writes every request and image in it.

#include <atomic>
#include <memory>

#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/isa/vtl/vtl_cmd_response_helper.h"
#include "ribbonjet_isa_generated/vtl_tables.h"

namespace rj::isa {

class VTL final : public BaseISA {
public:
    static std::shared_ptr<VTL> instance();

    enums::DeviceISA kind() const override { return enums::DeviceISA::VTL; }

    VTLVersion version() const { return VTLVersion(version_.load()); }
    // Takes the version of a decoded answer; a change is logged.
    void updateVersion(VTLVersion frameVersion);
    // Back to version 1, as every connection starts.
    void reset() override;

    QByteArray getPrinterType_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getSetDensity_CMD(int density) const override;
    QByteArray getSetPaperType_CMD(models::PaperType paperType) const override;
    QByteArray getStartPrint_CMD() const;
    QByteArray getEndPrint_CMD() const;
    QByteArray getFirstTaskPaperWithdrawal_CMD() const;
    QByteArray getEndTaskFormfeed_CMD() const;
    QByteArray getStartPaperLocateWithoutResponse_CMD() const;
    QByteArray getSetCompressRate(int rate) const;
    QByteArray getSetCanvasWidthWithoutResponse_CMD(int widthMm) const;
    QByteArray getSetPrintWidthWithoutResponse_CMD(int widthMm) const;
    QByteArray getSetXReferenceWithoutResponse_CMD(int xReferenceMm) const;

#define RJ_VTL_DECLARE_OVERRIDE(getter, type, kind, F) CMDResponseHelper<F> getter() const override;
#define RJ_VTL_DECLARE(getter, type, kind, F) CMDResponseHelper<F> getter() const;
    RJ_VTL_CONTRACT_ANSWERS(RJ_VTL_DECLARE_OVERRIDE)
    RJ_VTL_OWN_ANSWERS(RJ_VTL_DECLARE)
#undef RJ_VTL_DECLARE_OVERRIDE
#undef RJ_VTL_DECLARE

    std::vector<ResponseMatcher> needEnsuredTypeResponseHelpers() const override;
    bool isFramePrefix(ByteView bytes) const override;

    // The width in whole millimetres, rounded up.
    static int getWidthParam(int widthDots, int dotsPerMM);
    // The image of a job in the given version: a compress-rate frame, then one record a row
    // (version 1) or the compressed image in framed chunks (version 2). PrintImageException
    // for a job that does not validate.
    static QByteArray encodeImage(const PrintImageJob& job, VTLVersion version);

    static constexpr qsizetype kChunkSize = 1024;

protected:
    QByteArray printImageBytes(const PrintImageJob& job) const override;

private:
    VTL() = default;
    QByteArray request(const VtlCommandSpec& commandDef, std::int64_t value = 0) const;

    std::atomic<int> version_{int(VTLVersion::v1)};
};

}  // namespace rj::isa
