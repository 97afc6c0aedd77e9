/*
 * Turns source texts into the wording of a catalogue and puts arguments into their placeholders. A
 * text is looked up in the key map, which gives a getter id, and the catalogue then reads that id
 * in its own language; a text that is no key passes through unchanged. The overloads without a
 * catalogue use the current one, held as a single atomic locale number, so
 * setCurrentLocalizations() has to run before they translate anything.
 */
#include "l10n/translate_keys.h"

#include <QLocale>
#include <QMetaType>
#include <atomic>

namespace qm::l10n {

namespace {

// The current catalogue's locale, or -1. Read on any thread, written on the UI thread.
std::atomic<int> g_current{-1};

// The stored type picks the format. Signed and unsigned integers take separate 64-bit routes, so
// an unsigned value above the signed maximum does not turn negative. An invalid QVariant reads
// "null".
QString argumentText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return QString::number(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            return QString::number(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest digits that read back as the same double: 0.1 gives "0.1" and 2.0 gives
            // "2".
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::UnknownType:
            return QStringLiteral("null");
        default:
            return value.toString();
    }
}

}  // namespace

// The map holds views of the keys, not copies, so the characters behind the entries must live as
// long as the process-wide map does.
TranslationKeyMap::TranslationKeyMap() {
    const std::span<const KeyMapEntry> all = data::keyMapEntries();
    map_.reserve(qsizetype(all.size()));
    // A later entry with a key already present rebinds it.
    for (const KeyMapEntry& e : all) map_.insert(e.key, e.id);
}

const TranslationKeyMap& TranslationKeyMap::instance() {
    static const TranslationKeyMap map;
    return map;
}

std::optional<TextId> TranslationKeyMap::find(QStringView sourceText) const {
    const auto it = map_.constFind(sourceText);
    if (it == map_.constEnd()) return std::nullopt;
    return it.value();
}

std::span<const KeyMapEntry> TranslationKeyMap::entries() const {
    return data::keyMapEntries();
}

void setCurrentLocalizations(std::optional<AppLocalizations> localizations) {
    // Minus one stands for no catalogue, which works only while every LocaleId is zero or above,
    // since currentLocalizations() takes any negative number as none.
    g_current.store(localizations ? static_cast<int>(localizations->localeId()) : -1,
                    std::memory_order_release);
}

std::optional<AppLocalizations> currentLocalizations() {
    const int locale = g_current.load(std::memory_order_acquire);
    if (locale < 0) return std::nullopt;
    return AppLocalizations(static_cast<LocaleId>(locale));
}

QString translate(const AppLocalizations& localizations, const QString& sourceText) {
    const std::optional<TextId> id = TranslationKeyMap::instance().find(sourceText);
    return id ? localizations.get(*id) : sourceText;
}

QString translate(const QString& sourceText) {
    const std::optional<AppLocalizations> current = currentLocalizations();
    return current ? translate(*current, sourceText) : sourceText;
}

// Searching resumes behind each placeholder in the original text, never in the result, so inserted
// arguments are not scanned. With "Current %s/%s Page" and 1, 2 the placeholders are found at 8
// and 11, from moves to 10 and then 13, and the tail " Page" completes "Current 1/2 Page".
QString fillPlaceholders(const QString& text, const QVariantList& args) {
    if (args.isEmpty()) return text;
    QString result;
    result.reserve(text.size() + 16 * args.size());
    qsizetype from = 0;
    for (const QVariant& arg : args) {
        const qsizetype at = text.indexOf(u"%s", from);
        if (at < 0) break;
        result.append(QStringView(text).mid(from, at - from));
        result.append(argumentText(arg));
        from = at + 2;
    }
    result.append(QStringView(text).mid(from));
    return result;
}

QString translateWithArgs(const AppLocalizations& localizations, const QString& sourceText,
                          const QVariantList& args) {
    return fillPlaceholders(translate(localizations, sourceText), args);
}

QString translateWithArgs(const QString& sourceText, const QVariantList& args) {
    const std::optional<AppLocalizations> current = currentLocalizations();
    return current ? translateWithArgs(*current, sourceText, args) : sourceText;
}

}  // namespace qm::l10n
