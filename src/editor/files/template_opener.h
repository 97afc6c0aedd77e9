#pragma once
// Opening a template in an editor tab, from a file, the database or the cloud: the document
// is inspected and the open decision taken before the tab exists. A document that does not
// read shows "Data Error"; an unsupported one is refused with the reason; one that may only
// be viewed opens read-only; a doubtful one asks.

#include <qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>

#include "compat/template_compat_decision.h"
#include "core/records/pattern_data.h"
#include "editor/files/template_files.h"
#include "editor/model/edit_save_template_state.h"

namespace qm::editor {

enum class TemplateOpenOutcome { opened, openedReadOnly, declined, unsupported, unreadable };

struct TemplateOpenUi {
    // Catalogue keys, shown translated.
    std::function<void(const QString&)> errorToast;
    // The dialog of a doubtful document: open, open read-only, cancel or update.
    std::function<QCoro::Task<compat::TemplateCompatOpenDecision>(compat::TemplateCompatResult)>
        ask;
    // A document this version cannot open; the message is the catalogue key of the reason.
    std::function<void(const QString& message)> refuse;
    // Opens the tab (the main window reuses one holding the same template).
    std::function<void(const CanvasArgItem&, const core::PatternData&)> openTab;
};

class TemplateOpener {
public:
    // The reason shown for an unsupported document, by the program that wrote it.
    static QString unsupportedMessage(const compat::TemplateCompatResult& result);

    static QCoro::Task<TemplateOpenOutcome> openBytes(QByteArray bytes, core::PatternData record,
                                                      EnterEditType enterType,
                                                      compat::TemplateOpenPolicy policy,
                                                      TemplateOpenUi ui);
    // The record's document from its folder, else the cloud cache, else a download.
    static QCoro::Task<TemplateOpenOutcome> openRecord(core::PatternData record,
                                                       const TemplateFiles& files,
                                                       EnterEditType enterType,
                                                       compat::TemplateOpenPolicy policy,
                                                       TemplateOpenUi ui);
};

}  // namespace qm::editor
