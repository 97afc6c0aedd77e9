#pragma once
// The cloud side of the user's content: template categories, materials, the font catalogue,
// the user's uploaded fonts and cloud spreadsheet files.

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/http/multipart_form.h"
#include "core/http/network_service.h"
#include "core/http/page_models.h"
#include "core/records/font_name_item_data.h"
#include "core/records/pattern_data.h"
#include "element_model/items/edit_type.h"
#include "element_model/items/kel_material_item.h"
#include "services/cloud_models.h"

namespace qm::services {

class PatternInfoService {
public:
    // Stores a template record in the current user's database. The cloud services sit below
    // the database, so the program installs the store at start-up.
    using PatternRecordSaver = std::function<QCoro::Task<bool>(core::PatternData)>;
    static void setDefaultRecordSaver(PatternRecordSaver saver);

    explicit PatternInfoService(core::NetworkService& net = core::NetworkService::instance(),
                                PatternRecordSaver saver = {});
    QCoro::Task<core::ApiResponse<std::vector<PatternTabModel>>> getClassList();
    // One page of a category (0: every category); no "search" key without a search text.
    QCoro::Task<core::ApiResponse<core::ResponsePageDataModel<core::PatternData>>>
    getCloudPatternDataList(std::int64_t typeId, core::PageSizeModel page,
                            std::optional<QString> search = {});
    // Every page, 50 at a time.
    QCoro::Task<core::ApiResponse<std::vector<core::PatternData>>> getAllCloudPatternDataList(
        std::int64_t typeId);
    // The upload form of a template (its text fields and files); "id" makes the cloud replace
    // that template.
    QCoro::Task<core::ApiResponse<core::PatternData>> putToCloudPattern(core::MultipartForm fields);
    // Renames a cloud template; a successful answer's record is also stored locally.
    QCoro::Task<core::ApiResponse<core::PatternData>> resetCouldName(QString cloudId, QString name);
    QCoro::Task<core::ApiResponse<core::NoData>> deletePatterns(QStringList cloudIds);
    // The catalogue entry of a font address, or none.
    QCoro::Task<core::ApiResponse<core::FontNameItemData>> getFontInfoByUrl(QString url);

private:
    core::NetworkService* net_;
    PatternRecordSaver saver_;
};

class EditService {
public:
    explicit EditService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}
    // Border categories for borders, material categories for every other kind.
    QCoro::Task<core::ApiResponse<std::vector<KELMaterialTypeItem>>> getTypeList(
        model::EditType kind);
    QCoro::Task<core::ApiResponse<std::vector<model::KELMaterialItem>>> getList(
        model::EditType kind, std::int64_t typeId);

private:
    core::NetworkService* net_;
};

class FontService {
public:
    explicit FontService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}
    QCoro::Task<core::ApiResponse<std::vector<FontNamePageConfig>>> getFontTypeList();
    QCoro::Task<core::ApiResponse<std::vector<core::FontNameItemData>>> getFontList(
        std::int64_t typeId);

private:
    core::NetworkService* net_;
};

// The user's uploaded fonts. Every failure becomes none, false or (connectivity) true.
class UserFontService {
public:
    static UserFontService& instance();
    explicit UserFontService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}

    QCoro::Task<std::optional<std::vector<FontInfoUser>>> getUserFont();
    QCoro::Task<std::optional<CheckFontFileResult>> checkFontFile(QString sha256);
    QCoro::Task<std::optional<FontInfoUser>> uploadFont(QByteArray bytes, QString fileName);
    QCoro::Task<std::optional<FontInfoUser>> addUserFont(QString sha256, QString name);
    QCoro::Task<bool> deleteUserFont(QList<std::int64_t> ids);
    bool isConnected() const;

    // The list kept by the last successful getUserFont of this account.
    std::optional<std::vector<FontInfoUser>> cachedUserFonts() const;
    static QString cacheKey();

private:
    core::NetworkService* net_;
};

class ExcelService {
public:
    static ExcelService& instance();
    explicit ExcelService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}

    // The files of the answer's "records"; failures of the call throw NetworkException.
    QCoro::Task<std::vector<ExcelFileModel>> getList();
    // Both end at once with NetworkException cancelled once `cancel` is cancelled.
    QCoro::Task<std::optional<ExcelFileModel>> upload(QString fileName, QString filePath,
                                                      core::CancelToken* cancel = nullptr);
    QCoro::Task<QByteArray> download(ExcelFileModel file, core::CancelToken* cancel = nullptr);
    // The endpoint "delete" (a reserved word here); no request for an empty list.
    QCoro::Task<void> deleteFiles(QList<std::int64_t> ids);

private:
    core::NetworkService* net_;
};

}  // namespace qm::services
