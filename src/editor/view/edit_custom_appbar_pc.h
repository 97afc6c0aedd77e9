#pragma once
// The bar across the top of an editor tab: the File menu, save and print, the history, copy,
// delete and lock, label settings and label rotation, the shortcuts sheet, and the position
// and size of the active element. Most buttons send the editor's intents, so a button does
// what its key does; the others act on the tab's draw manager or canvas manager directly.

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/menus/app_context_menu.h"

class QLabel;
class QToolButton;

namespace qm::widgets {
class FormNumberField;
}  // namespace qm::widgets

namespace qm::editor {

class FoldingBar;

// One button of the bar: the title is the catalogue text, translated when shown.
struct PcBarActionModel {
    bool enabled = true;
    QString title;
    QString icon;
    QString disabledIcon;
    std::function<void()> onTap;

    static PcBarActionModel save(std::function<void()> tap);
    static PcBarActionModel print(std::function<void()> tap);
    static PcBarActionModel undo(bool enabled, std::function<void()> tap);
    static PcBarActionModel redo(bool enabled, std::function<void()> tap);
    static PcBarActionModel clear(bool enabled, std::function<void()> tap);
    static PcBarActionModel copy(bool enabled, std::function<void()> tap);
    static PcBarActionModel remove(bool enabled, std::function<void()> tap);
    static PcBarActionModel lock(bool enabled, std::function<void()> tap);
    static PcBarActionModel unlock(bool enabled, std::function<void()> tap);
    static PcBarActionModel settings(std::function<void()> tap);
    static PcBarActionModel rotate(std::function<void()> tap);
    static PcBarActionModel shortcuts(std::function<void()> tap);
};

// The picture over the title; a tap while disabled does nothing.
class PcBarActionButton : public QWidget {
    Q_OBJECT
public:
    explicit PcBarActionButton(PcBarActionModel model, int width = 50, QWidget* parent = nullptr);
    void setModel(PcBarActionModel model);
    const PcBarActionModel& model() const { return model_; }
    QToolButton* button() const { return button_; }
    // The tap of a user: runs the action when enabled.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PcBarActionModel model_;
    bool shown_ = false;
    int width_;
    QToolButton* button_;
    QLabel* title_;
};

class EditCustomAppbarPc : public QWidget {
    Q_OBJECT
public:
    explicit EditCustomAppbarPc(QString tabId, QWidget* parent = nullptr);
    ~EditCustomAppbarPc() override;

    // By title ("Save", "Undo", "Lock", …); null when not shown.
    PcBarActionButton* button(const QString& title) const;
    widgets::FormNumberField* field(const QString& title) const;
    widgets::AppContextMenu* fileMenu() const { return fileMenu_; }
    // The row that folds what does not fit into its "More" menu.
    FoldingBar* foldingBar() const { return bar_; }
    // The File menu's entries by title, run as a click on them would.
    bool triggerFileEntry(const QString& title);

    // Turns the label a quarter turn: width and height swap, the elements stay.
    static void rotation(const QString& tabId);

    // Reads the canvas state again.
    void refresh();
    // Titles, the File menu and the fields in the current language.
    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void applyNumber(int field, double shown);

    QString tabId_;
    FoldingBar* bar_ = nullptr;
    QList<PcBarActionButton*> buttons_;
    QList<widgets::FormNumberField*> fields_;
    QList<QLabel*> fieldTitles_;
    QHash<const widgets::AppContextMenuItemModel*, QString> entrySources_;
    bool following_ = false;
    QPointer<widgets::AppContextMenu> fileMenu_;
    widgets::MenuItems fileItems_;
    bool refreshing_ = false;
};

}  // namespace qm::editor
