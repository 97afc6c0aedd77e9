#pragma once
// The search field of a list and the history panel under it: Enter or a history row submits,
// the trash icon manages the history, a tap elsewhere closes the panel.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "pages/template_library/pattern_data_type.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::library {

class PatternSearchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kHeaderHeight = 40;
    // Opens the panel under the field, unless one is open.
    static PatternSearchPanel* show(QLineEdit* anchor, PatternDataType kind);
    static PatternSearchPanel* activePanel();
    // Applies the text through the open panel; nothing when none is open.
    static void submit(const QString& text);
    // Height for a number of entries: rows + header + 8, within 80..480.
    static int heightFor(int entries);

    ~PatternSearchPanel() override;
    const QStringList& history() const { return history_; }
    bool manageMode() const { return manage_; }
    void setManageMode(bool on);
    // A history row was tapped, or Enter pressed.
    void applyKeyword(const QString& text);
    void removeHistory(const QString& entry);
    void clearHistory();
    void close();
    QPushButton* trashButton() const { return trash_; }
    QPushButton* deleteAllButton() const { return deleteAll_; }
    QPushButton* doneButton() const { return done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PatternSearchPanel(QLineEdit* anchor, PatternDataType kind, QWidget* window);
    void rebuild();
    void place();
    QPointer<QLineEdit> anchor_;
    PatternDataType kind_;
    QStringList history_;
    bool manage_ = false;
    QPushButton* trash_;
    QPushButton* deleteAll_;
    QPushButton* done_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
};

// The search row of a list: the field, and the sort button of the local and cloud lists
// (added by the page).
class PatternSearchBar : public QWidget {
    Q_OBJECT
public:
    PatternSearchBar(PatternDataType kind, int tabId, QWidget* parent = nullptr);
    ~PatternSearchBar() override;
    QLineEdit* field() const { return field_; }
    void submit(const QString& text);
    // Follows the shared keyword (the shared bar).
    void followSharedKeyword();
    // The magnifier at the field's start.
    QAction* searchIcon() const { return searchIcon_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void refreshSearchIcon();
    PatternDataType kind_;
    int tabId_;
    QLineEdit* field_;
    QAction* searchIcon_ = nullptr;
};

}  // namespace qm::library
