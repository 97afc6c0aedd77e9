#pragma once
// The library's cache keys, the client-side pages of lists loaded whole and the card grid.

#include <QString>
#include <cstdint>

#include "pages/template_library/pattern_data_type.h"

namespace qm::library {

inline constexpr int kPatternPageSize = 10;
inline constexpr int kShareSearchPageSize = 200;

namespace PatternListKeys {
// "SharedPatternList_" + category + page + uuid (+ App-Language for a shared list).
QString apiResponseCacheKey(PatternDataType type, std::int64_t catId, int page, const QString& uuid,
                            const QString& appLanguage);
// "SharedPatternAll_" + category + uuid.
QString allCloudResponseCacheKey(std::int64_t catId, const QString& uuid);
// The category tree: "PatternClassList" + uuid + App-Language, and without the language.
QString classListKey(const QString& uuid, const QString& appLanguage);
QString classListFallbackKey(const QString& uuid);
// "listCloudShare_12": a page notices a language change under this key.
QString localeKey(PatternDataType type, std::int64_t catId);
// The signed-in user's uuid (else the device's) and the current App-Language value.
QString currentUuid();
QString currentAppLanguage();
}  // namespace PatternListKeys

struct ClientPageData {
    int pages = 1;
    int current = 1;
    bool operator==(const ClientPageData&) const = default;
    // At least one page of 10; the page clamped into range.
    static ClientPageData of(int count, int page);
};

struct PatternGrid {
    static constexpr double kPadding = 20;  // each side
    static constexpr double kGap = 20;
    static constexpr double kMinCard = 375;
    int columns = 1;
    double cardWidth = 0;
    static PatternGrid forWidth(double width);
};

}  // namespace qm::library
