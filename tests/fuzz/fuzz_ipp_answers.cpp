// Network printer answers: the first byte picks the reader (IPP message, HTTP answer fed in
// two pieces), the rest is what the printer sent.
#include "fuzz/fuzz_support.h"
#include "ribbonjet/ipp/http_answer_reader.h"
#include "ribbonjet/ipp/ipp_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = qm::fuzz::bytesOf(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        try {
            const auto p = rj::ipp::IppPackage::decode(bytes);
            (void)p.toString();
        } catch (const std::exception&) {
        }
    } else {
        rj::ipp::HttpAnswerReader reader;
        const qsizetype cut = bytes.isEmpty() ? 0 : data[0] % bytes.size();
        if (reader.feed(bytes.left(cut)) && reader.feed(bytes.mid(cut))) reader.closed();
    }
    return 0;
}
