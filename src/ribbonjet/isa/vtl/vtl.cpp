/*
 * Builds VTL requests and images in the protocol version held by one shared object. The getters
 * pass a generated table entry, with a value where one is needed, through request(), which frames
 * it for the current version. Decoded answers move that version through updateVersion(), so what
 * is sent next follows what the printer last spoke. Image encoding takes the version as a
 * parameter and otherwise touches no shared state. The answer matchers are generated from macro
 * lists.
 */
#include "ribbonjet/isa/vtl/vtl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ribbonjet/isa/bytes.h"
#include "ribbonjet/isa/vtl/run_length.h"
#include "ribbonjet/isa/zlib_stream.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::isa {

namespace requests = vtl_table::requests;
using CT = enums::PrinterResponseContentType;
using enums::PrinterResponseType;

namespace {

const char* versionName(VTLVersion v) {
    return v == VTLVersion::v1 ? "VTLDefine" : "VTLV2Define";
}

}  // namespace

std::shared_ptr<VTL> VTL::instance() {
    // The constructor is private, so make_shared could not reach it; the static is initialised
    // once even with several threads calling.
    static const std::shared_ptr<VTL> one(new VTL);
    return one;
}

// The exchange stores the new version and fetches the old one in a single atomic step, so when
// several threads report the same change only one of them logs it.
void VTL::updateVersion(VTLVersion frameVersion) {
    const int previous = version_.exchange(int(frameVersion));
    if (previous != int(frameVersion)) {
        models::RJLogger::d(QStringLiteral("VTL版本更新：%1 原版本: %2")
                                .arg(QLatin1String(versionName(frameVersion)),
                                     QLatin1String(versionName(VTLVersion(previous)))));
    }
}

void VTL::reset() {
    version_ = int(VTLVersion::v1);
}

// Reads the version at the moment of the call. Bytes built earlier keep the version they were
// built in, so a request should not be kept across a version change or a reset.
QByteArray VTL::request(const VtlCommandSpec& commandDef, std::int64_t value) const {
    return VTLFuncDefines::fromSpec(version(), commandDef, value).resuestBytes();
}

QByteArray VTL::getPrinterType_CMD() const {
    return request(requests::getPrinterType_CMD);
}
QByteArray VTL::getSN_CMD() const {
    return request(requests::getSN_CMD);
}
QByteArray VTL::getFirmwareVersion_CMD() const {
    return request(requests::getFirmwareVersion_CMD);
}
QByteArray VTL::getPrinterStatus_CMD() const {
    return request(requests::getPrinterStatus_CMD);
}
QByteArray VTL::getSetDensity_CMD(int density) const {
    return request(requests::getSetDensity_CMD, density);
}
QByteArray VTL::getSetPaperType_CMD(models::PaperType paperType) const {
    return request(requests::getSetPaperType_CMD, std::int64_t(paperType));
}
QByteArray VTL::getStartPrint_CMD() const {
    return request(requests::getStartPrint_CMD);
}
QByteArray VTL::getEndPrint_CMD() const {
    return request(requests::getEndPrint_CMD);
}
QByteArray VTL::getFirstTaskPaperWithdrawal_CMD() const {
    return request(requests::getFirstTaskPaperWithdrawal_CMD);
}
QByteArray VTL::getEndTaskFormfeed_CMD() const {
    return request(requests::getEndTaskFormfeed_CMD);
}
QByteArray VTL::getStartPaperLocateWithoutResponse_CMD() const {
    return request(requests::getStartPaperLocateWithoutResponse_CMD);
}
QByteArray VTL::getSetCompressRate(int rate) const {
    return request(requests::getSetCompressRate, rate);
}
QByteArray VTL::getSetCanvasWidthWithoutResponse_CMD(int widthMm) const {
    return request(requests::getSetCanvasWidthWithoutResponse_CMD, widthMm);
}
QByteArray VTL::getSetPrintWidthWithoutResponse_CMD(int widthMm) const {
    return request(requests::getSetPrintWidthWithoutResponse_CMD, widthMm);
}
QByteArray VTL::getSetXReferenceWithoutResponse_CMD(int xReferenceMm) const {
    return request(requests::getSetXReferenceWithoutResponse_CMD, xReferenceMm);
}

// Expands to one getter definition for each entry of the answer lists. The header declares the
// getters from the same lists, so a new answer is added to the list and not here.
#define RJ_VTL_DEFINE(getter, type, kind, F)                                       \
    CMDResponseHelper<F> VTL::getter() const {                                     \
        return VtlCmdResponseHelper::make<F>(CT::type, PrinterResponseType::kind); \
    }
RJ_VTL_CONTRACT_ANSWERS(RJ_VTL_DEFINE)
RJ_VTL_OWN_ANSWERS(RJ_VTL_DEFINE)
#undef RJ_VTL_DEFINE

std::vector<ResponseMatcher> VTL::needEnsuredTypeResponseHelpers() const {
    // Collects the listed matchers and then drops those without a frame finder, as they cannot
    // tell where an answer ends.
    std::vector<ResponseMatcher> out;
#define RJ_VTL_LIST(getter) out.push_back(getter());
    RJ_VTL_LISTED_ANSWERS(RJ_VTL_LIST)
#undef RJ_VTL_LIST
    std::erase_if(out, [](const ResponseMatcher& m) { return !m.hasFrameFinder(); });
    return out;
}

// Adding dotsPerMM - 1 before the integer division rounds up: 385 dots at 8 a millimetre give 392
// / 8 = 49. dotsPerMM must not be 0.
int VTL::getWidthParam(int widthDots, int dotsPerMM) {
    return (widthDots + dotsPerMM - 1) / dotsPerMM;
}

// The version is loaded once here, so an answer that changes it during the encoding cannot mix two
// formats in one image.
QByteArray VTL::printImageBytes(const PrintImageJob& job) const {
    return encodeImage(job, version());
}

// Validates first, since the pointer arithmetic below relies on the job's sizes matching its
// bytes. The body is built before the compress-rate frame, although that frame goes out first,
// because the rate is known only once everything is encoded.
QByteArray VTL::encodeImage(const PrintImageJob& job, VTLVersion version) {
    job.validate();
    const int w = job.imageWidth;
    const int h = job.imageHeight;
    const int d = job.dotsPerMM;
    const qsizetype perRow = job.bytesPerRow();
    const auto* src = reinterpret_cast<const std::uint8_t*>(job.bytes.constData());

    // Width rounded up to whole millimetres, back in dots. 100 dots at 12 a millimetre become 9
    // mm, or 108 dots; version 2 rounds that on to 112 so that a row fills whole bytes.
    int target = getWidthParam(w, d) * d;
    if (version == VTLVersion::v2) target = (target + 7) / 8 * 8;
    // Rows shorter than the target are filled with white dots; a longer one keeps its length.
    const qsizetype rowDots = std::max<qsizetype>(perRow * 8, target);
    const qsizetype rowBytes = (rowDots + 7) / 8;

    QByteArray body;
    std::uint64_t rawSize = 0;
    std::uint64_t sentSize = 0;
    if (version == VTLVersion::v1) {
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowDots));
        body.reserve(qsizetype(h) * (rowBytes + 1));
        for (int r = 0; r < h; ++r) {
            const std::uint8_t* row = src + qsizetype(r) * perRow;
            // The buffer is reused for each row. Clearing it also leaves the dots past the source
            // row white, as the loop below writes only perRow * 8 of them.
            std::fill(bits.begin(), bits.end(), 0);
            // Bit 7 of a byte is its leftmost dot: dot 10 is bit 5 of byte 1.
            for (qsizetype k = 0; k < perRow * 8; ++k) bits[k] = (row[k >> 3] >> (7 - (k & 7))) & 1;
            const QByteArray code = RunLength::encode(bits);
            rawSize += rowBytes;
            // Each row picks its own form, marked by its leading byte. A code no shorter than the
            // plain row is dropped, so noisy rows cost at most one byte more than their raw size.
            // The marker byte is not counted in sentSize.
            if (code.size() < rowBytes) {
                body.append(char(0x18));
                body.append(code);
                sentSize += code.size();
            } else {
                body.append(char(0x16));
                body.append(reinterpret_cast<const char*>(row), perRow);
                body.append(QByteArray(rowBytes - perRow, '\0'));
                sentSize += rowBytes;
            }
        }
    } else {
        // Zeroed at the full row width, so copying the shorter source rows in leaves white padding
        // at their ends.
        QByteArray packed(rowBytes * h, '\0');
        for (int r = 0; r < h; ++r) {
            std::memcpy(packed.data() + qsizetype(r) * rowBytes, src + qsizetype(r) * perRow,
                        size_t(perRow));
        }
        const QByteArray z = ZlibStream::compress(asBytes(packed), 6, 10);
        rawSize = packed.size();
        sentSize = z.size();
        body.reserve(z.size() + (z.size() / kChunkSize + 1) * 22);
        // The compressed stream is cut without regard to rows; the last chunk may be shorter,
        // since mid() stops at the end of the data.
        for (qsizetype at = 0; at < z.size(); at += kChunkSize) {
            body.append(
                VTLFuncDefines::zlibPrint(version, z.mid(at, kChunkSize), target).resuestBytes());
        }
    }
    // rawSize is never 0: a validated job has rows and columns.
    const int rate = int(std::floor(double(sentSize) / double(rawSize) * 100.0));
    QByteArray out = VTLFuncDefines::setCompressRate(version, rate).resuestBytes();
    out.append(body);
    return out;
}

// True only while the bytes could still grow into a frame; a complete one gives false. The head,
// the version and the length are each checked as soon as their bytes are there. The length is read
// at offset 2, so fewer than four bytes with a good start are simply unfinished.
bool VTL::isFramePrefix(ByteView bytes) const {
    if (bytes.empty() || bytes[0] != VTLStruct::kHead) return false;
    if (bytes.size() >= 2 && !VTLVersionUtil::fromVersion(bytes[1])) return false;
    if (bytes.size() < 4) return true;
    return bytes.size() < std::size_t(*readLe16(bytes, 2)) + std::size_t(VTLStruct::kEnvelope);
}

}  // namespace rj::isa
