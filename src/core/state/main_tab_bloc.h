#pragma once
// The main window's tabs. Starts with the home tab; label tabs come with the editor.

#include <QObject>
#include <QString>
#include <QStringList>

namespace qm::core {

class MainTabBloc : public QObject {
    Q_OBJECT
public:
    // One home tab with a new random id.
    explicit MainTabBloc(QObject* parent = nullptr);

    const QStringList& tabIds() const { return tabIds_; }
    const QString& homeTabId() const { return tabIds_.front(); }
    int selectedIndex() const { return selected_; }

private:
    QStringList tabIds_;
    int selected_ = 0;
};

}  // namespace qm::core
