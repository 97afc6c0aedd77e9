// Raster pictures from templates and files: the header check, then the decoding it allows,
// within the allocation limit.
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "element_model/pictures/picture_limits.h"
#include "fuzz/fuzz_support.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureApplication();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (!model::PictureLimits::isDecodable(bytes)) return 0;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    (void)reader.read();
    return 0;
}
