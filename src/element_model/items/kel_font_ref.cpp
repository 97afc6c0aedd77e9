/*
 * Builds references to uploaded and cloud fonts, either through factories that throw on bad
 * arguments or through tryParse, which returns none instead. Both routes keep the same rules: the
 * file name is not empty, an empty name is replaced by the file name, a cloud font has an address
 * and an uploaded one has none. A separate function derives a file name from a bare address.
 */
#include "element_model/items/kel_font_ref.h"

#include <QStringList>
#include <QUrl>

namespace qm::model {

namespace {

QString textOrEmpty(const Json& v) {
    return v.is_string() ? json::toQString(v.get_ref<const std::string&>()) : QString();
}

void requireNotEmpty(const QString& value, const char* name, const QString& message) {
    if (value.isEmpty()) throw ArgumentError(QString::fromLatin1(name), message);
}

}  // namespace

// The base class is initialised before the members, so its text is built while name and message
// are still intact; only then are they moved.
ArgumentError::ArgumentError(QString name, QString message)
    : std::invalid_argument(json::toStd(name + QStringLiteral(": ") + message)),
      name_(std::move(name)),
      message_(std::move(message)) {}

QString kelFontSourceName(KelFontSource s) {
    switch (s) {
        case KelFontSource::upload:
            return QStringLiteral("upload");
        case KelFontSource::cloud:
            return QStringLiteral("cloud");
        case KelFontSource::unknown:
            // Leaves the switch for the shared return below, which also covers a value outside the
            // enum. Without a default label, compilers can warn when a new source is not handled.
            break;
    }
    return QStringLiteral("unknown");
}

KelFontRef KelFontRef::cloud(const QString& fileName, const QString& name, const QString& url,
                             std::optional<std::int64_t> id) {
    requireNotEmpty(fileName, "fileName", QStringLiteral("不能为空"));
    requireNotEmpty(url, "url", QStringLiteral("云端字体必须有下载地址"));
    return KelFontRef{name.isEmpty() ? fileName : name, fileName, id, url, KelFontSource::cloud};
}

KelFontRef KelFontRef::upload(const QString& fileName, const QString& name,
                              std::optional<std::int64_t> id) {
    requireNotEmpty(fileName, "fileName", QStringLiteral("不能为空"));
    return KelFontRef{name.isEmpty() ? fileName : name, fileName, id, std::nullopt,
                      KelFontSource::upload};
}

std::optional<KelFontRef> KelFontRef::tryParse(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    KelFontRef r;
    // Trimmed before the check, so a file name made only of blanks is rejected like an empty one.
    r.fileName = textOrEmpty(json::at(v, "fileName")).trimmed();
    if (r.fileName.isEmpty()) return std::nullopt;
    r.name = textOrEmpty(json::at(v, "name")).trimmed();
    if (r.name.isEmpty()) r.name = r.fileName;
    const Json& id = json::at(v, "id");
    if (id.is_number_integer()) {
        r.id = json::int64Of(id);  // none beyond the integer range
    } else if (id.is_number_float()) {
        // Converting a double outside the 64-bit range is undefined, so the bounds sit just inside
        // it, and NaN fails both comparisons. The fraction is cut off: 12.7 becomes 12.
        const double d = id.get<double>();
        // An id beyond the integer range names no record.
        if (d > -9.2e18 && d < 9.2e18) r.id = static_cast<std::int64_t>(d);
    }
    const QString url = textOrEmpty(json::at(v, "url"));
    if (!url.isEmpty()) r.url = url;
    const Json& source = json::at(v, "source");
    // A source that is not a string rejects the whole reference, while an unfamiliar string is
    // accepted as unknown and is written back as "unknown", not as it was read.
    if (!source.is_string()) return std::nullopt;
    const std::string& s = source.get_ref<const std::string&>();
    if (s == "upload") {
        r.source = KelFontSource::upload;
        // Drops any address that was stored, to match the upload factory.
        r.url.reset();
    } else if (s == "cloud") {
        r.source = KelFontSource::cloud;
        if (!r.url) return std::nullopt;
    } else {
        r.source = KelFontSource::unknown;
    }
    return r;
}

Json KelFontRef::toJson() const {
    Json j = Json::object();
    j["source"] = json::toStd(kelFontSourceName(source));
    j["name"] = json::toStd(name);
    j["fileName"] = json::toStd(fileName);
    // An unset id or address is left out of the object rather than written as null.
    if (id) j["id"] = *id;
    if (url) j["url"] = json::toStd(*url);
    return j;
}

QString KelFontRef::toDebugString() const {
    // All five values are filled in one pass, so an address containing %20 is not mistaken for a
    // placeholder.
    return QStringLiteral("KelFontRef(source: %1, name: %2, fileName: %3, id: %4, url: %5)")
        .arg(kelFontSourceName(source), name, fileName,
             id ? QString::number(*id) : QStringLiteral("null"),
             url.value_or(QStringLiteral("null")));
}

// Takes the last path segment, decoded and trimmed: a path of /fonts/My%20Font.ttf gives "My
// Font.ttf". An invalid address, an empty path or one ending in a slash gives "font".
QString legacyCloudFileName(const QString& address) {
    const QUrl uri(address, QUrl::TolerantMode);
    if (uri.isValid()) {
        // Segments are split before they are decoded, so an encoded slash stays inside its
        // segment, as the address means.
        QStringList parts =
            uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::KeepEmptyParts);
        // A leading slash yields an empty first part. An empty path yields nothing but that part,
        // so the list can be empty afterwards and is checked again before last().
        if (!parts.isEmpty() && parts.first().isEmpty()) parts.removeFirst();
        if (!parts.isEmpty()) {
            const QString last = QUrl::fromPercentEncoding(parts.last().toUtf8()).trimmed();
            if (!last.isEmpty()) return last;
        }
    }
    return QStringLiteral("font");
}

}  // namespace qm::model
