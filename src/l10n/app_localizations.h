#pragma once
// The text catalogue: one getter per user-visible text, answered in the object's locale.
// An object only names its locale, so it is cheap to copy and any two objects of one
// locale are interchangeable. Getters named like a C++ keyword carry a trailing
// underscore (delete_, template_, register_).

#include <QString>

#include "l10n/catalogue_data.h"
#include "l10n/locale_id.h"

namespace qm::l10n {

class AppLocalizations {
public:
    explicit constexpr AppLocalizations(LocaleId locale) : locale_(locale) {}

    LocaleId localeId() const { return locale_; }
    // The text of one getter. Shares the catalogue's storage: no copy, no allocation.
    QString get(TextId id) const;

#include "l10n_generated/getters.inc"

    bool operator==(const AppLocalizations&) const = default;

private:
    LocaleId locale_;
};

// The locale classes, for code that names a locale's catalogue directly.
#define QM_L10N_LOCALE_CLASS(Name, Base, Id)                       \
    class Name : public Base {                                     \
    public:                                                        \
        constexpr Name() : Base(LocaleId::Id) {}                   \
                                                                   \
    protected:                                                     \
        explicit constexpr Name(LocaleId locale) : Base(locale) {} \
    };

QM_L10N_LOCALE_CLASS(AppLocalizationsAr, AppLocalizations, ar)
QM_L10N_LOCALE_CLASS(AppLocalizationsCs, AppLocalizations, cs)
QM_L10N_LOCALE_CLASS(AppLocalizationsDa, AppLocalizations, da)
QM_L10N_LOCALE_CLASS(AppLocalizationsDe, AppLocalizations, de)
QM_L10N_LOCALE_CLASS(AppLocalizationsEl, AppLocalizations, el)
QM_L10N_LOCALE_CLASS(AppLocalizationsEn, AppLocalizations, en)
QM_L10N_LOCALE_CLASS(AppLocalizationsEs, AppLocalizations, es)
QM_L10N_LOCALE_CLASS(AppLocalizationsFr, AppLocalizations, fr)
QM_L10N_LOCALE_CLASS(AppLocalizationsHe, AppLocalizations, he)
QM_L10N_LOCALE_CLASS(AppLocalizationsHu, AppLocalizations, hu)
QM_L10N_LOCALE_CLASS(AppLocalizationsId, AppLocalizations, id)
QM_L10N_LOCALE_CLASS(AppLocalizationsIt, AppLocalizations, it)
QM_L10N_LOCALE_CLASS(AppLocalizationsJa, AppLocalizations, ja)
QM_L10N_LOCALE_CLASS(AppLocalizationsKo, AppLocalizations, ko)
QM_L10N_LOCALE_CLASS(AppLocalizationsMs, AppLocalizations, ms)
QM_L10N_LOCALE_CLASS(AppLocalizationsNl, AppLocalizations, nl)
QM_L10N_LOCALE_CLASS(AppLocalizationsPl, AppLocalizations, pl)
QM_L10N_LOCALE_CLASS(AppLocalizationsPt, AppLocalizations, pt)
QM_L10N_LOCALE_CLASS(AppLocalizationsRu, AppLocalizations, ru)
QM_L10N_LOCALE_CLASS(AppLocalizationsSv, AppLocalizations, sv)
QM_L10N_LOCALE_CLASS(AppLocalizationsTh, AppLocalizations, th)
QM_L10N_LOCALE_CLASS(AppLocalizationsVi, AppLocalizations, vi)
QM_L10N_LOCALE_CLASS(AppLocalizationsZh, AppLocalizations, zh)
// Traditional Chinese answers with the simplified-Chinese text where it has none of its own.
QM_L10N_LOCALE_CLASS(AppLocalizationsZhTw, AppLocalizationsZh, zhTw)

#undef QM_L10N_LOCALE_CLASS

}  // namespace qm::l10n
