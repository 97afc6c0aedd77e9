#pragma once
// Opening a library card in an editor tab: the document read (folder, cloud cache or
// download), the record the tab will save with, materials and pictures made ready, the
// compatibility gate, then the hand-off to the main window.

#include <qcoro/qcorotask.h>

#include <functional>

#include "compat/pattern_model.h"
#include "core/records/pattern_data.h"
#include "editor/model/edit_save_template_state.h"
#include "pages/template_library/library_services.h"
#include "pages/template_library/pattern_data_type.h"
#include "pages/template_library/pattern_manager.h"
#include "pages/template_library/template_compat_gate.h"

class QWidget;

namespace qm::library {

enum class OpenOutcome { opened, noDocument, notPrepared, refused, failed, tooLarge };

struct OpenRoadHooks {
    LibraryServices services;
    LibraryUi ui;
    TemplateCompatGateUi gate;
    // Materials downloaded and pictures filtered; false leaves the document unusable.
    std::function<QCoro::Task<bool>(model::PatternModel&)> prepare;
    std::function<void(editor::EnterEditType, core::PatternData, model::PatternModel)> handOff;

    // The program's, opening into the main window of the context.
    static OpenRoadHooks program(QWidget* context);
};

class PatternOpenRoad {
public:
    // The record handed to the editor tab for a card of the list.
    static QCoro::Task<core::PatternData> openRecord(core::PatternData record,
                                                     const model::PatternModel& document,
                                                     PatternDataType type,
                                                     const LibraryServices& s);
    static QCoro::Task<OpenOutcome> pushToEditScreen(core::PatternData record, PatternDataType type,
                                                     OpenRoadHooks hooks);
};

}  // namespace qm::library
