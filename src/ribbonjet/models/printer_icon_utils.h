#pragma once
// Pictures of printer models inside the SDK's own asset set.

#include <QString>

namespace rj::models {

// A picture by its path within an asset set; views resolve it to an image.
struct SdkAssetImage {
    QString package;
    QString path;

    bool operator==(const SdkAssetImage&) const = default;
};

namespace PrinterIconUtils {
inline const QString kAssetPackage = QStringLiteral("ribbonjet");
// The shared picture of a model that has none of its own.
inline SdkAssetImage defaultIconProvider() {
    return {kAssetPackage, QStringLiteral("assets/printer_icons/default.png")};
}
}  // namespace PrinterIconUtils

}  // namespace rj::models
