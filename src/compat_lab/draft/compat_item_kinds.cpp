/*
 * Describes each element kind in one table, builds new elements from it, and reads or writes
 * members of template JSON by dotted path. A new element is made of common members, a size taken
 * from the table or a fallback, and the kind's default payload merged on top. The typed readers
 * share one path walk and answer a missing or unsuitable member with nothing or a fallback, while
 * the writer creates the objects it needs on the way. The summary text joins both halves: values
 * read by path, and the label looked up in the table.
 */
#include "compat_lab/draft/compat_item_kinds.h"

#include <QStringList>
#include <cmath>

#include "compat/template_upgrade.h"
#include "foundation/number_text.h"

namespace qm::compat_lab {

namespace {

// Without the colour the "color" key is left out altogether, not set to null. The serial number
// payload (kind 3) is the one that asks for this.
Json textStyle(int fontSize, bool withColor) {
    Json s = Json::object();
    if (withColor) s["color"] = "FF000000";
    s["fontSize"] = fontSize;
    return s;
}

// Shared by kinds 7 and 9, whose payloads differ only in the name. The 20×20 here belongs to the
// material; the element around it gets its own size in compatNewItem, which is 20×10 for these two
// kinds.
Json material(const char* name) {
    return Json{{"id", 1},
                {"name", name},
                {"imagePath", ""},
                {"typeId", 1},
                {"width", json::real(20.0)},
                {"height", json::real(20.0)}};
}

}  // namespace

const QList<CompatEditTypeInfo>& compatEditTypes() {
    using S = std::pair<double, double>;
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // run. An entry without a size gets 20×10 mm in compatNewItem, and an empty hint makes
    // compatFixedSizeHint return nothing.
    static const QList<CompatEditTypeInfo> table = {
        {0, QStringLiteral("0 文本"), QStringLiteral("textItem"), std::nullopt, {}},
        {1, QStringLiteral("1 一维码"), QStringLiteral("codeItem"), S{30, 10},
         QStringLiteral("一维码按 30×10 mm 起步，宽度不足时条码会被压缩")},
        {2, QStringLiteral("2 二维码"), QStringLiteral("codeItem"), S{20, 20},
         QStringLiteral("二维码宽高强制相等，已套用 20×20 mm")},
        {3, QStringLiteral("3 流水号"), QStringLiteral("serialNumberItem"), std::nullopt, {}},
        {4, QStringLiteral("4 日期"), QStringLiteral("dateItem"), S{25, 8},
         QStringLiteral("日期按 25×8 mm 起步，字号过大时会被裁剪")},
        {5, QStringLiteral("5 形状"), QStringLiteral("shapeItem"), std::nullopt, {}},
        {6, QStringLiteral("6 Excel"), QStringLiteral("textItem"), std::nullopt, {}},
        {7, QStringLiteral("7 贴纸"), QStringLiteral("materialItem"), std::nullopt, {}},
        {8, QStringLiteral("8 图片"), QStringLiteral("pictureItem"), std::nullopt, {}},
        {9, QStringLiteral("9 边框"), QStringLiteral("materialItem"), std::nullopt, {}},
        {10, QStringLiteral("10 表格"), QStringLiteral("tableItem"), std::nullopt, {}},
        {11, QStringLiteral("11 扫描框"), QStringLiteral("extraItem"), std::nullopt, {}},
        {12, QStringLiteral("12 多选框"), QStringLiteral("extraItem"), std::nullopt, {}},
        {99, QStringLiteral("99 未知类型"), QStringLiteral("extraItem"), std::nullopt, {}},
        {-1, QStringLiteral("-1 默认类型"), QString(), std::nullopt, {}},
    };
    return table;
}

// Returned by value because the entry for an unlisted kind is made on the spot. The lookup always
// yields a usable label, so compatItemSummary needs no check for odd numbers found in a document.
CompatEditTypeInfo compatEditTypeInfo(int editType) {
    for (const auto& info : compatEditTypes())
        if (info.editType == editType) return info;
    return {editType,
            QString::number(editType) + QStringLiteral(" 未知类型"),
            QStringLiteral("extraItem"),
            std::nullopt,
            {}};
}

Json compatDefaultPayload(int editType) {
    Json p = Json::object();
    switch (editType) {
        case 0:
        case 6:
            p["textItem"] =
                Json{{"content", "TEXT"},   {"alignment", 0},  {"textStyle", textStyle(10, true)},
                     {"leading", 1},        {"lineHeight", 1}, {"sizeCalcMode", 0},
                     {"textOrientation", 0}};
            break;
        case 1:
        case 2:
            // Both code kinds carry two payload members: the encoded text in "textItem" and the
            // code's settings in "codeItem". Only the content and "barCodeType" differ between
            // kinds 1 and 2.
            p["textItem"] = Json{{"content", editType == 1 ? "1234567890" : "QR-CONTENT"},
                                 {"alignment", 0},
                                 {"textStyle", textStyle(8, true)},
                                 {"leading", 1},
                                 {"lineHeight", 1}};
            p["codeItem"] = Json{{"barCodeType", editType == 1 ? 4 : 0},
                                 {"textPosition", 0},
                                 {"contentType", 0},
                                 {"textAlignment", 0},
                                 {"serialNumberItem", nullptr},
                                 {"excelDataItem", nullptr}};
            break;
        case 3:
            p["textItem"] = Json{{"content", "SN"},
                                 {"alignment", 0},
                                 {"textStyle", textStyle(10, false)},
                                 {"leading", 1},
                                 {"lineHeight", 1}};
            p["serialNumberItem"] =
                Json{{"prefixStr", "SN"}, {"suffixStr", ""}, {"startNumber", "1"}, {"interval", 1}};
            break;
        case 4:
            p["dateItem"] =
                Json{{"isRealTime", true},        {"showYmd", true},         {"showHms", false},
                     {"ymdFormat", "yyyy-MM-dd"}, {"hmsFormat", "HH:mm:ss"}, {"timeOffset", 0}};
            break;
        case 5:
            p["shapeItem"] = Json{{"strokeWidth", 1},
                                  {"shapeType", 1},
                                  {"isDash", false},
                                  {"dashValues", "1,1,1,1"},
                                  {"roundedCorner", 0}};
            break;
        case 7:
            p["materialItem"] = material("贴纸素材");
            break;
        case 9:
            p["materialItem"] = material("边框素材");
            break;
        case 8:
            p["pictureItem"] =
                Json{{"imagePath", ""}, {"imageModel", Json{{"ditherAlg", nullptr}}}};
            break;
        // Kinds 10, 11, 12, 99, -1 and unlisted numbers end here with an empty object, so
        // compatNewItem gives them the common members alone.
        default:
            break;
    }
    return p;
}

Json compatNewItem(int editType, const QString& id) {
    const auto info = compatEditTypeInfo(editType);
    // For example, kind 4 starts at 25×8 mm, while kind 0 has no size in the table and starts at
    // 20×10 mm.
    const auto size = info.defaultSize.value_or(std::pair{20.0, 10.0});
    Json item = Json::object();
    item["id"] = json::toStd(id);
    item["editType"] = editType;
    item["locked"] = false;
    item["scaleMode"] = 0;
    item["size"] = Json{{"width", json::real(size.first)}, {"height", json::real(size.second)}};
    item["origin"] = Json{{"x", json::real(2.0)}, {"y", json::real(2.0)}};
    item["angle"] = 0;
    item["color"] = "FF000000";
    item["reverseWrite"] = false;
    // The payload needs a name of its own: items() only refers to the object, and a temporary
    // could be gone before the loop runs. Merging comes last, so a payload key equal to a common
    // one would overwrite it; none of the present keys clash.
    const Json payload = compatDefaultPayload(editType);
    for (auto& [key, value] : payload.items()) item[key] = value;
    return item;
}

std::optional<QString> compatFixedSizeHint(int editType) {
    const auto hint = compatEditTypeInfo(editType).fixedSizeHint;
    if (hint.isEmpty()) return std::nullopt;
    return hint;
}

// Whole values below 1e15 in magnitude fit std::int64_t and are held exactly by a double, so the
// cast loses nothing: 50.0 becomes "50" and -0.0 becomes "0". Fractions, larger values, infinities
// and NaN take the realText route.
QString compatNumberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<std::int64_t>(value));
    return QString::fromStdString(NumberText::realText(value));
}

// A new element of kind 1 reads "1 一维码 · 30×10mm · (2, 2)". Width and height must both be
// readable, otherwise the size part is "尺寸?"; the same holds for x, y and "位置?". A missing
// "editType" counts as kind 0.
QString compatItemSummary(const Json& item) {
    const int kind = static_cast<int>(compatReadInt(item, QStringLiteral("editType")).value_or(0));
    const auto w = compatReadNum(item, QStringLiteral("size.width"));
    const auto h = compatReadNum(item, QStringLiteral("size.height"));
    const auto x = compatReadNum(item, QStringLiteral("origin.x"));
    const auto y = compatReadNum(item, QStringLiteral("origin.y"));
    const QString size = w && h ? compatNumberText(*w) + QStringLiteral("×") +
                                      compatNumberText(*h) + QStringLiteral("mm")
                                : QStringLiteral("尺寸?");
    const QString pos = x && y ? QStringLiteral("(") + compatNumberText(*x) + QStringLiteral(", ") +
                                     compatNumberText(*y) + QStringLiteral(")")
                               : QStringLiteral("位置?");
    return compatEditTypeInfo(kind).label + QStringLiteral(" · ") + size + QStringLiteral(" · ") +
           pos;
}

// Walks one object member per step: "size.width" finds "size" in the value, then "width" in that.
// Arrays cannot be entered, and a member whose own name holds a dot cannot be reached. The result
// points into the given value, so it must not be used after that value is destroyed or the member
// is removed or moved.
const Json* compatReadPath(const Json& value, const QString& path) {
    const Json* cur = &value;
    for (const auto& step : path.split(QLatin1Char('.'))) {
        if (!cur->is_object()) return nullptr;
        const auto it = cur->find(json::toStd(step));
        if (it == cur->end()) return nullptr;
        cur = &*it;
    }
    return cur;
}

// Accepts a JSON number or a number written as text, with spaces around it trimmed. Blank text
// counts as missing, and so does any other JSON type, such as a boolean or null.
std::optional<double> compatReadNum(const Json& map, const QString& path) {
    const Json* v = compatReadPath(map, path);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        const auto text = QString::fromStdString(v->get<std::string>()).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return json::parseDecimal(json::toStd(text));
    }
    return std::nullopt;
}

// Only a JSON string is taken: a number at the path yields the fallback, whereas an empty string
// is returned as it stands.
QString compatReadString(const Json& map, const QString& path, const QString& fallback) {
    const Json* v = compatReadPath(map, path);
    if (v && v->is_string()) return json::toQString(v->get<std::string>());
    return fallback;
}

// No conversion takes place: 1 or "true" at the path gives nothing, so the caller's default
// applies.
std::optional<bool> compatReadBool(const Json& map, const QString& path) {
    const Json* v = compatReadPath(map, path);
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

std::optional<std::int64_t> compatReadInt(const Json& map, const QString& path) {
    const Json* v = compatReadPath(map, path);
    if (!v) return std::nullopt;
    return compat::TemplateUpgrade::asInt(*v);
}

// Writing 50 at "size.width" into an empty object gives {"size":{"width":50}}. A removal walks the
// same way and also creates the objects in between, so removing that path from an empty object
// leaves {"size":{}}. A value that holds JSON null is stored as null; only an absent optional
// removes the key.
void compatWritePath(Json& map, const QString& path, const std::optional<Json>& value) {
    const auto steps = path.split(QLatin1Char('.'));
    if (!map.is_object()) map = Json::object();
    Json* cur = &map;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        // operator[] adds a missing member as null, which the next line then turns into an object.
        // A number or text standing in the way is lost.
        Json& next = (*cur)[json::toStd(steps[i])];
        if (!next.is_object()) next = Json::object();
        cur = &next;
    }
    const auto last = json::toStd(steps.last());
    if (value)
        (*cur)[last] = *value;
    else
        cur->erase(last);
}

}  // namespace qm::compat_lab
