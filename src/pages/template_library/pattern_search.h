#pragma once
// Template search: the keyword of each list, the search history kept in the settings store,
// and the rule that decides whether a record answers a query by name or by size.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/records/pattern_data.h"
#include "core/settings/supported_unit.h"
#include "pages/template_library/pattern_data_type.h"

namespace qm::library {

inline constexpr char kPatternSearchHistoryKey[] = "pattern_search_history";
inline constexpr int kPatternSearchHistoryMax = 50;

// Keywords live for the run; every setKeyword bumps the revision and tells the lists.
class PatternSearchState : public QObject {
    Q_OBJECT
public:
    static PatternSearchState& instance();

    // "listLocalMine_0", …
    static QString keyOf(PatternDataType kind, int tabId);
    // The shared lists share one keyword whatever the category.
    static QString keywordOf(PatternDataType kind, int tabId);
    static void setKeyword(PatternDataType kind, int tabId, const QString& text);
    // Forgets the keyword without telling anyone.
    static void reset(PatternDataType kind, int tabId);
    // Ends the shared search (and tells).
    static void clear();
    int revision() const { return revision_; }
    void resetForTests();

signals:
    void revisionChanged(int revision);

private:
    PatternSearchState() = default;
    QHash<QString, QString> keywords_;
    QString sharedKeyword_;
    int revision_ = 0;
};

namespace PatternSearchHistory {
// Newest first; empty when absent or unreadable.
QStringList load();
// The trimmed text moved to the front (blanks store nothing), at most 50 kept.
QCoro::Task<QStringList> add(QString text);
// Removes the first entry equal to the text as given.
QCoro::Task<QStringList> remove(QString text);
QCoro::Task<bool> clear();
}  // namespace PatternSearchHistory

namespace PatternSearchMatcher {
// By name (case-insensitive substring) or by the numbers of the query against the record's
// width and height written in the unit.
bool matches(const core::PatternData& record, const QString& query, core::SupportedUnit unit);
// In the current display unit.
bool matches(const core::PatternData& record, const QString& query);
}  // namespace PatternSearchMatcher

}  // namespace qm::library
