#include "core/database/font_name_item_dao.h"

#include <QSqlQuery>

#include "core/database/database_error.h"
#include "core/database/sql_helpers.h"
#include "foundation/await_built.h"
#include "foundation/clock.h"

namespace qm::core {

namespace {

QString nowMicrosText() {
    return QString::number(Clock::current().nowMicros());
}

const char* const kColumns =
    "\"id\", \"name\", \"value\", \"type_id\", \"font_path\", \"font_image\", \"update_time\", "
    "\"create_time\", \"l_update_time\", \"user_num\"";

FontNameItemData readRow(const QSqlQuery& q) {
    for (int i = 0; i < 10; ++i) {
        if (q.value(i).isNull()) throw DatabaseError(QStringLiteral("NULL in font_name_item"));
    }
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toLongLong(), q.value(4).toString(), q.value(5).toString(),
            q.value(6).toString(),   q.value(7).toString(), q.value(8).toString(),
            q.value(9).toLongLong()};
}

sql::Columns rowColumns(const FontNameItemData& r) {
    return {{QStringLiteral("id"), static_cast<qlonglong>(r.id)},
            {QStringLiteral("name"), sql::text(r.name)},
            {QStringLiteral("value"), sql::text(r.value)},
            {QStringLiteral("type_id"), static_cast<qlonglong>(r.typeId)},
            {QStringLiteral("font_path"), sql::text(r.fontPath)},
            {QStringLiteral("font_image"), sql::text(r.fontImage)},
            {QStringLiteral("update_time"), sql::text(r.updateTime)},
            {QStringLiteral("create_time"), sql::text(r.createTime)},
            {QStringLiteral("l_update_time"), sql::text(r.lUpdateTime)},
            {QStringLiteral("user_num"), static_cast<qlonglong>(r.userNum)}};
}

std::vector<FontNameItemData> select(QSqlDatabase& db, const QString& tail,
                                     const QVariantList& values = {}) {
    QSqlQuery q = sql::exec(
        db, QStringLiteral("SELECT %1 FROM font_name_item %2").arg(QLatin1String(kColumns), tail),
        values);
    std::vector<FontNameItemData> rows;
    while (q.next()) rows.push_back(readRow(q));
    return rows;
}

}  // namespace

QCoro::Task<void> FontNameItemDao::insertOrUpDateFontNameItem(FontNameItemData row) {
    const QString now = nowMicrosText();
    co_await awaitBuilt([&] {
        return db_->run([row, now](QSqlDatabase& db) {
            const auto found = select(db, QStringLiteral("WHERE \"id\" = ? LIMIT 1"),
                                      {static_cast<qlonglong>(row.id)});
            if (found.empty()) {
                sql::insert(db, QStringLiteral("font_name_item"), rowColumns(row));
                return;
            }
            FontNameItemData used = row;
            used.userNum = found.front().userNum + 1;
            used.lUpdateTime = now;
            sql::update(db, QStringLiteral("font_name_item"), rowColumns(used),
                        QStringLiteral("\"id\" = ?"), {static_cast<qlonglong>(row.id)});
        });
    });
}

QCoro::Task<std::vector<FontNameItemData>> FontNameItemDao::queryList() {
    co_return co_await awaitBuilt(
        [&] { return db_->run([](QSqlDatabase& db) { return select(db, QString()); }); });
}

QCoro::Task<bool> FontNameItemDao::deleteFontNameItem(FontNameItemData row) {
    co_return co_await awaitBuilt([&] {
        return db_->run([id = row.id](QSqlDatabase& db) {
            return sql::exec(db, QStringLiteral("DELETE FROM font_name_item WHERE \"id\" = ?"),
                             {static_cast<qlonglong>(id)})
                       .numRowsAffected() > 0;
        });
    });
}

QCoro::Task<std::vector<FontNameItemData>> FontNameItemDao::hasQueryFontPath(QString fontPath) {
    auto rows = co_await queryList();
    std::vector<FontNameItemData> out;
    for (auto& r : rows) {
        if (FontPathExtension::isSameFontName(r.fontPath, fontPath)) out.push_back(std::move(r));
    }
    co_return out;
}

QCoro::Task<std::vector<FontNameItemData>> FontNameItemDao::queryFontItemListByLUpdateTime() {
    co_return co_await awaitBuilt([&] {
        return db_->run([](QSqlDatabase& db) {
            return select(db, QStringLiteral("ORDER BY \"l_update_time\" DESC LIMIT 20"));
        });
    });
}

}  // namespace qm::core
