#pragma once
// Semantic versions ("1.2.3-beta.1+build.5") and their precedence. Template format and
// reader versions are compared this way; a text that does not parse compares with nothing.

#include <QString>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::compat {

class SemVer {
public:
    // The whole text must be a version: no blanks, no "v", no leading zeros in numbers.
    static std::optional<SemVer> tryParse(std::string_view text);
    static std::optional<SemVer> tryParse(const QString& text);

    // Precedence: major, minor, patch numerically, a pre-release before its release,
    // pre-release identifiers field by field. The build part never counts.
    std::weak_ordering operator<=>(const SemVer& other) const;
    // Equal precedence: versions that differ only in their build part are equal.
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }

    std::string toString() const;

private:
    // Numbers are kept as digit texts: any length compares correctly, nothing overflows.
    std::string major_, minor_, patch_;
    std::vector<std::string> preRelease_;
    std::vector<std::string> build_;
};

// Both texts parse and the first has the higher precedence.
bool isVersionGreater(const QString& a, const QString& b);

}  // namespace qm::compat
