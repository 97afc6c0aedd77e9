#include "l10n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "l10n/translate_keys.h"

namespace qm::l10n {

namespace {

// The translator installed last; owned by the application so it goes with it.
QPointer<QTranslator>& installedQtTranslator() {
    static QPointer<QTranslator> translator;
    return translator;
}

// The few texts of Qt's file dialog that Qt's translations leave in English in most
// languages (the type of a folder), answered from the catalogue. Installed beneath Qt's own
// translator, so a text Qt has wins.
class CatalogueQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0 && qstrcmp(source, "Folder") == 0)
            return l10n::translate(QStringLiteral("Folder"));
        return {};
    }
    bool isEmpty() const override { return false; }
};

void installCatalogueQtTexts(QCoreApplication* app) {
    static QPointer<QTranslator> texts;
    if (texts) return;
    texts = new CatalogueQtTexts(app);
    QCoreApplication::installTranslator(texts);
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
    installCatalogueQtTexts(app);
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
