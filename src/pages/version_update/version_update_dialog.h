#pragma once
// The update dialogs: the prompt (Cancel, Download) and the forced one (Download only, no way
// to close it). "Download" hands the address to the system browser; the program itself never
// fetches or runs an installer, since nothing it could fetch comes with a way to check it.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/info_services.h"

namespace qm::pages {

class VersionUpdateDialog {
public:
    // Opens an address outside the program; true when that worked.
    using UrlOpener = std::function<bool(const QUrl&)>;
    // Empty: the system's default handler.
    static void setUrlOpener(UrlOpener opener);

    // The address as it may be opened: https only (also http while talking to the test
    // server); none for anything blank, relative or of another scheme.
    static std::optional<QUrl> downloadAddress(const QString& text);
    // Opens the download address; false when it is refused or the system could not open it.
    static bool openDownloadUrl(const QString& text);

    // Completes when the prompt closes; the forced dialog never does.
    static QCoro::Task<void> show(QWidget* context, QString downloadUrl, bool forced,
                                  QString message);

    // Opens the address, waits for the window to become active again, checks again and, when
    // an update over the running version is still there, runs beforePrompt and asks the user
    // to close the program. Its "Exit" runs the main window's close flow without the exit
    // question.
    static QCoro::Task<void> downloadAndPromptClose(QWidget* context, QString downloadUrl,
                                                    std::function<void()> beforePrompt,
                                                    services::VersionUpdateService& service);
};

}  // namespace qm::pages
