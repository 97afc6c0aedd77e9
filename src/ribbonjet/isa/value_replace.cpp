/*
 * Runs image bytes through a generated substitution table that may be absent from the build. While
 * it is absent, the standard kind counts as not known, compression is refused for it, and asking
 * for the replacement throws.
 */
#include "ribbonjet/isa/value_replace.h"

#include "ribbonjet/isa/isa_errors.h"
#include "ribbonjet_isa_generated/byte_substitution_table.h"

namespace rj::isa::ValueReplaceExt {

bool isKnown(enums::ValueReplaceUtil kind) {
    return kind != enums::ValueReplaceUtil::standard || byte_substitution::kStandard.has_value();
}

bool allowsCompression(const std::optional<enums::ValueReplaceUtil>& kind) {
    return !kind || isKnown(*kind);
}

QByteArray getBytesAfterReplace(enums::ValueReplaceUtil kind, const QByteArray& bytes) {
    // Answered before the table is looked at, so this kind works without one.
    if (kind == enums::ValueReplaceUtil::unknown) return bytes;
    if (!byte_substitution::kStandard) {
        throw IsaException(
            QStringLiteral("the byte substitution of this model is not known; send its "
                           "image uncompressed"));
    }
    const auto& table = *byte_substitution::kStandard;
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes: 0xFF reads entry 255.
        out[i] = char(table[static_cast<std::uint8_t>(bytes[i])]);
    }
    return out;
}

}  // namespace rj::isa::ValueReplaceExt
