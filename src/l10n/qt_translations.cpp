#include "l10n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

namespace qm::l10n {

namespace {

// The translator installed last; owned by the application so it goes with it.
QPointer<QTranslator>& installedQtTranslator() {
    static QPointer<QTranslator> translator;
    return translator;
}

}  // namespace

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtTranslations(const LocaleCode& locale, const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    QPointer<QTranslator>& installed = installedQtTranslator();
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Qt's locale fills in the script and country its files are named by: "zh" finds
    // qtbase_zh_CN, "zh_TW" qtbase_zh_TW, "pt" qtbase_pt_BR.
    const QLocale qtLocale(locale.language + (locale.country.isEmpty()
                                                  ? QString()
                                                  : QLatin1Char('_') + locale.country));
    auto translator = std::make_unique<QTranslator>(app);
    if (qtLocale.language() == QLocale::C ||
        !translator->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        return false;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

}  // namespace qm::l10n
