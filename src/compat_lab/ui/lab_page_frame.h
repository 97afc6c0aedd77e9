#pragma once
// What every lab page shares: a white page with a back button and a title over one scrolling
// column that the page fills, and refills after each change.

#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qm::compat_lab {

struct LabPageFrame {
    QLabel* title = nullptr;
    QHBoxLayout* bar = nullptr;   // actions go after the title
    QVBoxLayout* list = nullptr;  // the scrolling column
};

// Lays the frame out on the page; the back button takes the page off its navigator.
LabPageFrame buildLabPageFrame(QWidget* page, const QString& objectName, const QString& title);

// A framed box of tinted colour for the pages' errors, warnings and hints; selectable text.
QLabel* labMessageBox(const QString& objectName, const QString& colour,
                      const QString& text = QString());

// Empties a column, taking its widgets out of the page at once so that lookups by name find
// only what the next fill puts there.
void clearLabColumn(QVBoxLayout* column);

// The pages rebuild their column on every edit. Held across a rebuild, this puts the keyboard
// back into the new text field of the same name, with the cursor where it was, so typing goes
// on in the field being typed in.
class LabFocusKeeper {
public:
    explicit LabFocusKeeper(QWidget* page);
    ~LabFocusKeeper();
    LabFocusKeeper(const LabFocusKeeper&) = delete;
    LabFocusKeeper& operator=(const LabFocusKeeper&) = delete;

private:
    QPointer<QWidget> page_;
    QString name_;
    int cursor_ = -1;
};

}  // namespace qm::compat_lab
