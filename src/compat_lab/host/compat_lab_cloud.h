#pragma once
// The lab's cloud side: uploading a document byte for byte as a cloud template of the signed-in
// account, the run's upload log, and deleting what the run created. Only the test and local
// servers are written to; with the release environment in force nothing is sent.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QStringList>
#include <optional>

#include "compat_lab/catalog/template_compat_fixtures.h"
#include "core/http/multipart_form.h"
#include "core/records/pattern_data.h"

namespace qm::services {
class PatternInfoService;
}

namespace qm::compat_lab {

using debug::TemplateUploadResult;

struct TemplateCompatDebugLog {
    QString name;
    QString cloudId;
    bool success = false;
    QString layer;
    QString group;
    std::optional<QString> message;
    std::optional<core::PatternData> record;
};

// The run's uploads, newest first; nothing is kept on disk.
class TemplateCompatDebugStore : public QObject {
    Q_OBJECT
public:
    static TemplateCompatDebugStore& instance();
    const QList<TemplateCompatDebugLog>& logs() const { return logs_; }
    void add(TemplateCompatDebugLog entry);
    void clear();
    // The cloud ids of the successful uploads, newest first.
    QStringList successfulIds() const;

signals:
    void logsChanged();

private:
    QList<TemplateCompatDebugLog> logs_;
};

// The text fields, then "thumbnail" (canvasThumbnail.png) and "templateFile" (templateFile.qd).
core::MultipartForm buildUploadMap(const TemplateUploadRequest& request);

// The message given when the release environment is in force.
inline const QString kReleaseRefusal = QStringLiteral("当前为正式环境，调试上传与清理已停用");
bool cloudWritesAllowed();

// Never throws: a failure comes back as the result's message.
QCoro::Task<TemplateUploadResult> uploadTemplate(services::PatternInfoService& service,
                                                 TemplateUploadRequest request);
// False on any failure, and without sending anything in the release environment.
QCoro::Task<bool> deleteCloudTemplates(services::PatternInfoService& service, QStringList ids);

// Uploads one fixture and logs the outcome.
QCoro::Task<TemplateUploadResult> uploadFixture(services::PatternInfoService& service,
                                                TemplateCompatFixture fixture, QString appVersion,
                                                QString deviceId);

}  // namespace qm::compat_lab
