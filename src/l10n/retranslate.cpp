#include "l10n/retranslate.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QVariantList>
#include <algorithm>
#include <array>
#include <memory>

#include "l10n/catalogue_data.h"
#include "l10n/translate_keys.h"

namespace qm::l10n {

namespace {

constexpr QStringView kPlaceholder = u"%s";

struct Pattern {
    TextId id;
    QList<QStringView> pieces;  // the literal parts around the placeholders
    qsizetype literal = 0;
};

// One locale's texts, looked up by what they read.
struct Index {
    QHash<QStringView, TextId> whole;  // the first getter of each text
    QList<Pattern> patterns;           // the most literal first
};

bool hasLetter(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

std::unique_ptr<Index> build(LocaleId locale) {
    auto index = std::make_unique<Index>();
    for (int i = 0; i < kTextCount; ++i) {
        const auto id = TextId(i);
        const QStringView text = data::text(static_cast<int>(locale), id);
        if (!index->whole.contains(text)) index->whole.insert(text, id);
        if (!text.contains(kPlaceholder)) continue;
        Pattern p{id, {}, 0};
        for (QStringView piece : text.tokenize(kPlaceholder)) {
            p.pieces.append(piece);
            p.literal += piece.size();
        }
        // A pattern of placeholders and signs alone would match any text.
        if (p.literal >= 2 && hasLetter(text)) index->patterns.append(std::move(p));
    }
    std::stable_sort(index->patterns.begin(), index->patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a.literal > b.literal; });
    return index;
}

const Index& indexOf(LocaleId locale) {
    static QMutex mutex;
    static std::array<std::unique_ptr<Index>, kLocaleCount> all;
    QMutexLocker lock(&mutex);
    auto& slot = all[static_cast<std::size_t>(locale)];
    if (!slot) slot = build(locale);
    return *slot;
}

// The arguments that fill the pattern to give the text, when it does.
std::optional<QVariantList> argumentsOf(const Pattern& p, QStringView text) {
    const QStringView first = p.pieces.front();
    const QStringView last = p.pieces.back();
    if (!text.startsWith(first) || !text.endsWith(last) || text.size() < first.size() + last.size())
        return std::nullopt;
    QVariantList args;
    qsizetype at = first.size();
    const qsizetype end = text.size() - last.size();
    for (qsizetype i = 1; i + 1 < p.pieces.size(); ++i) {
        const qsizetype found =
            p.pieces[i].isEmpty() ? at : text.left(end).indexOf(p.pieces[i], at);
        if (found < 0) return std::nullopt;
        args.append(text.mid(at, found - at).toString());
        at = found + p.pieces[i].size();
    }
    args.append(text.mid(at, end - at).toString());
    return args;
}

// " (mm)", ": 3": a sign after any blanks, so "Delete all" is no "Delete" with a tail.
bool tailStartsWithSign(QStringView tail) {
    const QStringView rest = tail.trimmed();
    return !rest.isEmpty() && !rest.front().isLetterOrNumber() && !tail.front().isLetterOrNumber();
}

std::optional<QString> changed(const QString& shown, QString now) {
    if (now == shown) return std::nullopt;
    return now;
}

}  // namespace

std::optional<QString> retranslated(const QString& shown, const AppLocalizations& from,
                                    const AppLocalizations& to) {
    if (shown.isEmpty()) return std::nullopt;
    if (const auto id = data::ownerOf(reinterpret_cast<const char16_t*>(shown.constData()),
                                      std::size_t(shown.size())))
        return changed(shown, to.get(*id));
    if (from == to || !hasLetter(shown)) return std::nullopt;

    const Index& index = indexOf(from.localeId());
    if (const auto it = index.whole.constFind(QStringView(shown)); it != index.whole.constEnd())
        return changed(shown, to.get(it.value()));
    for (const Pattern& p : index.patterns) {
        if (auto args = argumentsOf(p, shown))
            return changed(shown, fillPlaceholders(to.get(p.id), *args));
    }
    // A text with a tail of its own: the longest text of the catalogue it starts with.
    for (qsizetype cut = shown.size() - 1; cut > 0; --cut) {
        if (!tailStartsWithSign(QStringView(shown).mid(cut))) continue;
        const auto it = index.whole.constFind(QStringView(shown).left(cut));
        if (it != index.whole.constEnd())
            return changed(shown, to.get(it.value()) + shown.mid(cut));
    }
    return std::nullopt;
}

}  // namespace qm::l10n
