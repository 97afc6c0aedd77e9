#pragma once
// The template document: one label design with its canvas, elements, spreadsheet binding and
// who wrote it. It lives next to the compatibility code because reading and writing it go
// through the inspection, upgrade and normalisation.

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

#include "compat/template_compat_types.h"
#include "element_model/canvas/canvas_info.h"
#include "element_model/fonts/text_locale_fallback.h"
#include "element_model/items/draw_attribute_item.h"
#include "foundation/json.h"

namespace qm::model {

// What the program knows of itself and the user when it makes a document.
struct PatternAuthorship {
    QString appVersion;
    QString userId;
    QString systemType;
    QString systemVersion;
};

class PatternModel {
public:
    static constexpr const char* kFormatVersion = "1.1.0";

    QString createTime;  // milliseconds since the epoch, decimal
    QString modifyTime;
    QString version;
    QString appVersion;
    QString author;
    QString description;
    QString systemVersion;
    QString systemType;
    QString locale;
    PatternCanvasInfoModel canvasInfo;
    QString modifyAuthor;
    QString modifyAppVersion;
    QString modifySystemVersion;
    QString modifySystemType;
    QList<DrawAttributeItem> drawInfo;
    std::optional<Json> excelItem;                       // the spreadsheet selection, kept raw
    Json excelBindings = Json::object();                 // element id -> {"excelDataItem": {...}}
    Json fontRefs = Json::object();                      // always empty
    std::optional<compat::TemplateCompatResult> compat;  // not written
    std::optional<compat::TemplateCompatResult> writeCompat;  // not written

    bool operator==(const PatternModel&) const = default;

    // Inspection, upgrade and normalisation, then the fields. Throws JsonTypeError or
    // FormatError on a document that cannot be read. `ui` gives text styles without a
    // locale the UI's one; none leaves them.
    static PatternModel fromJson(Json raw, const std::optional<UiContext>& ui = std::nullopt);
    // The file form, stamped for compatibility.
    Json toJson() const;
    // The upload form: pictures without their dithered images. The document is not changed.
    Json putToJson() const;

    struct Changes {
        std::optional<QList<DrawAttributeItem>> drawInfo;
        std::optional<Json> excelBindings;
        std::optional<compat::TemplateCompatResult> compat;
        std::optional<compat::TemplateCompatResult> writeCompat;
    };
    PatternModel copyWith(const Changes& c) const;

    struct DrawOptions {
        std::optional<QString> appVersion;
        std::optional<QString> author;
        std::optional<QString> createTime;
        std::optional<Json> excelBindings;
        std::optional<Json> excelItem;
        std::optional<QString> systemType;
        std::optional<QString> systemVersion;
    };
    // A new document made now by this program for the given user interface locale.
    static PatternModel draw(const PatternCanvasInfoModel& canvasInfo,
                             const QList<DrawAttributeItem>& drawInfo,
                             const PatternAuthorship& self, const QLocale& uiLocale,
                             const DrawOptions& options = {});

    // No change worth saving: canvas, elements and spreadsheet identity.
    bool isNoChange(const PatternModel& other) const;
    // Only live dates differ (their formats do not).
    bool isOnlyRealTimeDateUpdatedComparedTo(const PatternModel& other) const;

    QString toString() const;
};

// The bindings carried by the elements of a normalised document, keyed by the ids of its
// elements as read (`elements`, one per entry), or by the entries' own ids without them.
Json extractExcelBindings(const Json& doc, const QList<DrawAttributeItem>& elements = {});
// Puts the bindings into the bound elements and the selection at the root.
void injectExcel(Json& doc, const Json& excelBindings, const std::optional<Json>& excelItem);
// Maps compared by keys whatever their order, lists by position.
bool jsonDeepEquals(const Json& a, const Json& b);

}  // namespace qm::model
