#include "core/database/pattern_data_dao.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/database/database_error.h"
#include "core/database/sql_helpers.h"
#include "foundation/app_logger.h"
#include "foundation/await_built.h"
#include "foundation/value_codecs.h"

namespace qm::core {

namespace {

const QString kTable = QStringLiteral("pattern");
const char* const kColumns =
    "\"id\", \"type\", \"create_timestamp\", \"update_timestamp\", \"template_path\", "
    "\"image_path\", \"width\", \"height\", \"name\", \"shape_type\", \"local_id\", "
    "\"l_create_timestamp\", \"l_update_timestamp\", \"l_template_path\", \"l_image_path\", "
    "\"bg_uint8_list\", \"device_id\", \"common_template_id\"";

QVariant required(const QSqlQuery& q, int i, const char* column) {
    return sql::required(q, i, "pattern", column);
}

PatternData readRow(const QSqlQuery& q) {
    PatternData d;
    d.cloudId = required(q, 0, "id").toString();
    d.type = model::PatternTypeExt::fromJson(
        static_cast<std::int64_t>(required(q, 1, "type").toDouble()));
    d.createTimestamp = sql::optText(q.value(2));
    d.updateTimestamp = sql::optText(q.value(3));
    d.templatePath = sql::optText(q.value(4));
    d.imagePath = sql::optText(q.value(5));
    d.width = required(q, 6, "width").toDouble();
    d.height = required(q, 7, "height").toDouble();
    d.name = required(q, 8, "name").toString();
    d.shapeType =
        model::PaperShapeTypeConverter::fromSql(required(q, 9, "shape_type").toLongLong());
    d.localId = required(q, 10, "local_id").toString();
    d.lCreateTimestamp = sql::optText(q.value(11));
    d.lUpdateTimestamp = sql::optText(q.value(12));
    d.lTemplatePath = sql::optText(q.value(13));
    d.lImagePath = sql::optText(q.value(14));
    d.bgUint8List = sql::optBytes(q.value(15));
    d.deviceId = sql::optText(q.value(16));
    d.commonTemplateId = sql::optText(q.value(17));
    return d;
}

// The fields that are not none, as an update writes them (an update never clears a value).
sql::Columns presentColumns(const PatternData& d) {
    sql::Columns c;
    auto add = [&](const char* name, const QVariant& v) {
        c.emplace_back(QString::fromLatin1(name), v);
    };
    auto addOpt = [&](const char* name, const std::optional<QString>& v) {
        if (v) add(name, sql::text(*v));
    };
    add("id", sql::text(d.cloudId));
    add("type", model::patternTypeCode(d.type));
    addOpt("create_timestamp", d.createTimestamp);
    addOpt("update_timestamp", d.updateTimestamp);
    addOpt("template_path", d.templatePath);
    addOpt("image_path", d.imagePath);
    add("width", d.width);
    add("height", d.height);
    add("name", sql::text(d.name));
    add("shape_type", static_cast<qlonglong>(model::PaperShapeTypeConverter::toSql(d.shapeType)));
    add("local_id", sql::text(d.localId));
    addOpt("l_create_timestamp", d.lCreateTimestamp);
    addOpt("l_update_timestamp", d.lUpdateTimestamp);
    addOpt("l_template_path", d.lTemplatePath);
    addOpt("l_image_path", d.lImagePath);
    if (d.bgUint8List) add("bg_uint8_list", *d.bgUint8List);
    addOpt("device_id", d.deviceId);
    addOpt("common_template_id", d.commonTemplateId);
    return c;
}

QString what(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Where the template's own row is: by its local id, or for a template only the cloud knows,
// by its cloud id. None without either id.
std::optional<std::pair<QString, QVariantList>> rowKey(const PatternData& data) {
    if (!data.localId.isEmpty())
        return std::pair(QStringLiteral("\"local_id\" = ?"), QVariantList{data.localId});
    if (!data.cloudId.isEmpty())
        return std::pair(QStringLiteral("\"local_id\" = '' AND \"id\" = ?"),
                         QVariantList{data.cloudId});
    return std::nullopt;
}

// Updates the template's own row. None when it has no row yet (or neither id), so the caller
// inserts.
std::optional<bool> updateExisting(QSqlDatabase& db, const QString& table,
                                   const PatternData& data) {
    const auto key = rowKey(data);
    if (!key) return std::nullopt;
    const auto& [where, values] = *key;
    QSqlQuery q = sql::exec(
        db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table, where), values);
    if (!q.next()) return std::nullopt;
    q.finish();
    return sql::update(db, table, presentColumns(data), where, values) > 0;
}

}  // namespace

std::vector<PatternData> PatternDataDao::selectRows(QSqlDatabase& db, const QString& table,
                                                    const QString& where,
                                                    const QVariantList& values) {
    QString s = QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(kColumns), table);
    if (!where.isEmpty()) s += QStringLiteral(" WHERE ") + where;
    s += QStringLiteral(" ORDER BY \"l_update_timestamp\" IS NULL, \"l_update_timestamp\" DESC");
    QSqlQuery q = sql::exec(db, s, values);
    std::vector<PatternData> rows;
    while (q.next()) rows.push_back(readRow(q));
    return rows;
}

bool PatternDataDao::upsert(QSqlDatabase& db, const QString& table, const PatternData& data) {
    if (const auto updated = updateExisting(db, table, data)) return *updated;
    return sql::insert(db, table, presentColumns(data)) > 0;
}

QCoro::Task<bool> PatternDataDao::insertOrUpdatePattern(PatternData data) {
    // An insert failure is only reported through the result; a failed lookup or update is
    // raised to the caller.
    co_return co_await awaitBuilt([&] {
        return db_->run([data](QSqlDatabase& db) {
            if (const auto updated = updateExisting(db, kTable, data)) return *updated;
            try {
                return sql::insert(db, kTable, presentColumns(data)) > 0;
            } catch (const DatabaseError&) {
                return false;
            }
        });
    });
}

QCoro::Task<std::vector<PatternData>> PatternDataDao::queryPatternLists(
    std::optional<model::PatternType> type, std::optional<QString> cloudId) {
    try {
        co_return co_await awaitBuilt([&] {
            return db_->run([type, cloudId](QSqlDatabase& db) {
                QStringList conditions;
                QVariantList values;
                if (type) {
                    conditions << QStringLiteral("\"type\" = ?");
                    values << model::patternTypeCode(*type);
                }
                if (cloudId && !cloudId->isEmpty()) {
                    conditions << QStringLiteral("\"id\" = ?");
                    values << *cloudId;
                }
                return selectRows(db, kTable, conditions.join(QStringLiteral(" AND ")), values);
            });
        });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("查询标签模板列表失败"), what(e));
        co_return std::vector<PatternData>{};
    }
}

QCoro::Task<std::vector<PatternData>> PatternDataDao::queryPatternLocalLists() {
    return queryPatternLists(model::PatternType::mine);
}

QCoro::Task<std::optional<PatternData>> PatternDataDao::queryPatternItemToCouldID(QString cloudId) {
    // An empty id must not stand for "any": it would open the newest own template.
    if (cloudId.isEmpty()) co_return std::nullopt;
    auto rows = co_await queryPatternLists(model::PatternType::mine, cloudId);
    if (rows.empty()) co_return std::nullopt;
    co_return rows.front();
}

QCoro::Task<bool> PatternDataDao::deletePatternsByLocalIDS(QStringList localIds) {
    if (localIds.isEmpty()) co_return false;
    co_return co_await awaitBuilt([&] {
        return db_->run([localIds](QSqlDatabase& db) {
            QStringList marks;
            QVariantList values;
            for (const QString& id : localIds) {
                marks << QStringLiteral("?");
                values << sql::text(id);
            }
            QSqlQuery q = sql::exec(db,
                                    QStringLiteral("DELETE FROM pattern WHERE \"local_id\" IN (%1)")
                                        .arg(marks.join(QStringLiteral(", "))),
                                    values);
            return q.numRowsAffected() > 0;
        });
    });
}

QCoro::Task<std::optional<PatternData>> PatternDataDao::modifyName(QString name, PatternData data) {
    PatternData renamed = data;
    renamed.name = name;
    try {
        const int changed = co_await awaitBuilt([&] {
            return db_->run([renamed](QSqlDatabase& db) {
                const auto key = rowKey(renamed);
                return key ? sql::update(db, kTable, presentColumns(renamed), key->first,
                                         key->second)
                           : 0;
            });
        });
        if (changed < 1) co_return std::nullopt;
        co_return renamed;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("修改标签模板名称失败: %1").arg(data.localId), what(e));
        co_return std::nullopt;
    }
}

}  // namespace qm::core
