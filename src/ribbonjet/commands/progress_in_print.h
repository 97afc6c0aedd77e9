#pragma once
// One progress event of a print job.

#include <optional>

#include "ribbonjet/enums/progress_type.h"

namespace rj::commands {

struct ProgressInPrint {
    enums::ProgressType type = enums::ProgressType::compress;
    double progress = 0;  // percent within the phase
    // The command's byte count, on the events of the connector's write only.
    std::optional<qsizetype> totalLength;

    bool operator==(const ProgressInPrint&) const = default;
};

}  // namespace rj::commands
