#pragma once

#include <QString>

namespace qm::ids {

// A random version-4 UUID, lower case with hyphens.
QString uuidV4();

// The current time in microseconds as decimal text. Never repeats within a process: when the
// clock has not moved since the last id, the last id plus one is given.
QString timeMicrosId();

}  // namespace qm::ids
