/*
 * Maps image kinds to their texts and back through one table, and gives RjFileImage its text and
 * hash. name, toString and fromValue rest on the same entries, so a new kind needs a row here.
 */
#include "ribbonjet/models/rj_file_image.h"

#include <QHash>
#include <array>
#include <stdexcept>

namespace rj::models {

namespace {
struct TypeText {
    RjFileImageType type;
    const char* text;
};
constexpr std::array<TypeText, 4> kTypes{{{RjFileImageType::png, "png"},
                                          {RjFileImageType::bmp, "bmp"},
                                          {RjFileImageType::jpg, "jpg"},
                                          {RjFileImageType::jpeg, "jpeg"}}};
}  // namespace

namespace RjFileImageTypeExt {

QString value(RjFileImageType t) {
    for (const auto& e : kTypes) {
        if (e.type == t) return QString::fromLatin1(e.text);
    }
    // A kind missing from the table gives an empty string, whereas fromValue throws on unknown
    // text.
    return {};
}

QString name(RjFileImageType t) {
    return value(t);
}

QString toString(RjFileImageType t) {
    return QStringLiteral("RjFileImageType.") + name(t);
}

RjFileImageType fromValue(const QString& text) {
    for (const auto& e : kTypes) {
        if (text == QLatin1String(e.text)) return e.type;
    }
    throw std::invalid_argument("No element");
}

}  // namespace RjFileImageTypeExt

QString RjFileImage::toString() const {
    return QStringLiteral("RjFileImage:\nfileBytes:%1\noriImageModel:%2\nheight:%3\ntype:%4\n")
        .arg(fileBytes.size())
        .arg(width)
        .arg(height)
        .arg(RjFileImageTypeExt::name(type));
}

// Uses the same four fields as operator==, so equal images hash equally. Multiplying by 31 makes
// order count: width 2, height 3 adds 65, the reverse 95.
std::size_t RjFileImage::hash() const {
    std::size_t h = qHash(fileBytes);
    h = h * 31 + std::size_t(width);
    h = h * 31 + std::size_t(height);
    h = h * 31 + std::size_t(type);
    return h;
}

}  // namespace rj::models
