#include "editor/files/template_opener.h"

#include "compat/template_compat.h"
#include "compat/template_policies.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"

namespace qm::editor {

using compat::TemplateCompatGateDecision;
using compat::TemplateCompatOpenDecision;

QString TemplateOpener::unsupportedMessage(const compat::TemplateCompatResult& result) {
    const auto writer = compat::TemplateWriterAppJson::fromValue(
        result.writerApp ? Json(result.writerApp->toStdString()) : Json());
    const QString mobile = l10n::translate(QStringLiteral("mobile app"));
    const QString pc = l10n::translate(QStringLiteral("PC app"));
    switch (writer) {
        case compat::TemplateWriterApp::label:
            return l10n::fillPlaceholders(
                l10n::translate(QStringLiteral(
                    "This template was saved by a newer version of the %s. It cannot "
                    "be opened here yet. You can view it in the latest %s, or wait "
                    "for the %s to update before opening it.")),
                {mobile, mobile, pc});
        case compat::TemplateWriterApp::labelPc:
            return l10n::fillPlaceholders(
                l10n::translate(QStringLiteral(
                    "This template was saved by a newer version of the %s. It cannot "
                    "be opened here yet. Please wait for the %s to release a new "
                    "version before opening it.")),
                {pc, pc});
        default:
            return l10n::translate(QStringLiteral(
                "This template was saved by a newer version. It cannot be opened here yet. View "
                "it in the latest version of the client that saved it, or wait for this app to "
                "update."));
    }
}

QCoro::Task<TemplateOpenOutcome> TemplateOpener::openBytes(QByteArray bytes,
                                                           core::PatternData record,
                                                           EnterEditType enterType,
                                                           compat::TemplateOpenPolicy policy,
                                                           TemplateOpenUi ui) {
    const auto unreadable = [&ui] {
        if (ui.errorToast) ui.errorToast(QStringLiteral("Data Error"));
        return TemplateOpenOutcome::unreadable;
    };
    Json raw;
    try {
        raw = json::parse(bytes);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template does not read: %1").arg(e.what()));
        co_return unreadable();
    }
    const auto result = compat::TemplateCompat::inspect(raw, compat::pcInspectPolicy());
    const auto gate = compat::TemplateCompatDecision::resolve(result, policy.enforcement());
    if (gate == TemplateCompatGateDecision::unsupported) {
        if (ui.refuse) ui.refuse(unsupportedMessage(result));
        co_return TemplateOpenOutcome::unsupported;
    }
    bool readOnly = gate == TemplateCompatGateDecision::openReadOnly;
    if (gate == TemplateCompatGateDecision::prompt) {
        if (!ui.ask) co_return TemplateOpenOutcome::declined;
        auto asking = ui.ask(result);
        const auto answer = co_await std::move(asking);
        if (answer != TemplateCompatOpenDecision::open &&
            answer != TemplateCompatOpenDecision::openReadOnly) {
            co_return TemplateOpenOutcome::declined;
        }
        readOnly = answer == TemplateCompatOpenDecision::openReadOnly;
    }
    model::PatternModel doc;
    try {
        doc = model::PatternModel::fromJson(std::move(raw));
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template does not read: %1").arg(e.what()));
        co_return unreadable();
    }
    if (readOnly) {
        // The tab's rule reads the document: mark it as one this version must not write.
        auto level = result;
        if (level.level != compat::TemplateCompatLevel::danger) {
            level.level = compat::TemplateCompatLevel::blocked;
        }
        doc.writeCompat = level;
    } else {
        doc.writeCompat.reset();
        doc.compat = result;
        if (doc.compat->level == compat::TemplateCompatLevel::danger ||
            doc.compat->level == compat::TemplateCompatLevel::blocked) {
            // The user chose to edit it after being asked.
            doc.compat->level = compat::TemplateCompatLevel::warning;
        }
    }
    if (ui.openTab) ui.openTab({.patternModel = doc, .enterEditType = enterType}, record);
    co_return readOnly ? TemplateOpenOutcome::openedReadOnly : TemplateOpenOutcome::opened;
}

QCoro::Task<TemplateOpenOutcome> TemplateOpener::openRecord(core::PatternData record,
                                                            const TemplateFiles& files,
                                                            EnterEditType enterType,
                                                            compat::TemplateOpenPolicy policy,
                                                            TemplateOpenUi ui) {
    std::optional<QByteArray> bytes;
    bool fresh = false;
    try {
        if (PatternDataModelArg::hasLocalPaths(record)) {
            bytes = files.readAsBytesFromPath(*record.lTemplatePath);
        } else if (PatternDataModelArg::hasCloudPaths(record)) {
            bytes = files.readAsBytesFromCouldTemplatePath(*record.templatePath);
            if (!bytes) {
                auto fetching = files.download(*record.templatePath);
                bytes = co_await std::move(fetching);
                fresh = true;
            }
        }
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template not fetched: %1").arg(e.what()));
    }
    if (!bytes) {
        if (ui.errorToast) ui.errorToast(QStringLiteral("Data Error"));
        co_return TemplateOpenOutcome::unreadable;
    }
    auto opening = openBytes(*bytes, record, enterType, policy, ui);
    const auto outcome = co_await std::move(opening);
    // Cached only once it read.
    if (fresh && outcome != TemplateOpenOutcome::unreadable) {
        files.writeToFileFromCouldTemplatePath(*bytes, *record.templatePath);
    }
    co_return outcome;
}

}  // namespace qm::editor
