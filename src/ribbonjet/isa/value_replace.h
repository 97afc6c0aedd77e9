#pragma once
// The byte substitution some models expect on compressed image data, by the kind their
// template names.

#include <QByteArray>
#include <optional>

#include "ribbonjet/enums/value_replace_util.h"

namespace rj::isa::ValueReplaceExt {

// Whether this build can apply the kind. The values of the standard table are not known
// yet, so a model asking for it must be sent uncompressed data, which needs none.
bool isKnown(enums::ValueReplaceUtil kind);
// Whether a model with this substitution may be sent compressed data.
bool allowsCompression(const std::optional<enums::ValueReplaceUtil>& kind);

// standard: every byte b replaced by entry b of the standard table; IsaException while the
// table is not known. unknown: the bytes unchanged.
QByteArray getBytesAfterReplace(enums::ValueReplaceUtil kind, const QByteArray& bytes);

}  // namespace rj::isa::ValueReplaceExt
