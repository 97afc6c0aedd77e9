/*
 * Keeps one template document as JSON and offers the edits, look-ups and checks that work on it.
 * The typed getters and setters hold no copies: they read and write the document by dotted path,
 * with defaults where a member is missing or of the wrong type. Element edits go through a list
 * accessor that repairs the document first, while plain look-ups leave it untouched. Operations
 * that alter the document finish by emitting changed(), so listeners see the new state. The error
 * and warning lists are worked out anew from the document on each call.
 */
#include "compat_lab/draft/template_compat_draft.h"

#include <QRegularExpression>
#include <algorithm>

#include "compat_lab/draft/compat_item_kinds.h"
#include "compat_lab/draft/template_validator.h"

namespace qm::compat_lab {

TemplateCompatDraft::TemplateCompatDraft(QStringList featureToggles, QObject* parent)
    : QObject(parent), toggles_(std::move(featureToggles)), root_(baseRoot()) {}

// The start document holds one text element of 20×10 mm at (2, 2), which fits the 50×33 mm paper.
// The fallbacks in shapeType(), writerApp(), version() and minReaderVersion() repeat the values
// set here, so a change to one belongs in the other too.
Json TemplateCompatDraft::baseRoot() {
    Json r = Json::object();
    r["createTime"] = "1763600000000";
    r["modifyTime"] = "1763600000000";
    r["version"] = "1.1.0";
    r["appVersion"] = "1.2.9";
    r["author"] = "0";
    r["description"] = "";
    r["systemVersion"] = "14";
    r["systemType"] = "Android";
    r["locale"] = "zh";
    Json canvas = Json::object();
    canvas["size"] = Json{{"width", json::real(50.0)}, {"height", json::real(33.0)}};
    canvas["shapeType"] = 2;
    canvas["bgImageDate"] = nullptr;
    canvas["isPrintBgImage"] = false;
    canvas["bgItem"] = nullptr;
    r["canvasInfo"] = canvas;
    r["drawInfo"] = Json::array({compatNewItem(0, QStringLiteral("item-1"))});
    r["excelItem"] = nullptr;
    r["minReaderVersion"] = "1.1.0";
    r["requiredFeatures"] = Json::array({"pattern.rotationBaseBox"});
    r["writerApp"] = "label";
    return r;
}

// Any JSON value is accepted, even one that is not an object; the other methods test for that
// themselves. Pointers obtained from items() are invalid afterwards.
void TemplateCompatDraft::setRoot(Json root) {
    root_ = std::move(root);
    emit changed();
}

// For edits only, because it changes the document: a root that is not an object, or a "drawInfo"
// that is not an array, is replaced by an empty one. items() and nextItemId() use find instead, so
// that looking does not alter anything.
Json& TemplateCompatDraft::drawList() {
    if (!root_.is_object()) root_ = Json::object();
    Json& list = root_["drawInfo"];
    if (!list.is_array()) list = Json::array();
    return list;
}

// The pointers lead into the array itself, so adding, removing or duplicating an element can
// invalidate them; fetch the list again after such an edit. Entries that are not objects are
// skipped, so a position in this list can differ from the array index that removeItemAt() and
// duplicateItemAt() take.
QList<Json*> TemplateCompatDraft::items() {
    QList<Json*> out;
    if (!root_.is_object()) return out;
    const auto it = root_.find("drawInfo");
    if (it == root_.end() || !it->is_array()) return out;
    for (auto& item : *it)
        if (item.is_object()) out.append(&item);
    return out;
}

QString TemplateCompatDraft::nextItemId() const {
    QSet<QString> used;
    qsizetype objects = 0;
    if (root_.is_object()) {
        const auto it = root_.find("drawInfo");
        if (it != root_.end() && it->is_array()) {
            for (const auto& item : *it) {
                if (!item.is_object()) continue;
                ++objects;
                const auto id = item.find("id");
                if (id != item.end() && id->is_string() && !id->get<std::string>().empty())
                    used.insert(json::toQString(id->get<std::string>()));
            }
        }
    }
    // Starts one past the number of objects and skips ids in use: with "item-1" and "item-3"
    // present it tries "item-3", then returns "item-4". The loop ends because there are no more
    // used ids than objects.
    for (qsizetype n = objects + 1;; ++n) {
        const QString id = QStringLiteral("item-") + QString::number(n);
        if (!used.contains(id)) return id;
    }
}

void TemplateCompatDraft::addItem(int editType) {
    const QString id = nextItemId();
    drawList().push_back(compatNewItem(editType, id));
    emit changed();
}

// The index counts all entries of "drawInfo", objects or not. One out of range removes nothing and
// emits no signal.
void TemplateCompatDraft::removeItemAt(int index) {
    Json& list = drawList();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    list.erase(list.begin() + index);
    emit changed();
}

// The copy goes right behind its original with an id of its own and is moved down by the
// original's height plus 2 mm, so the two do not cover each other. An element at y 2 with height
// 10 gets a copy at y 14. Without a readable "origin.y" the position stays as copied.
int TemplateCompatDraft::duplicateItemAt(int index) {
    Json& list = drawList();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return index;
    if (!list[static_cast<std::size_t>(index)].is_object()) return index;
    Json copy = Json::parse(list[static_cast<std::size_t>(index)].dump());
    copy["id"] = json::toStd(nextItemId());
    if (const auto y = compatReadNum(copy, QStringLiteral("origin.y"))) {
        // An unreadable height counts as 10, giving a step of 12. A height of -5 would give -3 and
        // move the copy up, so a step that is not above zero, NaN included, becomes 2.
        double step = compatReadNum(copy, QStringLiteral("size.height")).value_or(10) + 2;
        if (!(step > 0)) step = 2;
        compatWritePath(copy, QStringLiteral("origin.y"), json::real(*y + step));
    }
    list.insert(list.begin() + index + 1, std::move(copy));
    emit changed();
    return index + 1;
}

// The scratch object is emptied on each call, so a value written to it earlier never shows up as
// if it belonged to the document.
Json& TemplateCompatDraft::canvas() {
    if (root_.is_object()) {
        const auto it = root_.find("canvasInfo");
        if (it != root_.end() && it->is_object()) return *it;
    }
    scratch_ = Json::object();
    return scratch_;
}

// A const method cannot reset the scratch member, so a shared empty object stands in. The getters
// then find nothing and return their defaults, 0 for the paper sides.
const Json& TemplateCompatDraft::canvas() const {
    static const Json empty = Json::object();
    if (root_.is_object()) {
        const auto it = root_.find("canvasInfo");
        if (it != root_.end() && it->is_object()) return *it;
    }
    return empty;
}

double TemplateCompatDraft::paperWidth() const {
    return compatReadNum(canvas(), QStringLiteral("size.width")).value_or(0);
}
void TemplateCompatDraft::setPaperWidth(double mm) {
    compatWritePath(canvas(), QStringLiteral("size.width"), json::real(mm));
    emit changed();
}
double TemplateCompatDraft::paperHeight() const {
    return compatReadNum(canvas(), QStringLiteral("size.height")).value_or(0);
}
void TemplateCompatDraft::setPaperHeight(double mm) {
    compatWritePath(canvas(), QStringLiteral("size.height"), json::real(mm));
    emit changed();
}
int TemplateCompatDraft::shapeType() const {
    return static_cast<int>(compatReadInt(canvas(), QStringLiteral("shapeType")).value_or(2));
}
void TemplateCompatDraft::setShapeType(int type) {
    compatWritePath(canvas(), QStringLiteral("shapeType"), Json(type));
    emit changed();
}
bool TemplateCompatDraft::printBgImage() const {
    return compatReadBool(canvas(), QStringLiteral("isPrintBgImage")).value_or(false);
}
void TemplateCompatDraft::setPrintBgImage(bool on) {
    compatWritePath(canvas(), QStringLiteral("isPrintBgImage"), Json(on));
    emit changed();
}

QString TemplateCompatDraft::writerApp() const {
    return compatReadString(root_, QStringLiteral("writerApp"), QStringLiteral("label"));
}
void TemplateCompatDraft::setWriterApp(const QString& app) {
    compatWritePath(root_, QStringLiteral("writerApp"), json::str(app));
    emit changed();
}
QString TemplateCompatDraft::version() const {
    return compatReadString(root_, QStringLiteral("version"), QStringLiteral("1.1.0"));
}
// Surrounding spaces are trimmed, but the form of the version is not checked. A root that is not
// an object is replaced by one on writing.
void TemplateCompatDraft::setVersion(const QString& version) {
    compatWritePath(root_, QStringLiteral("version"), json::str(version.trimmed()));
    emit changed();
}
QString TemplateCompatDraft::minReaderVersion() const {
    return compatReadString(root_, QStringLiteral("minReaderVersion"), QStringLiteral("1.1.0"));
}
void TemplateCompatDraft::setMinReaderVersion(const QString& version) {
    compatWritePath(root_, QStringLiteral("minReaderVersion"), json::str(version.trimmed()));
    emit changed();
}

// Entries that are not strings are left out and repeated ids collapse into one. As writeFeatures()
// replaces the whole array, the next feature edit drops both from the document.
QSet<QString> TemplateCompatDraft::features() const {
    QSet<QString> out;
    const Json* list = compatReadPath(root_, QStringLiteral("requiredFeatures"));
    if (!list || !list->is_array()) return out;
    for (const auto& v : *list)
        if (v.is_string()) out.insert(json::toQString(v.get<std::string>()));
    return out;
}

// Sorted because QSet has no fixed order; otherwise the same features could give different JSON
// from run to run. The signal for setFeature() and setExtraFeature() is emitted here.
void TemplateCompatDraft::writeFeatures(const QSet<QString>& set) {
    QStringList sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    Json list = Json::array();
    for (const auto& id : sorted) list.push_back(json::toStd(id));
    compatWritePath(root_, QStringLiteral("requiredFeatures"), list);
    emit changed();
}

void TemplateCompatDraft::setFeature(const QString& id, bool on) {
    auto set = features();
    if (on)
        set.insert(id);
    else
        set.remove(id);
    writeFeatures(set);
}

// Drops each id that is not a toggle before adding the new one, which keeps the extra ids down to
// one. With toggles a and b and features a and x, setting y leaves a and y; setting blank text
// leaves only a.
void TemplateCompatDraft::setExtraFeature(const QString& id) {
    extraFeature_ = id.trimmed();
    auto set = features();
    for (auto it = set.begin(); it != set.end();) {
        if (toggles_.contains(*it))
            ++it;
        else
            it = set.erase(it);
    }
    if (!extraFeature_.isEmpty()) set.insert(extraFeature_);
    writeFeatures(set);
}

QByteArray TemplateCompatDraft::prettyJson() const {
    return QByteArray::fromStdString(root_.dump(2));
}

// Picks messages by their opening word, so it depends on the wording in TemplateValidator: "元素"
// here and "纸张" in paperErrors(). The messages about an empty "drawInfo" or an undecodable
// document start differently and appear in neither list.
QStringList TemplateCompatDraft::itemErrors() const {
    return TemplateValidator::errors(&root_).filter(QRegularExpression(QStringLiteral("^元素")));
}

QStringList TemplateCompatDraft::paperErrors() const {
    return TemplateValidator::errors(&root_).filter(QRegularExpression(QStringLiteral("^纸张")));
}

QStringList TemplateCompatDraft::itemWarnings() const {
    return TemplateValidator::warnings(&root_);
}

}  // namespace qm::compat_lab

#include "moc_template_compat_draft.cpp"
