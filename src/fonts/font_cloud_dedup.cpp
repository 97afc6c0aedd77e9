/*
 * Compares addresses, digests and ids to tell which font records stand for the same file, and
 * filters and orders uploaded ids. Addresses are compared with query and fragment cut, and an
 * absent address or digest matches nothing. The functions share no state and hand back copies of
 * the cloud records.
 */
#include "fonts/font_cloud_dedup.h"

#include <QSet>

namespace qm::fonts {

// "a/b.ttf?v=1#x" and "a/b.ttf#x" both become "a/b.ttf".
QString FontCloudDedup::normalizedFontUrl(const QString& url) {
    QString u = url;
    const qsizetype q = u.indexOf(QLatin1Char('?'));
    if (q >= 0) u.truncate(q);
    const qsizetype h = u.indexOf(QLatin1Char('#'));
    if (h >= 0) u.truncate(h);
    return u;
}

QString FontCloudDedup::fontUrlBasename(const QString& url) {
    const QString n = normalizedFontUrl(url);
    return n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<services::FontInfoUser> FontCloudDedup::matchCloudFile(
    const services::CheckFontFileResult& check, const std::vector<services::FontInfoUser>& cloud) {
    if (check.needUpload) return std::nullopt;
    const QString address = normalizedFontUrl(check.fontPath.value_or(QString()));
    // The first entry that meets either test wins, so an address match early in the list beats an
    // id match further down.
    for (const auto& f : cloud) {
        if (check.fontFileId && f.fontFileId && *check.fontFileId == *f.fontFileId) return f;
        if (!address.isEmpty() && normalizedFontUrl(f.fontPath.value_or(QString())) == address) {
            return f;
        }
    }
    return std::nullopt;
}

namespace {

QString withoutLastExtension(const QString& name) {
    // A dot in first place is not an extension: "a.b.ttf" gives "a.b", but ".ttf" stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

QHash<std::int64_t, services::FontInfoUser> FontCloudDedup::reuploadedFontIdPairs(
    const std::vector<services::FontInfoUser>& newCloudFonts, const QList<RemovedFont>& removed) {
    std::vector<const services::FontInfoUser*> candidates;
    for (const auto& f : newCloudFonts) {
        if (f.id && !f.fontPath.value_or(QString()).isEmpty()) candidates.push_back(&f);
    }
    QSet<std::int64_t> used;
    QHash<std::int64_t, services::FontInfoUser> pairs;
    for (const RemovedFont& r : removed) {
        const QString rAddress = normalizedFontUrl(r.address);
        const QString rBase = fontUrlBasename(r.address);
        for (const auto* c : candidates) {
            // The same id is not a new upload, and a cloud font already paired is not given to a
            // second removed font.
            if (*c->id == r.id || used.contains(*c->id)) continue;
            const QString cAddress = normalizedFontUrl(*c->fontPath);
            const QString cBase = fontUrlBasename(*c->fontPath);
            const QString cStem = withoutLastExtension(cBase);
            const bool sameAddress = !rAddress.isEmpty() && rAddress == cAddress;
            // Short names such as "font.ttf" (stem of 4) can belong to different files, so a name
            // alone counts only from a stem of 16 characters.
            const bool sameBase = !rBase.isEmpty() && cStem.size() >= 16 && cBase == rBase;
            const bool sameDigest =
                !r.digest.isEmpty() && r.digest.compare(cStem, Qt::CaseInsensitive) == 0;
            if (sameAddress || sameBase || sameDigest) {
                pairs.insert(r.id, *c);
                used.insert(*c->id);
                break;
            }
        }
    }
    return pairs;
}

QList<std::int64_t> FontCloudDedup::uploadFontIdsRemovedInCloud(
    const QList<std::int64_t>& cloudIds, const QList<std::int64_t>& localIds) {
    const QSet<std::int64_t> cloud(cloudIds.begin(), cloudIds.end());
    QList<std::int64_t> out;
    for (const std::int64_t id : localIds) {
        if (id >= 1 && !cloud.contains(id)) out << id;
    }
    return out;
}

QList<std::int64_t> FontCloudDedup::uploadFontCloudIds(const QList<std::int64_t>& ids) {
    QList<std::int64_t> out;
    for (const std::int64_t id : ids) {
        if (id > 0) out << id;
    }
    return out;
}

int FontCloudDedup::compareUploadOrder(std::int64_t a, std::int64_t b) {
    const bool pa = a > 0;
    const bool pb = b > 0;
    if (pa != pb) return pa ? -1 : 1;
    // Comparing instead of subtracting cannot overflow. Sorting 3, -2, 9, 0 gives 9, 3, -2, 0.
    if (pa) return a > b ? -1 : (a < b ? 1 : 0);
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace qm::fonts
