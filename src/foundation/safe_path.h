#pragma once
// The one way a name from outside (a template, the cloud, a printer, a file) becomes part of
// a path: a single segment, no separators, not "." or "..", and the result checked to stay
// directly under its base folder.

#include <QString>
#include <optional>
#include <stdexcept>

namespace qm {

class UnsafePathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace SafePath {

// True when name can be used as one path segment.
bool isSafeSegment(const QString& name);

// base/name when name is a safe segment and the result stays inside base; else none.
std::optional<QString> join(const QString& base, const QString& name);

// The same, throwing UnsafePathError instead of giving none.
QString require(const QString& base, const QString& name);

// True when path names an entry directly inside base (after cleaning both).
bool isDirectChild(const QString& base, const QString& path);

}  // namespace SafePath
}  // namespace qm
