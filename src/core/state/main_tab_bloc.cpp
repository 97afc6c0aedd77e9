#include "core/state/main_tab_bloc.h"

#include "foundation/ids.h"

namespace qm::core {

MainTabBloc::MainTabBloc(QObject* parent) : QObject(parent), tabIds_{qm::ids::uuidV4()} {}

}  // namespace qm::core
