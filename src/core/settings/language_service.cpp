/*
 * Settles the interface language and holds it in one process-wide object. initialize() tries the
 * saved code, then the system's locales through systemLanguage(), then English, so current_ holds
 * a value when it returns. setLanguage() changes current_ first and stores the code second, so the
 * screen does not depend on the disk.
 */
#include "core/settings/language_service.h"

#include <QLocale>
#include <exception>

#include "core/settings/app_setting_storage_service.h"
#include "foundation/app_logger.h"

namespace qm::core {

namespace {

QString what(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

LanguageService& LanguageService::instance() {
    static LanguageService service;
    return service;
}

void LanguageService::setSystemLocales(SystemLocales systemLocales) {
    systemLocales_ = std::move(systemLocales);
}

// Walks the locale texts in order and returns the first that maps to a supported language; a text
// that maps to none only moves on to the next.
std::optional<SupportedLanguage> LanguageService::systemLanguage() const {
    try {
        // uiLanguages() starts with the platform's own texts ("zh-TW"), which keep a
        // traditional-Chinese choice apart from a script Qt would add.
        const QStringList locales =
            systemLocales_ ? systemLocales_() : QLocale::system().uiLanguages();
        for (const QString& text : locales) {
            if (auto l = SupportedLanguageExt::fromLocale(l10n::LocaleCode::parse(text))) return l;
        }
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("获取系统语言失败"), what(e));
    } catch (...) {
        // initialize() catches only std::exception, so anything else thrown by a replaced locale
        // source has to stop here.
        AppLogger::error(QStringLiteral("获取系统语言失败"), QStringLiteral("unknown error"));
    }
    return std::nullopt;
}

void LanguageService::initialize() {
    try {
        try {
            // Cleared first, so a second run does not keep the earlier language when nothing is
            // saved.
            current_.reset();
            if (const auto saved = AppSettingStorageService::getCurrentLanguageCode())
                current_ = SupportedLanguageExt::fromCode(*saved);
        } catch (const std::exception& e) {
            AppLogger::error(QStringLiteral("加载语言设置失败"), what(e));
            // A failed read goes straight to English: current_ is now set, so the system language
            // is not asked.
            current_ = SupportedLanguage::english;
        }
        // The system language is used, not saved: only the user's own choice is.
        if (!current_) current_ = systemLanguage();
        if (!current_) current_ = SupportedLanguage::english;
        AppLogger::info(QStringLiteral("语言服务初始化完成，当前语言: ") + displayName(*current_));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("语言服务初始化失败"), what(e));
        current_ = SupportedLanguage::english;
    }
}

// False means the choice holds for this run only; current_ is not rolled back when saving fails.
bool LanguageService::setLanguage(SupportedLanguage language) {
    current_ = language;
    try {
        if (!AppSettingStorageService::setCurrentLanguageCode(code(language))) {
            AppLogger::error(QStringLiteral("保存语言设置失败"));
            return false;
        }
        AppLogger::info(QStringLiteral("语言设置成功: ") + displayName(language) +
                        QStringLiteral(" (") + code(language) + QStringLiteral(")"));
        return true;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("设置语言失败"), what(e));
        return false;
    }
}

}  // namespace qm::core
