#pragma once
// The chooser's upload tab: the account's uploaded fonts, the one in use marked, a press
// applies it; below, the entry to the font management dialog with the number of fonts.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "editor/panels/font_selector_dropdown.h"

class QLabel;
class QVBoxLayout;

namespace qm::panels {

class FontUploadPanel : public QWidget {
    Q_OBJECT
public:
    explicit FontUploadPanel(FontChooserInputs inputs, QWidget* parent = nullptr);
    ~FontUploadPanel() override;

    // The font is in use: a selected text names its file, else it is the current path.
    static bool isSelectedByFontRef(const core::FontNameItemData& font,
                                    const model::DrawList& selection,
                                    const std::optional<QString>& currentFontPath);

    QCoro::Task<void> reload();
    QCoro::Task<void> openManageDialog();

    const FontRows& fonts() const { return fonts_; }
    bool loading() const { return loading_; }
    int generation() const { return generation_; }
    QList<FontNameItemWidget*> rows() const;
    QWidget* manageEntry() const { return manageEntry_; }
    QLabel* countLabel() const { return count_; }
    QLabel* loginTip() const { return tip_; }

signals:
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();

    FontChooserInputs inputs_;
    FontRows fonts_;
    bool loading_ = true;
    int generation_ = 0;
    bool firstShown_ = false;
    QLabel* tip_;
    QVBoxLayout* listBox_;
    QWidget* list_ = nullptr;
    QWidget* manageEntry_;
    QLabel* count_;
    QMetaObject::Connection listener_;
};

}  // namespace qm::panels
