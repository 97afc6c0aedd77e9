/*
 * Maps a print direction's number to a page rotation; 0 and unexpected numbers share the default
 * and leave the page unturned.
 */
#include "ribbonjet/models/p_direction_rotate.h"

namespace rj::models {

PrintRotateType toPrintRotateType(const qm::PDirectionType& direction) {
    switch (direction.value()) {
        case 1:
            return PrintRotateType::rotate90;
        case 2:
            return PrintRotateType::rotate180;
        case 3:
            return PrintRotateType::rotate270;
        default:
            return PrintRotateType::rotate0;
    }
}

}  // namespace rj::models
