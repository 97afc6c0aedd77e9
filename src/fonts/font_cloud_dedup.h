#pragma once
// Matching the account's cloud fonts with local rows: addresses, digests, re-uploads under
// a new id, and the order uploaded fonts are listed in.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "services/cloud_models.h"

namespace qm::fonts::FontCloudDedup {

// Query then fragment cut.
QString normalizedFontUrl(const QString& url);
// The normalised address's last segment.
QString fontUrlBasename(const QString& url);

std::optional<services::FontInfoUser> matchCloudFile(
    const services::CheckFontFileResult& check, const std::vector<services::FontInfoUser>& cloud);

struct RemovedFont {
    std::int64_t id = 0;
    QString digest;
    QString address;
};
// Old id to the cloud font that is the same file uploaded again.
QHash<std::int64_t, services::FontInfoUser> reuploadedFontIdPairs(
    const std::vector<services::FontInfoUser>& newCloudFonts, const QList<RemovedFont>& removed);

QList<std::int64_t> uploadFontIdsRemovedInCloud(const QList<std::int64_t>& cloudIds,
                                                const QList<std::int64_t>& localIds);
QList<std::int64_t> uploadFontCloudIds(const QList<std::int64_t>& ids);
// Negative, zero or positive like a comparison: ids above 0 first, larger first; the others
// ascending.
int compareUploadOrder(std::int64_t a, std::int64_t b);

}  // namespace qm::fonts::FontCloudDedup
