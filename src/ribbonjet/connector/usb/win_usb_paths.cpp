/*
 * Reads fixed positions out of Windows USB interface paths, recognises names that say nothing
 * about a printer, and folds the entries of one composite device into one. The functions share no
 * state and work on Qt strings alone. Only dedupByBaseSymbolic builds on a helper, score, to
 * choose between entries with the same base path.
 */
#include "ribbonjet/connector/usb/win_usb_paths.h"

#include <QRegularExpression>
#include <map>

namespace rj::connector::WinUsbPaths {

QString extractKey(const QString& path, const QString& key) {
    const qsizetype at = path.toUpper().indexOf(key.toUpper() + QLatin1Char('_'));
    if (at < 0) return {};
    // With key "VID", "usb#vid_1a2b&pid_0001#" matches at 4, so the id starts at 4 + 3 + 1 = 8 and
    // "1a2b" comes back.
    return path.mid(at + key.size() + 1, 4);
}

QString extractUsbAddress(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('#'));
    return parts.size() >= 4 ? parts[2] : QString();
}

bool isGenericUsbPrintingName(const QString& name) {
    const QString n = name.trimmed().toLower();
    return n.isEmpty() || n == QStringLiteral("usb 打印支持") ||
           n == QStringLiteral("usb printing support");
}

QString sanitizeContainerId(const QString& raw) {
    QString s = raw.trimmed();
    if (s.size() > 1 && s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}'))) {
        s = s.mid(1, s.size() - 2);
    }
    return s;
}

namespace {

// A real name outweighs the rest: without "&MI_00" it scores 3, a generic name with it only 2.
int score(const models::WinUSBPrinterDevice& d) {
    int s = d.name.isEmpty() ? 0 : 1;
    const QString lower = d.name.toLower();
    if (!lower.isEmpty() && lower != QStringLiteral("usb 打印支持") &&
        lower != QStringLiteral("usb printing support")) {
        s += 2;
    }
    if (d.symbolic.toUpper().contains(QLatin1String("&MI_00"))) s += 1;
    return s;
}

}  // namespace

std::vector<models::WinUSBPrinterDevice> dedupByBaseSymbolic(
    const std::vector<models::WinUSBPrinterDevice>& entries) {
    static const QRegularExpression mi(QStringLiteral("&MI_[0-9A-F]{2}"));
    // The map sorts by key, so the order of first appearance is kept here.
    std::vector<QString> order;
    std::map<QString, models::WinUSBPrinterDevice> best;
    for (const models::WinUSBPrinterDevice& e : entries) {
        const QString key = e.symbolic.toUpper().remove(mi);
        const auto it = best.find(key);
        if (it == best.end()) {
            order.push_back(key);
            best.emplace(key, e);
        } else if (score(e) > score(it->second)) {
            it->second = e;
        }
    }
    std::vector<models::WinUSBPrinterDevice> out;
    for (const QString& k : order) out.push_back(best.at(k));
    return out;
}

}  // namespace rj::connector::WinUsbPaths
