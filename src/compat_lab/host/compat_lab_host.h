#pragma once
// What the program lends the lab: who it is, how it uploads, deletes and opens a cloud record,
// and how it shows a message. Installed once at start-up.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "compat_lab/host/compat_lab_cloud.h"

class QWidget;

namespace qm::compat_lab {

struct LabHost {
    QString appVersion;
    QString deviceId;
    QString currentProfileLabel = QStringLiteral("current（当前 App 1.1.0）");
    std::function<QCoro::Task<TemplateUploadResult>(TemplateUploadRequest)> upload;
    std::function<QCoro::Task<bool>(QStringList)> deleteCloud;
    std::function<void(const QString&)> toast;
    std::function<void(QWidget* context, const core::PatternData& record)> openCloudRecord;
};

void configureLab(LabHost host);
// Throws std::logic_error when nothing was installed.
const LabHost& labHost();
bool labConfigured();
void resetLab();  // tests

}  // namespace qm::compat_lab
