#pragma once
// The font a text is drawn in: one the user uploaded, or one of the cloud font library.

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "foundation/json.h"

namespace qm::model {

enum class KelFontSource { upload, cloud, unknown };

// A bad argument to a constructor: names the argument and carries the system's message.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(QString name, QString message);
    const QString& name() const { return name_; }
    const QString& message() const { return message_; }

private:
    QString name_;
    QString message_;
};

struct KelFontRef {
    QString name;
    QString fileName;  // never empty: the name the font file is stored under
    std::optional<std::int64_t> id;
    std::optional<QString> url;  // always set for cloud, never kept for upload
    KelFontSource source = KelFontSource::unknown;

    bool operator==(const KelFontRef&) const = default;

    // Throws ArgumentError on an empty fileName or url. Neither trims.
    static KelFontRef cloud(const QString& fileName, const QString& name, const QString& url,
                            std::optional<std::int64_t> id = std::nullopt);
    static KelFontRef upload(const QString& fileName, const QString& name,
                             std::optional<std::int64_t> id = std::nullopt);

    // Never fails: anything that does not make a usable reference gives none.
    static std::optional<KelFontRef> tryParse(const Json& v);
    // "source", "name", "fileName", then "id" and "url" only when present.
    Json toJson() const;
    QString toDebugString() const;
};

QString kelFontSourceName(KelFontSource s);

// The file name of a font known only by its download address: the address's last path
// segment, or "font" when it has none.
QString legacyCloudFileName(const QString& address);

}  // namespace qm::model
