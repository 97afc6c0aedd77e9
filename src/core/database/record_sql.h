#pragma once
// A record's table (core/records/record_fields.h) as SQL: the column list of a SELECT, the row
// reader and the columns an insert or update binds, all in the table's column order.

#include <QSqlQuery>
#include <QString>

#include "core/database/sql_helpers.h"
#include "core/records/record_fields.h"

namespace qm::core::sql {

// "\"a\", \"b\", …"
template <class Record, class Partial>
QString columnList(const RecordTable<Record, Partial>& table) {
    QString list;
    for (const auto& f : table.fields) {
        if (!list.isEmpty()) list += QStringLiteral(", ");
        list += QLatin1Char('"') + QLatin1String(f.column) + QLatin1Char('"');
    }
    return list;
}

// The table's columns from index 0 on; a NULL in a NOT NULL column is a DatabaseError naming
// table.column.
template <class Record, class Partial>
Record readRow(const QSqlQuery& q, const RecordTable<Record, Partial>& table) {
    Record r;
    int i = 0;
    for (const auto& f : table.fields) {
        f.read(r, f.nullable ? q.value(i) : required(q, i, table.name, f.column));
        ++i;
    }
    return r;
}

// Every field; a none field is left out when nullToAbsent, else written as NULL.
template <class Record, class Partial>
Columns recordColumns(const Record& r, const RecordTable<Record, Partial>& table,
                      bool nullToAbsent) {
    Columns out;
    out.reserve(table.fields.size());
    for (const auto& f : table.fields) {
        if (nullToAbsent && f.isNone(r)) continue;
        out.emplace_back(QString::fromLatin1(f.column), f.write(r));
    }
    return out;
}

// The fields present in a partial row.
template <class Record, class Partial>
Columns partialColumns(const Partial& p, const RecordTable<Record, Partial>& table) {
    Columns out;
    for (const auto& f : table.fields) {
        if (auto v = f.writePartial(p)) out.emplace_back(QString::fromLatin1(f.column), *v);
    }
    return out;
}

}  // namespace qm::core::sql
