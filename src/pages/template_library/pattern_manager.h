#pragma once
// Record operations of the library: delete, rename and copy, over the template table, the
// template folders and the cloud. Texts given to the toasts are catalogue keys.

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/records/pattern_data.h"
#include "pages/template_library/library_services.h"
#include "pages/template_library/pattern_data_type.h"

namespace qm::library {

// The screens' feedback: toasts take catalogue keys.
// Shown when a template file is past the read limits; the file stays as it is.
inline constexpr char kTemplateTooLargeText[] =
    "This template is too large to open. The file was left unchanged.";

struct LibraryUi {
    std::function<void(const QString&)> errorToast;
    std::function<void(const QString&)> successToast;
    std::function<void(const QString&)> warningToast;
    std::function<void()> showLoading;
    std::function<void()> dismissLoading;
    // The program's toasts and overlay.
    static LibraryUi program();
};

class PatternManager {
public:
    // True when the records are gone (for the local list: the rows; the cloud is asked but
    // not awaited).
    static QCoro::Task<bool> deletePatternDataModels(std::vector<core::PatternData> records,
                                                     PatternDataType type,
                                                     const LibraryServices& s);
    // The record with its new name, or the unchanged record.
    static QCoro::Task<core::PatternData> resetName(PatternDataType type, core::PatternData record,
                                                    QString name, const LibraryServices& s);
    // The renamed record or none, told by a toast; the same name returns the record quietly.
    static QCoro::Task<std::optional<core::PatternData>> resetNameShowToast(
        PatternDataType type, core::PatternData record, QString name, const LibraryServices& s,
        const LibraryUi& ui);
    // Delete under the overlay with its toast; true when the list should reload.
    static QCoro::Task<bool> deleteShowToast(core::PatternData record, PatternDataType type,
                                             const LibraryServices& s, const LibraryUi& ui);
    // A new local template "<name>-Copy"; true when the list should reload.
    static QCoro::Task<bool> copyShowToast(core::PatternData record, const LibraryServices& s,
                                           const LibraryUi& ui);
};

}  // namespace qm::library
