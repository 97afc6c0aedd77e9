/*
 * Checks a template document and describes what it finds as numbered messages. Errors cover paper
 * and element sizes that are missing or not above zero, and a document without elements; warnings
 * compare each element's extent with the paper. Both passes read through the dotted-path helpers,
 * change nothing and can run in either order.
 */
#include "compat_lab/draft/template_validator.h"

#include "compat_lab/draft/compat_item_kinds.h"

namespace qm::compat_lab::TemplateValidator {

namespace {

// Missing, unreadable, zero, negative and NaN values all fail, since NaN > 0 is false.
bool positive(const std::optional<double>& v) {
    return v && *v > 0;
}

// The static empty object lets a reference be returned when "canvasInfo" is absent, and its sizes
// then read as missing.
const Json& canvasOf(const Json& root) {
    static const Json empty = Json::object();
    const auto it = root.find("canvasInfo");
    return it != root.end() && it->is_object() ? *it : empty;
}

}  // namespace

QStringList errors(const Json* root) {
    if (!root || !root->is_object()) return {QStringLiteral("JSON 解析失败，无法上传")};
    QStringList out;
    const Json& canvas = canvasOf(*root);
    if (!positive(compatReadNum(canvas, QStringLiteral("size.width"))))
        out << QStringLiteral("纸张宽度必须大于 0");
    if (!positive(compatReadNum(canvas, QStringLiteral("size.height"))))
        out << QStringLiteral("纸张高度必须大于 0");
    const auto draw = root->find("drawInfo");
    // Paper errors found so far are kept and returned along with this one.
    if (draw == root->end() || !draw->is_array() || draw->empty()) {
        out << QStringLiteral("drawInfo 不能为空，至少放一个元素");
        return out;
    }
    int n = 0;
    for (const auto& item : *draw) {
        // Counts from 1 and includes entries that are not objects, so the number matches the
        // position in "drawInfo".
        const QString prefix = QStringLiteral("元素 ") + QString::number(++n);
        if (!item.is_object()) {
            out << prefix + QStringLiteral(" 不是对象");
            continue;
        }
        if (!positive(compatReadNum(item, QStringLiteral("size.width"))))
            out << prefix + QStringLiteral(" 宽度必须大于 0");
        if (!positive(compatReadNum(item, QStringLiteral("size.height"))))
            out << prefix + QStringLiteral(" 高度必须大于 0");
    }
    return out;
}

QStringList warnings(const Json* root) {
    if (!root || !root->is_object()) return {};
    const auto draw = root->find("drawInfo");
    if (draw == root->end() || !draw->is_array()) return {};
    const Json& canvas = canvasOf(*root);
    const double paperW = compatReadNum(canvas, QStringLiteral("size.width")).value_or(0);
    const double paperH = compatReadNum(canvas, QStringLiteral("size.height")).value_or(0);
    // Without a usable paper size there is nothing to compare with; errors() reports that case.
    if (!(paperW > 0) || !(paperH > 0)) return {};
    QStringList out;
    int n = 0;
    for (const auto& item : *draw) {
        const QString prefix = QStringLiteral("元素 ") + QString::number(++n);
        if (!item.is_object()) continue;
        const auto w = compatReadNum(item, QStringLiteral("size.width"));
        const auto h = compatReadNum(item, QStringLiteral("size.height"));
        if (!w || !h) continue;
        const auto x = compatReadNum(item, QStringLiteral("origin.x"));
        const auto y = compatReadNum(item, QStringLiteral("origin.y"));
        // On 50 mm paper, x 40 with width 20 reaches 60 and is reported, while reaching exactly 50
        // is not. The width is also tested alone, for a missing x or a negative one: x -10 with
        // width 55 ends at 45 but is still too wide. The element's angle is not considered.
        if (*w > paperW || (x && *x + *w > paperW))
            out << prefix + QStringLiteral(" 横向超出纸张（纸宽 ") + compatNumberText(paperW) +
                       QStringLiteral("mm）");
        if (*h > paperH || (y && *y + *h > paperH))
            out << prefix + QStringLiteral(" 纵向超出纸张（纸高 ") + compatNumberText(paperH) +
                       QStringLiteral("mm）");
    }
    return out;
}

}  // namespace qm::compat_lab::TemplateValidator
