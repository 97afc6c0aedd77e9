#include "element_model/fonts/font_upload_policy.h"

namespace qm::model {

bool FontUploadPolicy::isFontUrl(const QString& reference) {
    return reference.startsWith(QLatin1String("http://"), Qt::CaseSensitive) ||
           reference.startsWith(QLatin1String("https://"), Qt::CaseSensitive);
}

}  // namespace qm::model
