#pragma once
// Which of several file-drop areas takes a drop while dialogs are open: the owner pushed
// last wins, and releasing it gives the drops back to the owner below.

#include <QString>
#include <functional>
#include <optional>

#include "core/settings/observable_value.h"

namespace qm::widgets::DropTargetGuard {

inline const QString kFontManageDialog = QStringLiteral("fontManageDialog");
inline const QString kExcelDataDialog = QStringLiteral("excelDataDialog");
inline const QString kWorkspace = QStringLiteral("workspace");

// The active owner, none at first; listeners hear each change.
core::ObservableValue<std::optional<QString>>& activeOwner();

// Makes the owner active; the release acts once, and only while the owner is still active.
std::function<void()> push(const QString& owner);
// True when no owner is active or the owner is the active one.
bool canAccept(const QString& owner);

// Tests: no owner.
void reset();

}  // namespace qm::widgets::DropTargetGuard
