#include "element_model/fonts/font_registry.h"

#include <QFontDatabase>
#include <QHash>
#include <atomic>

#include "element_model/fonts/sfnt_font.h"
#include "foundation/app_logger.h"

namespace qm::model {

namespace {

std::atomic<int> gGeneration{0};

struct Registry {
    QHash<QString, QString> toolkitFamily;  // document family -> private family
    int nextId = 0;
};

Registry& registry() {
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
    Registry& r = registry();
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
    const bool firstTime = !r.toolkitFamily.contains(family);
    r.toolkitFamily.insert(family, families.isEmpty() ? privateFamily : families.first());
    if (firstTime) FontLoadGeneration::bump();
    return true;
}

QString FontRegistry::resolve(const QString& family) {
    return registry().toolkitFamily.value(family, family);
}

bool FontRegistry::isRegistered(const QString& family) {
    return registry().toolkitFamily.contains(family);
}

}  // namespace qm::model
