/*
 * Declares the payload of a barcode element, the enums it uses and, for each enum, a table that
 * pairs its values with stored integers. Reading and writing go through these tables, so a new
 * enumerator needs a row as well. The item is a plain value that owns its optional payloads, so
 * copying it copies them too.
 */
#pragma once
// How a one- or two-dimensional code is encoded and where its readable text goes.

#include <QString>
#include <array>
#include <optional>

#include "element_model/items/excel_data_item.h"
#include "element_model/items/field_update.h"
#include "element_model/items/kel_serial_number_item.h"
#include "foundation/json.h"

namespace qm::model {

// The symbology; the stored value is fixed by the format, not by this order.
enum class CodeEncodingType {
    qrCode,
    pdf417,
    dataMatrix,
    aztec,
    code128,
    code39,
    code93,
    ean8,
    ean13,
    codaBar,
    upcA,
    itf25,
};

// The row count is spelled out and must grow with the enum. A surplus row does not compile, but a
// raised count with a row left out compiles and leaves a value-initialised last entry. Changing an
// existing number would change the meaning of labels already stored.
inline constexpr std::array<json::EnumCode<CodeEncodingType>, 12> kCodeEncodingTypeValues{{
    {CodeEncodingType::qrCode, 0},
    {CodeEncodingType::pdf417, 1},
    {CodeEncodingType::dataMatrix, 2},
    {CodeEncodingType::aztec, 3},
    {CodeEncodingType::code128, 4},
    {CodeEncodingType::code39, 5},
    {CodeEncodingType::code93, 6},
    {CodeEncodingType::ean8, 7},
    {CodeEncodingType::ean13, 8},
    {CodeEncodingType::codaBar, 9},
    {CodeEncodingType::upcA, 10},
    {CodeEncodingType::itf25, 11},
}};

int codeEncodingTypeValue(CodeEncodingType t);
bool isTwoDimensional(CodeEncodingType t);

namespace CodeEncodingTypeJson {
// Only an integer that equals a stored value names a symbology (4.0 does not); else qrCode.
CodeEncodingType from(const Json& v);
}  // namespace CodeEncodingTypeJson

enum class PTextPosition { none = 0, top = 1, bottom = 2 };
inline constexpr std::array<json::EnumCode<PTextPosition>, 3> kPTextPositionCodes{{
    {PTextPosition::none, 0},
    {PTextPosition::top, 1},
    {PTextPosition::bottom, 2},
}};

enum class CodeTextAlignment { left = 0, center = 1, right = 2, justify = 3 };
inline constexpr std::array<json::EnumCode<CodeTextAlignment>, 4> kCodeTextAlignmentCodes{{
    {CodeTextAlignment::left, 0},
    {CodeTextAlignment::center, 1},
    {CodeTextAlignment::right, 2},
    {CodeTextAlignment::justify, 3},
}};

enum class CodeContentType { fixed = 0, serial = 1 };
inline constexpr std::array<json::EnumCode<CodeContentType>, 2> kCodeContentTypeCodes{{
    {CodeContentType::fixed, 0},
    {CodeContentType::serial, 1},
}};

// The defaults of the four enum members are repeated as fallbacks in fromJson; change both
// together, or a new item and one read without those keys will differ.
struct KELCodeItem {
    PTextPosition textPosition = PTextPosition::bottom;
    CodeEncodingType barCodeType = CodeEncodingType::qrCode;
    // Nothing in this type ties contentType to serialNumberItem: reading and copying treat them
    // separately, so one can say serial while the other is empty.
    CodeContentType contentType = CodeContentType::fixed;
    CodeTextAlignment textAlignment = CodeTextAlignment::center;
    std::optional<KELSerialNumberItem> serialNumberItem;
    std::optional<ExcelDataItem> excelDataItem;

    // Compares the payloads too, so two codes that differ only in their spreadsheet binding are
    // unequal.
    bool operator==(const KELCodeItem&) const = default;

    // A spreadsheet binding that is present but lacks its sheetName or cellName object makes the
    // whole read throw.
    static KELCodeItem fromJson(const Json& j);
    Json toJson() const;

    struct Changes {
        std::optional<PTextPosition> textPosition;
        std::optional<CodeEncodingType> barCodeType;
        std::optional<CodeContentType> contentType;
        std::optional<CodeTextAlignment> textAlignment;
        // A plain optional could only say keep or replace. With FieldUpdate, an empty outer
        // optional keeps the serial payload and ClearField removes it.
        std::optional<FieldUpdate<KELSerialNumberItem>> serialNumberItem;
    };
    // The spreadsheet binding is always kept.
    KELCodeItem copyWith(const Changes& c) const;

    QString toDebugString() const;
};

}  // namespace qm::model
