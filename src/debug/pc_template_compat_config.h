#pragma once
// The host configuration of the template-compatibility lab: what this program writes, who it
// is, and what the lab may do here. Built once the global parameters are known (it carries the
// application version and the device identifier) and installed for the whole process.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "compat/template_compat_types.h"

namespace qm::debug {

struct PcTemplateCompatConfig {
    QString currentWriteVersion;
    compat::TemplateWriterApp writerApp = compat::TemplateWriterApp::labelPc;
    QString appVersion;
    QString deviceId;
    // Puts a simulated older reader in place (none: this program's own); only outside release
    // builds, empty in them.
    std::function<void(std::optional<compat::TemplateVersionPolicy>)> setReaderPolicy;
    // Filled by the lab's host screens: upload, delete and open a template.
    std::function<void(const QString& localId)> upload;
    std::function<void(const QString& cloudId)> remove;
    std::function<void(const QString& localId)> open;
    struct PaperPreset {
        QString name;
        double widthMm = 0;
        double heightMm = 0;
    };
    QList<PaperPreset> paperPresets;
    QStringList writerAppNames;
    QStringList featureNames;

    // Builds the configuration from the global parameters and installs it.
    static const PcTemplateCompatConfig& apply();
    // The installed configuration; none before apply().
    static const std::optional<PcTemplateCompatConfig>& current();
    static void reset();  // tests
};

}  // namespace qm::debug
