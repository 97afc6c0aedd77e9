#pragma once
// A row of bar entries that folds the entries that do not fit into a trailing "More" menu.
// Long languages (German, Thai) make the editor's bars wider than many windows; folding keeps
// every shown entry whole and the fields in view instead of clipping the row at the edge.
// Entries fold from the end; the leading ones and the pinned widget after them never fold.
// The row mirrors with the widget's layout direction.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/menus/app_context_menu.h"

namespace qm::widgets {
class AppTextButton;
}  // namespace qm::widgets

namespace qm::editor {

class FoldingBar : public QWidget {
    Q_OBJECT
public:
    // What the menu shows for a folded entry: its title, whether it acts, and its action.
    struct Fold {
        std::function<QString()> title;
        std::function<bool()> enabled;
        std::function<void()> trigger;
    };

    explicit FoldingBar(QWidget* parent = nullptr);
    ~FoldingBar() override;

    // An entry that always stays in the row (a menu of its own, for one).
    void addFixed(QWidget* widget);
    // An entry that may fold into the menu.
    void addEntry(QWidget* widget, Fold fold);
    // A separator between groups; folded, it becomes a menu separator.
    void addDivider(QWidget* widget);
    // The widget after the entries that always shows (the bar's fields).
    void setPinned(QWidget* widget);
    // Whether the entry belongs in the row at all, folded or not (Lock or Unlock, say).
    void setEntryPresent(QWidget* widget, bool present);
    bool isEntryPresent(QWidget* widget) const;

    bool isFolded(QWidget* widget) const;
    QList<QWidget*> foldedEntries() const;
    // The "More" entry in the row: the program's menu around its text button.
    widgets::AppContextMenu* moreButton() const { return more_; }
    widgets::AppTextButton* moreAnchor() const { return moreAnchor_; }
    // The entries of the menu "More" opens, built from the entries folded now.
    widgets::MenuItems buildMenu();
    // Lays the row out again, after an entry's size changed.
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Kind { fixed, entry, divider };
    struct Item {
        QPointer<QWidget> widget;
        Kind kind;
        Fold fold;
        bool present = true;
        bool folded = false;
    };
    int widthOf(const Item& item) const;
    void orderTabs();
    const Item* find(QWidget* widget) const;
    Item* find(QWidget* widget);

    QList<Item> items_;
    QPointer<QWidget> pinned_;
    widgets::AppContextMenu* more_;
    widgets::AppTextButton* moreAnchor_ = nullptr;
    bool laying_ = false;
    int spacing_ = 4;
    int margin_ = 8;
};

}  // namespace qm::editor
