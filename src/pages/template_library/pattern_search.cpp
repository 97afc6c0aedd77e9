/*
 * Keeps search keywords, stores the search history and tests records against a query. The static
 * functions of PatternSearchState all work on one shared instance, and setKeyword signals a new
 * revision through it. The history functions read the whole list from the settings store, and the
 * changing ones write it back. The matcher tries the name first and the sizes second, with
 * per-thread caches because one query is run over many records.
 */
#include "pages/template_library/pattern_search.h"

#include <QRegularExpression>

#include "core/settings/app_setting_storage_service.h"
#include "core/settings/storage_service.h"
#include "widgets/helpers/size_unit_ext.h"

namespace qm::library {

PatternSearchState& PatternSearchState::instance() {
    static auto* s = new PatternSearchState;
    return *s;
}

QString PatternSearchState::keyOf(PatternDataType kind, int tabId) {
    return PatternDataTypeExt::name(kind) + QLatin1Char('_') + QString::number(tabId);
}

QString PatternSearchState::keywordOf(PatternDataType kind, int tabId) {
    auto& s = instance();
    if (kind == PatternDataType::listCloudShare) return s.sharedKeyword_;
    return s.keywords_.value(keyOf(kind, tabId));
}

void PatternSearchState::setKeyword(PatternDataType kind, int tabId, const QString& text) {
    auto& s = instance();
    const QString t = text.trimmed();
    if (kind == PatternDataType::listCloudShare) {
        s.sharedKeyword_ = t;
    } else if (t.isEmpty()) {
        // A blank keyword removes the entry, and keywordOf then returns the same empty string as
        // for a list that was never searched.
        s.keywords_.remove(keyOf(kind, tabId));
    } else {
        s.keywords_.insert(keyOf(kind, tabId), t);
    }
    // Counts every call, even one that sets the same text again, so repeating a search still
    // notifies the listeners.
    ++s.revision_;
    emit s.revisionChanged(s.revision_);
}

void PatternSearchState::reset(PatternDataType kind, int tabId) {
    auto& s = instance();
    if (kind == PatternDataType::listCloudShare) {
        s.sharedKeyword_.clear();
    } else {
        s.keywords_.remove(keyOf(kind, tabId));
    }
}

void PatternSearchState::clear() {
    // Goes through setKeyword rather than reset because only the former emits; the tab id is
    // ignored for the shared list.
    setKeyword(PatternDataType::listCloudShare, 0, QString());
}

void PatternSearchState::resetForTests() {
    keywords_.clear();
    sharedKeyword_.clear();
    revision_ = 0;
}

namespace PatternSearchHistory {

namespace {
const QString& key() {
    static const QString k = QString::fromLatin1(kPatternSearchHistoryKey);
    return k;
}
}  // namespace

QStringList load() {
    return core::StorageService::instance().getStringList(key()).value_or(QStringList());
}

QCoro::Task<QStringList> add(QString text) {
    const QString t = text.trimmed();
    QStringList list = load();
    if (t.isEmpty()) co_return list;
    // Removing the old entry first makes a repeated search move up instead of appearing twice:
    // adding "b" to [a, b] gives [b, a].
    list.removeOne(t);
    list.prepend(t);
    while (list.size() > kPatternSearchHistoryMax) list.removeLast();
    core::StorageService::instance().setStringList(key(), list);
    co_return list;
}

QCoro::Task<QStringList> remove(QString text) {
    QStringList list = load();
    list.removeOne(text);
    core::StorageService::instance().setStringList(key(), list);
    co_return list;
}

QCoro::Task<bool> clear() {
    co_return core::StorageService::instance().setStringList(key(), {});
}

}  // namespace PatternSearchHistory

namespace PatternSearchMatcher {

namespace {

// Containment lets "5" fit "50", so partly typed numbers already match. The numeric comparison
// catches different spellings of one value, such as "50.0" against "50".
bool fits(const QString& number, const QString& dimension) {
    if (number == dimension || dimension.contains(number)) return true;
    bool okA = false;
    bool okB = false;
    const double a = number.toDouble(&okA);
    const double b = dimension.toDouble(&okB);
    return okA && okB && std::abs(a - b) < 0.001;
}

// A search runs one query over many records: its numbers are read once, and the texts of
// the few distinct sizes are kept.
struct QueryCache {
    QString query;
    QString lower;
    QStringList numbers;
};

// The returned reference points into the thread's single cache, so it holds only until this thread
// prepares another query.
const QueryCache& prepared(const QString& query) {
    thread_local QueryCache cache;
    if (cache.query != query || cache.lower.isNull()) {
        cache.query = query;
        cache.lower = query.trimmed().toLower();
        // A null lower means nothing has been prepared yet. An empty query is therefore stored as
        // empty but not null, or it would be prepared again for every record.
        if (cache.lower.isNull()) cache.lower = QLatin1String("");
        cache.numbers.clear();
        // "40x30.5" yields "40" and "30.5"; a sign or a unit in the text is ignored.
        static const QRegularExpression numberRe(QStringLiteral("\\d+(?:\\.\\d+)?"));
        for (auto it = numberRe.globalMatch(cache.lower); it.hasNext();)
            cache.numbers << it.next().captured(0);
    }
    return cache;
}

QString dimension(double mm, core::SupportedUnit unit) {
    thread_local QHash<QPair<double, int>, QString> texts;
    const QPair<double, int> key(mm, int(unit));
    const auto it = texts.constFind(key);
    if (it != texts.constEnd()) return it.value();
    // Bounds the cache by dropping it whole; the texts are simply written again when next needed.
    if (texts.size() > 4096) texts.clear();
    // Width and height are written alike; the width's writer serves both.
    const QSizeF size(mm, mm);
    QString t = unit == core::SupportedUnit::inch ? widgets::SizeUnitExt::widthNumStrInInch(size)
                                                  : widgets::SizeUnitExt::widthNumStrInMM(size);
    texts.insert(key, t);
    return t;
}

}  // namespace

bool matches(const core::PatternData& record, const QString& query, core::SupportedUnit unit) {
    const QueryCache& pq = prepared(query);
    const QString& q = pq.lower;
    if (q.isEmpty()) return true;
    if (record.name.contains(q, Qt::CaseInsensitive)) return true;
    const QStringList& numbers = pq.numbers;
    if (numbers.isEmpty()) return false;
    const QString w = dimension(record.width, unit);
    const QString h = dimension(record.height, unit);
    // A single number may fit either side. With two, both orders are tried, so "30x40" also finds
    // a 40 by 30 label. Numbers after the second are ignored.
    if (numbers.size() == 1) return fits(numbers[0], w) || fits(numbers[0], h);
    return (fits(numbers[0], w) && fits(numbers[1], h)) ||
           (fits(numbers[0], h) && fits(numbers[1], w));
}

bool matches(const core::PatternData& record, const QString& query) {
    return matches(record, query, core::AppSettingStorageService::getCurrentUnit());
}

}  // namespace PatternSearchMatcher

}  // namespace qm::library

#include "moc_pattern_search.cpp"
