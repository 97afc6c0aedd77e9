#pragma once
// Tag-length-value items inside Tessel payloads: a tag byte, a little-endian 16-bit value
// length, the value.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ribbonjet/isa/bytes.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::isa {

class TlvFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
struct TesselTLV {
    int tag = 0;
    T value;
};

template <class T>
struct TesselTLVDecoder {
    int tag = 0;
    // None when the value bytes cannot be decoded.
    std::function<std::optional<T>(ByteView)> parse;
};

namespace TesselTLVCodec {

// The payload's items, each a whole item's bytes. TlvFormatError when the payload does not
// split into whole items.
std::vector<ByteView> splitTLVBytes(ByteView payload);

// Text values: a final 0 byte dropped, then a character a byte. None for an empty value.
std::optional<QString> commonStringTLVValueParser(ByteView value);

template <class T>
std::optional<TesselTLV<T>> fromBytes(ByteView item, const TesselTLVDecoder<T>& decoder) {
    if (item.size() < 3) throw TlvFormatError("Invalid TLV data: insufficient length");
    const std::size_t n = *readLe16(item, 1);
    if (item.size() < n + 3) throw TlvFormatError("Invalid TLV data: length mismatch");
    if (item[0] != decoder.tag) return std::nullopt;
    std::optional<T> v = decoder.parse(item.subspan(3, n));
    if (!v) throw TlvFormatError("Invalid TLV data: value parsing failed");
    return TesselTLV<T>{decoder.tag, std::move(*v)};
}

// Every item the first accepting decoder decodes, in payload order; items no decoder takes
// are dropped with a warning. TlvFormatError only when the payload does not split.
template <class T>
std::vector<TesselTLV<T>> decodeList(ByteView payload,
                                     const std::vector<TesselTLVDecoder<T>>& decoders) {
    std::vector<ByteView> items;
    try {
        items = splitTLVBytes(payload);
    } catch (const TlvFormatError& e) {
        models::RJLogger::e(QStringLiteral("Failed to split TLV bytes: ") +
                            QString::fromLatin1(e.what()));
        throw;
    }
    std::vector<TesselTLV<T>> out;
    for (ByteView item : items) {
        bool taken = false;
        for (const TesselTLVDecoder<T>& d : decoders) {
            try {
                if (std::optional<TesselTLV<T>> tlv = fromBytes(item, d)) {
                    out.push_back(std::move(*tlv));
                    taken = true;
                    break;
                }
            } catch (const TlvFormatError&) {
            }
        }
        if (!taken) {
            models::RJLogger::w(QStringLiteral("Unknown TLV format: ") +
                                models::Uint8ListExt::toHexString(toByteArray(item)));
        }
    }
    return out;
}

// A later item of a tag replaces an earlier one.
template <class T>
std::map<int, T> toTagValueMap(const std::vector<TesselTLV<T>>& items) {
    std::map<int, T> out;
    for (const TesselTLV<T>& i : items) out.insert_or_assign(i.tag, i.value);
    return out;
}

}  // namespace TesselTLVCodec

}  // namespace rj::isa
