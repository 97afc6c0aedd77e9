#pragma once

namespace rj::enums {

// Print jobs always pass off; the printer's value is 0.
enum class AntiWrinkleType { off = 0 };

}  // namespace rj::enums
