#pragma once
// The host configuration of the template-compatibility lab: what this program writes, who it
// is, and what the lab may do here. Built once the global parameters are known (it carries the
// application version and the device identifier) and installed for the whole process; in
// developer builds the lab adds its hooks (uploading, deleting and opening cloud templates,
// messages) when it is put into the program.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "compat/template_compat_types.h"
#include "core/records/pattern_data.h"

class QWidget;

namespace qm::debug {

// One template sent byte for byte to the signed-in account.
struct TemplateUploadRequest {
    QString name;
    QByteArray templateBytes;
    QByteArray thumbnail;
    double width = 0;
    double height = 0;
    QString shapeType;
    QString version;
    QString minReaderVersion;
    QStringList requiredFeatures;
    QString writerApp;
    QString appVersion;
    QString deviceId;
};

struct TemplateUploadResult {
    bool success = false;
    QString cloudId;
    std::optional<QString> message;
    std::optional<core::PatternData> record;
};

struct PcTemplateCompatConfig {
    QString writeVersion;
    compat::TemplateWriterApp writerApp = compat::TemplateWriterApp::labelPc;
    QString appVersion;
    QString deviceId;
    // Shown when no older or newer reader is simulated.
    QString currentProfileLabel;
    // The version policy templates are read with now.
    std::function<compat::TemplateVersionPolicy()> currentPolicy;
    // Puts a simulated reader's policy in place (none: this program's own); only outside
    // release builds, empty in them.
    std::function<void(std::optional<compat::TemplateVersionPolicy>)> setPolicy;
    // The lab's hooks, empty until the lab is put into the program.
    std::function<QCoro::Task<TemplateUploadResult>(TemplateUploadRequest)> upload;
    std::function<QCoro::Task<bool>(QStringList)> deleteCloud;
    std::function<void(const QString&)> toast;
    std::function<void(QWidget* context, const core::PatternData& record)> openCloudRecord;
    struct PaperPreset {
        double widthMm = 0;
        double heightMm = 0;
    };
    QList<PaperPreset> paperPresets;
    QStringList writerApps;
    // The features offered as toggles, also the draft's known ones.
    QStringList featureToggles;

    // The configuration of this program from the global parameters, without the lab's hooks.
    static PcTemplateCompatConfig build();
    // Builds the configuration and installs it.
    static const PcTemplateCompatConfig& apply();
    // Replaces the installed configuration.
    static const PcTemplateCompatConfig& install(PcTemplateCompatConfig config);
    // The installed configuration; none before apply().
    static const std::optional<PcTemplateCompatConfig>& current();
    static void reset();  // tests
};

}  // namespace qm::debug
