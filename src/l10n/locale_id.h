#pragma once
// The 24 locales of the catalogue. The order is that of the generated tables.

#include <QString>
#include <array>

namespace qm::l10n {

enum class LocaleId {
    ar,
    cs,
    da,
    de,
    el,
    en,
    es,
    fr,
    he,
    hu,
    id,
    it,
    ja,
    ko,
    ms,
    nl,
    pl,
    pt,
    ru,
    sv,
    th,
    vi,
    zh,
    zhTw,
};

inline constexpr int kLocaleCount = 24;

inline constexpr std::array<LocaleId, kLocaleCount> kAllLocales = {
    LocaleId::ar, LocaleId::cs, LocaleId::da, LocaleId::de, LocaleId::el, LocaleId::en,
    LocaleId::es, LocaleId::fr, LocaleId::he, LocaleId::hu, LocaleId::id, LocaleId::it,
    LocaleId::ja, LocaleId::ko, LocaleId::ms, LocaleId::nl, LocaleId::pl, LocaleId::pt,
    LocaleId::ru, LocaleId::sv, LocaleId::th, LocaleId::vi, LocaleId::zh, LocaleId::zhTw,
};

// "ar" … "zh", and "zh_TW" for the traditional-Chinese locale (also its data file's name).
QString localeName(LocaleId id);

}  // namespace qm::l10n
