#include "core/records/pdf_history_data.h"

namespace qm::core {

Json PdfHistoryData::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["path"] = json::toStd(path);
    j["name"] = json::toStd(name);
    j["displayName"] = json::toStd(displayName);
    j["size"] = size;
    j["fileCreatedAt"] = fileCreatedAt ? Json(fileCreatedAt->toMSecsSinceEpoch()) : Json();
    j["addedAt"] = addedAt.toMSecsSinceEpoch();
    j["lastAccessedAt"] = lastAccessedAt.toMSecsSinceEpoch();
    j["password"] = nullptr;
    j["bookmarkData"] = json::orNull(bookmarkData);
    return j;
}

}  // namespace qm::core
