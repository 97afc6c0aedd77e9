/*
 * Carries a library card's record through reading, preparing and gating until an editor tab
 * receives it. pushToEditScreen holds the document in its own frame and passes it by reference to
 * openRecord, then to the prepare hook, which may change it, and finally moves it into handOff.
 * Each stage can end the road with its own OpenOutcome. OpenRoadHooks supplies the services, the
 * feedback and the two replaceable steps, and program() fills them for the running application.
 */
#include "pages/template_library/pattern_open_road.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <vector>

#include "core/http/material_loader.h"
#include "editor/files/template_records.h"
#include "foundation/app_logger.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "widgets/app_navigator.h"

namespace qm::library {

OpenRoadHooks OpenRoadHooks::program(QWidget* context) {
    OpenRoadHooks h;
    h.services = LibraryServices::program();
    h.ui = LibraryUi::program();
    h.gate = TemplateCompatGateUi::program(context);
    // The hooks can outlive the widget. The QPointer turns null when the widget is destroyed,
    // where a raw pointer would dangle.
    QPointer<QWidget> ctx(context);
    h.prepare = [ctx](model::PatternModel& doc) -> QCoro::Task<bool> {
        const QPointer<QWidget> view = ctx;  // the lambda may go before the task ends
        // The batch works on a std::vector, so the items are copied out of the document here and
        // written back after the await. The caller must keep doc alive until the task ends.
        std::vector<model::DrawAttributeItem> list(doc.drawInfo.begin(), doc.drawInfo.end());
        // The template's picture work stops when the view that opens it goes away.
        const rj::dithers::PictureCancel cancel;
        QMetaObject::Connection gone;
        if (view)
            gone =
                QObject::connect(view.data(), &QObject::destroyed, [cancel] { cancel.cancel(); });
        // Runs on every way out, exceptions included, so a view destroyed later no longer triggers
        // this cancel. Without a view the connection is empty and disconnecting it does nothing.
        const auto forget = qScopeGuard([gone] { QObject::disconnect(gone); });
        // The cancel scope covers only the call that starts the batch and has ended before the
        // await. It must not stay open across a suspension, when unrelated code runs on this
        // thread. The list is passed from this frame, which lives until the batch is done.
        auto preparing = [&] {
            const rj::dithers::PictureCancel::Scope scope(cancel);
            return core::checkAndProcessInBatch(list);
        }();
        const bool ok = co_await std::move(preparing);
        // Written back even when the batch reports failure; the caller must then drop the
        // document.
        doc.drawInfo = QList<model::DrawAttributeItem>(list.begin(), list.end());
        co_return ok;
    };
    h.handOff = [ctx](editor::EnterEditType type, core::PatternData record,
                      model::PatternModel doc) {
        // ctx.data() is null if the widget went away while the template was being prepared.
        widgets::AppNavigator::createAndChangeToLabelTabScreen(ctx.data(), type, std::move(record),
                                                               std::move(doc));
    };
    return h;
}

// Builds the record the tab will save with, and the list type decides which identities it
// inherits. Size and shape come from the document, the name from the record. Both document and s
// are references that must stay valid across the database query.
QCoro::Task<core::PatternData> PatternOpenRoad::openRecord(core::PatternData record,
                                                           const model::PatternModel& document,
                                                           PatternDataType type,
                                                           const LibraryServices& s) {
    // Only the background bytes of this updated record are used; everything else is read from the
    // original.
    const core::PatternData withBg = editor::PatternDataRecordArg::updateBgImage(record, document);
    editor::NewPatternData n;
    n.size = document.canvasInfo.size;
    n.name = record.name;
    n.shapeType = document.canvasInfo.shapeType;
    n.bgUint8List = withBg.bgUint8List;
    switch (type) {
        case PatternDataType::listCloudShare:
            // A shared template is linked only as the origin. For cloud id "c7" commonTemplateId
            // becomes "c7", while cloudId and localId stay unset, so the new record does not carry
            // the shared template's identity.
            n.commonTemplateId = record.cloudId;
            break;
        case PatternDataType::listCloudMine: {
            n.cloudId = record.cloudId;
            n.createTimestamp = record.createTimestamp;
            n.commonTemplateId = record.commonTemplateId;
            // A template of the user's cloud may already have a local row. Taking over its local
            // id and creation time ties the tab to that row; without a match, or with an id that
            // fails the check, both stay unset.
            auto finding = s.dao().queryPatternItemToCouldID(record.cloudId);
            const auto local = co_await std::move(finding);
            if (local && LibraryRecords::hasSafeLocalId(*local)) {
                n.localId = local->localId;
                n.lCreateTimestamp = local->lCreateTimestamp;
            }
            break;
        }
        case PatternDataType::listLocalMine:
            n.cloudId = record.cloudId;
            n.createTimestamp = record.createTimestamp;
            // Only an id that passes the check is carried over; the other fields are kept either
            // way.
            if (LibraryRecords::hasSafeLocalId(record)) n.localId = record.localId;
            n.lCreateTimestamp = record.lCreateTimestamp;
            n.commonTemplateId = record.commonTemplateId;
            break;
    }
    co_return editor::PatternDataInitExt::save(n);
}

// The hooks are taken by value so that they live in the coroutine frame; the error and dismiss
// lambdas refer to that copy across every await.
QCoro::Task<OpenOutcome> PatternOpenRoad::pushToEditScreen(core::PatternData record,
                                                           PatternDataType type,
                                                           OpenRoadHooks hooks) {
    const auto error = [&hooks](const char* key) {
        if (hooks.ui.errorToast) hooks.ui.errorToast(QString::fromLatin1(key));
    };
    const auto dismiss = [&hooks] {
        if (hooks.ui.dismissLoading) hooks.ui.dismissLoading();
    };
    if (hooks.ui.showLoading) hooks.ui.showLoading();
    try {
        QElapsedTimer t;
        t.start();
        std::optional<model::PatternModel> doc;
        bool tooLarge = false;
        // The inner try keeps read failures apart from later ones: they end as tooLarge or
        // noDocument, while an exception from any later stage reaches the outer catch and ends as
        // failed.
        try {
            auto reading =
                hooks.services.files->patternModelToData(LibraryRecords::sanitized(record));
            doc = co_await std::move(reading);
        } catch (const editor::TemplateTooLargeError& e) {
            AppLogger::warning(QStringLiteral("template refused: %1").arg(e.what()));
            tooLarge = true;
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("template not read: %1").arg(e.what()));
        }
        AppLogger::info(QStringLiteral("📄 template read in %1 ms").arg(t.elapsed()));
        if (tooLarge) {
            error(kTemplateTooLargeText);
            dismiss();
            co_return OpenOutcome::tooLarge;
        }
        if (!doc) {
            error("Data Error");
            dismiss();
            co_return OpenOutcome::noDocument;
        }
        // The record is built from the document as read, before prepare gets to modify it.
        auto building = openRecord(record, *doc, type, hooks.services);
        const core::PatternData open = co_await std::move(building);
        if (hooks.prepare) {
            t.restart();
            auto preparing = hooks.prepare(*doc);
            const bool ready = co_await std::move(preparing);
            AppLogger::info(QStringLiteral("📄 template prepared in %1 ms").arg(t.elapsed()));
            if (!ready) {
                dismiss();
                error("Data Error");
                co_return OpenOutcome::notPrepared;
            }
        }
        // The overlay comes down before the gate is asked. An exception after this point dismisses
        // it a second time below, so dismissLoading has to tolerate a repeated call.
        dismiss();
        compat::TemplateOpenPolicy policy;
        policy.source = type == PatternDataType::listCloudShare
                            ? compat::TemplateOpenSource::sharedLibrary
                            : compat::TemplateOpenSource::own;
        policy.sharedMode = compat::resolveSharedTemplateOpenMode();
        auto gating = TemplateCompatGate::check(doc->compat, policy, hooks.gate);
        const auto answer = co_await std::move(gating);
        // Only these two answers go on. Any other value, including one added to the enum later,
        // counts as a refusal, and no toast is shown here for it.
        if (answer != compat::TemplateCompatOpenDecision::open &&
            answer != compat::TemplateCompatOpenDecision::openReadOnly) {
            co_return OpenOutcome::refused;
        }
        if (hooks.handOff)
            hooks.handOff(PatternDataTypeExt::enterEditType(type), open, std::move(*doc));
        co_return OpenOutcome::opened;
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template not opened: %1").arg(e.what()));
    }
    // Reached only after the outer catch, since every path through the try block returns an
    // outcome.
    dismiss();
    error("Download Failed");
    co_return OpenOutcome::failed;
}

}  // namespace qm::library
