#pragma once
// Feedback, the logs the program reports, the version check and the cloud's printer-model
// templates.

#include <QByteArray>
#include <QList>
#include <optional>

#include "core/http/network_service.h"
#include "services/cloud_models.h"

namespace qm::services {

class FeedbackService {
public:
    explicit FeedbackService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}
    QCoro::Task<core::ApiResponse<core::NoData>> recordFeedBack(QString contactWay, QString content,
                                                                QList<QByteArray> pictures,
                                                                QString orderNum,
                                                                QString systemVersion);

private:
    core::NetworkService* net_;
};

enum class ServerLogPrinterConnectType { USB, BLE };
QString serverLogConnectTypeText(ServerLogPrinterConnectType type);
// The print log's text of a paper type, by the paper type's stored code (gap 0, black mark 1,
// no gap 2, tattoo 4); none for another code.
std::optional<QString> printLogPaperTypeText(int paperTypeCode);

class ServerLogService {
public:
    explicit ServerLogService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}

    struct DeviceInfo {
        QString productName;
        QString systemVersion;
    };
    // Where the device description comes from; none when the platform gives none.
    static void setDeviceInfoSource(std::function<QCoro::Task<std::optional<DeviceInfo>>()> source);

    // None without a request when no device information is available.
    QCoro::Task<std::optional<core::ApiResponse<core::NoData>>> uploadDeviceLog();
    QCoro::Task<core::ApiResponse<core::NoData>> uploadPrinterConnectLog(
        QString deviceAddress, ServerLogPrinterConnectType connectType,
        std::optional<QString> customerName, std::optional<QString> firmwareVersion,
        std::optional<QString> printerName, std::optional<QString> serialNumber);
    QCoro::Task<core::ApiResponse<core::NoData>> uploadPrintLog(
        int canvasTypeId, ServerLogPrinterConnectType connectType, int copies,
        std::optional<QString> customerName, int pageNum, double height, double width,
        int paperTypeCode, std::optional<QString> printerName);

private:
    core::NetworkService* net_;
};

class VersionUpdateService {
public:
    explicit VersionUpdateService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}
    // Any non-null data is read as the result (a non-object gives update code 0).
    QCoro::Task<core::ApiResponse<VersionCheckResult>> checkVersion();

private:
    core::NetworkService* net_;
};

class PrinterConfigService {
public:
    explicit PrinterConfigService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}
    // The cloud's printer-model templates, one JSON object each; data that is not a list of
    // objects fails the call.
    QCoro::Task<core::ApiResponse<std::vector<Json>>> getPrinterTemplatesList();

private:
    core::NetworkService* net_;
};

}  // namespace qm::services
