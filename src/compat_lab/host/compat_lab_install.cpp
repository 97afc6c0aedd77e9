#include "compat_lab/host/compat_lab_install.h"

#include <QPointer>
#include <QWidget>

#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/template_compat_debug_page.h"
#include "core/http/network_service.h"
#include "debug/app_debug_tools.h"
#include "debug/pc_template_compat_config.h"
#include "editor/files/template_files.h"
#include "editor/model/edit_save_template_state.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "services/content_services.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/navigator.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::compat_lab {

namespace {

QCoro::Task<void> openRecord(QPointer<QWidget> context, core::PatternData record) {
    widgets::ZNSmartDialogUtils::showLoading();
    std::optional<model::PatternModel> doc;
    try {
        editor::TemplateFiles files;
        auto loading = files.patternModelToData(record);
        doc = co_await std::move(loading);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("lab open failed: ") + QString::fromUtf8(e.what()));
        widgets::ZNSmartDialogUtils::dismissLoading();
        widgets::AppToast::error(l10n::translate(QStringLiteral("Download Failed")));
        co_return;
    }
    widgets::ZNSmartDialogUtils::dismissLoading();
    if (!doc) {
        widgets::AppToast::error(l10n::translate(QStringLiteral("Data Error")));
        co_return;
    }
    if (!context) co_return;
    widgets::AppNavigator::createAndChangeToLabelTabScreen(
        context, editor::EnterEditType::couldMinePattern, std::move(record), std::move(doc));
}

}  // namespace

void installCompatLab(core::NetworkService* net) {
    // The configuration the start installed, with the lab's hooks added.
    const auto& installed = debug::PcTemplateCompatConfig::current();
    debug::PcTemplateCompatConfig host =
        installed ? *installed : debug::PcTemplateCompatConfig::build();
    host.upload = [net](TemplateUploadRequest r) -> QCoro::Task<TemplateUploadResult> {
        services::PatternInfoService service(net ? *net : core::NetworkService::instance());
        auto uploading = uploadTemplate(service, std::move(r));
        co_return co_await std::move(uploading);
    };
    host.deleteCloud = [net](QStringList ids) -> QCoro::Task<bool> {
        services::PatternInfoService service(net ? *net : core::NetworkService::instance());
        auto deleting = deleteCloudTemplates(service, std::move(ids));
        co_return co_await std::move(deleting);
    };
    host.toast = [](const QString& text) { widgets::AppToast::success(text); };
    host.openCloudRecord = [](QWidget* context, const core::PatternData& record) {
        auto opening = openRecord(QPointer<QWidget>(context), record);
        Q_UNUSED(opening);
    };
    debug::PcTemplateCompatConfig::install(std::move(host));
    debug::AppDebugTools::setActionHandler(debug::kActionCompatFixtures, [](QObject* context) {
        auto* from = qobject_cast<QWidget*>(context);
        if (!from) return;
        auto pushing = widgets::ContextNavigatorExt::pushTo(from, new TemplateCompatDebugPage);
        Q_UNUSED(pushing);
    });
}

}  // namespace qm::compat_lab
