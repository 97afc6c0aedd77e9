#include "core/database/canvas_info_dao.h"

#include <QSqlQuery>

#include "core/database/database_error.h"
#include "foundation/app_logger.h"
#include "foundation/await_built.h"
#include "foundation/value_codecs.h"

namespace qm::core {

namespace {

const QString kTable = QStringLiteral("canvas_info");
const char* const kColumns =
    "\"local_id\", \"cloud_id\", \"use_timestamp\", \"c_update_timestamp\", "
    "\"c_create_timestamp\", \"l_update_timestamp\", \"l_create_timestamp\", \"device_id\", "
    "\"width\", \"height\", \"name\", \"shape_type\", \"name_inch\", \"type\", \"use_num\", "
    "\"bg_uint8_list\", \"bg_item\"";

QVariant required(const QSqlQuery& q, int i, const char* column) {
    return sql::required(q, i, "canvas_info", column);
}

CanvasInfoData readRow(const QSqlQuery& q) {
    CanvasInfoData d;
    d.localId = required(q, 0, "local_id").toString();
    d.cloudId = required(q, 1, "cloud_id").toString();
    d.useTimestamp = sql::optText(q.value(2));
    d.cUpdateTimestamp = sql::optText(q.value(3));
    d.cCreateTimestamp = sql::optText(q.value(4));
    d.lUpdateTimestamp = sql::optText(q.value(5));
    d.lCreateTimestamp = sql::optText(q.value(6));
    d.deviceId = sql::optText(q.value(7));
    d.width = required(q, 8, "width").toDouble();
    d.height = required(q, 9, "height").toDouble();
    d.name = required(q, 10, "name").toString();
    d.shapeType =
        model::PaperShapeTypeConverter::fromSql(required(q, 11, "shape_type").toLongLong());
    d.nameInch = required(q, 12, "name_inch").toString();
    d.type = CanvasInfoEnterTypeConverter::fromSql(required(q, 13, "type").toLongLong());
    d.useNum = required(q, 14, "use_num").toLongLong();
    d.bgUint8List = sql::optBytes(q.value(15));
    const QVariant bg = q.value(16);
    d.bgItem = model::ShowBgItemConverter::fromSql(
        bg.isNull() ? std::nullopt : std::optional(bg.toString().toUtf8()));
    return d;
}

QString what(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

sql::Columns CanvasInfoDao::columns(const CanvasInfoCompanion& c) {
    sql::Columns out;
    auto add = [&](const char* n, const QVariant& v) {
        out.emplace_back(QString::fromLatin1(n), v);
    };
    auto text = [&](const char* n, const std::optional<QString>& v) {
        if (v) add(n, sql::text(*v));
    };
    auto ntext = [&](const char* n, const std::optional<std::optional<QString>>& v) {
        if (v) add(n, *v ? sql::text(**v) : QVariant());
    };
    text("local_id", c.localId);
    text("cloud_id", c.cloudId);
    ntext("use_timestamp", c.useTimestamp);
    ntext("c_update_timestamp", c.cUpdateTimestamp);
    ntext("c_create_timestamp", c.cCreateTimestamp);
    ntext("l_update_timestamp", c.lUpdateTimestamp);
    ntext("l_create_timestamp", c.lCreateTimestamp);
    ntext("device_id", c.deviceId);
    if (c.width) add("width", *c.width);
    if (c.height) add("height", *c.height);
    text("name", c.name);
    if (c.shapeType)
        add("shape_type",
            static_cast<qlonglong>(model::PaperShapeTypeConverter::toSql(*c.shapeType)));
    text("name_inch", c.nameInch);
    if (c.type) add("type", canvasInfoEnterTypeCode(*c.type));
    if (c.useNum) add("use_num", static_cast<qlonglong>(*c.useNum));
    if (c.bgUint8List)
        add("bg_uint8_list", *c.bgUint8List ? QVariant(**c.bgUint8List) : QVariant());
    if (c.bgItem) {
        const auto t = model::ShowBgItemConverter::toSql(*c.bgItem);
        add("bg_item", t ? QVariant(QString::fromUtf8(*t)) : QVariant());
    }
    return out;
}

std::vector<CanvasInfoData> CanvasInfoDao::selectAll(QSqlDatabase& db, const QString& table) {
    QSqlQuery q =
        sql::exec(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY \"use_timestamp\" IS NULL, "
                                     "\"use_timestamp\" DESC")
                          .arg(QLatin1String(kColumns), table));
    std::vector<CanvasInfoData> rows;
    while (q.next()) rows.push_back(readRow(q));
    return rows;
}

void CanvasInfoDao::upsert(QSqlDatabase& db, const QString& table, const CanvasInfoCompanion& c) {
    const QString localId = c.localId.value_or(QString());
    QSqlQuery q =
        sql::exec(db, QStringLiteral("SELECT 1 FROM %1 WHERE \"local_id\" = ? LIMIT 1").arg(table),
                  {sql::text(localId)});
    const bool exists = q.next();
    q.finish();
    if (exists)
        sql::update(db, table, columns(c), QStringLiteral("\"local_id\" = ?"),
                    {sql::text(localId)});
    else
        sql::insert(db, table, columns(c));
}

QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoDao::createCanvasInfo(
    CanvasInfoCompanion companion) {
    try {
        if (!companion.localId || companion.localId->isEmpty())
            throw DatabaseError(QStringLiteral("a label size needs a local id"));
        co_await awaitBuilt([&] {
            return db_->run([companion](QSqlDatabase& db) {
                return sql::insert(db, kTable, columns(companion));
            });
        });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("创建画布信息失败"), what(e));
        co_return std::nullopt;
    }
    co_return co_await getCanvasInfoByLocalId(*companion.localId);
}

QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoDao::getCanvasInfoByLocalId(QString localId) {
    try {
        co_return co_await awaitBuilt([&] {
            return db_->run([localId](QSqlDatabase& db) -> std::optional<CanvasInfoData> {
                QSqlQuery q = sql::exec(
                    db,
                    QStringLiteral("SELECT %1 FROM canvas_info WHERE \"local_id\" = ? LIMIT 1")
                        .arg(QLatin1String(kColumns)),
                    {sql::text(localId)});
                if (!q.next()) return std::nullopt;
                return readRow(q);
            });
        });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("根据本地ID查询画布信息失败: %1").arg(localId), what(e));
        co_return std::nullopt;
    }
}

QCoro::Task<bool> CanvasInfoDao::updateCanvasInfoByLocalId(QString localId,
                                                           CanvasInfoCompanion companion) {
    try {
        co_return co_await awaitBuilt([&] {
            return db_->run([localId, companion](QSqlDatabase& db) {
                return sql::update(db, kTable, columns(companion),
                                   QStringLiteral("\"local_id\" = ?"), {sql::text(localId)}) > 0;
            });
        });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("更新画布信息失败: %1").arg(localId), what(e));
        co_return false;
    }
}

QCoro::Task<std::vector<CanvasInfoData>> CanvasInfoDao::getAllCanvasInfo() {
    try {
        co_return co_await awaitBuilt(
            [&] { return db_->run([](QSqlDatabase& db) { return selectAll(db, kTable); }); });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("获取所有画布信息失败"), what(e));
        co_return std::vector<CanvasInfoData>{};
    }
}

QCoro::Task<bool> CanvasInfoDao::updateCanvasName(QString localId, QString name) {
    try {
        co_return co_await awaitBuilt([&] {
            return db_->run([localId, name](QSqlDatabase& db) {
                return sql::update(db, kTable, {{QStringLiteral("name"), sql::text(name)}},
                                   QStringLiteral("\"local_id\" = ?"), {sql::text(localId)}) > 0;
            });
        });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("更新画布名字失败: %1").arg(localId), what(e));
        co_return false;
    }
}

QCoro::Task<bool> CanvasInfoDao::deleteCanvasInfoByLocalId(QString localId) {
    try {
        co_return co_await awaitBuilt([&] {
            return db_->run([localId](QSqlDatabase& db) {
                return sql::exec(db,
                                 QStringLiteral("DELETE FROM canvas_info WHERE \"local_id\" = ?"),
                                 {sql::text(localId)})
                           .numRowsAffected() > 0;
            });
        });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("删除画布信息失败: %1").arg(localId), what(e));
        co_return false;
    }
}

QCoro::Task<bool> CanvasInfoDao::clearAllCanvasInfo() {
    try {
        co_await awaitBuilt([&] {
            return db_->run(
                [](QSqlDatabase& db) { sql::exec(db, QStringLiteral("DELETE FROM canvas_info")); });
        });
        co_return true;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("清空所有画布信息失败"), what(e));
        co_return false;
    }
}

QCoro::Task<bool> CanvasInfoDao::upsertCanvasInfo(CanvasInfoCompanion companion) {
    try {
        co_await awaitBuilt([&] {
            return db_->run([companion](QSqlDatabase& db) { upsert(db, kTable, companion); });
        });
        co_return true;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("Upsert画布信息失败"), what(e));
        co_return false;
    }
}

}  // namespace qm::core
