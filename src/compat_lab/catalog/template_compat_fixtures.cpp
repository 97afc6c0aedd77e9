/*
 * Loads the built-in test documents, turns draft text into the same fixture form, inspects
 * fixtures under two reader set-ups and prepares their upload request and form fields. Fixture
 * bytes stay raw until needed: inspection and buildUploadRequest each decode them through
 * decodeStrict, so a deliberately malformed document can be carried along and still be uploaded.
 * Broken built-in data throws, whereas broken document bytes give no inspection result or leave
 * defaults in the request.
 */
#include "compat_lab/catalog/template_compat_fixtures.h"

#include <QFile>
#include <QStringDecoder>
#include <cmath>
#include <stdexcept>

#include "compat/template_compat.h"
#include "compat/template_policies.h"
#include "compat_lab/draft/compat_item_kinds.h"
#include "foundation/json.h"
#include "foundation/number_text.h"

namespace qm::compat_lab {

namespace {

// Nothing here catches this exception, so one missing file makes the whole of
// templateCompatFixtures fail.
QByteArray readResource(const QString& name) {
    QFile f(QStringLiteral(":/compat_lab/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing built-in fixture " + name.toStdString());
    return f.readAll();
}

// Strict UTF-8, then JSON; none when either fails.
std::optional<Json> decodeStrict(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back and wait for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    try {
        return json::parse(text.toUtf8());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Invalid UTF-8, invalid JSON, a root that is not an object and an inspection that throws all end
// as none, so callers cannot tell them apart.
std::optional<compat::TemplateCompatResult> inspectBytes(
    const QByteArray& bytes, const compat::TemplateVersionPolicy& policy,
    const compat::InspectOptions& options = {}) {
    const auto doc = decodeStrict(bytes);
    if (!doc || !doc->is_object()) return std::nullopt;
    try {
        return compat::TemplateCompat::inspect(*doc, policy, options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Skips entries that are not text and gives an empty list for anything but an array.
QStringList stringList(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const auto& s : v)
        if (s.is_string()) out << json::toQString(s.get<std::string>());
    return out;
}

}  // namespace

// Every layer but core is named "extended", so a further enumerator would need its own branch.
QString layerName(TemplateFixtureLayer layer) {
    return layer == TemplateFixtureLayer::core ? QStringLiteral("core")
                                               : QStringLiteral("extended");
}

std::optional<compat::TemplateCompatResult> TemplateCompatFixture::currentCompat() const {
    // The host's policy in force, which follows a simulated reader.
    const auto& config = debug::PcTemplateCompatConfig::current();
    // The host configuration may be absent or lack the currentPolicy hook; both cases fall back to
    // pcInspectPolicy.
    return inspectBytes(bytes, config && config->currentPolicy ? config->currentPolicy()
                                                               : compat::pcInspectPolicy());
}

// Unlike currentCompat, this does not consult the host configuration: the reader's features and
// versions are fixed here and passed as options.
std::optional<compat::TemplateCompatResult> TemplateCompatFixture::simulatedReaderCompat() const {
    compat::InspectOptions options;
    options.supported = QSet<QString>{QStringLiteral("pattern.rotationBaseBox")};
    options.readerVersion = QStringLiteral("1.1.0");
    options.readerCapabilityVersion = QStringLiteral("1.1.0");
    return inspectBytes(bytes, compat::TemplateCompat::defaultPolicy(), options);
}

QList<TemplateCompatFixture> templateCompatFixtures() {
    // A manifest that does not parse, or that lacks "fixtures", throws to the caller.
    const Json manifest = json::parse(readResource(QStringLiteral("manifest.json")));
    QList<TemplateCompatFixture> out;
    for (const auto& e : manifest.at("fixtures")) {
        TemplateCompatFixture f;
        f.id = json::readString(e, "id", {});
        f.name = json::readString(e, "name", {});
        f.expected = json::readString(e, "expected", {});
        f.kind = json::readString(e, "kind", {});
        f.bytes = readResource(json::readString(e, "file", {}));
        f.paperWidth = json::readReal(e, "paperWidth", 50);
        f.paperHeight = json::readReal(e, "paperHeight", 33);
        // Passing the field's own value as the fallback keeps the struct's default when the
        // manifest omits the key.
        f.version = json::readString(e, "version", f.version);
        f.minReader = json::readString(e, "minReader", f.minReader);
        // An omitted list replaces the struct's default feature with an empty list;
        // templateFormFields puts that feature back for version 1.1.0.
        f.features = stringList(e.value("features", Json::array()));
        f.note = json::readString(e, "note", {});
        // Any text other than "extended", or none, counts as core.
        f.layer = json::readString(e, "layer", {}) == QLatin1String("extended")
                      ? TemplateFixtureLayer::extended
                      : TemplateFixtureLayer::core;
        f.group = json::readString(e, "group", f.group);
        f.priority = json::readString(e, "priority", f.priority);
        f.uploadable = json::readBool(e, "uploadable", true);
        out.append(f);
    }
    return out;
}

// Text that does not parse to an object leaves root empty, so paper size and versions take their
// defaults and the feature list is empty. The bytes still carry the text as typed, so inspecting
// such a fixture gives none.
TemplateCompatFixture fixtureFromDraftJson(const QString& name, const QString& jsonText) {
    TemplateCompatFixture f;
    Json root = Json::object();
    try {
        Json doc = json::parse(jsonText.toUtf8());
        if (doc.is_object()) root = std::move(doc);
    } catch (const std::exception&) {
    }
    const Json* canvasPtr = compatReadPath(root, QStringLiteral("canvasInfo"));
    // A missing or wrongly typed canvas becomes an empty object, which lets the size reads below
    // fall to 50 and 33 without separate checks.
    const Json canvas = canvasPtr && canvasPtr->is_object() ? *canvasPtr : Json::object();
    const Json* features = compatReadPath(root, QStringLiteral("requiredFeatures"));
    f.id = QStringLiteral("custom");
    f.name = name.trimmed().isEmpty() ? QStringLiteral("V1-自定义-模板") : name.trimmed();
    f.expected = QStringLiteral("自定义");
    f.kind = QStringLiteral("自定义 JSON");
    f.bytes = jsonText.toUtf8();
    f.paperWidth = compatReadNum(canvas, QStringLiteral("size.width")).value_or(50);
    f.paperHeight = compatReadNum(canvas, QStringLiteral("size.height")).value_or(33);
    f.version = compatReadString(root, QStringLiteral("version"), QStringLiteral("1.1.0"));
    f.minReader =
        compatReadString(root, QStringLiteral("minReaderVersion"), QStringLiteral("1.1.0"));
    f.features = features ? stringList(*features) : QStringList();
    return f;
}

// Mind the argument order: paperHeight comes before paperWidth, and swapping two neighbours of the
// same type still compiles.
TemplateUploadRequest buildUploadRequest(const QString& appVersion, const QByteArray& bytes,
                                         const QString& deviceId, const QString& minReaderVersion,
                                         const QString& name, const QStringList& features,
                                         double paperHeight, double paperWidth,
                                         const QString& version) {
    TemplateUploadRequest r;
    r.name = name;
    r.templateBytes = bytes;
    r.thumbnail = compatDebugThumbnail();
    r.width = paperWidth;
    r.height = paperHeight;
    r.version = version;
    r.minReaderVersion = minReaderVersion;
    r.requiredFeatures = features;
    r.appVersion = appVersion;
    r.deviceId = deviceId;
    // Set before the document is read, so the early returns below still hand back a complete
    // request.
    r.shapeType = QStringLiteral("2");
    r.writerApp = QStringLiteral("unknown");
    const auto doc = decodeStrict(bytes);
    if (!doc || !doc->is_object()) return r;
    const auto canvas = doc->find("canvasInfo");
    // A canvasInfo of the wrong type ends the reading here, so writerApp stays "unknown" even if
    // the document names one. A missing canvasInfo does not stop it.
    if (canvas != doc->end() && !canvas->is_object()) return r;
    if (canvas != doc->end()) {
        const auto shape = canvas->find("shapeType");
        if (shape != canvas->end()) {
            // Integers are tested first because is_number accepts them too, and a detour through
            // double would lose digits of large ones. A real is cut toward zero, so 3.7 gives "3";
            // a non-finite real or an empty text keeps "2".
            if (shape->is_number_integer())
                r.shapeType = QString::number(shape->get<std::int64_t>());
            else if (shape->is_number() && std::isfinite(shape->get<double>()))
                r.shapeType = QString::number(static_cast<qint64>(shape->get<double>()));
            else if (shape->is_string() && !shape->get<std::string>().empty())
                r.shapeType = json::toQString(shape->get<std::string>());
        }
    }
    // The writer's text is passed on as stored, without mapping it to a known application.
    const auto writer = doc->find("writerApp");
    if (writer != doc->end() && writer->is_string() && !writer->get<std::string>().empty())
        r.writerApp = json::toQString(writer->get<std::string>());
    return r;
}

QList<std::pair<QString, QString>> templateFormFields(const TemplateUploadRequest& r) {
    QStringList features = r.requiredFeatures;
    // Only the exact version "1.1.0" gets the base feature filled in; an empty list with version
    // "1.2.0" stays empty.
    if (features.isEmpty() && r.version == QLatin1String("1.1.0"))
        features = {QStringLiteral("pattern.rotationBaseBox")};
    // The features travel as one JSON array inside a single text field, not as repeated fields.
    Json list = Json::array();
    for (const auto& f : features) list.push_back(json::toStd(f));
    return {
        {QStringLiteral("width"), QString::fromStdString(NumberText::realText(r.width))},
        {QStringLiteral("height"), QString::fromStdString(NumberText::realText(r.height))},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("shapeType"), r.shapeType},
        {QStringLiteral("appVersion"), r.appVersion},
        {QStringLiteral("version"), r.version},
        {QStringLiteral("minReaderVersion"), r.minReaderVersion},
        {QStringLiteral("requiredFeatures"), QString::fromUtf8(json::dump(list))},
        {QStringLiteral("writerApp"), r.writerApp},
        {QStringLiteral("deviceId"), r.deviceId},
        {QStringLiteral("commonTemplateId"), QString()},
    };
}

// Decoded from hex once, on the first call. Callers get implicitly shared copies, so changing one
// leaves the static bytes as they are.
QByteArray compatDebugThumbnail() {
    // Built by hand: Qt writes no grey-with-alpha PNG. Signature, IHDR (1 × 1, depth 8,
    // colour type 4), IDAT (zlib of the filter byte and one transparent pixel), IEND.
    static const QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a"
        "0000000d4948445200000001000000010804000000b51c0c02"
        "0000000b4944415478da6360600000000300012b094d84"
        "0000000049454e44ae426082");
    return png;
}

}  // namespace qm::compat_lab
