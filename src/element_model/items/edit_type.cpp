/*
 * Maps element kinds to their stored integer codes and back through kEditTypeCodes, reading any
 * non-integer value as text.
 */
#include "element_model/items/edit_type.h"

namespace qm::model {

int editTypeCode(EditType t) {
    return static_cast<int>(json::enumCode<EditType>(t, kEditTypeCodes, 0));
}

EditType EditTypeJson::from(const Json& v) {
    if (!v.is_number_integer()) return EditType::text;
    return json::enumFromValue<EditType>(v, kEditTypeCodes, EditType::text, EditType::text);
}

}  // namespace qm::model
