#pragma once
// The application-wide state holders as seen from a view: the nearest one provided above it.
// Asking where none is provided is the caller's mistake (std::logic_error).

#include "core/state/language_bloc.h"
#include "core/state/main_tab_bloc.h"
#include "core/state/printer_bloc.h"
#include "core/state/unit_bloc.h"
#include "core/state/user_bloc.h"
#include "widgets/holder_scope.h"

namespace qm::widgets::ContextBlocExt {

inline core::LanguageBloc& languageBloc(const QWidget* context) {
    return HolderScope::read<core::LanguageBloc>(context);
}
inline core::UnitBloc& unitBloc(const QWidget* context) {
    return HolderScope::read<core::UnitBloc>(context);
}
inline core::PrinterBloc& printerBloc(const QWidget* context) {
    return HolderScope::read<core::PrinterBloc>(context);
}
inline core::UserBloc& userBloc(const QWidget* context) {
    return HolderScope::read<core::UserBloc>(context);
}
inline core::MainTabBloc& mainTabBloc(const QWidget* context) {
    return HolderScope::read<core::MainTabBloc>(context);
}

}  // namespace qm::widgets::ContextBlocExt
