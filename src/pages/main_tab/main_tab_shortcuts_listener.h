#pragma once
// The main window's keyboard layer around the tab screen: Ctrl+N opens the new-label dialog
// from any tab, Ctrl+W closes the current label tab. Its action table answers the new-label
// and close-tab intents that other views send.

#include <QShortcut>
#include <QWidget>

namespace qm::pages {

class MainTabScreen;

class MainTabShortcutsListener : public QWidget {
    Q_OBJECT
public:
    explicit MainTabShortcutsListener(QWidget* parent = nullptr);
    ~MainTabShortcutsListener() override;

    MainTabScreen* screen() const { return screen_; }
    QShortcut* newFileShortcut() const { return newFile_; }
    QShortcut* closeFileShortcut() const { return closeFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void attach();
    void follow();

    MainTabScreen* screen_;
    QShortcut* newFile_;
    QShortcut* closeFile_;
    bool attached_ = false;
};

}  // namespace qm::pages
