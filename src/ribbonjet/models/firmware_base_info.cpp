/*
 * Decides whether a firmware text is usable and compares it with a dotted target.
 * isVersionGreaterThan asks hasVersion first, which makes reading the optional valid, then drops
 * letters, parses both sides with numbers and compares them piece by piece. Text that cannot be
 * parsed gives false, not an error.
 */
#include "ribbonjet/models/firmware_base_info.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace rj::models {

namespace {

const QString kUnknown = QStringLiteral("未知");

bool known(const std::optional<QString>& v) {
    return v && !v->isEmpty() && *v != kUnknown;
}

// Every piece between dots as a decimal integer; none when a piece is not one.
std::optional<std::vector<qulonglong>> numbers(const QString& text) {
    std::vector<qulonglong> out;
    for (const QString& piece : text.split(QLatin1Char('.'))) {
        bool ok = false;
        // toULongLong alone would take a piece such as "+5" or " 5", so the characters are checked
        // too. An empty piece, as in "1..3", also fails.
        bool digitsOnly = !piece.isEmpty();
        for (QChar c : piece)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const qulonglong n = piece.toULongLong(&ok);
        if (!ok || !digitsOnly) return std::nullopt;
        out.push_back(n);
    }
    return out;
}

}  // namespace

bool FirmwareBaseInfo::hasVersion() const {
    return known(firmwareVersion);
}

bool FirmwareBaseInfo::hasPrinterType() const {
    return known(printerType);
}

bool FirmwareBaseInfo::isVersionGreaterThan(const QString& target) const {
    if (!hasVersion()) return false;
    QString digits;
    for (QChar c : *firmwareVersion) {
        const bool asciiLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                 (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (!asciiLetter) digits += c;
    }
    auto mine = numbers(digits);
    // The target keeps its letters, so a target of "V1.3.0" does not parse and the answer is
    // false.
    auto theirs = numbers(target);
    if (!mine || !theirs) return false;
    const std::size_t n = std::max(mine->size(), theirs->size());
    mine->resize(n, 0);
    theirs->resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // The first differing piece decides: 1.10.0 against 1.3.0 stops at the second, where 10 >
        // 3.
        if ((*mine)[i] != (*theirs)[i]) return (*mine)[i] > (*theirs)[i];
    }
    return false;
}

std::size_t FirmwareBaseInfo::hash() const {
    // Built from the version alone, as operator== is; SN and printerType do not count.
    return firmwareVersion ? qHash(*firmwareVersion) : 0;
}

QString FirmwareBaseInfo::toString() const {
    const QString null = QStringLiteral("null");
    return QStringLiteral("FirmwareBaseInfo{firmwareVersion: ") + firmwareVersion.value_or(null) +
           QStringLiteral(", SN: ") + SN.value_or(null) + QLatin1Char('}');
}

}  // namespace rj::models
