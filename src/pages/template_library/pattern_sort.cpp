/*
 * Orders template records by time or by name and remembers the chosen order for each list kind. A
 * sort first computes one key per record, sorts pairs of key and index, and then moves the records
 * out in that order, so no key is computed twice. Records without a readable time or name go last
 * in both directions. Name keys for Chinese names come from a pinyin conversion, which
 * prepareNameKeys can run ahead of the sort. The chosen orders live in memory only.
 */
#include "pages/template_library/pattern_sort.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "l10n/translate_keys.h"
#include "pages/template_library/pinyin_keys.h"

namespace qm::library {

namespace {

// Joins a surrogate pair before testing, so a character beyond 16 bits is judged whole and falls
// outside the range. Ideographs outside it, such as U+3400, fail here too and are then grouped as
// letters.
bool isChineseStart(const QString& s) {
    if (s.isEmpty()) return false;
    const char32_t c = s.at(0).isHighSurrogate() && s.size() > 1
                           ? QChar::surrogateToUcs4(s.at(0), s.at(1))
                           : char32_t(s.at(0).unicode());
    return (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007;
}

// Takes a letter of any script, so accented and Cyrillic names count as letters while digits and
// signs don't. The pattern is compiled once and kept.
bool isLetterStart(const QString& s) {
    static const QRegularExpression firstLetter(QStringLiteral("^\\p{L}"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    return firstLetter.match(s).hasMatch();
}

// Accepts plain digits only; a sign, a dot or a date text gives no value. Padding with zeros on
// the right brings shorter stamps to 16 digits: both 1700000000 (seconds) and 1700000000000
// (milliseconds) become 1700000000000000.
std::optional<std::int64_t> readTime(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (QChar c : t)
        if (!c.isDigit()) return std::nullopt;
    // Millisecond and second stamps are widened to microseconds.
    if (t.size() < 16) t = t.leftJustified(16, QLatin1Char('0'));
    // Longer stamps lose their tail, so the 19 digits 1700000000123456789 are read as
    // 1700000000123456.
    t.truncate(16);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Group decides first, then sortText. The last step matters for Chinese names that share a pinyin
// text; in the other groups sortText equals lowerName. It keeps different names from comparing as
// equal.
int compareKeys(const PatternNameSortKey& a, const PatternNameSortKey& b) {
    if (a.group != b.group) return a.group < b.group ? -1 : 1;
    if (const int c = a.sortText.compare(b.sortText); c != 0) return c;
    return a.lowerName.compare(b.lowerName);
}

}  // namespace

// Trims and lowers the name first, so " Cat" and "cat" get equal keys. "2 inch" lands in group 0
// and "cat" in group 1; a blank name keeps the default key with group 3 and empty texts.
PatternNameSortKey PatternNameSortKey::of(const QString& name) {
    PatternNameSortKey k;
    const QString lower = name.trimmed().toLower();
    if (lower.isEmpty()) return k;
    k.lowerName = lower;
    if (isChineseStart(lower)) {
        k.group = 2;
        k.sortText = PinyinKeys::of(lower);
    } else {
        k.group = isLetterStart(lower) ? 1 : 0;
        k.sortText = lower;
    }
    return k;
}

namespace PatternSortTypeExt {

QString labelKey(PatternSortType type) {
    switch (type) {
        case PatternSortType::timeDesc:
            return QStringLiteral("Time descending");
        case PatternSortType::timeAsc:
            return QStringLiteral("Time ascending");
        case PatternSortType::nameDesc:
            return QStringLiteral("Name descending");
        case PatternSortType::nameAsc:
            break;
    }
    return QStringLiteral("Name ascending");
}

QString label(PatternSortType type) {
    return l10n::translate(labelKey(type));
}

QString iconAsset(PatternSortType type) {
    switch (type) {
        case PatternSortType::timeDesc:
            return QStringLiteral("home/time_down.png");
        case PatternSortType::timeAsc:
            return QStringLiteral("home/time_up.png");
        case PatternSortType::nameDesc:
            return QStringLiteral("home/name_down.png");
        case PatternSortType::nameAsc:
            break;
    }
    return QStringLiteral("home/name_up.png");
}

QString toString(PatternSortType type) {
    // Indexed by the enum's value, so this list must keep the order of the enum: nameDesc is 2 and
    // gives "PatternSortType.nameDesc".
    static const QStringList names = {QStringLiteral("timeDesc"), QStringLiteral("timeAsc"),
                                      QStringLiteral("nameDesc"), QStringLiteral("nameAsc")};
    return QStringLiteral("PatternSortType.") + names.at(int(type));
}

bool isAscending(PatternSortType type) {
    return type == PatternSortType::timeAsc || type == PatternSortType::nameAsc;
}

// Differs from the enum's order. The menu takes a type's position here as its row, so each type
// must appear exactly once.
const std::vector<PatternSortType>& menuOrder() {
    static const std::vector<PatternSortType> order = {
        PatternSortType::timeAsc, PatternSortType::timeDesc, PatternSortType::nameAsc,
        PatternSortType::nameDesc};
    return order;
}

// The first readable field wins even if a later one holds a newer time. An unreadable text is
// skipped like a missing one.
std::optional<std::int64_t> timeOf(const core::PatternData& r) {
    for (const auto* t :
         {&r.lUpdateTimestamp, &r.updateTimestamp, &r.lCreateTimestamp, &r.createTimestamp}) {
        if (auto v = readTime(*t)) return v;
    }
    return std::nullopt;
}

// The records are taken by value and moved into the result. std::sort isn't stable, so records
// with equal keys may come out in any order.
std::vector<core::PatternData> sort(PatternSortType type, std::vector<core::PatternData> records) {
    const bool asc = isAscending(type);
    if (type == PatternSortType::timeAsc || type == PatternSortType::timeDesc) {
        std::vector<std::pair<std::optional<std::int64_t>, std::size_t>> keyed;
        keyed.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) keyed.emplace_back(timeOf(records[i]), i);
        using Keyed = std::pair<std::optional<std::int64_t>, std::size_t>;
        std::sort(keyed.begin(), keyed.end(), [asc](const Keyed& a, const Keyed& b) {
            // A record with a time precedes one without, whichever way the sort runs. Two without
            // compare as equal, which std::sort needs for a consistent ordering.
            if (!a.first || !b.first) return bool(a.first) && !b.first;
            const std::int64_t ta = *a.first;
            const std::int64_t tb = *b.first;
            return asc ? ta < tb : ta > tb;
        });
        std::vector<core::PatternData> out;
        out.reserve(records.size());
        // Each index occurs once in keyed, so no record is moved from twice.
        for (const auto& k : keyed) out.push_back(std::move(records[k.second]));
        return out;
    }
    std::vector<std::pair<PatternNameSortKey, std::size_t>> keyed;
    keyed.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        keyed.emplace_back(PatternNameSortKey::of(records[i].name), i);
    std::sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
        // Empty names are settled before the direction is applied. Otherwise group 3, the highest,
        // would put them first in a descending sort.
        const bool ea = a.first.lowerName.isEmpty();
        const bool eb = b.first.lowerName.isEmpty();
        if (ea || eb) return !ea && eb;
        const int c = compareKeys(a.first, b.first);
        // Descending reverses the groups as well: Chinese names, then letters, then digits and
        // signs.
        return asc ? c < 0 : c > 0;
    });
    std::vector<core::PatternData> out;
    out.reserve(records.size());
    for (const auto& k : keyed) out.push_back(std::move(records[k.second]));
    return out;
}

QCoro::Task<void> prepareNameKeys(std::vector<core::PatternData> records) {
    QStringList names;
    for (const auto& r : records) {
        // Must prepare the name exactly as PatternNameSortKey::of does, or the keys warmed here
        // would belong to other texts than the sort asks for.
        const QString lower = r.name.trimmed().toLower();
        if (isChineseStart(lower)) names << lower;
    }
    if (names.isEmpty()) co_return;
    auto warming = PinyinKeys::warm(std::move(names));
    co_await std::move(warming);
}

}  // namespace PatternSortTypeExt

PatternSortSession& PatternSortSession::instance() {
    static PatternSortSession s;
    return s;
}

// A kind without a stored choice sorts newest first; looking it up stores nothing.
PatternSortType PatternSortSession::sortTypeOf(PatternDataType kind) const {
    return types_.value(int(kind), PatternSortType::timeDesc);
}

void PatternSortSession::update(PatternDataType kind, PatternSortType type) {
    types_.insert(int(kind), type);
}

void PatternSortSession::reset() {
    types_.clear();
}

}  // namespace qm::library
