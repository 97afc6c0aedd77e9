/*
 * Typed getters and setters over the key-value store, which turn units, JSON records, flags and
 * texts into what Storage can hold under the keys of StorageConstants. The setters of
 * AppSettingStorageService return the store's result, while those of AppConfigStorageService drop
 * it. The PDF tutorial flag and the new version marker also have an in-memory observable: it is
 * filled from the store on first use, and their setters write the store first and then the
 * observable.
 */
#include "core/settings/app_setting_storage_service.h"

#include "core/settings/global_params.h"
#include "core/settings/storage_constants.h"
#include "core/settings/storage_service.h"

namespace qm::core {

namespace K = StorageConstants;

// The unit is kept as the decimal text of its unitCode, so fromString must keep accepting those
// codes; a missing key is read as code 1.
SupportedUnit AppSettingStorageService::getCurrentUnit() {
    return SupportedUnitExt::fromString(
        Storage::getString(K::globalUnit).value_or(QStringLiteral("1")));
}

bool AppSettingStorageService::setCurrentUnit(SupportedUnit unit) {
    return Storage::setString(K::globalUnit, QString::number(unitCode(unit)));
}

std::optional<QString> AppSettingStorageService::getCurrentLanguageCode() {
    return Storage::getString(K::currentLanguageCode);
}

bool AppSettingStorageService::setCurrentLanguageCode(const QString& code) {
    return Storage::setString(K::currentLanguageCode, code);
}

std::optional<QString> AppSettingStorageService::getDeviceUdid() {
    return Storage::getString(K::deviceUdid);
}

bool AppSettingStorageService::setDeviceUdid(const QString& udid) {
    return Storage::setString(K::deviceUdid, udid);
}

// Only a missing key gives none. The parse stands outside a try block, so bad text ends in an
// exception here, where the printer list below falls back to empty.
std::optional<PrintPreviewSettingModel> AppSettingStorageService::getPrintPreviewSetting() {
    const auto text = Storage::getString(K::printPreviewSetting);
    if (!text) return std::nullopt;
    return PrintPreviewSettingModel::fromJson(json::parse(text->toUtf8()));
}

bool AppSettingStorageService::setPrintPreviewSetting(const PrintPreviewSettingModel& setting) {
    return Storage::setString(K::printPreviewSetting,
                              QString::fromUtf8(json::dump(setting.toJson())));
}

std::vector<rj::models::SocketDeviceModel> AppSettingStorageService::getAddedNetworkPrinters() {
    std::vector<rj::models::SocketDeviceModel> out;
    const auto text = Storage::getString(K::addedNetworkPrinters);
    if (!text) return out;
    Json list;
    try {
        list = json::parse(text->toUtf8());
    } catch (const std::exception&) {
        return out;
    }
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (auto s = rj::models::SocketDeviceModel::fromJson(item)) out.push_back(*s);
    }
    return out;
}

// Replaces the whole stored list. Entries that the getter skipped as unreadable are therefore gone
// once its result is saved back.
bool AppSettingStorageService::setAddedNetworkPrinters(
    const std::vector<rj::models::SocketDeviceModel>& printers) {
    Json list = Json::array();
    for (const auto& p : printers) list.push_back(p.toJson());
    return Storage::setString(K::addedNetworkPrinters, QString::fromUtf8(json::dump(list)));
}

bool AppSettingStorageService::getPrintWideReminderSetting() {
    return Storage::getBool(K::globalPrintWideReminder).value_or(true);
}

bool AppSettingStorageService::setPrintWideReminderSetting(bool remind) {
    return Storage::setBool(K::globalPrintWideReminder, remind);
}

bool AppSettingStorageService::setPdfTutorialEnabledSetting(bool enabled) {
    // The key is stored inverted, so a missing one, read as false, means enabled: enabled=true
    // stores false, enabled=false stores true.
    const bool ok = Storage::setBool(K::pdfTutorial, !enabled);
    pdfTutorialEnabledNotifier().setValue(enabled);
    return ok;
}

ObservableValue<bool>& AppSettingStorageService::pdfTutorialEnabledNotifier() {
    static ObservableValue<bool> n(!Storage::getBool(K::pdfTutorial).value_or(false));
    return n;
}

std::optional<QString> AppSettingStorageService::getNewVersionNotify() {
    const auto text = Storage::getString(K::newVersionNotify);
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

bool AppSettingStorageService::setNewVersionNotify(const std::optional<QString>& version) {
    // Absent and blank both become the empty text here: "  " removes the key just as none does,
    // while " 2.1 " is stored as "2.1".
    const QString t = version ? version->trimmed() : QString();
    const bool ok = t.isEmpty() ? Storage::remove(K::newVersionNotify)
                                : Storage::setString(K::newVersionNotify, t);
    newVersionNotifier().setValue(t.isEmpty() ? std::nullopt : std::optional<QString>(t));
    return ok;
}

// Needs GlobalParams::init() to have finished: before that the version is empty, which would
// remove the marker instead of setting it.
bool AppSettingStorageService::markNewVersionFound() {
    return setNewVersionNotify(GlobalParams::appversion());
}

ObservableValue<std::optional<QString>>& AppSettingStorageService::newVersionNotifier() {
    // Read from the store once, on the first call; a later change to the key that bypasses the
    // setter does not show here.
    static ObservableValue<std::optional<QString>> n(getNewVersionNotify());
    return n;
}

std::optional<QString> AppSettingStorageService::getMaterialOrBorderLastTypeId(
    model::EditType type) {
    return Storage::getString(K::materialOrBorderLastTypeIdKey(type));
}

bool AppSettingStorageService::setMaterialOrBorderLastTypeId(model::EditType type,
                                                             const QString& categoryId) {
    return Storage::setString(K::materialOrBorderLastTypeIdKey(type), categoryId);
}

namespace {
// Removing the key makes the getters return none again, which a stored empty text would not do.
void setOrRemove(const QString& key, const std::optional<QString>& value) {
    if (value) {
        Storage::setString(key, *value);
    } else {
        Storage::remove(key);
    }
}
}  // namespace

std::optional<QString> AppConfigStorageService::getUploadedDeviceInfoUdid() {
    return Storage::getString(K::uploadedDeviceInfoUdid);
}

void AppConfigStorageService::setUploadedDeviceInfoUdid(const std::optional<QString>& udid) {
    setOrRemove(K::uploadedDeviceInfoUdid, udid);
}

std::optional<QString> AppConfigStorageService::getLastJudgeNewAccountResultUUID() {
    return Storage::getString(K::judgeNewAccountResult);
}

void AppConfigStorageService::setLastJudgeNewAccountResultUUID(const std::optional<QString>& uuid) {
    setOrRemove(K::judgeNewAccountResult, uuid);
}

}  // namespace qm::core
