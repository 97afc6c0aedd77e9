#pragma once
// Keys of the settings store.

#include <QString>

#include "element_model/items/edit_type.h"

namespace qm::core::StorageConstants {

inline const QString currentUser = QStringLiteral("CurrentUser");
// Kept in the secret store, never in the settings file.
inline const QString lastUserToken = QStringLiteral("LastUserToken");
// Secrets whose removal has not reached the keyring yet; finished at the next start.
inline const QString pendingSecretRemovals = QStringLiteral("PendingSecretRemovals");
inline const QString deviceUdid = QStringLiteral("DeviceUdid");
inline const QString currentLanguageCode = QStringLiteral("CurrentLanguageCode");
inline const QString globalUnit = QStringLiteral("GlobalUnit");
inline const QString printPreviewSetting = QStringLiteral("PrintPreviewSetting");
// The network printers added by address: a JSON list of socket records.
inline const QString addedNetworkPrinters = QStringLiteral("AddedNetworkPrinters");
inline const QString globalPrintWideReminder = QStringLiteral("GlobalPrintWideReminder");
inline const QString pdfTutorial = QStringLiteral("PdfTutorial");
inline const QString newVersionNotify = QStringLiteral("NewVersionNotify");
inline const QString uploadedDeviceInfoUdid = QStringLiteral("UploadedDeviceInfoUdid");
inline const QString judgeNewAccountResult = QStringLiteral("JudgeNewAccountResult");
inline const QString fontUserListCachePrefix = QStringLiteral("font_user_list_cache_v1_");
inline const QString debugSwitchPrefix = QStringLiteral("vantage.");

// "MaterialOrBorderLastTypeId_" followed by the kind's integer code.
inline QString materialOrBorderLastTypeIdKey(model::EditType type) {
    return QStringLiteral("MaterialOrBorderLastTypeId_") +
           QString::number(model::editTypeCode(type));
}

}  // namespace qm::core::StorageConstants
