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
        s.keywords_.remove(keyOf(kind, tabId));
    } else {
        s.keywords_.insert(keyOf(kind, tabId), t);
    }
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

bool fits(const QString& number, const QString& dimension) {
    if (number == dimension || dimension.contains(number)) return true;
    bool okA = false;
    bool okB = false;
    const double a = number.toDouble(&okA);
    const double b = dimension.toDouble(&okB);
    return okA && okB && std::abs(a - b) < 0.001;
}

}  // namespace

bool matches(const core::PatternData& record, const QString& query, core::SupportedUnit unit) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    if (record.name.toLower().contains(q)) return true;
    static const QRegularExpression numberRe(QStringLiteral("\\d+(?:\\.\\d+)?"));
    QStringList numbers;
    for (auto it = numberRe.globalMatch(q); it.hasNext();) numbers << it.next().captured(0);
    if (numbers.isEmpty()) return false;
    const QSizeF size(record.width, record.height);
    const bool inch = unit == core::SupportedUnit::inch;
    const QString w = inch ? widgets::SizeUnitExt::widthNumStrInInch(size)
                           : widgets::SizeUnitExt::widthNumStrInMM(size);
    const QString h = inch ? widgets::SizeUnitExt::heightNumStrInInch(size)
                           : widgets::SizeUnitExt::heightNumStrInMM(size);
    if (numbers.size() == 1) return fits(numbers[0], w) || fits(numbers[0], h);
    return (fits(numbers[0], w) && fits(numbers[1], h)) ||
           (fits(numbers[0], h) && fits(numbers[1], w));
}

bool matches(const core::PatternData& record, const QString& query) {
    return matches(record, query, core::AppSettingStorageService::getCurrentUnit());
}

}  // namespace PatternSearchMatcher

}  // namespace qm::library
