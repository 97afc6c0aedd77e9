/*
 * Inspects a raw template document and stamps the outcome back into it. inspect first settles
 * shape and versions, then gathers features from the elements and the root, merges them with the
 * declared ones and checks the merged list against what the reader supports. Blocking findings
 * become hits, and the level is derived from them at the end. inject runs the same inspection on a
 * document about to be written, so the stamps follow the same rules a reader applies. prepareWrite
 * sets the version before that, because the inspection depends on it.
 */
#include "compat/template_compat.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compat/sem_ver.h"
#include "compat/template_feature_catalogue.h"
#include "foundation/number_text.h"

namespace qm::compat::TemplateCompat {

namespace {

const char* const kStructureMarten = "structure.marten";
const char* const kStructureUnknown = "structure.unknown";
const char* const kVersionNewer = "template.version.newer";
const char* const kMinReaderNewer = "template.minReader.newer";
const QString kFloorVersion = QStringLiteral("1.0.0");

// Presence alone counts: a key holding null or a value of the wrong type still shapes the result
// of detectShape.
bool hasKey(const Json& doc, const char* key) {
    return doc.is_object() && doc.contains(key);
}

std::optional<QString> nonEmptyText(const Json& v) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) return std::nullopt;
    return json::toQString(v.get_ref<const std::string&>());
}

std::optional<QString> readTemplateVersion(const Json& doc) {
    const Json& v = json::at(doc, "version");
    // A version stored as a JSON number is taken as its text. Such a text has at most one dot, so
    // it does not parse as a three-part version and cannot count as newer than the reader.
    if (auto number = NumberText::jsonNumberText(v)) return json::toQString(*number);
    return nonEmptyText(v);
}

QStringList readRequiredFeatures(const Json& doc) {
    QStringList out;
    const Json& v = json::at(doc, "requiredFeatures");
    if (!v.is_array()) return out;
    QSet<QString> seen;
    for (const Json& e : v) {
        // Entries that are not non-empty texts are skipped, and a repeated id keeps its first
        // position.
        if (auto id = nonEmptyText(e); id && !seen.contains(*id)) {
            seen.insert(*id);
            out.append(*id);
        }
    }
    return out;
}

// Prefers "drawInfo" and falls back to "items" when the former is not an array, so elements of
// both layouts are examined. The pointer refers into doc and must not outlive it; null means there
// is no element list.
const Json* readItems(const Json& doc) {
    for (const char* key : {"drawInfo", "items"}) {
        const Json& v = json::at(doc, key);
        if (v.is_array()) return &v;
    }
    return nullptr;
}

bool isPrintBgImage(const Json& doc) {
    for (const char* key : {"canvasInfo", "paperSpec"}) {
        const Json& flag = json::at(json::at(doc, key), "isPrintBgImage");
        if (flag.is_boolean() && flag.get<bool>()) return true;
    }
    return false;
}

// The element kind code as text when the element names one the reader does not know.
std::optional<QString> unknownEditType(const Json& item, const QSet<qint64>& known) {
    const Json& v = json::at(item, "editType");
    // The unsigned case must come first, since is_number_integer is also true for unsigned values.
    // Read as signed, 18446744073709551615 would turn into -1, which is a known code by default.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(INT64_MAX) && known.contains(qint64(u))) return std::nullopt;
        return json::toQString(NumberText::integerText(u));
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (known.contains(i)) return std::nullopt;
        return json::toQString(NumberText::integerText(i));
    }
    // A missing code, a real or a text ends here and is not reported as unknown.
    return std::nullopt;
}

// Ordered set of ids: insertion order kept, repeats dropped.
struct IdList {
    QStringList list;
    QSet<QString> seen;
    void add(const QString& id) {
        if (seen.contains(id)) return;
        seen.insert(id);
        list.append(id);
    }
};

QString resolveMinReaderVersion(const std::optional<QString>& declared, const QStringList& required,
                                const QString& readerCapability,
                                const std::optional<QString>& templateVersion) {
    // A declared minimum is returned as it stands; the features are not consulted.
    if (declared) return *declared;
    QString best = templateVersion.value_or(kFloorVersion);
    for (const QString& id : required) {
        const TemplateFeatureDef* def = TemplateFeatureCatalogue::find(id);
        // A listed feature brings its own minimum. An unlisted id stands for the template version,
        // or for the reader's capability if the template has none. A template at 1.0.0 with a
        // listed feature needing 1.1.0 therefore gives 1.1.0.
        const QString candidate = def ? QString::fromLatin1(def->minReaderVersion)
                                      : templateVersion.value_or(readerCapability);
        if (isVersionGreater(candidate, best)) best = candidate;
    }
    return best;
}

}  // namespace

// The first pair of keys wins, so a document with both "drawInfo" and "items" is pebble. A value
// that is not an object has no keys and is unknown.
TemplateCompatShape detectShape(const Json& doc) {
    if (hasKey(doc, "drawInfo") || hasKey(doc, "canvasInfo")) return TemplateCompatShape::pebble;
    if (hasKey(doc, "paperSpec") || hasKey(doc, "items")) return TemplateCompatShape::marten;
    return TemplateCompatShape::unknown;
}

QStringList supportedFeatures() {
    QStringList ids;
    for (const auto& f : TemplateFeatureCatalogue::entries()) ids.append(QString::fromLatin1(f.id));
    return ids;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The supported set is the whole catalogue; under this policy only ids outside the
// catalogue can be unsupported.
const TemplateVersionPolicy& defaultPolicy() {
    static const TemplateVersionPolicy policy{
        .readerCapabilityVersion = kTemplateFormatVersion,
        .supported =
            [] {
                const QStringList ids = supportedFeatures();
                return QSet<QString>(ids.begin(), ids.end());
            }(),
        .writerApp = TemplateWriterApp::label,
    };
    return policy;
}

TemplateCompatResult inspect(const Json& doc) {
    return inspect(doc, defaultPolicy());
}

TemplateCompatResult inspect(const Json& doc, const TemplateVersionPolicy& policy,
                             const InspectOptions& options) {
    // Two reader versions are in play: the capability is compared with the document's
    // minReaderVersion, and the reader version with the document's own version.
    const QString readerCapability =
        options.readerCapabilityVersion.value_or(policy.readerCapabilityVersion);
    const QString readerVersion = options.readerVersion.value_or(policy.readVersion());
    const QSet<QString>& supported = options.supported ? *options.supported : policy.supported;
    const QSet<qint64> knownKinds = policy.editTypes();

    const TemplateCompatShape shape = detectShape(doc);
    const std::optional<QString> templateVersion = readTemplateVersion(doc);
    const std::optional<QString> declaredMinReader =
        nonEmptyText(json::at(doc, "minReaderVersion"));
    const QStringList declared = readRequiredFeatures(doc);

    QList<TemplateCompatHit> blocking;
    // A warning affects the level alone and leaves no entry in the hits.
    bool anyWarning = false;
    auto block = [&blocking](const QString& id, std::optional<QString> detail = std::nullopt) {
        blocking.append({id, TemplateCompatSeverity::block, std::move(detail)});
    };

    if (shape == TemplateCompatShape::marten) block(QString::fromLatin1(kStructureMarten));
    if (shape == TemplateCompatShape::unknown) block(QString::fromLatin1(kStructureUnknown));

    bool versionNewer = false;
    if (templateVersion && isVersionGreater(*templateVersion, readerVersion)) {
        // Remembered apart from the hit because a newer version raises the level to blocked, while
        // a newer minReaderVersion alone gives danger.
        versionNewer = true;
        block(QString::fromLatin1(kVersionNewer), *templateVersion + " > " + readerVersion);
    }
    if (declaredMinReader && isVersionGreater(*declaredMinReader, readerCapability)) {
        block(QString::fromLatin1(kMinReaderNewer), *declaredMinReader + " > " + readerCapability);
    }

    IdList found;
    const auto catalogue = TemplateFeatureCatalogue::entries();
    if (const Json* items = readItems(doc)) {
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            if (auto code = unknownEditType(item, knownKinds)) {
                // Added once per element, so two elements with the same unknown code give two
                // equal hits. The id does not enter the required features.
                block(QStringLiteral("unknown.editType.") + *code);
            }
            for (const auto& f : catalogue) {
                if (f.matchesItem(item)) found.add(QString::fromLatin1(f.id));
            }
        }
    }
    if (json::at(doc, "excelItem").is_object()) found.add(QStringLiteral("text.excelBinding"));
    if (isPrintBgImage(doc)) found.add(QStringLiteral("canvas.printBg"));
    for (const auto& f : catalogue) {
        // A catalogue entry may have no root test, hence the check before the call.
        if (f.matchesRoot && doc.is_object() && f.matchesRoot(doc)) {
            found.add(QString::fromLatin1(f.id));
        }
    }
    // Holds only for a version that parses and is at least the format version; a missing or
    // unreadable version does not add the feature.
    if (templateVersion && !TemplateVersionPolicy::isBefore(templateVersion)) {
        found.add(QStringLiteral("pattern.rotationBaseBox"));
    }

    // Declared ids go in first and detected ones follow. A declared id stays required even when
    // nothing in the document matches it.
    IdList required;
    for (const QString& id : declared) required.add(id);
    for (const QString& id : found.list) required.add(id);

    for (const QString& id : required.list) {
        if (supported.contains(id)) continue;
        // An id the catalogue does not list has no severity to look up and counts as blocking.
        const TemplateFeatureDef* def = TemplateFeatureCatalogue::find(id);
        const TemplateCompatSeverity severity =
            def ? def->effectiveSeverity() : TemplateCompatSeverity::block;
        if (severity == TemplateCompatSeverity::block)
            block(id);
        else
            anyWarning = true;
    }

    TemplateCompatResult result;
    result.minReaderVersion = resolveMinReaderVersion(declaredMinReader, required.list,
                                                      readerCapability, templateVersion);
    // The order of these tests sets the rank: a wrong shape or a newer version outweighs other
    // hits, and hits outweigh warnings. A pebble document whose version is not newer but whose
    // minReaderVersion is 1.2.0, read with capability 1.1.0, ends as danger.
    if (shape != TemplateCompatShape::pebble || versionNewer) {
        result.level = TemplateCompatLevel::blocked;
    } else if (!blocking.isEmpty()) {
        result.level = TemplateCompatLevel::danger;
    } else if (anyWarning) {
        result.level = TemplateCompatLevel::warning;
    } else {
        result.level = TemplateCompatLevel::ok;
    }
    result.requiredFeatures = required.list;
    result.hits = blocking;
    result.writerApp = nonEmptyText(json::at(doc, "writerApp"));
    return result;
}

Json prepareWrite(Json doc, const TemplateVersionPolicy& policy) {
    if (!doc.is_object()) return doc;
    // Must precede inject: once the document carries the current format version, the inspection
    // adds "pattern.rotationBaseBox" to the required features.
    doc["version"] = json::toStd(kTemplateFormatVersion);
    return inject(std::move(doc), policy);
}

Json inject(Json doc, const TemplateVersionPolicy& policy) {
    if (!doc.is_object()) return doc;
    json::nullUnwritableReals(doc);
    const TemplateCompatResult r = inspect(doc, policy);
    // The inspection lists ids in the order they were declared or found; sorting makes equal
    // feature sets produce equal arrays.
    QStringList sorted = r.requiredFeatures;
    std::sort(sorted.begin(), sorted.end());
    Json features = Json::array();
    for (const QString& id : sorted) features.push_back(json::toStd(id));
    doc["minReaderVersion"] = json::toStd(r.minReaderVersion);
    doc["requiredFeatures"] = std::move(features);
    // With an unknown writer, a "writerApp" already in the document is left as it is.
    if (policy.writerApp != TemplateWriterApp::unknown) {
        doc["writerApp"] = json::toStd(TemplateWriterAppJson::text(policy.writerApp));
    }
    return doc;
}

}  // namespace qm::compat::TemplateCompat
