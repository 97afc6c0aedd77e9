#include "core/database/pdf_history_dao.h"

#include <QCryptographicHash>
#include <QSqlQuery>

#include "core/database/database_error.h"
#include "core/database/sql_helpers.h"
#include "core/settings/secret_store.h"
#include "foundation/await_built.h"

namespace qm::core {

namespace {

QDateTime fromSeconds(const QVariant& v) {
    return QDateTime::fromSecsSinceEpoch(v.toLongLong());
}
QVariant seconds(const QDateTime& t) {
    return static_cast<qlonglong>(t.toSecsSinceEpoch());
}

struct StoredRow {
    PdfHistoryData data;
    std::optional<QString> columnPassword;
};

}  // namespace

QString PdfHistoryDao::passwordKey(const QString& userId, const QString& path) {
    // The path is hashed so the key stays short and holds no folder names.
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("PdfPassword/%1/%2").arg(userId, QString::fromLatin1(digest));
}

QCoro::Task<std::vector<PdfHistoryData>> PdfHistoryDao::getAllPdfHistory() {
    auto stored = co_await awaitBuilt([&] {
        return db_->run([](QSqlDatabase& db) {
            QSqlQuery q =
                sql::exec(db, QStringLiteral("SELECT \"id\", \"path\", \"name\", \"display_name\", "
                                             "\"size\", \"file_created_at\", "
                                             "\"added_at\", \"last_accessed_at\", \"password\", "
                                             "\"bookmark_data\" FROM pdf_history "
                                             "ORDER BY \"last_accessed_at\" DESC"));
            std::vector<StoredRow> rows;
            while (q.next()) {
                for (int i : {0, 1, 2, 3, 4, 6, 7}) {
                    if (q.value(i).isNull())
                        throw DatabaseError(QStringLiteral("NULL in pdf_history"));
                }
                StoredRow r;
                r.data.id = q.value(0).toLongLong();
                r.data.path = q.value(1).toString();
                r.data.name = q.value(2).toString();
                r.data.displayName = q.value(3).toString();
                r.data.size = q.value(4).toLongLong();
                if (!q.value(5).isNull()) r.data.fileCreatedAt = fromSeconds(q.value(5));
                r.data.addedAt = fromSeconds(q.value(6));
                r.data.lastAccessedAt = fromSeconds(q.value(7));
                r.columnPassword = sql::optText(q.value(8));
                r.data.bookmarkData = sql::optText(q.value(9));
                rows.push_back(std::move(r));
            }
            return rows;
        });
    });
    std::vector<PdfHistoryData> out;
    for (auto& r : stored) {
        const QString key = passwordKey(db_->userId(), r.data.path);
        if (r.columnPassword) {
            // A password left in the table by an older version moves to the store.
            if (co_await SecretStore::instance().write(key, *r.columnPassword)) {
                const QString path = r.data.path;
                co_await awaitBuilt([&] {
                    return db_->run([path](QSqlDatabase& db) {
                        sql::exec(
                            db,
                            QStringLiteral(
                                "UPDATE pdf_history SET \"password\" = NULL WHERE \"path\" = ?"),
                            {path});
                    });
                });
            }
            r.data.password = r.columnPassword;
        } else {
            r.data.password = co_await SecretStore::instance().read(key);
        }
        out.push_back(std::move(r.data));
    }
    co_return out;
}

QCoro::Task<void> PdfHistoryDao::batchInsertOrUpdatePdfHistory(
    std::vector<PdfHistoryCompanion> rows) {
    if (rows.empty()) co_return;
    co_await awaitBuilt([&] {
        return db_->run([rows](QSqlDatabase& db) {
            sql::transaction(db, [&] {
                for (const auto& c : rows) {
                    if (!c.path)
                        throw DatabaseError(QStringLiteral("pdf history row without path"));
                    if (!c.name)
                        throw DatabaseError(QStringLiteral("pdf history row without name"));
                    if (!c.displayName)
                        throw DatabaseError(QStringLiteral("pdf history row without displayName"));
                    if (!c.size)
                        throw DatabaseError(QStringLiteral("pdf history row without size"));
                    sql::Columns cols;
                    if (c.id)
                        cols.emplace_back(QStringLiteral("id"), static_cast<qlonglong>(*c.id));
                    cols.emplace_back(QStringLiteral("path"), sql::text(*c.path));
                    cols.emplace_back(QStringLiteral("name"), sql::text(*c.name));
                    cols.emplace_back(QStringLiteral("display_name"), sql::text(*c.displayName));
                    cols.emplace_back(QStringLiteral("size"), static_cast<qlonglong>(*c.size));
                    if (c.fileCreatedAt)
                        cols.emplace_back(
                            QStringLiteral("file_created_at"),
                            *c.fileCreatedAt ? seconds(**c.fileCreatedAt) : QVariant());
                    if (c.addedAt)
                        cols.emplace_back(QStringLiteral("added_at"), seconds(*c.addedAt));
                    if (c.lastAccessedAt)
                        cols.emplace_back(QStringLiteral("last_accessed_at"),
                                          seconds(*c.lastAccessedAt));
                    cols.emplace_back(QStringLiteral("password"), QVariant());
                    if (c.bookmarkData)
                        cols.emplace_back(
                            QStringLiteral("bookmark_data"),
                            *c.bookmarkData ? sql::text(**c.bookmarkData) : QVariant());
                    sql::insert(db, QStringLiteral("pdf_history"), cols,
                                QStringLiteral("INSERT OR REPLACE"));
                }
            });
        });
    });
    for (const auto& c : rows) {
        if (!c.password) continue;
        const QString key = passwordKey(db_->userId(), *c.path);
        // Awaited as statements: GCC 12 miscompiles co_await inside a conditional expression.
        bool ok = false;
        if (*c.password && !(*c.password)->isEmpty()) {
            ok = co_await SecretStore::instance().write(key, **c.password);
        } else {
            ok = co_await SecretStore::instance().remove(key);
        }
        if (!ok) throw DatabaseError(QStringLiteral("the password store did not take the change"));
    }
}

QCoro::Task<int> PdfHistoryDao::deletePdfHistoryByPath(QString path) {
    const int n = co_await awaitBuilt([&] {
        return db_->run([path](QSqlDatabase& db) {
            return sql::exec(db, QStringLiteral("DELETE FROM pdf_history WHERE \"path\" = ?"),
                             {path})
                .numRowsAffected();
        });
    });
    co_await SecretStore::instance().remove(passwordKey(db_->userId(), path));
    co_return n;
}

}  // namespace qm::core
