#pragma once
// One PDF file of the workbench's history. The password of an encrypted file is kept in the
// secret store, never in the table.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/records/record_fields.h"
#include "foundation/json.h"

namespace qm::core {

struct PdfHistoryCompanion;

struct PdfHistoryData {
    std::int64_t id = 0;
    QString path;
    QString name;
    QString displayName;
    std::int64_t size = 0;
    std::optional<QDateTime> fileCreatedAt;
    QDateTime addedAt;
    QDateTime lastAccessedAt;
    std::optional<QString> password;
    std::optional<QString> bookmarkData;

    bool operator==(const PdfHistoryData&) const = default;

    // The fields in column order, with the partial row's members.
    static const RecordTable<PdfHistoryData, PdfHistoryCompanion>& table();

    // Dates as milliseconds; "password" is always null.
    Json toJson() const;
};

// A partial row: absent fields are not written (an absent id is assigned, absent times take
// now). Nullable fields hold an inner none for NULL.
struct PdfHistoryCompanion {
    std::optional<std::int64_t> id;
    std::optional<QString> path;
    std::optional<QString> name;
    std::optional<QString> displayName;
    std::optional<std::int64_t> size;
    std::optional<std::optional<QDateTime>> fileCreatedAt;
    std::optional<QDateTime> addedAt;
    std::optional<QDateTime> lastAccessedAt;
    std::optional<std::optional<QString>> password;
    std::optional<std::optional<QString>> bookmarkData;
};

// Security-scoped bookmarks do not exist on this platform: nothing is made, nothing resolves
// and access is always granted.
namespace MacosSecurityBookmark {
inline std::optional<QString> createBookmark(const QString&) {
    return std::nullopt;
}
inline std::optional<std::pair<bool, QString>> resolveBookmark(const QString&) {
    return std::nullopt;
}
inline bool startAccessing(const QString&) {
    return true;
}
}  // namespace MacosSecurityBookmark

}  // namespace qm::core
