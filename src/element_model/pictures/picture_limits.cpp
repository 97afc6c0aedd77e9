/*
 * Passes the limit questions straight to the print path's codec and turns its thrown decode error
 * into a plain false for callers wanting yes or no.
 */
#include "element_model/pictures/picture_limits.h"

namespace qm::model::PictureLimits {

namespace PictureCodec = rj::dithers::PictureCodec;

void install() {
    PictureCodec::installAllocationLimit();
}

bool fitsAllocationLimit(QSize size) {
    return PictureCodec::fitsAllocationLimit(size);
}

bool isDecodable(const QByteArray& bytes) {
    try {
        PictureCodec::probe(bytes);
        return true;
    } catch (const rj::dithers::PictureDecodeError&) {
        return false;
    }
}

}  // namespace qm::model::PictureLimits
