/*
 * Adds the lab's hooks to a copy of the host configuration, installs that copy, then ties the
 * debug panel's action to the first lab page. The upload and delete hooks hold only the net
 * pointer and make a service for each call, while opening a record runs on as a coroutine of its
 * own. The configuration goes in before the action handler, because the debug page reads it in its
 * constructor.
 */
#include "compat_lab/host/compat_lab_install.h"

#include <QPointer>
#include <QWidget>

#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/template_compat_debug_page.h"
#include "core/http/network_service.h"
#include "debug/app_debug_tools.h"
#include "debug/pc_template_compat_config.h"
#include "debug_dev/dev_tools.h"
#include "foundation/app_logger.h"
#include "pages/template_library/pattern_open_road.h"
#include "services/content_services.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/navigator.h"

namespace qm::compat_lab {

namespace {

// The same road as a card of the user's own cloud list: the document read, the record built
// with the local row, the elements prepared, then the open gate before the editor tab.
QCoro::Task<void> openRecord(QPointer<QWidget> context, core::PatternData record) {
    auto hooks = library::OpenRoadHooks::program(context);
    // The page the record is opened from may close while the document is being read, so the gate
    // asks this whether it still exists.
    hooks.gate.mounted = [context] { return !context.isNull(); };
    // Taken out first because the wrapper put in its place calls it; the wrapper hands nothing
    // over once the page has gone.
    auto handOff = std::move(hooks.handOff);
    hooks.handOff = [context, handOff](editor::EnterEditType type, core::PatternData r,
                                       model::PatternModel doc) {
        if (context && handOff) handOff(type, std::move(r), std::move(doc));
    };
    auto opening = library::PatternOpenRoad::pushToEditScreen(
        std::move(record), library::PatternDataType::listCloudMine, std::move(hooks));
    const auto outcome = co_await std::move(opening);
    if (outcome != library::OpenOutcome::opened)
        AppLogger::info(QStringLiteral("lab record not opened: %1").arg(int(outcome)));
}

}  // namespace

void installCompatLab(core::NetworkService* net) {
    // The configuration the start installed, with the lab's hooks added.
    const auto& installed = debug::PcTemplateCompatConfig::current();
    // Working on a copy keeps the values already installed; build() gives the base when there are
    // none.
    debug::PcTemplateCompatConfig host =
        installed ? *installed : debug::PcTemplateCompatConfig::build();
    // net is kept as a plain pointer and used at each call, so a client passed in must live as
    // long as the hooks. The service is a local of the coroutine and stays until the upload ends.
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
        // The record is copied into the coroutine, so the caller's may go at once. Dropping the
        // task does not stop it: a QCoro task runs on without its handle.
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
