#include "element_model/fonts/font_registry.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <atomic>

#include "element_model/fonts/sfnt_font.h"
#include "foundation/app_logger.h"

namespace qm::model {

namespace {

std::atomic<int> gGeneration{0};

// Pages are painted on workers while a label opening on the window's thread registers its
// fonts: every look-up holds the lock.
struct Registry {
    QMutex mutex;
    QHash<QString, QString> toolkitFamily;  // document family -> private family
    QHash<QByteArray, QString> loaded;      // SHA-256 of the bytes -> private family
    int nextId = 0;
};

Registry& fontRegistryRegistry() {
    static Registry r;
    return r;
}

}  // namespace

int FontLoadGeneration::generation() {
    return gGeneration.load(std::memory_order_relaxed);
}

void FontLoadGeneration::bump() {
    gGeneration.fetch_add(1, std::memory_order_relaxed);
}

bool FontRegistry::registerFont(const QString& family, const QByteArray& bytes) {
    Registry& r = fontRegistryRegistry();
    const QMutexLocker hold(&r.mutex);
    // A label registers its fonts each time it opens; the toolkit keeps every font it is
    // given, so the same bytes are loaded once and shared by every family naming them.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (const auto known = r.loaded.constFind(digest); known != r.loaded.cend()) {
        const bool firstTime = !r.toolkitFamily.contains(family);
        r.toolkitFamily.insert(family, *known);
        if (firstTime) FontLoadGeneration::bump();
        return true;
    }
    const QString privateFamily = QStringLiteral("qm-font-%1").arg(++r.nextId);
    const std::optional<QByteArray> renamed = SfntFont::withFamilyName(bytes, privateFamily);
    if (!renamed) {
        AppLogger::warning(QStringLiteral("font refused, not a TrueType or OpenType face: ") +
                           family);
        return false;
    }
    const int id = QFontDatabase::addApplicationFontFromData(*renamed);
    if (id < 0) {
        AppLogger::warning(QStringLiteral("font refused by the font loader: ") + family);
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    const QString loadedFamily = families.isEmpty() ? privateFamily : families.first();
    r.loaded.insert(digest, loadedFamily);
    const bool firstTime = !r.toolkitFamily.contains(family);
    r.toolkitFamily.insert(family, loadedFamily);
    if (firstTime) FontLoadGeneration::bump();
    return true;
}

QString FontRegistry::resolve(const QString& family) {
    Registry& r = fontRegistryRegistry();
    const QMutexLocker hold(&r.mutex);
    return r.toolkitFamily.value(family, family);
}

bool FontRegistry::isRegistered(const QString& family) {
    Registry& r = fontRegistryRegistry();
    const QMutexLocker hold(&r.mutex);
    return r.toolkitFamily.contains(family);
}

}  // namespace qm::model
