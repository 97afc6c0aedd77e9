#pragma once

namespace rj::models {

// The print rotations of a page, in this order.
enum class PrintRotateType { rotate0, rotate90, rotate180, rotate270 };

}  // namespace rj::models
