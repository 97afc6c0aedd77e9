#pragma once

namespace rj::enums {

// How the paper looks in the label preview.
enum class RealPaperType { gap, black, continuous };

}  // namespace rj::enums
