#pragma once
// The keyboard shortcuts sheet: the main window's and the editor's shortcuts, each row its
// title and its key combinations as key caps.

#include <QLabel>
#include <QWidget>

#include "widgets/shortcuts/shortcuts_model.h"

namespace qm::pages {

// One key cap: an outlined box, at least 35 by 35.
class KeyWidget : public QLabel {
    Q_OBJECT
public:
    explicit KeyWidget(Qt::Key key, QWidget* parent = nullptr);
    Qt::Key key() const { return key_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Key key_;
};

class ShortcutsInfoSheet : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsInfoSheet(QWidget* parent = nullptr);
    // The row showing this title, or null.
    QWidget* row(const QString& title) const;
};

}  // namespace qm::pages
