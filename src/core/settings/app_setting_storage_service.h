#pragma once
// User-facing settings and markers kept in the settings store.

#include <QString>
#include <optional>
#include <vector>

#include "core/records/print_preview_setting_model.h"
#include "core/settings/observable_value.h"
#include "core/settings/supported_unit.h"
#include "element_model/items/edit_type.h"
#include "ribbonjet/models/devices/socket_device_model.h"

namespace qm::core::AppSettingStorageService {

// "GlobalUnit"; millimetres when missing.
SupportedUnit getCurrentUnit();
bool setCurrentUnit(SupportedUnit unit);

std::optional<QString> getCurrentLanguageCode();
bool setCurrentLanguageCode(const QString& code);

std::optional<QString> getDeviceUdid();
bool setDeviceUdid(const QString& udid);

// Throws when the stored text is not a print-preview setting.
std::optional<PrintPreviewSettingModel> getPrintPreviewSetting();
bool setPrintPreviewSetting(const PrintPreviewSettingModel& setting);

// The network printers the user added by address, in the order added; entries that do not
// read as a socket record are left out, and an unreadable list reads as empty.
std::vector<rj::models::SocketDeviceModel> getAddedNetworkPrinters();
bool setAddedNetworkPrinters(const std::vector<rj::models::SocketDeviceModel>& printers);

// True when missing.
bool getPrintWideReminderSetting();
bool setPrintWideReminderSetting(bool remind);

// "PdfTutorial" holds the negation of enabled.
bool setPdfTutorialEnabledSetting(bool enabled);
ObservableValue<bool>& pdfTutorialEnabledNotifier();

// Trimmed; none when missing or blank.
std::optional<QString> getNewVersionNotify();
// A missing or blank text removes the marker.
bool setNewVersionNotify(const std::optional<QString>& version);
// Marks the running application version.
bool markNewVersionFound();
ObservableValue<std::optional<QString>>& newVersionNotifier();

std::optional<QString> getMaterialOrBorderLastTypeId(model::EditType type);
bool setMaterialOrBorderLastTypeId(model::EditType type, const QString& categoryId);

}  // namespace qm::core::AppSettingStorageService

namespace qm::core::AppConfigStorageService {

std::optional<QString> getUploadedDeviceInfoUdid();
// None removes the key; any text, also an empty one, is stored as it is.
void setUploadedDeviceInfoUdid(const std::optional<QString>& udid);
std::optional<QString> getLastJudgeNewAccountResultUUID();
void setLastJudgeNewAccountResultUUID(const std::optional<QString>& uuid);

}  // namespace qm::core::AppConfigStorageService
