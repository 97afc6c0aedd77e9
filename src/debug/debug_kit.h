#pragma once
// Developer switches: booleans kept in the settings store under "vantage." and the key. A
// switch that was never registered reads false.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/settings/observable_value.h"

namespace qm::debug {

struct DebugSwitch {
    QString key;
    QString title;
    QString description;
    bool defaultValue = false;
};

class DebugRegistry {
public:
    static DebugRegistry& instance();

    // Registers the switches in order (a key registered again keeps its place) and reads
    // their stored values.
    void registerSwitches(const QList<DebugSwitch>& switches);
    // Sets and stores a registered switch; an unknown key or an unchanged value does nothing.
    bool set(const QString& key, bool value);
    bool value(const QString& key) const;
    // The switch's observable value; nullptr for an unknown key.
    core::ObservableValue<bool>* notifier(const QString& key);
    QList<DebugSwitch> switches() const;

    void reset();  // tests

private:
    DebugRegistry() = default;
    QStringList order_;
    QMap<QString, DebugSwitch> switches_;
    QMap<QString, std::shared_ptr<core::ObservableValue<bool>>> values_;
};

namespace DebugKit {
inline const QString saveImageOnPrint = QStringLiteral("save_image_on_print");
inline const QString saveCanvasDebugImage = QStringLiteral("save_canvas_debug_image");

void registerSwitches(const QList<DebugSwitch>& switches);
bool value(const QString& key);
bool saveImageOnPrintEnabled();
bool saveCanvasDebugImageEnabled();
}  // namespace DebugKit

}  // namespace qm::debug
