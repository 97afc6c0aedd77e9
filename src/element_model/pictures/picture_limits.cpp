#include "element_model/pictures/picture_limits.h"

#include <QBuffer>
#include <QImageReader>

namespace qm::model::PictureLimits {

void install() {
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

bool fitsAllocationLimit(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    const std::int64_t bytes = std::int64_t(size.width()) * size.height() * 4;
    return bytes <= std::int64_t(kAllocationLimitMb) * 1024 * 1024;
}

bool isDecodable(const QByteArray& bytes) {
    install();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.canRead() && fitsAllocationLimit(reader.size());
}

}  // namespace qm::model::PictureLimits
