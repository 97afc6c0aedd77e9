#pragma once
// The tables of the per-user database (schema version 3) and the steps that bring an older
// file up to it.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace qm::core {

namespace DatabaseSchema {
inline constexpr int kSchemaVersion = 3;
// CREATE TABLE statements in creation order.
const QStringList& createStatements();
QString pdfHistoryCreateStatement();
}  // namespace DatabaseSchema

struct MigrationStep {
    QString description;
    std::function<void(QSqlDatabase&)> action;
};

namespace DatabaseMigrations {
const std::map<int, MigrationStep>& steps();
// Runs the steps after from up to and including to, in order; a failing step is logged and
// rethrown, and later steps do not run.
void migrate(QSqlDatabase& db, int from, int to);
}  // namespace DatabaseMigrations

}  // namespace qm::core
