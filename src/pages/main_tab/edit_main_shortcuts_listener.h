#pragma once
// The editor tab's keyboard layer around the editor's content: save, print, undo, text
// styles, new elements, select all, delete and moves. Each key sends its intent to the
// editor's action table above. Keys that type into a form field pause while one has the
// caret; the text styles need a selected text, delete and moves a selection.

#include <QList>
#include <QPointer>
#include <QShortcut>
#include <QString>
#include <QWidget>

namespace qm::pages {

class EditMainShortcutsListener : public QWidget {
    Q_OBJECT
public:
    enum class Group { textStyle, undoRedo, files, elements, selection };

    EditMainShortcutsListener(QString tabId, QWidget* child, QWidget* parent = nullptr);
    ~EditMainShortcutsListener() override;

    // A form text field has the caret.
    bool formFocus() const { return formFocus_; }
    // The binding of the shortcut with this title, or null.
    QShortcut* shortcut(const QString& title) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Binding {
        QShortcut* shortcut;
        Group group;
        QString title;
    };
    void bindAll();
    void watchSelection();
    void refresh();
    void focusMoved(QWidget* now);
    void reclaimFocus();
    bool coveredByDialog() const;

    QString tabId_;
    QList<Binding> bindings_;
    bool formFocus_ = false;
    bool watching_ = false;
    bool reclaiming_ = false;
};

}  // namespace qm::pages
