#pragma once
// The editor screen of one tab: top bar, the read-only banner, the element palette, the quick
// edit bar, the canvas with its rulers and the property panel. Until the tab's set-up has
// loaded it shows a progress indicator alone.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "canvas_kit/ruler.h"
#include "editor/model/edit_save_template_state.h"

class QStackedWidget;

namespace qm::panels {
class PanelEditor;
}

namespace qm::editor {

class EditorTab;
class CanvasGestureWidget;
class CanvasRulerOverlay;
class EditCustomAppbarPc;
class LittleEditBarPc;

class EditMainScreen : public QWidget {
    Q_OBJECT
public:
    EditMainScreen(QString tabId, CanvasArgItem arg, QWidget* parent = nullptr);
    ~EditMainScreen() override;

    const QString& tabId() const { return tabId_; }
    bool loaded() const;
    CanvasGestureWidget* canvas() const { return canvas_; }
    CanvasRulerOverlay* rulers() const { return rulers_; }
    EditCustomAppbarPc* topBar() const { return topBar_; }
    LittleEditBarPc* quickBar() const { return quickBar_; }
    // Puts a layer (the keyboard's) between the screen and its content; the screen's action
    // table stays above both, so keys and buttons reach the same actions.
    void wrapContent(const std::function<QWidget*(QWidget* content)>& wrap);
    // The application's unit: inch rulers for inch, millimetres otherwise.
    void setRulerUnit(canvas::RulerUnit unit);

    // A new tab id (version-4 UUID) and an empty label of the given size.
    static CanvasArgItem newLabel(QSizeF sizeMm);

private:
    void build();

    QString tabId_;
    std::unique_ptr<EditorTab> tab_;
    QStackedWidget* stack_ = nullptr;
    CanvasGestureWidget* canvas_ = nullptr;
    CanvasRulerOverlay* rulers_ = nullptr;
    EditCustomAppbarPc* topBar_ = nullptr;
    LittleEditBarPc* quickBar_ = nullptr;
    panels::PanelEditor* panelEditor_ = nullptr;
};

}  // namespace qm::editor
