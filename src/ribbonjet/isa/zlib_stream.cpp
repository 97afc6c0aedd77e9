/*
 * Compresses a buffer in a single deflate call, with the output sized beforehand so that no loop
 * is needed.
 */
#include "ribbonjet/isa/zlib_stream.h"

#include <zlib.h>

#include <stdexcept>

namespace rj::isa::ZlibStream {

QByteArray compress(ByteView bytes, int level, int windowBits) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib could not start a stream");
    }
    // deflateBound needs the initialised stream; its worst-case size lets one Z_FINISH call
    // complete.
    QByteArray out(qsizetype(deflateBound(&s, uLong(bytes.size()))), Qt::Uninitialized);
    s.next_in = const_cast<Bytef*>(bytes.data());
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    const uLong written = s.total_out;
    // Runs before the result is checked, so the failing path frees zlib's state too.
    deflateEnd(&s);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib could not compress the image");
    out.truncate(qsizetype(written));
    return out;
}

}  // namespace rj::isa::ZlibStream
