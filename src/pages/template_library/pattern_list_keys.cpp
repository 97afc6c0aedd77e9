/*
 * Builds the strings under which template lists are cached, and does the arithmetic for paging and
 * laying them out. The uuid and language are passed in, so the cache keys depend on their
 * arguments alone.
 */
#include "pages/template_library/pattern_list_keys.h"

#include <algorithm>
#include <cmath>

#include "core/settings/global_params.h"
#include "core/settings/language_service.h"
#include "core/settings/supported_language.h"

namespace qm::library {

namespace PatternListKeys {

QString apiResponseCacheKey(PatternDataType type, std::int64_t catId, int page, const QString& uuid,
                            const QString& appLanguage) {
    QString key = QStringLiteral("SharedPatternList_") + QString::number(catId) +
                  QString::number(page) + uuid;
    // The language goes in for shared lists alone; other lists keep one entry whatever the
    // language.
    if (type == PatternDataType::listCloudShare) key += appLanguage;
    return key;
}

QString allCloudResponseCacheKey(std::int64_t catId, const QString& uuid) {
    return QStringLiteral("SharedPatternAll_") + QString::number(catId) + uuid;
}

QString classListKey(const QString& uuid, const QString& appLanguage) {
    return classListFallbackKey(uuid) + appLanguage;
}

QString classListFallbackKey(const QString& uuid) {
    return QStringLiteral("PatternClassList") + uuid;
}

QString localeKey(PatternDataType type, std::int64_t catId) {
    return PatternDataTypeExt::name(type) + QLatin1Char('_') + QString::number(catId);
}

QString currentUuid() {
    return core::GlobalParams::uuid();
}

QString currentAppLanguage() {
    return core::languageTag(core::LanguageService::instance().currentLanguage().value_or(
        core::SupportedLanguage::english));
}

}  // namespace PatternListKeys

ClientPageData ClientPageData::of(int count, int page) {
    ClientPageData d;
    // Rounds up: 21 records give 30 / 10 = 3 pages. Zero records still give 1, which keeps the
    // clamp below valid.
    d.pages = std::max((count + kPatternPageSize - 1) / kPatternPageSize, 1);
    d.current = std::clamp(page, 1, d.pages);
    return d;
}

PatternGrid PatternGrid::forWidth(double width) {
    PatternGrid g;
    const double inner = width - 2 * kPadding;
    // The last column has no gap after it, so one is added before dividing. Width 1240 leaves
    // 1200; 1220 / 375 gives 3 columns of (1200 - 40) / 3, about 386.7.
    g.columns = std::max(1, int(std::floor((inner + kGap) / kMinCard)));
    g.cardWidth = (inner - (g.columns - 1) * kGap) / g.columns;
    return g;
}

}  // namespace qm::library
