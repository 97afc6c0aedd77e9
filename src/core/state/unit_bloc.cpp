#include "core/state/unit_bloc.h"

#include <QMetaObject>

#include "core/settings/app_setting_storage_service.h"

namespace qm::core {

UnitBloc::UnitBloc(QObject* parent) : QObject(parent) {
    add(UnitInitialized{});
}

void UnitBloc::add(const UnitEvent& event) {
    QMetaObject::invokeMethod(
        this, [this, event] { handle(event); }, Qt::QueuedConnection);
}

void UnitBloc::handle(const UnitEvent& event) {
    if (std::holds_alternative<UnitInitialized>(event)) {
        unit_ = AppSettingStorageService::getCurrentUnit();
        emitState(UnitNormal{unit_});
        return;
    }
    unit_ = std::get<UnitChanged>(event).unit;
    // Requests and global values use the new unit at once; views only once it is stored.
    if (AppSettingStorageService::setCurrentUnit(unit_)) emitState(UnitNormal{unit_});
}

void UnitBloc::emitState(UnitState state) {
    state_ = std::move(state);
    emit stateChanged(state_);
}

}  // namespace qm::core
