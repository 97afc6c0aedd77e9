#pragma once
// A clip-art material the user has placed (a row of the material table).

#include <QString>
#include <optional>

#include "element_model/items/edit_type.h"
#include "element_model/items/kel_material_item.h"
#include "foundation/json.h"

namespace qm::core {

struct MaterialInfoData {
    QString id;  // the decal kind's code 7 followed by the material id: material 42 is "742"
    std::optional<QString> updateTime;
    model::EditType editType = model::EditType::decal;
    model::KELMaterialItem materialItem;

    bool operator==(const MaterialInfoData&) const = default;
    // Keeps the id; the kind becomes decal.
    MaterialInfoData copyWith(const model::KELMaterialItem& item,
                              const std::optional<QString>& time) const;
    Json toJson() const;
};

}  // namespace qm::core
