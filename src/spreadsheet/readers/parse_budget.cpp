#include "spreadsheet/readers/parse_budget.h"

#include <string>

namespace qm::sheets {

namespace {
constexpr std::int64_t kDefaultCap = std::int64_t(1) << 30;
std::atomic<std::int64_t> g_cap{kDefaultCap};
}  // namespace

void ParseBudget::charge(std::int64_t bytes) {
    // Refused before it is held: what a parse has charged never passes the cap.
    if (used_ + bytes > cap_)
        throw ParseLimitError("parsing needs more than " + std::to_string(cap_ >> 20) + " MiB",
                              cap_);
    used_ += bytes;
}

void ParseBudget::chargeInflated(std::int64_t bytes) {
    if (inflated_ + bytes > cap_)
        throw ArchiveTooLargeError(
            "the archive's parts inflate to more than " + std::to_string(cap_ >> 20) + " MiB",
            cap_);
    inflated_ += bytes;
}

namespace {
std::string tooLargeText(const QString& sheet, std::optional<std::int64_t> rows, std::int64_t cap) {
    QString text = QStringLiteral("sheet \"%1\" too large").arg(sheet);
    if (rows) text += QStringLiteral(" (%1 rows)").arg(*rows);
    text += QStringLiteral(": parsing needs more than %1 MiB").arg(cap >> 20);
    return text.toStdString();
}
}  // namespace

SheetTooLargeError::SheetTooLargeError(const QString& sheet, std::optional<std::int64_t> rows,
                                       std::int64_t cap)
    : ParseLimitError(tooLargeText(sheet, rows, cap), cap), sheet_(sheet) {}

std::int64_t countXmlRows(QByteArrayView xml) {
    std::int64_t rows = 0;
    for (qsizetype at = xml.indexOf("<row"); at >= 0; at = xml.indexOf("<row", at + 4)) {
        const qsizetype after = at + 4;
        if (after < xml.size() && (xml[after] == ' ' || xml[after] == '>' || xml[after] == '/' ||
                                   xml[after] == '\t' || xml[after] == '\n' || xml[after] == '\r'))
            ++rows;
    }
    return rows;
}

std::int64_t countXmlCells(QByteArrayView xml, std::int64_t perRow) {
    const auto endsName = [&](qsizetype i) {
        if (i >= xml.size()) return false;
        const char c = xml[i];
        return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r';
    };
    std::int64_t total = 0, inRow = 0;
    qsizetype nextRow = xml.indexOf("<row");
    for (qsizetype at = xml.indexOf("<c"); at >= 0; at = xml.indexOf("<c", at + 2)) {
        for (; nextRow >= 0 && nextRow < at; nextRow = xml.indexOf("<row", nextRow + 4))
            if (endsName(nextRow + 4)) inRow = 0;
        if (endsName(at + 2) && inRow < perRow) {
            ++inRow;
            ++total;
        }
    }
    return total;
}

std::int64_t ParseBudget::defaultCap() {
    return g_cap.load();
}

void ParseBudget::setDefaultCap(std::int64_t bytes) {
    g_cap.store(bytes > 0 ? bytes : kDefaultCap);
}

}  // namespace qm::sheets
