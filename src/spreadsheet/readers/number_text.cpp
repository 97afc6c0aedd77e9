#include "spreadsheet/readers/number_text.h"

#include <charconv>

namespace qm::sheets {

std::optional<std::int64_t> parseInteger(QByteArrayView t) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    if (b == e || (*b == '-' && e - b == 1)) return std::nullopt;
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e) return std::nullopt;
    return v;
}

std::optional<double> parseReal(QByteArrayView t) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    if (b == e) return std::nullopt;
    // Letters other than an exponent's e are no number here (no inf, nan or hex).
    for (const char* p = b; p != e; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    double v = 0;
    const auto [p, ec] = std::from_chars(b, e, v);
    if (p != e || (ec != std::errc() && ec != std::errc::result_out_of_range)) return std::nullopt;
    return v;
}

std::optional<std::variant<std::int64_t, double>> parseNumber(QByteArrayView t) {
    if (auto i = parseInteger(t)) return *i;
    if (auto d = parseReal(t)) return *d;
    return std::nullopt;
}

bool isDateFormatId(int id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

bool isDateFormatCode(const QString& code) {
    if (code.isEmpty()) return false;
    QString bare;
    bool quoted = false;
    for (QChar c : code) {
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted) bare += c.toLower();
    }
    return bare.contains(u"yy") || bare.contains(u"dd") || bare.contains(u"hh");
}

}  // namespace qm::sheets
