/*
 * Sends templates to the cloud, deletes them again and keeps a log of fixture uploads in memory. A
 * fixture is turned into a request, then into a multipart form, sent, and its outcome logged
 * whether it succeeded or not. Uploads and deletions both ask first whether the environment
 * permits writing. Failures reach the caller as a result value, with a message for uploads and
 * false for deletions.
 */
#include "compat_lab/host/compat_lab_cloud.h"

#include "config/server_config.h"
#include "foundation/app_logger.h"
#include "services/content_services.h"

namespace qm::compat_lab {

TemplateCompatDebugStore& TemplateCompatDebugStore::instance() {
    static TemplateCompatDebugStore store;
    return store;
}

// The list is replaced before the signal goes out, so a listener that reads logs() finds the new
// entry in front.
void TemplateCompatDebugStore::add(TemplateCompatDebugLog entry) {
    QList<TemplateCompatDebugLog> next{std::move(entry)};
    next.append(logs_);
    logs_ = std::move(next);
    emit logsChanged();
}

void TemplateCompatDebugStore::clear() {
    logs_.clear();
    emit logsChanged();
}

// The ids exist only in the log, so collect them before calling clear() if the uploads are still
// to be deleted.
QStringList TemplateCompatDebugStore::successfulIds() const {
    QStringList ids;
    for (const auto& e : logs_)
        if (e.success && !e.cloudId.isEmpty()) ids << e.cloudId;
    return ids;
}

core::MultipartForm buildUploadMap(const TemplateUploadRequest& request) {
    core::MultipartForm form;
    for (const auto& [name, value] : templateFormFields(request)) form.addText(name, value);
    form.addFile(QStringLiteral("thumbnail"), QStringLiteral("canvasThumbnail.png"),
                 request.thumbnail);
    form.addFile(QStringLiteral("templateFile"), QStringLiteral("templateFile.qd"),
                 request.templateBytes);
    return form;
}

// Asked on every call instead of being remembered, so the answer follows the environment in force
// at that moment.
bool cloudWritesAllowed() {
    return config::ServerConfig::currentEnvironment() != config::ServerEnvironment::release;
}

// The request is taken by value so that it lives in the coroutine while the upload is pending. The
// service is held by reference and must outlive the task.
QCoro::Task<TemplateUploadResult> uploadTemplate(services::PatternInfoService& service,
                                                 TemplateUploadRequest request) {
    TemplateUploadResult result;
    if (!cloudWritesAllowed()) {
        result.message = kReleaseRefusal;
        co_return result;
    }
    try {
        auto sending = service.putToCloudPattern(buildUploadMap(request));
        const auto answer = co_await std::move(sending);
        // Both the flag and the data are required, because the cloud id and the record come from
        // the data. An answer flagged as successful but without data counts as a failure and
        // passes on its message.
        if (answer.success && answer.data) {
            result.success = true;
            result.cloudId = answer.data->cloudId;
            result.record = *answer.data;
        } else {
            result.message = answer.msg;
        }
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
    }
    co_return result;
}

// An empty list returns false without a request. All ids go out in a single call, and the reason
// for an exception goes only to the application log.
QCoro::Task<bool> deleteCloudTemplates(services::PatternInfoService& service, QStringList ids) {
    if (!cloudWritesAllowed() || ids.isEmpty()) co_return false;
    try {
        auto deleting = service.deletePatterns(ids);
        const auto answer = co_await std::move(deleting);
        co_return answer.success;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("lab clean-up failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<TemplateUploadResult> uploadFixture(services::PatternInfoService& service,
                                                TemplateCompatFixture fixture, QString appVersion,
                                                QString deviceId) {
    const auto request = buildUploadRequest(appVersion, fixture.bytes, deviceId, fixture.minReader,
                                            fixture.name, fixture.features, fixture.paperHeight,
                                            fixture.paperWidth, fixture.version);
    auto uploading = uploadTemplate(service, request);
    TemplateUploadResult result = co_await std::move(uploading);
    // Runs after the wait, so a refusal or failure is logged as well. The values are matched to
    // TemplateCompatDebugLog by position; several are plain strings, so reordering its fields
    // could mix them up without a compile error.
    TemplateCompatDebugStore::instance().add({fixture.name, result.cloudId, result.success,
                                              layerName(fixture.layer), fixture.group,
                                              result.message, result.record});
    co_return result;
}

}  // namespace qm::compat_lab

#include "moc_compat_lab_cloud.cpp"
