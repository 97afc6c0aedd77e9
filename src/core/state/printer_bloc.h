#pragma once
// The application-wide printer state. The connection state machine comes with the printer
// screens; until then the holder only exists so views can find it.

#include <QObject>

namespace qm::core {

class PrinterBloc : public QObject {
    Q_OBJECT
public:
    explicit PrinterBloc(QObject* parent = nullptr) : QObject(parent) {}
};

// The print preview's state, provided only inside the preview.
class PrintPreviewBloc : public QObject {
    Q_OBJECT
public:
    explicit PrintPreviewBloc(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace qm::core
