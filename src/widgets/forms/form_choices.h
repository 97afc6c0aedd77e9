#pragma once
// One-of-n choices and toggles of the forms: radios, the select button that shows an active
// state, and the segmented icon tabs. Each shows what its owner passes back, never a value of
// its own.

#include <QFont>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/asset_gen_image.h"
#include "widgets/buttons/pressable.h"

class QLabel;

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class AppRadioButton;

// A radio circle and its label; selected when its value equals the group's value. Tapping
// the label of a selected radio reports no value (callers take it as no change).
class FormRadio : public QWidget {
    Q_OBJECT
public:
    FormRadio(const UiText& title, QVariant value, QVariant groupValue,
              std::function<void(std::optional<QVariant>)> onChanged, QWidget* parent = nullptr);
    bool selected() const { return value_ == groupValue_; }
    void setGroupValue(QVariant groupValue);
    AppRadioButton* circle() const { return circle_; }
    QLabel* label() const { return label_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVariant value_, groupValue_;
    std::function<void(std::optional<QVariant>)> onChanged_;
    AppRadioButton* circle_;
    QLabel* label_;
};

// Radios in a row, 22 apart.
QWidget* formRadioGroup(const std::vector<FormRadio*>& children, QWidget* parent = nullptr);

// An icon button that shows an active state (bold, italic, underline, reverse, direction).
enum class SelectButtonLook { normal, hover, pressed, active };

class FormSelectButton : public Pressable {
    Q_OBJECT
public:
    struct Icons {
        AssetGenImage icon;
        std::optional<AssetGenImage> hoverIcon, pressedIcon;
        AssetGenImage activeIcon;
        // Without pictures: a letter in its font, dark, green while active.
        QString glyph;
        QFont glyphFont;
    };
    FormSelectButton(bool isActive, std::function<void()> onTap, Icons icons,
                     QWidget* parent = nullptr);

    void setActive(bool active);
    SelectButtonLook look() const;
    QColor background() const;
    QColor border() const;
    const AssetGenImage& shownIcon() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool active_;
    bool hovered_ = false;
    Icons icons_;
};

// One tab of a segmented choice: the selected and the plain picture, an optional value, and
// the tip that names a tab whose picture carries no words.
struct FormTabItemModel {
    AssetGenImage selectedIcon;
    AssetGenImage icon;
    QVariant value;
    UiText tooltip;  // read in the language of the moment it shows
};

class FormTabsSelector : public QWidget {
    Q_OBJECT
public:
    FormTabsSelector(std::vector<FormTabItemModel> tabs, int selectedIndex,
                     std::function<void(int)> onTap, int height = 24, QWidget* parent = nullptr);

    // The owner's rebuild: another count makes a new indicator at the index.
    void setTabs(std::vector<FormTabItemModel> tabs, int selectedIndex);
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    // Where the white indicator stands: it follows a tap before the owner rebuilds.
    int indicatorIndex() const { return indicator_; }
    int tabCount() const { return int(tabs_.size()); }
    QRect tabRect(int index) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<FormTabItemModel> tabs_;
    int selected_;
    int indicator_;
    std::function<void(int)> onTap_;
};

// The thumb of every slider: a green ring around a white gap and a green dot.
namespace CommonSliderThumbShape {
QSize preferredSize();
void paint(QPainter& painter, QPointF center);
}  // namespace CommonSliderThumbShape

}  // namespace qm::widgets
