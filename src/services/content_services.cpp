/*
 * Wraps the cloud calls for templates, borders and materials, fonts, users' own fonts and
 * spreadsheet files. Each method builds a query or form, hands it to the network service with a
 * reader for the answer, and awaits the result. The template, edit and font services pass the
 * whole ApiResponse on, whereas UserFontService reduces failures to none or false and ExcelService
 * lets exceptions reach its caller. Two things outlive a call: the default record saver, which
 * must be set before the services that are to use it are built, and the user font list, stored
 * under a key naming the user.
 */
#include "services/content_services.h"

#include <QNetworkInformation>

#include "core/records/pattern_data_json.h"
#include "core/settings/storage_service.h"
#include "core/settings/user_storage_service.h"
#include "foundation/app_logger.h"
#include "services/service_support.h"

namespace qm::services {

namespace {

using core::ApiResponse;
using core::NoData;

// An answer object read by a model reader; anything else gives none.
template <class T>
std::optional<T> contentServicesReadObject(const std::optional<Json>& data) {
    // A missing or non-object answer is none here, while an exception from fromJson is left to the
    // callers, which run this inside their try blocks.
    if (!data || !data->is_object()) return std::nullopt;
    return T::fromJson(*data);
}

// Takes either a bare array or an object holding the array under "records". Another shape gives an
// empty list, not an error, and elements that are not objects are skipped.
std::vector<FontInfoUser> contentServicesReadFontList(const Json& data) {
    const Json* list = &data;
    if (data.is_object()) list = json::readArray(data, "records");
    std::vector<FontInfoUser> out;
    if (!list || !list->is_array()) return out;
    for (const Json& e : *list) {
        if (e.is_object()) out.push_back(FontInfoUser::fromJson(e));
    }
    return out;
}

}  // namespace

namespace {
PatternInfoService::PatternRecordSaver& contentServicesDefaultSaver() {
    // A function-local static is built on first use, so a saver can be set during start-up
    // whatever the order in which other globals are initialised.
    static PatternInfoService::PatternRecordSaver saver;
    return saver;
}
}  // namespace

// Affects services built afterwards; the constructor copies the saver, so existing ones keep what
// they had.
void PatternInfoService::setDefaultRecordSaver(PatternRecordSaver saver) {
    contentServicesDefaultSaver() = std::move(saver);
}

// An empty saver argument selects the default. That may be empty as well, which is why
// resetCouldName tests saver_ before calling it.
PatternInfoService::PatternInfoService(core::NetworkService& net, PatternRecordSaver saver)
    : net_(&net), saver_(saver ? std::move(saver) : contentServicesDefaultSaver()) {}

QCoro::Task<ApiResponse<core::ResponsePageDataModel<core::PatternData>>>
PatternInfoService::getCloudPatternDataList(std::int64_t typeId, core::PageSizeModel page,
                                            std::optional<QString> search) {
    auto& net = *net_;
    Json query = Json::object();
    query["typeId"] = typeId;
    if (search) query["search"] = json::toStd(*search);
    // Kept in a named variable because items() refers to the object it is called on; with a
    // temporary, the loop could run over a destroyed object.
    const Json paging = page.putJson();
    // The paging keys are written last and replace a query entry of the same name.
    for (const auto& [key, value] : paging.items()) query[key] = value;
    using Page = core::ResponsePageDataModel<core::PatternData>;
    // An answer without a "records" array is rejected with an exception instead of passing as an
    // empty page, so a malformed answer cannot look like the end of the list.
    auto readPage = [](const Json& data) {
        if (!data.is_object() || !data.contains("records") || !data.at("records").is_array())
            throw JsonTypeError("records", "a list");
        return Page::fromJson(data, &core::PatternDataJsonExt::fromServerJson);
    };
    auto request =
        net.get<Page>(QStringLiteral("/printer/template/getTempInfo"), readPage, std::move(query));
    co_return co_await std::move(request);
}

// Fetches through getCloudPatternDataList without a search text. The callback holds this, so the
// service must stay alive until the returned task has finished.
QCoro::Task<ApiResponse<std::vector<core::PatternData>>>
PatternInfoService::getAllCloudPatternDataList(std::int64_t typeId) {
    co_return co_await core::collectAllPages<core::PatternData>(
        [this, typeId](core::PageSizeModel page) { return getCloudPatternDataList(typeId, page); });
}

// Sends the caller's form as it is and returns the template the server answers with. Unlike
// resetCouldName it does not call the record saver, so keeping the result is up to the caller.
QCoro::Task<ApiResponse<core::PatternData>> PatternInfoService::putToCloudPattern(
    core::MultipartForm fields) {
    auto& net = *net_;
    co_return co_await net.post<core::PatternData>(
        QStringLiteral("/printer/template/addUserTemplate"), std::move(fields), Json::object(), {},
        &core::PatternDataJsonExt::fromServerJson);
}

// Renames by posting to the same endpoint as putToCloudPattern, with only the name and the id in
// the form.
QCoro::Task<ApiResponse<core::PatternData>> PatternInfoService::resetCouldName(QString cloudId,
                                                                               QString name) {
    auto& net = *net_;
    core::MultipartForm form;
    form.addText(QStringLiteral("name"), name);
    form.addText(QStringLiteral("id"), cloudId);
    auto r = co_await net.post<core::PatternData>(
        QStringLiteral("/printer/template/addUserTemplate"), std::move(form), Json::object(), {},
        &core::PatternDataJsonExt::fromServerJson);
    // The saver gets the record as the server returned it, and only after a successful answer with
    // data. It is awaited before returning, so the caller sees the answer once saving is over, and
    // an exception from the saver reaches the caller.
    if (r.success && r.data && saver_) {
        auto save = saver_(*r.data);
        co_await std::move(save);
    }
    co_return r;
}

QCoro::Task<ApiResponse<std::vector<PatternTabModel>>> PatternInfoService::getClassList() {
    auto& net = *net_;
    co_return co_await net.get<std::vector<PatternTabModel>>(
        QStringLiteral("/printer/template/getCategory"),
        listOf<PatternTabModel>(&PatternTabModel::fromJson));
}

QCoro::Task<ApiResponse<NoData>> PatternInfoService::deletePatterns(QStringList cloudIds) {
    auto& net = *net_;
    Json query_ids = Json::object();
    // The ids travel as one comma-separated query value and the body stays empty: "12" and "15"
    // are sent as "12,15".
    query_ids["ids"] = json::toStd(cloudIds.join(QLatin1Char(',')));
    co_return co_await net.post<NoData>(QStringLiteral("/printer/template/deleteUserTemplate"), {},
                                        query_ids, {}, noData());
}

QCoro::Task<ApiResponse<std::vector<KELMaterialTypeItem>>> EditService::getTypeList(
    model::EditType kind) {
    auto& net = *net_;
    // Only border has its own endpoint; any other kind is asked for as material. getList makes the
    // same choice, so a new kind needs a branch in both.
    const QString path = kind == model::EditType::border
                             ? QStringLiteral("/printer/border/getBorderType")
                             : QStringLiteral("/printer/material/getMaterialType");
    co_return co_await net.get<std::vector<KELMaterialTypeItem>>(
        path, listOf<KELMaterialTypeItem>(&KELMaterialTypeItem::fromJson));
}

// The type id goes into the query, while the kind only picks the path. Both endpoints are read
// into the same item model.
QCoro::Task<ApiResponse<std::vector<model::KELMaterialItem>>> EditService::getList(
    model::EditType kind, std::int64_t typeId) {
    auto& net = *net_;
    const QString path = kind == model::EditType::border
                             ? QStringLiteral("/printer/border/getBorderInfo")
                             : QStringLiteral("/printer/material/getMaterial");
    Json query_typeId = Json::object();
    query_typeId["typeId"] = typeId;
    co_return co_await net.get<std::vector<model::KELMaterialItem>>(
        path, listOf<model::KELMaterialItem>(&model::KELMaterialItem::fromJson), query_typeId);
}

QCoro::Task<ApiResponse<std::vector<FontNamePageConfig>>> FontService::getFontTypeList() {
    auto& net = *net_;
    co_return co_await net.get<std::vector<FontNamePageConfig>>(
        QStringLiteral("/printer/font/getFontType"),
        listOf<FontNamePageConfig>(&FontNamePageConfig::fromJson));
}

QCoro::Task<ApiResponse<std::vector<core::FontNameItemData>>> FontService::getFontList(
    std::int64_t typeId) {
    auto& net = *net_;
    Json query = Json::object();
    query["typeId"] = typeId;
    co_return co_await net.get<std::vector<core::FontNameItemData>>(
        QStringLiteral("/printer/font/getFontInfo"),
        listOf<core::FontNameItemData>(&core::FontNameItemData::fromServerJson), query);
}

// The address is passed as a query value and is not fetched here. The answer goes through the same
// reader as the entries of getFontList, so both give the same kind of record.
QCoro::Task<ApiResponse<core::FontNameItemData>> PatternInfoService::getFontInfoByUrl(QString url) {
    auto& net = *net_;
    Json query = Json::object();
    query["url"] = json::toStd(url);
    co_return co_await net.get<core::FontNameItemData>(
        QStringLiteral("/printer/font/getFontInfoByUrl"), &core::FontNameItemData::fromServerJson,
        query);
}

UserFontService& UserFontService::instance() {
    static UserFontService service;
    return service;
}

// Names the stored font list after the signed-in user: user 42 gets "font_user_list_cache_v1_42",
// and without a user the key ends in "default_user". getUserFont and cachedUserFonts must both
// build it here to meet on the same entry.
QString UserFontService::cacheKey() {
    QString user = QStringLiteral("default_user");
    try {
        if (const auto current = core::UserStorageService::getCurrentUser())
            user = QString::number(current->userId);
    } catch (const std::exception&) {
        // a broken stored user counts as the visitor here
    }
    return QStringLiteral("font_user_list_cache_v1_") + user;
}

QCoro::Task<std::optional<std::vector<FontInfoUser>>> UserFontService::getUserFont() {
    auto& net = *net_;
    // Taken before the request: the list belongs to the user who asked, even when another
    // user has signed in by the time it arrives.
    const QString key = cacheKey();
    try {
        auto r = co_await net.get<std::vector<FontInfoUser>>(
            QStringLiteral("/printer/userFont/getUserFont"), &contentServicesReadFontList);
        // Leaves before anything is written, so after a failed request cachedUserFonts still finds
        // the previous list.
        if (!r.success || !r.data) co_return std::nullopt;
        Json list = Json::array();
        for (const auto& f : *r.data) list.push_back(f.toJson());
        // An empty list is stored as "[]", which cachedUserFonts returns as an empty list,
        // distinct from none for a user with nothing stored.
        core::StorageService::instance().setString(key, QString::fromUtf8(json::dump(list)));
        co_return r.data;
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("getUserFont failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

// Reads the list last stored for the user signed in now, without a request. None covers a missing
// entry, text that does not parse and JSON that is not an array; an exception while reading one
// font discards the whole list.
std::optional<std::vector<FontInfoUser>> UserFontService::cachedUserFonts() const {
    try {
        const auto text = core::StorageService::instance().getString(cacheKey());
        if (!text || text->isEmpty()) return std::nullopt;
        const Json list = json::parse(text->toUtf8());
        if (!list.is_array()) return std::nullopt;
        std::vector<FontInfoUser> out;
        for (const Json& e : list) {
            if (e.is_object()) out.push_back(FontInfoUser::fromJson(e));
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// None means the check gave no usable answer, not that the file is unknown to the server.
// needUpload can be relied on only when a result is present, since its initial value is true.
QCoro::Task<std::optional<CheckFontFileResult>> UserFontService::checkFontFile(QString sha256) {
    auto& net = *net_;
    try {
        Json query_sha256 = Json::object();
        query_sha256["sha256"] = json::toStd(sha256);
        // No reader is given, so the data arrives as raw JSON and is turned into the model below,
        // where a non-object becomes none.
        auto r = co_await net.get<Json>(QStringLiteral("/printer/userFont/checkFontFile"), {},
                                        query_sha256);
        if (!r.success) co_return std::nullopt;
        co_return contentServicesReadObject<CheckFontFileResult>(r.data);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Sends the font itself as the form part "file"; addUserFont, by contrast, sends only the hash and
// no bytes.
QCoro::Task<std::optional<FontInfoUser>> UserFontService::uploadFont(QByteArray bytes,
                                                                     QString fileName) {
    auto& net = *net_;
    try {
        core::MultipartForm form;
        form.addFile(QStringLiteral("file"), fileName, bytes);
        auto r = co_await net.post<Json>(QStringLiteral("/printer/userFont/uploadFont"), form);
        if (!r.success) co_return std::nullopt;
        co_return contentServicesReadObject<FontInfoUser>(r.data);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<FontInfoUser>> UserFontService::addUserFont(QString sha256,
                                                                      QString name) {
    auto& net = *net_;
    try {
        Json query{{"sha256", json::toStd(sha256)}};
        // An empty name is left out of the query instead of being sent as an empty value.
        if (!name.isEmpty()) query["name"] = json::toStd(name);
        auto r =
            co_await net.post<Json>(QStringLiteral("/printer/userFont/addUserFont"), {}, query);
        if (!r.success) co_return std::nullopt;
        co_return contentServicesReadObject<FontInfoUser>(r.data);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> UserFontService::deleteUserFont(QList<std::int64_t> ids) {
    auto& net = *net_;
    // Nothing to delete counts as success and costs no request.
    if (ids.isEmpty()) co_return true;
    try {
        Json query_idList = Json::object();
        query_idList["idList"] = json::toStd(joinIds(ids));
        auto r = co_await net.post<NoData>(QStringLiteral("/printer/userFont/deleteUserFont"), {},
                                           query_idList, {}, noData());
        co_return r.success;
    } catch (const std::exception&) {
        co_return false;
    }
}

// Answers true when in doubt: only a definite Disconnected gives false, so unknown, local or
// site-only reachability still lets a request be tried.
bool UserFontService::isConnected() const {
    // instance() is null until a backend is loaded, so loading is tried on first use. A platform
    // without a backend is treated as connected.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return true;
    const auto* info = QNetworkInformation::instance();
    if (!info) return true;
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

ExcelService& ExcelService::instance() {
    static ExcelService service;
    return service;
}

// Expects the files under "records" in an object; other shapes, or an answer without data, give an
// empty list. Exceptions from the request are not caught here.
QCoro::Task<std::vector<ExcelFileModel>> ExcelService::getList() {
    auto& net = *net_;
    auto r = co_await net.get<std::vector<ExcelFileModel>>(
        QStringLiteral("/printer/excel/list"), [](const Json& data) {
            std::vector<ExcelFileModel> out;
            if (!data.is_object()) return out;
            const Json* records = json::readArray(data, "records");
            if (!records) return out;
            for (const Json& e : *records) {
                if (e.is_object()) out.push_back(ExcelFileModel::fromJson(e));
            }
            return out;
        });
    co_return r.data.value_or(std::vector<ExcelFileModel>());
}

QCoro::Task<std::optional<ExcelFileModel>> ExcelService::upload(QString fileName, QString filePath,
                                                                core::CancelToken* cancel) {
    auto& net = *net_;
    Json query_fileName = Json::object();
    query_fileName["fileName"] = json::toStd(fileName);
    auto r = co_await net.uploadFile<ExcelFileModel>(
        filePath, query_fileName,
        [](const Json& data) {
            // Throwing keeps a malformed answer from being read as a file whose optional fields
            // are all unset. The text is translated first.
            if (!data.is_object()) {
                throw std::runtime_error(
                    core::NetworkException::translate(
                        QStringLiteral("Abnormal data returned when uploading Excel"))
                        .toStdString());
            }
            return ExcelFileModel::fromJson(data);
        },
        cancel);
    co_return r.data;
}

// Returns the file's bytes without writing them to disk. Because this is a coroutine, the
// exception for a missing path surfaces when the task is awaited. cancel is a plain pointer and
// must stay valid until then.
QCoro::Task<QByteArray> ExcelService::download(ExcelFileModel file, core::CancelToken* cancel) {
    if (!file.filePath || file.filePath->isEmpty()) {
        throw core::NetworkException(core::NetworkException::failure,
                                     core::NetworkException::translate(QStringLiteral(
                                         "File URL is empty, cannot be downloaded")));
    }
    co_return co_await core::NetworkService::downloadFileWithoutSave(*file.filePath, cancel);
}

QCoro::Task<void> ExcelService::deleteFiles(QList<std::int64_t> ids) {
    auto& net = *net_;
    // The ids form the end of the path, so an empty list would call the delete endpoint with no id
    // at all.
    if (ids.isEmpty()) co_return;
    co_await net.del<NoData>(QStringLiteral("/printer/excel/delete/") + joinIds(ids), {},
                             Json::object(), noData());
}

}  // namespace qm::services
