/*
 * Compresses a whole buffer in a single deflate call, into an output sized beforehand for zlib's
 * worst case.
 */
#include "ribbonjet/ipp/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace rj::ipp {

QByteArray gzipCompress(const QByteArray& bytes) {
    z_stream z{};
    // 15 window bits plus 16 asks for the gzip wrapper.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("gzip: deflateInit2 failed");
    }
    // deflateBound gives the upper limit for this input, so one Z_FINISH call can end the stream
    // without a loop that grows the output.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(bytes.size()))),
                   '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto written = static_cast<qsizetype>(z.total_out);
    // Runs before rc is checked so that the failure path releases zlib's state too.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
    out.resize(written);
    return out;
}

}  // namespace rj::ipp
