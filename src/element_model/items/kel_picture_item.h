#pragma once
// A picture placed on the label.

#include <QString>
#include <optional>

#include "element_model/pictures/edit_and_filter_model.h"
#include "foundation/json.h"

namespace qm::model {

struct KELPictureItem {
    EditAndFilterModel imageModel;

    bool operator==(const KELPictureItem&) const = default;

    // "imageModel" is required and must be an object.
    static KELPictureItem fromJson(const Json& j);
    Json toJson() const;

    struct Changes {
        std::optional<EditAndFilterModel> imageModel;
    };
    KELPictureItem copyWith(const Changes& c) const;

    QString toDebugString() const;
};

}  // namespace qm::model
