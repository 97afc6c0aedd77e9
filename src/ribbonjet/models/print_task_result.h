#pragma once
// A printer's report that a printed page has finished.

#include <QString>
#include <cstdint>

namespace rj::models {

struct PrintTaskResult {
    std::uint32_t pageId = 0;
    std::uint32_t index = 0;  // the page's place within its task

    bool operator==(const PrintTaskResult&) const = default;
    QString toString() const {
        return QStringLiteral("PrintTaskResult{pageId: %1, index: %2}").arg(pageId).arg(index);
    }
};

}  // namespace rj::models
