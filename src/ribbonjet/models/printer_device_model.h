#pragma once
// One discovered or connected printer: its model's template, the links it was found on and
// the record of each transport that found it.

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "foundation/json.h"
#include "ribbonjet/enums/connect_type.h"
#include "ribbonjet/models/base_printer_info_template.h"
#include "ribbonjet/models/devices/bluetooth_device_model.h"
#include "ribbonjet/models/devices/ipp_device_model.h"
#include "ribbonjet/models/devices/mac_libusb_device_model.h"
#include "ribbonjet/models/devices/socket_device_model.h"
#include "ribbonjet/models/devices/win_usb_device_model.h"
#include "ribbonjet/models/printer_icon_utils.h"

namespace rj::models {

class PrinterDeviceModel {
public:
    // std::invalid_argument when the template is null: every record has one.
    PrinterDeviceModel(PrinterInfoTemplatePtr printerInfoTemplate,
                       std::vector<enums::ConnectType> availableConnectTypes);

    const BasePrinterInfoTemplate& printerInfoTemplate() const { return *template_; }
    const PrinterInfoTemplatePtr& printerInfoTemplatePtr() const { return template_; }
    // The connection object moves a printer to the model it reports; std::invalid_argument
    // for null.
    void setPrinterInfoTemplate(PrinterInfoTemplatePtr t);

    // The first entry chooses the link a connect uses.
    std::vector<enums::ConnectType> availableConnectTypes;
    std::vector<BluetoothDeviceModel> bluetoothDeviceModels;  // only the first is used
    std::optional<IppDeviceModel> ippDeviceModel;
    std::optional<WinUsbDeviceModel> winUsbDeviceModel;
    std::optional<MacLibusbDeviceModel> macLibusbDeviceModel;
    std::optional<SocketDeviceModel> socketDeviceModel;

    // Identity, address and name come from one transport record, chosen by a fixed priority
    // of links (Bluetooth, access point, Windows USB, libusb, socket), whatever the order of
    // availableConnectTypes.
    QString deviceUniqueId() const;
    QString deviceAddress() const;
    std::optional<QString> deviceName() const;

    // An access-point printer reached over Bluetooth whose network is still to be set up.
    bool needConfigNetwork() const;
    // The head's width in millimetres, to two decimals.
    double maxPaperWidthInMM() const;
    SdkAssetImage printerLocalIconProvider() const;

    // The same printer found twice is one record.
    bool operator==(const PrinterDeviceModel& o) const {
        return deviceAddress() == o.deviceAddress();
    }
    std::size_t hash() const;

    qm::Json toJson() const;
    QString toString() const;

private:
    enum class Source { bluetooth, wifiAp, winUsb, macLibusb, socket, none };
    Source source() const;

    PrinterInfoTemplatePtr template_;
};

}  // namespace rj::models
