#pragma once
// The narrow bar above the canvas: six alignments, four layer moves and a quarter turn of the
// selected elements, each a call on the tab's draw manager.

#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

namespace qm::editor {

class FoldingBar;

struct LittleEditBarActionModel {
    bool enabled = false;
    QString icon;
    QString disabledIcon;
    std::function<void()> onTap;
    QString tooltip;  // catalogue text, translated when shown

    static LittleEditBarActionModel alignLeft(const QString& tabId);
    static LittleEditBarActionModel alignRight(const QString& tabId);
    static LittleEditBarActionModel alignTop(const QString& tabId);
    static LittleEditBarActionModel alignBottom(const QString& tabId);
    static LittleEditBarActionModel alignCenterH(const QString& tabId);
    static LittleEditBarActionModel alignCenterV(const QString& tabId);
    static LittleEditBarActionModel moveToTop(const QString& tabId);
    static LittleEditBarActionModel moveToBottom(const QString& tabId);
    static LittleEditBarActionModel moveUpLayer(const QString& tabId);
    static LittleEditBarActionModel moveDownLayer(const QString& tabId);
    static LittleEditBarActionModel rotateClockwise(const QString& tabId);
};

class LittleEditBarActionButton : public QToolButton {
    Q_OBJECT
public:
    explicit LittleEditBarActionButton(LittleEditBarActionModel model, QWidget* parent = nullptr);
    void setModel(LittleEditBarActionModel model);
    const LittleEditBarActionModel& model() const { return model_; }
    // The tap of a user: runs the action when enabled.
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LittleEditBarActionModel model_;
    bool shown_ = false;
};

class LittleEditBarPc : public QWidget {
    Q_OBJECT
public:
    explicit LittleEditBarPc(QString tabId, QWidget* parent = nullptr);
    ~LittleEditBarPc() override;

    // Models in display order, enabled flags from the present selection.
    static std::vector<LittleEditBarActionModel> alignButtonModels(const QString& tabId);
    static std::vector<LittleEditBarActionModel> layerButtonModels(const QString& tabId);

    // By English tooltip; null when none.
    LittleEditBarActionButton* button(const QString& tooltip) const;
    void refresh();
    // The row that folds what does not fit into its "More" menu.
    FoldingBar* foldingBar() const { return bar_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QString tabId_;
    FoldingBar* bar_ = nullptr;
    QList<LittleEditBarActionButton*> buttons_;
};

}  // namespace qm::editor
