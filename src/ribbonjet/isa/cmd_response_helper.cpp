/*
 * Guards a matcher's optional callbacks, because calling an empty std::function would throw.
 */
#include "ribbonjet/isa/cmd_response_helper.h"

#include <algorithm>

namespace rj::isa {

std::optional<qsizetype> ResponseMatcher::hasThisCommandEnsure(ByteView bytes) const {
    if (!finder_) return std::nullopt;
    std::optional<qsizetype> n = finder_(bytes);
    // An impossible length is rejected, not shortened: 12 claimed in a 10-byte view gives none.
    if (!n || *n < 1 || std::size_t(*n) > bytes.size()) return std::nullopt;
    return n;
}

bool ResponseMatcher::isThisCommandPossible(ByteView bytes) const {
    return test_ && test_(bytes);
}

std::any ResponseMatcher::parseContentAny(ByteView bytes) const {
    return decode_ ? decode_(bytes) : std::any();
}

}  // namespace rj::isa
