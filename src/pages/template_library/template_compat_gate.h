#pragma once
// The user-facing half of the format gate: the document model's decision turned into the
// "Template Version" dialog, an update offer and a final answer. Only open and openReadOnly
// let a template open.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "compat/template_compat_decision.h"
#include "compat/template_compat_types.h"
#include "services/cloud_models.h"

class QWidget;

namespace qm::library {

struct TemplateCompatGateUi {
    // Shows the gate dialog; runs onUpdate (with a closer that closes it with 1) for "Update"
    // and leaves the dialog open; completes with the value it closed with (0 for "Cancel").
    using UpdateAction = std::function<void(std::function<void()> onDone)>;
    std::function<QCoro::Task<int>(QString message, bool offerUpdate, UpdateAction onUpdate)>
        showGate;
    std::function<void()> showLoading;
    std::function<void()> dismissLoading;
    // Catalogue keys.
    std::function<void(const QString&)> warningToast;
    std::function<void(const QString&)> successToast;
    // Opens the download and, once the program is back and up to date, calls onDone.
    std::function<QCoro::Task<void>(QString url, std::function<void()> onDone)>
        downloadAndPromptClose;
    // Whether the view that asked still exists.
    std::function<bool()> mounted;
    // The version service (none: the check failed) and the running version.
    std::function<QCoro::Task<std::optional<services::VersionCheckResult>>()> checkVersion;
    std::function<QString()> appVersion;

    // The program's dialog, overlay and toasts over the context.
    static TemplateCompatGateUi program(QWidget* context);
};

class TemplateCompatGate {
public:
    static QCoro::Task<compat::TemplateCompatOpenDecision> check(
        std::optional<compat::TemplateCompatResult> result, compat::TemplateOpenPolicy policy,
        TemplateCompatGateUi ui);
    static compat::TemplateCompatUpdateAvailability resolveUpdateAvailability(
        const std::optional<services::VersionCheckResult>& result, const QString& appVersion);
    // The update code is not 0, or the newest version is greater.
    static bool hasUpdateOver(const services::VersionCheckResult& result, const QString& version);
    // The message when no update can open the document, by its writer.
    static QString noUpdateMessage(const compat::TemplateCompatResult& result);

private:
    static QCoro::Task<compat::TemplateCompatUpdateAvailability> defaultCheckUpdateAvailability(
        const TemplateCompatGateUi& ui);
    static QCoro::Task<void> runAppUpdate(TemplateCompatGateUi ui, std::function<void()> onDone);
};

}  // namespace qm::library
