#pragma once
// The SDK's record of an encoded image file (PNG, BMP or JPEG bytes with their pixel size).

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <cstddef>

namespace rj::models {

enum class RjFileImageType { png, bmp, jpg, jpeg };

namespace RjFileImageTypeExt {
// The value text: "png", "bmp", "jpg", "jpeg".
QString value(RjFileImageType t);
QString name(RjFileImageType t);
// "RjFileImageType.png".
QString toString(RjFileImageType t);
// The first kind whose value text equals text exactly (case matters); std::invalid_argument
// when none does.
RjFileImageType fromValue(const QString& text);
}  // namespace RjFileImageTypeExt

struct RjFileImage {
    QByteArray fileBytes;
    int width = 0;
    int height = 0;
    RjFileImageType type = RjFileImageType::png;

    QSizeF size() const { return QSizeF(width, height); }
    // Same four values; the bytes are shared, not copied.
    RjFileImage copyWith() const { return *this; }
    QString toString() const;
    std::size_t hash() const;
    bool operator==(const RjFileImage&) const = default;
};

}  // namespace rj::models
