#pragma once
// One IPP/2.0 message: requests are only written, answers are only read (into four group
// lists the operations pick attributes from by name). Big-endian throughout.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ribbonjet/ipp/ipp_enums.h"

namespace rj::ipp {

// Four bytes, each 0..127 from the system's secure source; never all zero.
struct IppRequestId {
    std::array<std::uint8_t, 4> bytes{};
    static IppRequestId random();
    std::uint32_t value() const;
    bool operator==(const IppRequestId&) const = default;
};

// A request value as given, or an answer value as decoded: integers of answers are unsigned
// 32-bit numbers, raw kinds keep their bytes.
using IppValue = std::variant<std::monostate, std::int64_t, bool, QString, QByteArray>;

// One attribute entry. An empty name is an additional value of the entry before it, or a
// collection member as RFC 8010 writes them, so a collection is a flat run of entries.
struct IppAttribute {
    IppValueTag valueTag = IppValueTag::noValue;
    QString name;
    IppValue value;    // requestValues of a request, decodedValue of an answer
    QByteArray bytes;  // encodedValueBytes of a request, responseValueBytes of an answer
    bool fromAnswer = false;

    // Encodes the value at once; a value of the wrong kind throws std::invalid_argument.
    static IppAttribute request(IppValueTag tag, const QString& name, IppValue value);
    static IppAttribute response(IppValueTag tag, const QString& name, QByteArray bytes);

    static IppAttribute collectionBegin(const QString& name);
    static IppAttribute collectionMemberName(const QString& member);
    static IppAttribute collectionMemberValue(std::int64_t value);
    static IppAttribute collectionEnd();

    std::optional<std::int64_t> integer() const;
    std::optional<QString> text() const;
    QString toString() const;
};

using IppAttributes = std::vector<IppAttribute>;

class IppPackage {
public:
    std::array<std::uint8_t, 2> ippVersion{2, 0};
    IppOperationId operationId = IppOperationId::getPrinterAttributes;
    std::optional<IppStatusCode> statusCode;
    int rawStatusCode = -1;
    IppRequestId requestId;
    IppAttributes operationAttributes;
    IppAttributes jobAttributes;
    IppAttributes printerAttributes;
    IppAttributes unsupportedAttributes;
    IppAttributes unsignedAttributes;
    std::optional<QByteArray> data;

    static IppPackage encode(IppAttributes operationAttributes, IppOperationId operationId,
                             IppAttributes jobAttributes = {},
                             std::optional<QByteArray> data = std::nullopt);
    // Built anew on each call.
    QByteArray requestData() const;
    // Throws on an answer that is too short, names an unknown tag or runs past its end.
    static IppPackage decode(const QByteArray& answer);

    bool isSuccessful() const;
    // The first attribute of that name in the list, or null.
    static const IppAttribute* find(const IppAttributes& list, const QString& name);
    QString toString() const;
};

}  // namespace rj::ipp
