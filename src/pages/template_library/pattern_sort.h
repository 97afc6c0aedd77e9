#pragma once
// Orders of the user's template lists: by time or by name, each way up or down, remembered
// per list kind for the run.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "core/records/pattern_data.h"
#include "pages/template_library/pattern_data_type.h"

namespace qm::library {

enum class PatternSortType { timeDesc, timeAsc, nameDesc, nameAsc };

// The name key: group 0 digits and signs, 1 letters, 2 Chinese (by pinyin), 3 empty.
struct PatternNameSortKey {
    int group = 3;
    QString sortText;
    QString lowerName;
    static PatternNameSortKey of(const QString& name);
    bool operator==(const PatternNameSortKey&) const = default;
};

namespace PatternSortTypeExt {
// The source text of the label ("Time descending", …); `label` translates it.
QString labelKey(PatternSortType type);
QString label(PatternSortType type);
QString iconAsset(PatternSortType type);
QString toString(PatternSortType type);
bool isAscending(PatternSortType type);
// The order the menu lists them in.
const std::vector<PatternSortType>& menuOrder();
// Microseconds since the epoch of the first readable of lUpdate, update, lCreate, create.
std::optional<std::int64_t> timeOf(const core::PatternData& record);
// A sorted copy.
std::vector<core::PatternData> sort(PatternSortType type, std::vector<core::PatternData> records);
// Keys the Chinese names of the records on a worker, so the next name sort converts nothing.
QCoro::Task<void> prepareNameKeys(std::vector<core::PatternData> records);
}  // namespace PatternSortTypeExt

class PatternSortSession {
public:
    static PatternSortSession& instance();
    PatternSortType sortTypeOf(PatternDataType kind) const;
    void update(PatternDataType kind, PatternSortType type);
    void reset();  // tests

private:
    QHash<int, PatternSortType> types_;
};

}  // namespace qm::library
