#pragma once
// The process-wide choice of interface language: restored once at start-up from the saved
// code, else the system's preferred languages, else English; changed by the user through
// setLanguage, which saves the code.

#include <QStringList>
#include <functional>
#include <optional>

#include "core/settings/supported_language.h"

namespace qm::core {

class LanguageService {
public:
    static LanguageService& instance();

    // None until initialize() has run; readers take none as English.
    std::optional<SupportedLanguage> currentLanguage() const { return current_; }
    SupportedLanguage currentLanguageOrEnglish() const {
        return current_.value_or(SupportedLanguage::english);
    }

    // Sets the current language; never fails.
    void initialize();
    // Makes the language current at once, then saves its code. True when the store took it.
    bool setLanguage(SupportedLanguage language);

    // The platform's preferred locale texts, first choice first ("de-AT", "zh-TW", …). Tests
    // put their own in place; {} restores the platform's.
    using SystemLocales = std::function<QStringList()>;
    void setSystemLocales(SystemLocales systemLocales);

    // Tests: back to the state before initialize().
    void reset() { current_.reset(); }

private:
    LanguageService() = default;
    std::optional<SupportedLanguage> systemLanguage() const;

    std::optional<SupportedLanguage> current_;
    SystemLocales systemLocales_;
};

}  // namespace qm::core
