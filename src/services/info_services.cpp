/*
 * Sends feedback, device, connection and print logs, and version checks to the cloud, and fetches
 * the printer-model templates. Each method builds what it sends from its arguments and
 * GlobalParams, passes it to the NetworkService its object was constructed with, and returns the
 * awaited answer. The feedback and log calls convert their answers with noData, so nothing in the
 * answer's data is kept. Device details for the device log come from one replaceable source shared
 * by all ServerLogService objects; when it yields nothing, no request goes out.
 */
#include "services/info_services.h"

#include "core/settings/global_params.h"
#include "foundation/platform/device_package_info.h"
#include "services/service_support.h"

namespace qm::services {

namespace {

using core::ApiResponse;
using core::NoData;

// A missing value becomes JSON null, so its key still appears in the body. An empty string that is
// present does not count as missing and goes through json::str like other text.
Json infoServicesOptText(const std::optional<QString>& s) {
    return s ? json::str(*s) : Json();
}

// Adapts the platform's description to DeviceInfo: deviceModel is carried as productName, which
// uploadDeviceLog then sends under the key phoneModel.
QCoro::Task<std::optional<ServerLogService::DeviceInfo>> infoServicesPlatformDeviceInfo() {
    const std::optional<DeviceInfoModel> device = co_await DeviceInfoUtil::getDeviceInfo();
    if (!device) co_return std::nullopt;
    co_return ServerLogService::DeviceInfo{device->deviceModel, device->systemVersion};
}

// Returns a reference so that setDeviceInfoSource can assign through it and uploadDeviceLog can
// call what it holds. The static starts with the platform reader and keeps a replacement until the
// next assignment.
std::function<QCoro::Task<std::optional<ServerLogService::DeviceInfo>>()>&
infoServicesDeviceInfoSource() {
    static std::function<QCoro::Task<std::optional<ServerLogService::DeviceInfo>>()> s =
        infoServicesPlatformDeviceInfo;
    return s;
}

}  // namespace

QCoro::Task<ApiResponse<NoData>> FeedbackService::recordFeedBack(QString contactWay,
                                                                 QString content,
                                                                 QList<QByteArray> pictures,
                                                                 QString orderNum,
                                                                 QString systemVersion) {
    auto& net = *net_;
    core::MultipartForm form;
    // phoneModel carries the system type from GlobalParams here, while uploadDeviceLog sends the
    // device's product name under the same key.
    form.addText(QStringLiteral("content"), content)
        .addText(QStringLiteral("contactWay"), contactWay)
        .addText(QStringLiteral("phoneModel"), core::GlobalParams::systemType())
        .addText(QStringLiteral("systemVersion"), systemVersion)
        .addText(QStringLiteral("orderNum"), orderNum)
        .addText(QStringLiteral("uuid"), core::GlobalParams::uuid());
    // The pictures share one field name and differ by file name, numbered from 0: two pictures go
    // out as feedback_image_0.png and feedback_image_1.png. The bytes are attached as given and
    // labelled image/png without conversion here. An empty list leaves a form of text fields only.
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        form.appendFile(QStringLiteral("feedBackFiles"),
                        QStringLiteral("feedback_image_%1.png").arg(i), pictures[i], "image/png");
    }
    co_return co_await net.post<NoData>(QStringLiteral("/printer/feedBack/recordFeedBack"), form,
                                        Json::object(), {}, noData());
}

// Connection logs send this text as it stands; print logs put "win-" before it, so USB becomes
// "win-usb" there.
QString serverLogConnectTypeText(ServerLogPrinterConnectType type) {
    return type == ServerLogPrinterConnectType::USB ? QStringLiteral("usb") : QStringLiteral("ble");
}

// These texts are data for the cloud, so they do not follow the program's language. Code 3 has no
// case and gives none, which uploadPrintLog sends as a null paperType.
std::optional<QString> printLogPaperTypeText(int code) {
    switch (code) {
        case 0:
            return QStringLiteral("间隙纸");
        case 2:
            return QStringLiteral("连续纸");
        case 1:
            return QStringLiteral("黑标纸");
        case 4:
            return QStringLiteral("纹身纸");
        default:
            return std::nullopt;
    }
}

void ServerLogService::setDeviceInfoSource(
    std::function<QCoro::Task<std::optional<DeviceInfo>>()> source) {
    // An empty function restores the platform reader, so the stored source stays callable and
    // uploadDeviceLog can invoke it without a check.
    infoServicesDeviceInfoSource() = source ? std::move(source) : infoServicesPlatformDeviceInfo;
}

QCoro::Task<std::optional<ApiResponse<NoData>>> ServerLogService::uploadDeviceLog() {
    auto& net = *net_;
    // The uuid of the user at the call, not of whoever is signed in once the device is read.
    const QString uuid = core::GlobalParams::uuid();
    // The first pair of parentheses fetches the stored source, the second runs it.
    const std::optional<DeviceInfo> info = co_await infoServicesDeviceInfoSource()();
    if (!info) co_return std::nullopt;
    const Json body{{"uuid", json::toStd(uuid)},
                    {"phoneModel", json::toStd(info->productName)},
                    {"systemVersion", json::toStd(info->systemVersion)}};
    co_return co_await net.post<NoData>(QStringLiteral("/printerAuth/user/recordUserLog"), body,
                                        Json::object(), {}, noData());
}

QCoro::Task<ApiResponse<NoData>> ServerLogService::uploadPrinterConnectLog(
    QString deviceAddress, ServerLogPrinterConnectType connectType,
    std::optional<QString> customerName, std::optional<QString> firmwareVersion,
    std::optional<QString> printerName, std::optional<QString> serialNumber) {
    auto& net = *net_;
    // Unlike deviceAddress, the four optional texts may be absent and then go out as null. The
    // position keys are constant nulls, kept in the body.
    const Json body{{"uuid", json::toStd(core::GlobalParams::uuid())},
                    {"customerName", infoServicesOptText(customerName)},
                    {"printerName", infoServicesOptText(printerName)},
                    {"bluetoothAddress", json::toStd(deviceAddress)},
                    {"firmwareVersion", infoServicesOptText(firmwareVersion)},
                    {"sn", infoServicesOptText(serialNumber)},
                    {"longitude", nullptr},
                    {"latitude", nullptr},
                    {"connectType", json::toStd(serverLogConnectTypeText(connectType))}};
    co_return co_await net.post<NoData>(QStringLiteral("/printer/record/linkedRecord"), body,
                                        Json::object(), {}, noData());
}

QCoro::Task<ApiResponse<NoData>> ServerLogService::uploadPrintLog(
    int canvasTypeId, ServerLogPrinterConnectType connectType, int copies,
    std::optional<QString> customerName, int pageNum, double height, double width,
    int paperTypeCode, std::optional<QString> printerName) {
    auto& net = *net_;
    // For example, paper type code 2 over BLE gives paperType "连续纸" and connectType "win-ble". The
    // position, printEntry and templateId are constant nulls.
    const Json body{{"uuid", json::toStd(core::GlobalParams::uuid())},
                    {"customerName", infoServicesOptText(customerName)},
                    {"longitude", nullptr},
                    {"latitude", nullptr},
                    {"printEntry", nullptr},
                    {"width", json::real(width)},
                    {"height", json::real(height)},
                    {"canvasTypeId", canvasTypeId},
                    {"paperType", infoServicesOptText(printLogPaperTypeText(paperTypeCode))},
                    {"pageNum", pageNum},
                    {"copies", copies},
                    {"templateId", nullptr},
                    {"printerName", infoServicesOptText(printerName)},
                    {"connectType",
                     json::toStd(QStringLiteral("win-") + serverLogConnectTypeText(connectType))}};
    co_return co_await net.post<NoData>(QStringLiteral("/printer/record/printRecord"), body,
                                        Json::object(), {}, noData());
}

QCoro::Task<ApiResponse<VersionCheckResult>> VersionUpdateService::checkVersion() {
    auto& net = *net_;
    // The body argument is left empty, so no version number is passed from here.
    co_return co_await net.post<VersionCheckResult>(
        QStringLiteral("/printerAuth/version/checkVersion"), {}, Json::object(), {},
        &VersionCheckResult::fromJson);
}

QCoro::Task<ApiResponse<std::vector<Json>>> PrinterConfigService::getPrinterTemplatesList() {
    auto& net = *net_;
    co_return co_await net.get<std::vector<Json>>(QStringLiteral("/printer/printerConfig/list"),
                                                  listOf<Json>([](const Json& e) {
                                                      // This runs inside listOf's loop, so one wrong
                                                      // element discards the whole list: an object
                                                      // followed by a number throws at the number, and the
                                                      // object already read is not returned. An empty list
                                                      // gives an empty vector.
                                                      if (!e.is_object())
                                                          throw JsonTypeError("data", "an object");
                                                      return e;
                                                  }));
}

}  // namespace qm::services
