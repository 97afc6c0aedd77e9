#pragma once
// A zip archive in memory, read through libzip. Entries are inflated one at a time, on
// request, charging the parse budget as the bytes come: the sizes an archive declares are
// not trusted. Each stored stream is inflated once however many names the central directory
// gives it: names that share a local header are one part, and entries whose stored bytes
// overlap otherwise, or whose local header says other than their central entry, make the
// archive a damaged one.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "spreadsheet/readers/parse_budget.h"

namespace qm::sheets {

class ZipArchive {
public:
    // None when the bytes are no archive libzip can open, or a damaged one; `why`, when
    // given, then says which (empty for no archive at all).
    static std::unique_ptr<ZipArchive> open(const QByteArray& bytes, QString* why = nullptr);
    ~ZipArchive();

    // File entries (directories left out), in archive order.
    const QStringList& fileNames() const { return names_; }
    bool contains(const QString& name) const { return index_.contains(name); }
    // The first entry, in archive order, whose stored data is this one's (the same local
    // header): names that share one part read it once. The name itself when none comes before
    // it.
    QString firstWithSameData(const QString& name) const;
    // The entry's bytes; none when it is missing or cannot be inflated (bad data, bad
    // checksum). ParseLimitError when the budget runs out on the way, or when the entries
    // read with it have inflated to more than its cap in all.
    std::optional<QByteArray> read(const QString& name, ParseBudget& budget) const;
    // Sees the entry as it inflates: the bytes so far, and whether they are all. It may throw
    // to stop the inflating where the bytes so far already decide the part.
    using Watch = std::function<void(QByteArrayView sofar, bool whole)>;
    std::optional<QByteArray> read(const QString& name, ParseBudget& budget,
                                   const Watch& watch) const;

    // QByteArray's own limit, kept well clear of.
    static constexpr qsizetype kMaxEntryBytes = qsizetype(1) << 30;

private:
    ZipArchive() = default;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    QByteArray bytes_;
    QStringList names_;
    QHash<QString, qint64> index_;
    QHash<QString, QString> firstSame_;
};

}  // namespace qm::sheets
