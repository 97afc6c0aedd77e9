#pragma once
// Small statement helpers for the database worker. Table and column names come from this
// program's own constants only; every value is bound.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace qm::core::sql {

// Columns of a statement in order, each with its value (a null QVariant writes NULL).
using Columns = std::vector<std::pair<QString, QVariant>>;

// Prepares and runs; a DatabaseError naming the statement when it fails.
QSqlQuery exec(QSqlDatabase& db, const QString& statement, const QVariantList& values = {});
// The rows' id of the insert.
qint64 insert(QSqlDatabase& db, const QString& table, const Columns& columns,
              const QString& verb = QStringLiteral("INSERT"));
// Rows changed: the given columns of the rows matching the condition (its values bound
// after the columns').
int update(QSqlDatabase& db, const QString& table, const Columns& columns, const QString& where,
           const QVariantList& whereValues);

// A nullable value for binding.
template <class T>
QVariant opt(const std::optional<T>& v) {
    return v ? QVariant::fromValue(*v) : QVariant();
}
inline QVariant text(const QString& s) {
    return QVariant(s.isNull() ? QStringLiteral("") : s);
}
std::optional<QString> optText(const QVariant& v);
// The value of a NOT NULL column; a DatabaseError naming table.column when it holds NULL.
QVariant required(const QSqlQuery& q, int index, const char* table, const char* column);

// Runs f inside a transaction; rolled back and rethrown when f throws.
template <class F>
auto transaction(QSqlDatabase& db, F&& f) -> decltype(f()) {
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            exec(db, QStringLiteral("COMMIT"));
        } else {
            auto r = f();
            exec(db, QStringLiteral("COMMIT"));
            return r;
        }
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

}  // namespace qm::core::sql
