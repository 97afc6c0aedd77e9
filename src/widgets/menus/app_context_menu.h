#pragma once
// The shared drop-down and context menu: a floating panel of entries that opens next to an
// anchor, with icons, hover highlighting, dividers, disabled entries and cascading sub-menus
// that open and close on hover timers. Panels are children of the anchor's window, above
// every route and dialog, so the owner's view never clips them; a press outside every panel
// closes the whole menu and still reaches the view under it.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

#include "foundation/async/clock.h"
#include "l10n/ui_text.h"
#include "widgets/asset_gen_image.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

struct MenuTextStyle {
    QRgb color = Ui::kText;
    int pixelSize = 12;
    int weight = 400;
    bool operator==(const MenuTextStyle&) const = default;
};

struct AppContextMenuItemModel;
using MenuItemPtr = std::shared_ptr<AppContextMenuItemModel>;
using MenuItems = std::vector<MenuItemPtr>;

// One entry; entries are compared by identity.
struct AppContextMenuItemModel {
    std::optional<l10n::UiText> title;  // kept by its key: follows a language switch
    std::optional<AssetGenImage> icon;
    std::optional<AssetGenImage> activeIcon;  // while hovered and enabled
    std::function<QWidget*()> trailing;       // a fresh view per panel
    std::optional<MenuTextStyle> textStyle;
    std::optional<MenuTextStyle> hoverTextStyle;
    std::optional<QRgb> hoverColor;
    MenuItems children;
    bool disabled = false;
    std::function<void()> onTap;
    bool isDivider = false;

    bool hasChildren() const { return !children.empty(); }
    static MenuItemPtr divider();
};

enum class AppContextMenuPosition { topLeft, below, atTopLeft, leftOfAnchor, rightOfAnchor };
enum class AppContextMenuDirection { left, right };

struct AppContextMenuPanelBuilders {
    double minWidth = 192;  // at most 400
    Ui::ShadowPair boxShadow = Ui::kSmallDialogShadow;
    static AppContextMenuPanelBuilders fromTheme() { return {}; }
};

struct AppContextMenuItemBuilders {
    MenuTextStyle textStyle{Ui::kText, 12, 400};
    std::optional<MenuTextStyle> hoverTextStyle = MenuTextStyle{Ui::kAccent, 12, 400};
    static AppContextMenuItemBuilders fromTheme() { return {}; }
};

class AppContextMenu;
class MenuPanel;

class AppContextMenuController {
public:
    void show();
    void hide();
    void toggle();
    bool isShowing() const;

private:
    friend class AppContextMenu;
    QPointer<AppContextMenu> menu_;
};

class AppContextMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr double kEntryEstimate = 48;
    static constexpr double kDividerEstimate = 9;
    static constexpr double kEdge = 8;
    static constexpr double kMaxWidth = 400;

    struct Config {
        MenuItems items;
        // Builds the anchor; the anchor calls toggle on the controller it is given.
        std::function<QWidget*(AppContextMenuController&)> builder;
        AppContextMenuPosition position = AppContextMenuPosition::below;
        QPointF offset;
        AppContextMenuDirection direction = AppContextMenuDirection::right;
        AppContextMenuPanelBuilders panelBuilders;
        AppContextMenuItemBuilders itemBuilders;
    };

    explicit AppContextMenu(Config config, QWidget* parent = nullptr);
    ~AppContextMenu() override;

    AppContextMenuController& controller() { return controller_; }
    QWidget* anchor() const { return anchor_; }
    MenuPanel* rootPanel() const { return root_; }
    void setItems(MenuItems items) { config_.items = std::move(items); }

    // Where a panel of the given estimated height goes so that it stays on a window of the
    // given size.
    static QPointF adjustedPosition(QPointF point, double width, double estimatedHeight,
                                    QSizeF window);
    static double estimatedHeight(const MenuItems& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class AppContextMenuController;
    void showMenu();
    void closeMenu();

    Config config_;
    AppContextMenuController controller_;
    QWidget* anchor_ = nullptr;
    QPointer<MenuPanel> root_;
    Timer reopenGuard_;
};

// One open panel: the root or a sub-menu.
class MenuPanel : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QPointF point;
        MenuItems items;
        AppContextMenuItemBuilders itemBuilders;
        AppContextMenuPanelBuilders panelBuilders;
        AppContextMenuDirection direction;
        bool isRoot = true;
        std::function<void()> close;
        std::function<void(bool)> hover;            // sub-menus: pointer on the panel
        std::function<void(bool)> descendantHover;  // sub-menus: pointer on a deeper panel
        std::function<void()> dismiss;              // sub-menus: closes this level only
    };

    MenuPanel(Setup setup, QWidget* window);
    ~MenuPanel() override;

    // The white box, in the window's coordinates.
    QRect box() const;
    int hoveredIndex() const { return hovered_; }
    MenuPanel* subMenu(int index) const;
    QWidget* entryWidget(int index) const;
    int entryCount() const { return int(entries_.size()); }
    // Whether the window point lies on this panel or one of its sub-menus.
    bool covers(QPoint windowPoint) const;

    void entryEntered(int index);
    void entryLeft(int index);
    void entryTapped(int index);
    // Hovers the next usable entry in the direction given, as the arrow keys do.
    void moveHover(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct SubState {
        QPointer<MenuPanel> panel;
        bool entryHovered = false;
        bool subHovered = false;
        Timer showTimer;
    };
    int indexOf(const MenuItemPtr& item) const;
    void scheduleShow(int index);
    void checkAndHide(int index);
    void hideSub(int index);
    void createSub(int index);
    void subHover(int index, bool hovered);
    void refreshEntries();
    bool holdsFocus() const;

    Setup setup_;
    std::vector<QWidget*> entries_;
    std::map<int, SubState> subs_;
    int hovered_ = -1;
    double reach_;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> previousFocus_;
};

// The ready-made Copy, Rename and Delete entries of the more-actions menus.
namespace PatternContextMenuItems {
MenuItemPtr copy(std::function<void()> onTap);
MenuItemPtr rename(std::function<void()> onTap);
MenuItemPtr deleteItem(std::function<void()> onTap);
}  // namespace PatternContextMenuItems

}  // namespace qm::widgets
