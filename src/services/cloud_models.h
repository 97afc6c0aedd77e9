#pragma once
// Small records the cloud answers with: version check, spreadsheet files, template and font
// categories, uploaded fonts, material categories.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/json.h"

namespace qm::services {

struct VersionCheckResult {
    std::int64_t updateCode = 0;
    std::optional<QString> latestVersion;
    std::optional<QString> downloadUrl;

    // Never fails: anything but an object gives update code 0 and nothing else.
    static VersionCheckResult fromJson(const Json& data);
    Json toJson() const;
    QString toString() const;
    bool operator==(const VersionCheckResult&) const = default;

    // A non-zero code means an update even when the latest version is not greater.
    bool hasUpdateOver(const QString& version) const;
    // Numeric, position by position; false when either side is unreadable.
    static bool isVersionGreater(const QString& a, const QString& b);
    // "v1.2.3-beta" reads 1, 2, 3; none when a part does not begin with a digit.
    static std::optional<std::vector<std::int64_t>> parseVersion(const QString& version);
};

struct ExcelFileModel {
    std::optional<std::int64_t> id;
    std::optional<QString> fileName;
    std::optional<QString> filePath;
    std::optional<double> fileSize;
    std::optional<QString> uuid;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;

    static ExcelFileModel fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const ExcelFileModel&) const = default;
};

struct PatternTabModel {
    std::int64_t catId = 0;
    QString name;
    std::vector<PatternTabModel> children;

    // All three keys are required.
    static PatternTabModel fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const PatternTabModel&) const = default;
};

struct FontType {
    std::optional<std::int64_t> id;
    std::optional<QString> name;
    std::optional<std::int64_t> sort;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> language;
    std::optional<std::int64_t> status;
    std::optional<QString> mark;

    static FontType fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const FontType&) const = default;
};

struct FontInfoUser {
    std::optional<std::int64_t> id;
    std::optional<QString> uuid;
    std::optional<QString> name;
    std::optional<std::int64_t> typeId;
    std::optional<std::int64_t> fontFileId;
    std::optional<std::int64_t> status;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> fontPath;
    std::optional<FontType> fontType;

    static FontInfoUser fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const FontInfoUser&) const = default;
};

struct CheckFontFileResult {
    bool needUpload = true;
    std::optional<std::int64_t> fontFileId;
    std::optional<QString> name;
    std::optional<QString> fontPath;

    static CheckFontFileResult fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const CheckFontFileResult&) const = default;
};

struct FontNamePageConfig {
    std::int64_t id = 0;
    QString name;
    bool isRecent = false;  // never read from or written to JSON

    static FontNamePageConfig fromJson(const Json& j);
    Json toJson() const { return Json{{"id", id}, {"name", json::toStd(name)}}; }
    bool operator==(const FontNamePageConfig& o) const { return id == o.id && name == o.name; }
};

struct KELMaterialTypeItem {
    std::int64_t id = 0;
    QString typeName;

    static KELMaterialTypeItem fromJson(const Json& j);
    Json toJson() const { return Json{{"id", id}, {"typeName", json::toStd(typeName)}}; }
    bool operator==(const KELMaterialTypeItem&) const = default;
};

}  // namespace qm::services
