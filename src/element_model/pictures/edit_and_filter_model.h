#pragma once
// The picture of a picture element at its stages: as picked, as edited, as dithered, and the
// algorithm that turns it black and white.

#include <memory>
#include <optional>

#include "foundation/json.h"
#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/models/rj_file_image.h"

namespace qm::model {

class EditAndFilterModel {
public:
    rj::models::RjFileImage originImageModel;  // before the image editor; reopened in it
    rj::models::RjFileImage editImageModel;    // after the image editor; what is dithered
    // The preview at the element's size; dropped before saving, rebuilt when a template opens.
    std::optional<rj::models::RjFileImage> afterDitherImageModel;
    // Shared and never changed in place: a new setting is a new algorithm.
    std::shared_ptr<const rj::dithers::DitherAlg> ditherAlg;

    // Algorithms compare by their stored setting.
    bool operator==(const EditAndFilterModel& o) const;

    // "oriImage" is required and becomes both the picked and the edited picture;
    // "afterDitherImage" that does not read is none; a bad "ditherAlg" fails the read.
    static EditAndFilterModel fromJson(const Json& j);
    // "ditherAlg", "oriImage" (the edited picture), "afterDitherImage".
    Json toJson() const;

    struct Changes {
        std::optional<rj::models::RjFileImage> afterDitherImageModel;
        std::shared_ptr<const rj::dithers::DitherAlg> ditherAlg;
        bool allowNullAfterDitherImageModelCopy = false;
    };
    // Both pictures are kept; the result holds its own copy of the algorithm.
    EditAndFilterModel copyWith(const Changes& c) const;

    QString toDebugString() const;
};

}  // namespace qm::model
