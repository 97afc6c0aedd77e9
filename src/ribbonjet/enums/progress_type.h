#pragma once

namespace rj::enums {

// Stages of a print job's progress.
enum class ProgressType { compress, dither, writeToPrinter };

}  // namespace rj::enums
