#pragma once
// A tab's spreadsheet snapshot in the settings store, under "excel_binding_v1_" + tab id, so
// that a tab's editor view built again finds the spreadsheet it showed. Tab ids are new each
// run, so the snapshots of earlier runs are removed at start.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "foundation/json.h"
#include "spreadsheet/excel_template_info.h"

namespace qm::spreadsheet {

struct ExcelBindingSnapshot {
    QString filePath;
    QString sheetName;
    QString sheetDisplayName;
    QList<int> selectedRows;  // negative values are kept as read
    int selectedRow = 0;
    QStringList selectedColumns;
    QString fileId;
    QString fileUrl;
    QString fileName;
    QList<ExcelBinding> bindings;

    bool operator==(const ExcelBindingSnapshot&) const = default;

    // JsonTypeError for a value of the wrong kind.
    static ExcelBindingSnapshot fromJson(const Json& j);
    Json toJson() const;
};

// The key-value store of texts the snapshots live in; the program's settings by default.
struct ExcelKeyValueStore {
    std::function<std::optional<QString>(const QString&)> get;
    std::function<bool(const QString&, const QString&)> set;
    std::function<bool(const QString&)> remove;
    std::function<QStringList()> keys;
};

class ExcelBindingStorage {
public:
    static constexpr const char* kPrefix = "excel_binding_v1_";
    static QString keyOf(const QString& tabKey);

    // Tests install their own store; an empty one restores the program's settings.
    static void setStore(ExcelKeyValueStore store);
    static ExcelKeyValueStore& store();

    static bool save(const QString& tabKey, const ExcelBindingSnapshot& snapshot);
    // None when missing, empty or unreadable.
    static std::optional<ExcelBindingSnapshot> load(const QString& tabKey);
    static void clear(const QString& tabKey);
    // Removes every snapshot whose tab is not among `liveTabs` (all of them at start).
    static int removeAllExcept(const QStringList& liveTabs = {});
};

}  // namespace qm::spreadsheet
