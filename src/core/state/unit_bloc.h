#pragma once
// The global length unit: restored from the settings store when the holder is created,
// changed by the settings menu. Global parameters and request headers read unit(); views
// follow the states.

#include <QObject>
#include <variant>

#include "core/settings/supported_unit.h"

namespace qm::core {

// Before the stored unit has been read: always millimetres.
struct UnitInitial {
    SupportedUnit unit = SupportedUnit::mm;
};
struct UnitNormal {
    SupportedUnit unit = SupportedUnit::mm;
};

// UnitInitial or UnitNormal. Unit states have no value equality: every one is news.
class UnitState {
public:
    UnitState(UnitInitial s) : initial_(true), unit_(s.unit) {}
    UnitState(UnitNormal s) : initial_(false), unit_(s.unit) {}

    bool isInitial() const { return initial_; }
    SupportedUnit unit() const { return unit_; }
    // 1 for millimetres, 2 for inches.
    int fractionDigits() const { return core::fractionDigits(unit_); }

private:
    bool initial_;
    SupportedUnit unit_;
};

struct UnitInitialized {};
struct UnitChanged {
    SupportedUnit unit = SupportedUnit::mm;
};
using UnitEvent = std::variant<UnitInitialized, UnitChanged>;

class UnitBloc : public QObject {
    Q_OBJECT
public:
    // Starts in UnitInitial and reads the stored unit from the event loop.
    explicit UnitBloc(QObject* parent = nullptr);

    SupportedUnit unit() const { return unit_; }
    const UnitState& state() const { return state_; }
    UnitNormal toState() const { return UnitNormal{unit_}; }

    // Handled from the event loop, in the order added; never inside add().
    void add(const UnitEvent& event);

signals:
    // Every UnitNormal is announced, the same unit again included.
    void stateChanged(const qm::core::UnitState& state);
    // A change whose save failed: the unit stays as it was, for requests and views alike.
    void unitNotSaved(qm::core::SupportedUnit unit);

private:
    void handle(const UnitEvent& event);
    void emitState(UnitState state);

    SupportedUnit unit_ = SupportedUnit::mm;
    UnitState state_ = UnitInitial{};
};

}  // namespace qm::core
