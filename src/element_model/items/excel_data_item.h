#pragma once
// The spreadsheet cell a text or code payload is bound to.

#include <QString>

#include "foundation/json.h"

namespace qm::model {

// A sheet or column name: as in the file and as shown.
struct ExcelFieldModel {
    QString originName;
    QString displayName;

    bool operator==(const ExcelFieldModel&) const = default;

    // Either name missing or null is empty; a name that is not a text fails the read.
    static ExcelFieldModel fromJson(const Json& j);
    Json toJson() const;
};

struct ExcelDataItem {
    QString fileId;
    ExcelFieldModel sheetName;
    ExcelFieldModel cellName;
    bool showCellName = true;

    bool operator==(const ExcelDataItem&) const = default;

    // fileId, sheetName and cellName are required.
    static ExcelDataItem fromJson(const Json& j);
    Json toJson() const;
    QString toDebugString() const;
};

}  // namespace qm::model
