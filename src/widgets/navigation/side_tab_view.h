#pragma once
// A column of text tabs on the start side with one page per tab beside it. Rebuilt with
// another number of titles, it goes back to the (clamped) initial tab.

#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class SideTabItem;

struct SideTabViewConfig {
    QStringList titles;
    std::vector<QWidget*> tabPages;  // taken over by the view
    int initialIndex = 0;
    std::function<void(int)> onTabChanged;
    QMargins pagePadding;
    std::map<int, QRgb> selectedBackgrounds;
    std::map<int, QRgb> selectedTextColors;
};

class SideTabView : public QWidget {
    Q_OBJECT
public:
    explicit SideTabView(SideTabViewConfig config, QWidget* parent = nullptr);

    void setConfig(SideTabViewConfig config);
    int currentIndex() const { return current_; }
    SideTabItem* tab(int index) const;
    QStackedWidget* pages() const { return pages_; }
    void selectTab(int index);

private:
    int safeIndex(int i) const;
    void rebuildTabs();

    SideTabViewConfig config_;
    int current_ = 0;
    QWidget* tabColumn_;
    QStackedWidget* pages_;
    std::vector<SideTabItem*> tabs_;
};

class SideTabItem : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setShownTitle)
public:
    SideTabItem(const UiText& title, bool selected, std::function<void()> onTap,
                std::optional<QRgb> selectedBackground, std::optional<QRgb> selectedText,
                QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    const QString& title() const { return title_; }
    // Kept by its key: a text of the catalogue follows a language switch.
    void setTitle(const UiText& title);
    void setShownTitle(const QString& title);
    QColor background() const;
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    bool selected_;
    bool hovered_ = false;
    std::function<void()> onTap_;
    std::optional<QRgb> selectedBackground_, selectedText_;
};

}  // namespace qm::widgets
