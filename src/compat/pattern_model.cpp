/*
 * Reads label documents from JSON, writes them back, makes new ones and decides whether two
 * differ. Reading inspects the raw JSON, upgrades and normalises it, fills the fields, then
 * gathers the spreadsheet bindings out of the element payloads into one map keyed by element id.
 * Both writers share a chain that runs the other way: fields first, bindings put back into the
 * elements with matching ids, compatibility preparation last. The element ids are what ties the
 * two directions together, so a binding survives only while its key equals the id its element is
 * written with.
 */
#include "compat/pattern_model.h"

#include <utility>
#include <vector>

#include "compat/template_compat.h"
#include "compat/template_compat_normalize.h"
#include "compat/template_policies.h"
#include "compat/template_upgrade.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/items/display_texts.h"
#include "element_model/items/draw_list_pages.h"
#include "foundation/number_text.h"

namespace qm::model {

namespace {

// Means "No description yet". draw stores it in new documents whatever the interface language is.
const char* const kNoDescription = "暂无描述";

// Text or null only.
QString strictText(const Json& doc, const char* key) {
    const Json& v = json::at(doc, key);
    if (json::isAbsent(v)) return {};
    // A number is refused here, unlike in looseText: a numeric createTime fails the whole read,
    // while a numeric appVersion is taken as text.
    if (!v.is_string()) throw JsonTypeError(key, "text");
    return json::toQString(v.get_ref<const std::string&>());
}

// Text, a number taken as its text, or null.
QString looseText(const Json& doc, const char* key) {
    const Json& v = json::at(doc, key);
    if (json::isAbsent(v)) return {};
    if (v.is_string()) return json::toQString(v.get_ref<const std::string&>());
    if (v.is_number()) {
        // A number that yields no text falls through to the throw below.
        if (auto t = NumberText::jsonNumberText(v)) return QString::fromStdString(*t);
    }
    throw JsonTypeError(key, "text");
}

// The "id" of an element object as text: empty when absent or of another kind.
QString idText(const Json& entry) {
    // Never throws for a wrong kind, because callers treat an empty id as "cannot be matched" and
    // go on with the other elements.
    const Json& v = json::at(entry, "id");
    if (v.is_string()) return json::toQString(v.get_ref<const std::string&>());
    if (v.is_number()) {
        if (auto t = NumberText::jsonNumberText(v)) return QString::fromStdString(*t);
    }
    return {};
}

bool isRealDateRealTime(const DrawAttributeItem& e) {
    // The order matters: dateItem is dereferenced only once isRealDate has accepted the element.
    return isRealDate(e) && e.dateItem->isRealTime;
}

// Compares how a live date is shown and its offset, not the moment it holds, since that moment
// moves on by itself.
bool isSameDateStructure(const KELDateItem& a, const KELDateItem& b) {
    return a.showYmd == b.showYmd && a.showHms == b.showHms && a.ymdFormat == b.ymdFormat &&
           a.hmsFormat == b.hmsFormat && a.timeOffset == b.timeOffset;
}

// The part of the spreadsheet state that counts as a change. Of the selection only the file id,
// path and sheet name are taken, so a difference in its other members goes unnoticed by
// isNoChange.
Json spreadsheetIdentity(const PatternModel& m) {
    Json id = Json::object();
    const Json none;
    // A null value stands in for a missing selection, so the same three lookups serve both cases.
    const Json& item = m.excelItem ? *m.excelItem : none;
    id["fileId"] = json::at(item, "fileId");
    id["filePath"] = json::at(item, "filePath");
    id["sheetName"] = json::at(item, "sheetName");
    id["bindings"] = m.excelBindings;
    id["fontRefs"] = m.fontRefs;
    return id;
}

// The elements come separately from the model so that putToJson can write an altered list with the
// model's other fields. fontRefs and the two compatibility results are left out.
Json writeFields(const PatternModel& m, const QList<DrawAttributeItem>& elements) {
    Json j = Json::object();
    // Room for every key and the stamps: a growing object copies its members, and the
    // element list holds the pictures.
    j.get_ref<Json::object_t&>().reserve(20);
    // Seventeen keys are set from here on, so the twenty reserved places leave three for keys
    // added later in the chain.
    j["createTime"] = json::str(m.createTime);
    j["modifyTime"] = json::str(m.modifyTime);
    j["version"] = json::str(m.version);
    j["appVersion"] = json::str(m.appVersion);
    j["author"] = json::str(m.author);
    j["description"] = json::str(m.description);
    j["systemVersion"] = json::str(m.systemVersion);
    j["systemType"] = json::str(m.systemType);
    j["locale"] = json::str(m.locale);
    j["canvasInfo"] = m.canvasInfo.toJson();
    j["modifyAuthor"] = json::str(m.modifyAuthor);
    j["modifyAppVersion"] = json::str(m.modifyAppVersion);
    j["modifySystemVersion"] = json::str(m.modifySystemVersion);
    j["modifySystemType"] = json::str(m.modifySystemType);
    Json list = Json::array();
    for (const auto& e : elements) list.push_back(e.toJson());
    j["drawInfo"] = std::move(list);
    j["excelItem"] = m.excelItem ? *m.excelItem : Json(nullptr);
    j["excelBindings"] = m.excelBindings;
    return j;
}

// prepareWrite must come last: it takes over the finished document, with the bindings already
// inside the elements.
Json writeChain(const PatternModel& m, const QList<DrawAttributeItem>& elements) {
    Json j = writeFields(m, elements);
    injectExcel(j, m.excelBindings, m.excelItem);
    return compat::TemplateCompat::prepareWrite(std::move(j), compat::pcTemplatePolicy());
}

}  // namespace

PatternModel PatternModel::fromJson(Json raw, const std::optional<UiContext>& ui) {
    if (!raw.is_object()) throw JsonTypeError("template", "object");
    // Both inspections have to run before the upgrade, which moves raw away; they describe the
    // document as it arrived, not as upgraded.
    const auto inspected = compat::TemplateCompat::inspect(raw, compat::pcInspectPolicy());
    const auto writeInspected =
        compat::isDebugSimulatingUpgrade()
            ? compat::TemplateCompat::inspect(raw, compat::pcTemplatePolicy())
            : inspected;
    Json doc = compat::TemplateCompatNormalize::forParse(
        compat::TemplateUpgrade::upgrade(std::move(raw), compat::pcTemplatePolicy()).document);

    PatternModel m;
    m.createTime = strictText(doc, "createTime");
    m.modifyTime = strictText(doc, "modifyTime");
    m.version = looseText(doc, "version");
    m.appVersion = looseText(doc, "appVersion");
    m.author = looseText(doc, "author");
    m.description = looseText(doc, "description");
    m.systemVersion = looseText(doc, "systemVersion");
    m.systemType = looseText(doc, "systemType");
    m.locale = looseText(doc, "locale");
    const Json& canvas = json::at(doc, "canvasInfo");
    // The canvas is required: a missing or null one throws as well, not just one of the wrong
    // kind.
    if (!canvas.is_object()) throw JsonTypeError("canvasInfo", "object");
    m.canvasInfo = PatternCanvasInfoModel::fromJson(canvas);
    m.modifyAuthor = strictText(doc, "modifyAuthor");
    m.modifyAppVersion = strictText(doc, "modifyAppVersion");
    m.modifySystemVersion = strictText(doc, "modifySystemVersion");
    m.modifySystemType = strictText(doc, "modifySystemType");
    if (const Json* list = json::readArray(doc, "drawInfo")) {
        m.drawInfo.reserve(qsizetype(list->size()));
        for (const Json& entry : *list) {
            // Skipping a bad entry instead of throwing would shift the positions. Each entry must
            // give exactly one element, because extractExcelBindings pairs the two lists by index.
            if (!entry.is_object()) throw JsonTypeError("drawInfo", "object");
            m.drawInfo.append(DrawAttributeItem::fromJson(entry));
        }
    }
    if (const Json* item = json::readObject(doc, "excelItem")) m.excelItem = *item;
    if (const Json* bindings = json::readObject(doc, "excelBindings")) {
        // The root map is checked for shape only. The model's bindings are rebuilt from the
        // element payloads below.
        for (const auto& [key, value] : bindings->items()) {
            if (!value.is_object()) throw JsonTypeError("excelBindings", "object");
        }
    }
    // Keyed by the ids the elements were given: one read without an id (or with a number)
    // gets a new id, which is the one written.
    m.excelBindings = extractExcelBindings(doc, m.drawInfo);
    m.drawInfo = withLocaleFallback(m.drawInfo, ui);
    m.compat = inspected;
    m.writeCompat = writeInspected;
    return m;
}

Json PatternModel::toJson() const {
    return writeChain(*this, drawInfo);
}

Json PatternModel::putToJson() const {
    // The disposal works on the list it is given, so it gets a copy; QList shares its data until
    // the first change, which keeps the copy cheap.
    QList<DrawAttributeItem> elements = drawInfo;
    DrawAttributesList::putBeforeDisposal(elements);
    return writeChain(*this, elements);
}

// An unset change keeps the current value, so a compatibility result can be replaced here but not
// cleared.
PatternModel PatternModel::copyWith(const Changes& c) const {
    PatternModel m = *this;
    if (c.drawInfo) m.drawInfo = *c.drawInfo;
    if (c.excelBindings) m.excelBindings = *c.excelBindings;
    if (c.compat) m.compat = c.compat;
    if (c.writeCompat) m.writeCompat = c.writeCompat;
    return m;
}

// The options override only the origin of the document; the modify fields are taken from self and
// the clock. With author "7" in the options and user "9" in self, author becomes "7" and
// modifyAuthor "9".
PatternModel PatternModel::draw(const PatternCanvasInfoModel& canvasInfo,
                                const QList<DrawAttributeItem>& drawInfo,
                                const PatternAuthorship& self, const QLocale& uiLocale,
                                const DrawOptions& o) {
    PatternModel m;
    m.canvasInfo = canvasInfo;
    m.drawInfo = drawInfo;
    m.appVersion = o.appVersion.value_or(self.appVersion);
    m.author = o.author.value_or(self.userId);
    // Without a given createTime the clock is read twice, so the two times of a new document may
    // differ slightly and their equality is no test for newness.
    m.createTime = o.createTime ? *o.createTime : ZNDateTime::znTimestampString();
    m.modifyTime = ZNDateTime::znTimestampString();
    m.description = QString::fromUtf8(kNoDescription);
    m.systemType = o.systemType.value_or(self.systemType);
    m.systemVersion = o.systemVersion.value_or(self.systemVersion);
    // Keeps the language without the territory: zh_CN gives "zh".
    m.locale = QLocale::languageToCode(uiLocale.language());
    m.modifyAuthor = self.userId;
    m.modifyAppVersion = self.appVersion;
    m.modifySystemType = self.systemType;
    m.modifySystemVersion = self.systemVersion;
    m.version = QString::fromLatin1(kFormatVersion);
    m.excelBindings = o.excelBindings.value_or(Json::object());
    m.excelItem = o.excelItem;
    return m;
}

// Unlike operator==, ignores times, authorship, versions, description and compatibility results.
// The JSON comparison stands last, so it is skipped once canvas or elements differ.
bool PatternModel::isNoChange(const PatternModel& other) const {
    return canvasInfo == other.canvasInfo && drawInfo == other.drawInfo &&
           jsonDeepEquals(spreadsheetIdentity(*this), spreadsheetIdentity(other));
}

bool PatternModel::isOnlyRealTimeDateUpdatedComparedTo(const PatternModel& other) const {
    // Splitting keeps the order within each group but drops the order between them: a text
    // followed by a live date matches a live date followed by the same text. The pointers lead
    // into the two drawInfo lists, which stay unchanged during the call.
    QList<const DrawAttributeItem*> liveA, liveB, restA, restB;
    for (const auto& e : drawInfo) (isRealDateRealTime(e) ? liveA : restA).append(&e);
    for (const auto& e : other.drawInfo) (isRealDateRealTime(e) ? liveB : restB).append(&e);
    // Without a live date the answer is false, even for equal documents. The equal sizes also let
    // the loops below index both lists with one counter.
    if (liveA.isEmpty() || liveA.size() != liveB.size() || restA.size() != restB.size())
        return false;
    for (qsizetype i = 0; i < restA.size(); ++i) {
        if (!(*restA[i] == *restB[i])) return false;
    }
    for (qsizetype i = 0; i < liveA.size(); ++i) {
        if (!isSameDateStructure(*liveA[i]->dateItem, *liveB[i]->dateItem)) return false;
    }
    return true;
}

QString PatternModel::toString() const {
    return QStringLiteral(
               "PatternModel: version=%1 app=%2 author=%3 created=%4 modified=%5 system=%6 %7 "
               "locale=%8 elements=%9")
        .arg(version, appVersion, author, createTime, modifyTime, systemType, systemVersion, locale)
        .arg(drawInfo.size());
}

Json extractExcelBindings(const Json& doc, const QList<DrawAttributeItem>& elements) {
    Json out = Json::object();
    const Json& list = json::at(doc, "drawInfo");
    if (!list.is_array()) return out;
    // Equal sizes mean the elements were read from this list, so position i is the same element in
    // both. With three entries and the default empty list, 3 differs from 0 and the entries' own
    // ids are used.
    const bool readIds = qsizetype(list.size()) == elements.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        if (!entry.is_object()) continue;
        const QString id = readIds ? elements[qsizetype(i)].id : idText(entry);
        if (id.isEmpty()) continue;
        for (const char* key : {"textItem", "codeItem"}) {
            const Json& payload = json::at(entry, key);
            if (!payload.is_object()) continue;
            const Json& binding = json::at(payload, "excelDataItem");
            if (!binding.is_object()) continue;
            // The nested braces make an object with one member, the form injectExcel looks up. If
            // two entries share an id, the later one replaces the earlier.
            out[json::toStd(id)] = Json{{"excelDataItem", binding}};
            // One binding per element: textItem is tried first, and codeItem only when the text
            // gave none.
            break;
        }
    }
    return out;
}

void injectExcel(Json& doc, const Json& excelBindings, const std::optional<Json>& excelItem) {
    // Stands before the early return, so a selection is written even when no element is bound.
    if (excelItem) doc["excelItem"] = *excelItem;
    if (!excelBindings.is_object() || excelBindings.empty()) return;
    Json& list = doc["drawInfo"];
    if (!list.is_array()) return;
    for (Json& entry : list) {
        if (!entry.is_object()) continue;
        const auto found = excelBindings.find(json::toStd(idText(entry)));
        // An entry without a binding in the map keeps whatever its payloads already hold.
        if (found == excelBindings.end()) continue;
        const Json& value = json::at(*found, "excelDataItem");
        if (json::isAbsent(value)) continue;
        for (const char* key : {"textItem", "codeItem"}) {
            auto payload = entry.find(key);
            // Fills the payloads that exist, both if there are two, and creates none.
            if (payload != entry.end() && payload->is_object()) (*payload)["excelDataItem"] = value;
        }
    }
}

// Equal sizes plus every key of one found in the other prove the same key set. {"a":1,"b":2} and
// {"b":2,"a":1} queue the pairs 1-1 and 2-2 and are equal; [1,2] and [2,1] queue 1-2 and 2-1 and
// are not.
bool jsonDeepEquals(const Json& a, const Json& b) {
    // An explicit stack: spreadsheet selections come from files and may nest deeply.
    std::vector<std::pair<const Json*, const Json*>> todo{{&a, &b}};
    while (!todo.empty()) {
        // The pair is copied before the pop, since the pushes below may move the vector's storage.
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (x->is_object()) {
            if (!y->is_object() || x->size() != y->size()) return false;
            for (const auto& [key, value] : x->items()) {
                const auto other = y->find(key);
                if (other == y->end()) return false;
                todo.emplace_back(&value, &*other);
            }
        } else if (x->is_array()) {
            if (!y->is_array() || x->size() != y->size()) return false;
            for (std::size_t i = 0; i < x->size(); ++i) todo.emplace_back(&(*x)[i], &(*y)[i]);
        } else if (y->is_structured() || !(*x == *y)) {
            // Here x is a plain value. Numbers compare by value across their kinds, so 1 equals
            // 1.0 and a file that writes one for the other shows no change.
            return false;
        }
    }
    return true;
}

}  // namespace qm::model
