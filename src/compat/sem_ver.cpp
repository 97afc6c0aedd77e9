/*
 * Parses semantic version texts and orders them by precedence. tryParse cuts the build part off
 * first, then the pre-release, and checks the three core numbers last; a failure at one of these
 * steps rejects the whole text. The numbers stay digit strings, and the comparison depends on the
 * parser having refused leading zeros. isVersionGreater puts both steps behind one yes-or-no
 * answer for callers that hold raw texts.
 */
#include "compat/sem_ver.h"

namespace qm::compat {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty text as well, so callers that need a digit must check for emptiness
// themselves, as isNumber does.
bool allDigits(std::string_view s) {
    for (char c : s) {
        if (!isDigit(c)) return false;
    }
    return true;
}

bool isNumber(std::string_view s) {
    return !s.empty() && allDigits(s) && (s.size() == 1 || s.front() != '0');
}

// Splits at '.', requiring every identifier to be non-empty and well formed.
bool splitIdentifiers(std::string_view s, bool preRelease, std::vector<std::string>& out) {
    // An empty text, a leading or trailing dot and a double dot all yield an empty identifier and
    // fail. On failure out may already hold earlier identifiers.
    while (true) {
        const size_t dot = s.find('.');
        const std::string_view id = s.substr(0, dot);
        if (id.empty()) return false;
        for (char c : id) {
            if (!isIdentChar(c)) return false;
        }
        // Build identifiers may have leading zeros, pre-release ones may not: "1.0.0+01" parses,
        // "1.0.0-01" does not.
        if (preRelease && allDigits(id) && !isNumber(id)) return false;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering compareNumbers(const std::string& a, const std::string& b) {
    // Without leading zeros the longer text is the larger number, so "10" beats "9" although it
    // sorts lower as text.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::tryParse(std::string_view text) {
    SemVer v;
    // The plus sign must be found before the hyphen, because a build identifier may contain
    // hyphens: "1.0.0+a-b" has no pre-release.
    const size_t plus = text.find('+');
    std::string_view head = text.substr(0, plus);
    if (plus != std::string_view::npos &&
        !splitIdentifiers(text.substr(plus + 1), false, v.build_)) {
        return std::nullopt;
    }
    const size_t minus = head.find('-');
    if (minus != std::string_view::npos &&
        !splitIdentifiers(head.substr(minus + 1), true, v.preRelease_)) {
        return std::nullopt;
    }
    std::string_view core = head.substr(0, minus);
    std::string* parts[] = {&v.major_, &v.minor_, &v.patch_};
    for (int i = 0; i < 3; ++i) {
        const size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view n = core.substr(0, dot);
        if (!isNumber(n)) return std::nullopt;
        *parts[i] = std::string(n);
        if (i < 2) core.remove_prefix(dot + 1);
    }
    return v;
}

std::optional<SemVer> SemVer::tryParse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return tryParse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::weak_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = compareNumbers(major_, other.major_); c != 0) return c;
    if (auto c = compareNumbers(minor_, other.minor_); c != 0) return c;
    if (auto c = compareNumbers(patch_, other.patch_); c != 0) return c;
    if (preRelease_.empty() || other.preRelease_.empty()) {
        // A release outranks any of its pre-releases.
        return preRelease_.empty() <=> other.preRelease_.empty();
    }
    const size_t n = std::min(preRelease_.size(), other.preRelease_.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string& a = preRelease_[i];
        const std::string& b = other.preRelease_[i];
        const bool an = allDigits(a);
        const bool bn = allDigits(b);
        std::strong_ordering c = std::strong_ordering::equal;
        if (an && bn)
            c = compareNumbers(a, b);
        else if (an != bn)
            c = an ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            c = a.compare(b) <=> 0;
        if (c != 0) return c;
    }
    // With equal leading fields the shorter list is lower: 1.0.0-beta comes before 1.0.0-beta.1.
    return preRelease_.size() <=> other.preRelease_.size();
}

std::string SemVer::toString() const {
    std::string s = major_ + '.' + minor_ + '.' + patch_;
    auto join = [&s](char sep, const std::vector<std::string>& ids) {
        for (size_t i = 0; i < ids.size(); ++i) {
            s += i == 0 ? sep : '.';
            s += ids[i];
        }
    };
    join('-', preRelease_);
    join('+', build_);
    return s;
}

bool isVersionGreater(const QString& a, const QString& b) {
    // False also covers texts that do not parse, so a false result does not mean that a is at most
    // b.
    if (a.isEmpty() || b.isEmpty()) return false;
    const auto va = SemVer::tryParse(a);
    const auto vb = SemVer::tryParse(b);
    return va && vb && *va > *vb;
}

}  // namespace qm::compat
