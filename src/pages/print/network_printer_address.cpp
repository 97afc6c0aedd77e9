#include "pages/print/network_printer_address.h"

#include <QHostAddress>
#include <QRegularExpression>

#include "l10n/translate_keys.h"

namespace qm::pages {

namespace {

// A host name of letters, digits, hyphens and dots, each label 1 to 63 characters.
bool isHostName(const QString& host) {
    // Digits and dots alone are an IPv4 address or nothing.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    if (numeric.match(host).hasMatch()) return false;
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(host).hasMatch();
}

}  // namespace

std::variant<rj::models::PrinterDeviceModel, QString> NetworkPrinterAddress::parse(
    const QString& hostText, const QString& portText, rj::models::PrinterInfoTemplatePtr model) {
    const QString host = hostText.trimmed();
    if (host.isEmpty())
        return l10n::translate(QStringLiteral("Please enter the printer's address"));
    QHostAddress ip;
    if (!ip.setAddress(host) && !isHostName(host)) {
        return l10n::translate(
            QStringLiteral("The address is not a valid IP address or host name"));
    }
    int port = kDefaultPort;
    if (!portText.trimmed().isEmpty()) {
        bool ok = false;
        port = portText.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            return l10n::translate(QStringLiteral("The port must be a number from 1 to 65535"));
        }
    }
    if (!model) return l10n::translate(QStringLiteral("Please choose the printer model"));
    rj::models::PrinterDeviceModel device(std::move(model), {rj::enums::ConnectType::socket});
    rj::models::SocketDeviceModel s;
    s.host = host;
    s.port = port;
    device.socketDeviceModel = s;
    return device;
}

}  // namespace qm::pages
