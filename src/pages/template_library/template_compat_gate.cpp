/*
 * Decides whether a template may be opened, from its compatibility result and the policy's
 * enforcement. Clear cases are answered at once or after a plain message; a prompt case first
 * checks for an app update, then shows a dialog that may offer it. The update runs beside the open
 * dialog and closes it only through a completion callback. Dialogs, toasts, version checks and
 * downloads come in as a set of functions, most of which may be left empty.
 */
#include "pages/template_library/template_compat_gate.h"

#include <QDesktopServices>
#include <QUrl>

#include "compat/sem_ver.h"
#include "editor/files/template_opener.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/template_library/library_services.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::library {

using compat::TemplateCompatGateDecision;
using compat::TemplateCompatLevel;
using compat::TemplateCompatOpenDecision;
using compat::TemplateCompatUpdateAvailability;

namespace {

// These English texts are also the keys given to the translation lookup, so changing a word here
// changes the key.
const QString kTooNew =
    QStringLiteral("This template was saved by a newer version and cannot be opened correctly.");
const QString kDangerUpdate = QStringLiteral(
    "This template contains features that this version does not fully support. Please update "
    "to the latest version to use it.");

}  // namespace

TemplateCompatGateUi TemplateCompatGateUi::program(QWidget* context) {
    TemplateCompatGateUi ui;
    // A guarded pointer, so mounted turns false once the widget is destroyed. With a null context
    // it is false from the start, and a prompt then ends in cancel.
    QPointer<QWidget> ctx(context);
    ui.mounted = [ctx] { return !ctx.isNull(); };
    ui.showLoading = [] { widgets::ZNSmartDialogUtils::showLoading(); };
    ui.dismissLoading = [] { widgets::ZNSmartDialogUtils::dismissLoading(); };
    ui.warningToast = [](const QString& k) { widgets::AppToast::warning(l10n::translate(k)); };
    ui.successToast = [](const QString& k) { widgets::AppToast::success(l10n::translate(k)); };
    ui.checkVersion = LibraryServices::program().checkVersion;
    ui.appVersion = LibraryServices::program().appVersion;
    ui.downloadAndPromptClose = [](QString url, std::function<void()>) -> QCoro::Task<void> {
        // The installer takes over; the gate stays open until the user cancels it.
        if (!QDesktopServices::openUrl(QUrl(url)))
            widgets::AppToast::warning(l10n::translate(QStringLiteral("Download Failed")));
        co_return;
    };
    // Gives 1 when the dialog closes through the update path and 0 for a cancel or a close without
    // a value.
    ui.showGate = [ctx](QString message, bool offerUpdate,
                        TemplateCompatGateUi::UpdateAction onUpdate) -> QCoro::Task<int> {
        widgets::MessageWithConfirmOptions o;
        o.barrierDismissible = false;
        o.showCloseButton = false;
        o.showConfirmButton = offerUpdate;
        o.confirmButtonTitle = l10n::translate(QStringLiteral("Update"));
        o.dialogWidth = 440;
        o.dialogHeight = 200;
        o.onCancel = [](QWidget* dialog, QWidget*) { widgets::DialogRoute::close(dialog, 0); };
        auto confirm = [onUpdate](QWidget* dialog, QWidget*) {
            QPointer<QWidget> d(dialog);
            // With no update action the button closes the dialog at once; otherwise closing is
            // left to the action's callback.
            if (!onUpdate) {
                widgets::DialogRoute::close(dialog, 1);
                return;
            }
            // The dialog may be gone by the time the callback runs, so it is held through a
            // guarded pointer.
            onUpdate([d] {
                if (d) widgets::DialogRoute::close(d, 1);
            });
        };
        auto showing = widgets::PDialog::showMessageWithConfirmDialog(
            ctx.data(), message, confirm, l10n::translate(QStringLiteral("Template Version")), o);
        const QVariant v = co_await std::move(showing);
        co_return v.isValid() ? v.toInt() : 0;
    };
    return ui;
}

// A non-zero update code is enough by itself. With code 0 the versions decide: a latest version of
// 2.3.0 is an update over 2.2.9, and a missing one is not.
bool TemplateCompatGate::hasUpdateOver(const services::VersionCheckResult& result,
                                       const QString& version) {
    if (result.updateCode != 0) return true;
    return result.latestVersion && compat::isVersionGreater(*result.latestVersion, version);
}

TemplateCompatUpdateAvailability TemplateCompatGate::resolveUpdateAvailability(
    const std::optional<services::VersionCheckResult>& result, const QString& appVersion) {
    // A missing result stays apart from "none", because check still offers the update when the
    // answer is unknown.
    if (!result) return TemplateCompatUpdateAvailability::unknown;
    return hasUpdateOver(*result, appVersion) ? TemplateCompatUpdateAvailability::available
                                              : TemplateCompatUpdateAvailability::none;
}

QString TemplateCompatGate::noUpdateMessage(const compat::TemplateCompatResult& result) {
    return editor::TemplateOpener::unsupportedMessage(result);
}

// The callbacks are taken by reference, so the caller must keep them alive until this finishes;
// check does so by awaiting it.
QCoro::Task<TemplateCompatUpdateAvailability> TemplateCompatGate::defaultCheckUpdateAvailability(
    const TemplateCompatGateUi& ui) {
    if (ui.showLoading) ui.showLoading();
    // This value stands if the check throws, so a network failure does not block the prompt.
    TemplateCompatUpdateAvailability a = TemplateCompatUpdateAvailability::unknown;
    try {
        std::optional<services::VersionCheckResult> result;
        if (ui.checkVersion) {
            auto checking = ui.checkVersion();
            result = co_await std::move(checking);
        }
        a = resolveUpdateAvailability(result, ui.appVersion ? ui.appVersion() : QString());
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("version check failed: %1").arg(e.what()));
    }
    // Placed after the try block so that the loading sign also goes away when the check fails.
    if (ui.dismissLoading) ui.dismissLoading();
    co_return a;
}

// Takes its arguments by value, since the dialog's update action starts it without waiting. The
// completion callback is handed only to the download step; the earlier exits do not call it, so
// the dialog stays open for another try or a cancel.
QCoro::Task<void> TemplateCompatGate::runAppUpdate(TemplateCompatGateUi ui,
                                                   std::function<void()> onDone) {
    const auto warn = [&ui] {
        if (ui.warningToast) ui.warningToast(QStringLiteral("Failed to check for updates"));
    };
    try {
        std::optional<services::VersionCheckResult> result;
        if (ui.checkVersion) {
            auto checking = ui.checkVersion();
            result = co_await std::move(checking);
        }
        if (!result) {
            warn();
            co_return;
        }
        if (!hasUpdateOver(*result, ui.appVersion ? ui.appVersion() : QString())) {
            if (ui.successToast) ui.successToast(QStringLiteral("Already the latest version"));
            co_return;
        }
        // A missing address and one made up of blanks are treated alike, as a failed check.
        const QString url = result->downloadUrl.value_or(QString()).trimmed();
        if (url.isEmpty()) {
            warn();
            co_return;
        }
        // The widget may have gone during the version check, and then no download is started.
        if (ui.mounted && !ui.mounted()) co_return;
        if (ui.downloadAndPromptClose) {
            auto downloading = ui.downloadAndPromptClose(url, onDone);
            co_await std::move(downloading);
        }
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("update failed: %1").arg(e.what()));
        if (!ui.mounted || ui.mounted()) warn();
    }
}

QCoro::Task<TemplateCompatOpenDecision> TemplateCompatGate::check(
    std::optional<compat::TemplateCompatResult> result, compat::TemplateOpenPolicy policy,
    TemplateCompatGateUi ui) {
    // No compatibility result means there is nothing to hold against the template.
    if (!result) co_return TemplateCompatOpenDecision::open;
    const auto decision = compat::TemplateCompatDecision::resolve(*result, policy.enforcement());
    switch (decision) {
        case TemplateCompatGateDecision::open:
            co_return TemplateCompatOpenDecision::open;
        case TemplateCompatGateDecision::openReadOnly:
            co_return TemplateCompatOpenDecision::openReadOnly;
        // An update is not offered here, so the version check is skipped and the outcome is cancel
        // however the dialog closes.
        case TemplateCompatGateDecision::unsupported: {
            if (ui.showGate) {
                auto showing = ui.showGate(l10n::translate(kTooNew), false, {});
                co_await std::move(showing);
            }
            co_return TemplateCompatOpenDecision::cancel;
        }
        case TemplateCompatGateDecision::prompt:
            break;
    }
    auto checking = defaultCheckUpdateAvailability(ui);
    const auto availability = co_await std::move(checking);
    // The check was awaited, so the widget is tested again before a dialog is shown over it.
    if (ui.mounted && !ui.mounted()) co_return TemplateCompatOpenDecision::cancel;
    // Only a certain "none" withdraws the offer. An unknown answer at danger level shows the
    // update text with the button, while "none" shows the message made from the result.
    const bool offer = availability != TemplateCompatUpdateAvailability::none;
    const QString message =
        offer ? l10n::translate(result->level == TemplateCompatLevel::danger ? kDangerUpdate
                                                                             : kTooNew)
              : noUpdateMessage(*result);
    if (!ui.showGate) co_return TemplateCompatOpenDecision::cancel;
    // Holds its own copy of the callbacks, which the update may still need after this coroutine
    // has ended.
    TemplateCompatGateUi::UpdateAction onUpdate = [ui](std::function<void()> done) {
        auto onDone = [ui, done] {
            if (!ui.mounted || ui.mounted()) done();
        };
        auto running = runAppUpdate(ui, onDone);
        Q_UNUSED(running);
    };
    auto showing = ui.showGate(message, offer, onUpdate);
    const int closed = co_await std::move(showing);
    // Any value other than 1 counts as a cancel, and neither outcome opens the template.
    co_return closed == 1 ? TemplateCompatOpenDecision::update : TemplateCompatOpenDecision::cancel;
}

}  // namespace qm::library
