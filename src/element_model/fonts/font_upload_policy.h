#pragma once
// Name rules of stored and downloaded fonts.

#include <QString>

namespace qm::model::FontUploadPolicy {

// A font reference that is a download address: begins with "http://" or "https://",
// exactly and case-sensitively.
bool isFontUrl(const QString& reference);

}  // namespace qm::model::FontUploadPolicy
